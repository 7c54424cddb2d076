// SPDX-License-Identifier: MIT
#include "repair/trace.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr bool is_control(uint8_t c) { return c < 0x20 || c == 0x7F; }

// U+0080 to U+009F in UTF-8: C2 then 80 to 9F.
constexpr uint8_t kC1Lead = 0xC2;
constexpr uint8_t kC1First = 0x80;
constexpr uint8_t kC1Last = 0x9F;

void put_byte(Trace& trace, char c) {
  if (trace.used == kTraceBufferSize) trace_flush(trace);
  trace.buffer[trace.used++] = c;
}

// Bytes that stand for themselves.
void put_bytes(Trace& trace, const char* bytes, size_t count) {
  while (count > 0) {
    if (trace.used == kTraceBufferSize) trace_flush(trace);
    size_t n = std::min(count, kTraceBufferSize - trace.used);
    memcpy(trace.buffer + trace.used, bytes, n);
    trace.used += n;
    bytes += n;
    count -= n;
  }
}

void put_zeros(Trace& trace, uint64_t count) {
  if (trace.escape != NameEscape::as_stored) {
    for (; count > 0; --count) {
      put_byte(trace, '^');
      put_byte(trace, '@');
    }
    return;
  }
  while (count > 0) {
    if (trace.used == kTraceBufferSize) trace_flush(trace);
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kTraceBufferSize - trace.used));
    memset(trace.buffer + trace.used, 0, n);
    trace.used += n;
    count -= n;
  }
}

// For each byte value, whether it ends a run of bytes that stand for
// themselves where C1 controls are escaped: a C0 control, DEL or C2. One
// load a byte measured faster than three comparisons.
constexpr std::array<bool, 256> kUtf8C1Stops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 256; ++c) stops[c] = is_control(static_cast<uint8_t>(c)) || c == kC1Lead;
  return stops;
}();

// Whether `c` ends a run of bytes that stand for themselves: a C0 control or
// DEL, and where C1 controls are escaped also C2. The mode is a template
// parameter so that the caret scan keeps its own two comparisons.
template <bool kUtf8C1>
bool ends_run(uint8_t c) {
  if constexpr (kUtf8C1) return kUtf8C1Stops[c];
  return is_control(c);
}

// Appends name bytes with the C0 controls and DEL in caret notation and,
// with kUtf8C1, the C1 controls in UTF-8 in M- notation.
template <bool kUtf8C1>
void put_escaped(Trace& trace, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    // A run of bytes that stand for themselves goes in at once.
    size_t run = i;
    while (run < count && !ends_run<kUtf8C1>(bytes[run])) ++run;
    put_bytes(trace, reinterpret_cast<const char*>(bytes + i), run - i);
    if (run == count) return;
    const uint8_t c = bytes[run];
    i = run + 1;
    if (is_control(c)) {
      put_byte(trace, '^');
      put_byte(trace, static_cast<char>(c ^ 0x40));  // 00 -> @, 1B -> [, 7F -> ?
    } else if (i < count && bytes[i] >= kC1First && bytes[i] <= kC1Last) {
      // C2 9B -> M-B M-^[: each byte without its top bit, C2 as B and the
      // control in caret notation.
      put_bytes(trace, "M-BM-^", 6);
      put_byte(trace, static_cast<char>((bytes[i++] & 0x7F) ^ 0x40));
    } else {
      put_byte(trace, static_cast<char>(c));  // C2 that leads no C1 control
    }
  }
}

}  // namespace

void trace_reset(Trace& trace, TraceSink sink, void* context, NameEscape escape) {
  trace.sink = sink;
  trace.context = context;
  trace.escape = escape;
  trace.used = 0;
}

void trace_text_slow(Trace& trace, std::string_view text) {
  put_bytes(trace, text.data(), text.size());
}

void trace_name(Trace& trace, const uint8_t* bytes, size_t present, uint64_t missing) {
  switch (trace.escape) {
    case NameEscape::as_stored:
      trace_text(trace, std::string_view(reinterpret_cast<const char*>(bytes), present));
      break;
    case NameEscape::caret:
      put_escaped<false>(trace, bytes, present);
      break;
    case NameEscape::caret_utf8_c1:
      put_escaped<true>(trace, bytes, present);
      break;
  }
  if (missing > 0) put_zeros(trace, missing);
}

void trace_flush(Trace& trace) {
  if (trace.used > 0 && trace.sink != nullptr) trace.sink(trace.context, trace.buffer, trace.used);
  trace.used = 0;
}

std::string_view decimal(uint64_t n, char (&digits)[20]) {
  size_t used = 0;
  do {
    digits[sizeof digits - ++used] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return std::string_view(digits + sizeof digits - used, used);
}

void trace_count(Trace& trace, uint64_t n) {
  char digits[20];
  trace_text(trace, decimal(n, digits));
}
