// SPDX-License-Identifier: MIT
#include "repair/walk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "repair/le.h"

namespace {

// A record starts with 'P'; the third and fourth bytes tell the kind. The
// second byte, the 'K' of "PK", is not examined: dorvane has always known a
// record by the other three bytes, so an archive whose 'K' is damaged still
// walks and is repaired (walk_test.cc, "second byte not
// examined"). The 'K' shows only in the trace of an unrecognised signature
// ("sig 50,4B,..."). Requiring it would turn such archives into broken ones.
constexpr uint8_t kSignatureLead = 0x50;
constexpr uint8_t kLocalKind[2] = {0x03, 0x04};      // local file header
constexpr uint8_t kDirectoryKind[2] = {0x01, 0x02};  // central directory file header
constexpr uint8_t kEndKind[2] = {0x05, 0x06};        // end of central directory

// The fixed parts, APPNOTE.TXT 4.3.7, 4.3.12 and 4.3.16.
constexpr uint64_t kLocalHeaderLen = 30;      // + name + extra + compressed data
constexpr uint64_t kDirectoryHeaderLen = 46;  // + name + extra + comment
constexpr uint64_t kDirectoryEndLen = 22;     // + comment

// Field offsets from the first byte of a record.
constexpr uint64_t kLocalCompressedSize = 18;     // 4 bytes
constexpr uint64_t kLocalNameLen = 26;            // 2 bytes
constexpr uint64_t kLocalExtraLen = 28;           // 2 bytes
constexpr uint64_t kDirectoryNameLen = 28;        // 2 bytes
constexpr uint64_t kDirectoryExtraLen = 30;       // 2 bytes
constexpr uint64_t kDirectoryCommentLen = 32;     // 2 bytes
constexpr uint64_t kDirectoryExternalAttrs = 38;  // 4 bytes
constexpr uint64_t kEndCommentLen = 20;           // 2 bytes

// The fixed part of the longest record: each record's fields are read from a
// copy of its first bytes, zero past the end of the image.
using Fixed = uint8_t[kDirectoryHeaderLen];

void read_fixed(const uint8_t* image, uint64_t length, uint64_t at, Fixed& fixed) {
  if (at <= length && length - at >= sizeof fixed) {
    memcpy(fixed, image + at, sizeof fixed);
    return;
  }
  for (uint64_t i = 0; i < sizeof fixed; ++i) fixed[i] = at + i < length ? image[at + i] : 0;
}

uint16_t u16_at(const Fixed& fixed, uint64_t offset) { return le16(fixed + offset); }

uint32_t u32_at(const Fixed& fixed, uint64_t offset) { return le32(fixed + offset); }

bool is_kind(const Fixed& fixed, const uint8_t (&kind)[2]) {
  return fixed[2] == kind[0] && fixed[3] == kind[1];
}

// One record's trace: its heading with the name, then a blank line. Inline:
// it runs for every record, and a call measured slower in walk_bench.
inline void trace_entry(Trace& trace, std::string_view heading, const uint8_t* image,
                        uint64_t length, uint64_t name_at, uint16_t name_len) {
  trace_text(trace, heading);
  // The part of the name at or beyond the end of the image reads as zero.
  const uint64_t from = std::min(name_at, length);
  const size_t present = static_cast<size_t>(std::min<uint64_t>(name_len, length - from));
  trace_name(trace, image + from, present, name_len - present);
  trace_text(trace, "\n\n");
}

void trace_signature(Trace& trace, const Fixed& fixed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char line[] = " sig 00,00,00,00\n";
  for (int i = 0; i < 4; ++i) {
    line[5 + 3 * i] = kHex[fixed[i] >> 4];
    line[6 + 3 * i] = kHex[fixed[i] & 0xF];
  }
  trace_text(trace, line);
}

}  // namespace

WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace) {
  // 64 bits: a record adds at most 30 + 65,535 + 65,535 + 4,294,967,295.
  uint64_t at = 0;
  Fixed fixed;
  while (at != length) {
    read_fixed(image, length, at, fixed);
    if (fixed[0] != kSignatureLead) {
      trace_text(trace, "sig not found\n");
      trace_signature(trace, fixed);
      return WalkOutcome::walk_broken;
    }
    if (is_kind(fixed, kLocalKind)) {
      const uint16_t name_len = u16_at(fixed, kLocalNameLen);
      trace_entry(trace, "local header\n filename:", image, length, at + kLocalHeaderLen, name_len);
      at += kLocalHeaderLen + name_len + u16_at(fixed, kLocalExtraLen) +
            u32_at(fixed, kLocalCompressedSize);
    } else if (is_kind(fixed, kDirectoryKind)) {
      const uint16_t name_len = u16_at(fixed, kDirectoryNameLen);
      trace_entry(trace, "central directory\n filename:", image, length, at + kDirectoryHeaderLen,
                  name_len);
      for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t offset = at + kDirectoryExternalAttrs + i;
        if (offset < length) image[offset] = kUnixFileAttributes[i];
      }
      at += kDirectoryHeaderLen + name_len + u16_at(fixed, kDirectoryExtraLen) +
            u16_at(fixed, kDirectoryCommentLen);
    } else if (is_kind(fixed, kEndKind)) {
      trace_text(trace, "end  of  central directory\n\n");
      at += kDirectoryEndLen + u16_at(fixed, kEndCommentLen);
    } else {
      trace_text(trace, "unknown header\n");
      return WalkOutcome::walk_broken;
    }
  }
  return WalkOutcome::walk_complete;
}
