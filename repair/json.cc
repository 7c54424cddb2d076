// SPDX-License-Identifier: MIT
#include "repair/json.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";
// U+FFFD, written once for each byte that starts no well-formed sequence.
constexpr int32_t kReplacement = 0xFFFD;

// The code point of the well-formed UTF-8 sequence that starts at s[i], with
// its length in *length; -1 where none starts there (*length is then 1).
// Well-formed as Unicode defines it: no overlong form, no surrogate, nothing
// past U+10FFFF.
int32_t decode(std::string_view s, size_t i, size_t* length) {
  const auto lead = static_cast<uint8_t>(s[i]);
  *length = 1;
  if (lead < 0x80) return lead;
  size_t count = 0;
  int32_t point = 0;
  // Only the first continuation byte has a narrower range. After E0 it must be A0 to BF, so no
  // three-byte form is overlong, and after ED it must be 80 to 9F, so no surrogate is encoded.
  // After F0 it must be 90 to BF and after F4 80 to 8F, keeping four-byte forms within U+10000 to
  // U+10FFFF.
  uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3;
    point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4;
    point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1 and F5 to FF never lead, and neither does a continuation byte on its own.
    return -1;
  }
  // A sequence cut short by the end of the text fails with length 1, so each of its bytes becomes
  // its own U+FFFD.
  if (s.size() - i < count) return -1;
  for (size_t k = 1; k < count; ++k) {
    const auto next = static_cast<uint8_t>(s[i + k]);
    if (next < low || next > high) return -1;
    low = 0x80;
    high = 0xBF;
    // For example, C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    point = point << 6 | (next & 0x3F);
  }
  *length = count;
  return point;
}

void put_u_escape(Trace& trace, uint32_t unit) {
  const char escape[6] = {'\\',
                          'u',
                          kHex[unit >> 12 & 0xF],
                          kHex[unit >> 8 & 0xF],
                          kHex[unit >> 4 & 0xF],
                          kHex[unit & 0xF]};
  trace_text(trace, std::string_view(escape, sizeof escape));
}

// `text` as a JSON string, in ASCII.
void put_string(Trace& trace, std::string_view text) {
  trace_text(trace, "\"");
  size_t from = 0;  // the start of a run of bytes that stand for themselves
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // Printable ASCII other than quote and backslash joins the pending run, which is written out
    // in one `trace_text` call.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    trace_text(trace, std::string_view(text.data() + from, i - from));
    size_t length = 0;
    const int32_t point = decode(text, i, &length);
    if (c == '"' || c == '\\') {
      const char escape[2] = {'\\', static_cast<char>(c)};
      trace_text(trace, std::string_view(escape, 2));
    } else if (point < 0) {
      put_u_escape(trace, kReplacement);
    } else if (point > 0xFFFF) {
      // For example, U+1F600 leaves an offset of 0xF600, written as D83D then DE00.
      const uint32_t offset = static_cast<uint32_t>(point) - 0x10000;
      put_u_escape(trace, 0xD800 | offset >> 10);
      put_u_escape(trace, 0xDC00 | (offset & 0x3FF));
    } else {
      put_u_escape(trace, static_cast<uint32_t>(point));
    }
    // The length is 1 for ASCII, for the two escapes and for an invalid byte, so an invalid lead
    // never swallows the bytes after it.
    i += length;
    from = i;
  }
  trace_text(trace, std::string_view(text.data() + from, text.size() - from));
  trace_text(trace, "\"");
}

void put_key(Trace& trace, std::string_view key) {
  trace_text(trace, "\"");
  // The key goes out unescaped; callers pass plain ASCII.
  trace_text(trace, key);
  trace_text(trace, "\":");
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  size_t length = 0;
  for (size_t i = 0; i < bytes.size(); i += length)
    if (decode(bytes, i, &length) < 0) return false;
  return true;
}

void json_name_field(Trace& trace, std::string_view key, std::string_view text) {
  put_key(trace, key);
  put_string(trace, text);
  // Only a name that is not well-formed UTF-8 gets the hex copy, so the stored bytes behind each
  // U+FFFD are never lost.
  if (is_utf8(text)) return;
  trace_text(trace, ",\"");
  trace_text(trace, key);
  trace_text(trace, "_bytes\":\"");
  for (const char c : text) {
    // The high nibble goes through `uint8_t`, so a byte such as 0xFF, negative as a char, still
    // gives "ff".
    const char digits[2] = {kHex[static_cast<uint8_t>(c) >> 4], kHex[c & 0xF]};
    trace_text(trace, std::string_view(digits, 2));
  }
  trace_text(trace, "\"");
}

void json_count_field(Trace& trace, std::string_view key, uint64_t n) {
  put_key(trace, key);
  trace_count(trace, n);
}

void json_word_field(Trace& trace, std::string_view key, std::string_view value) {
  put_key(trace, key);
  trace_text(trace, "\"");
  trace_text(trace, value);
  trace_text(trace, "\"");
}
