// SPDX-License-Identifier: MIT
#include "repair/walk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "repair/le.h"
#include "repair/zip.h"

namespace {

// A record starts with 'P'; the third and fourth bytes, the upper half of
// its signature, tell the kind. The second byte, the 'K' of "PK", is not
// examined: dorvane has always known a record by the other three bytes, so
// an archive whose 'K' is damaged still walks and is repaired (walk_test.cc,
// "second byte not examined"). The 'K' shows only in the trace of an
// unrecognised signature ("sig 50,4B,..."). Requiring it would turn such
// archives into broken ones.
constexpr uint8_t kSignatureLead = static_cast<uint8_t>(kLocalSignature);
constexpr size_t kKindAt = 2;
constexpr uint16_t kind_of(uint32_t signature) { return static_cast<uint16_t>(signature >> 16); }
constexpr uint16_t kLocalKind = kind_of(kLocalSignature);
constexpr uint16_t kDirectoryKind = kind_of(kDirectorySignature);
constexpr uint16_t kEndKind = kind_of(kEndSignature);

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

// One record's trace: its heading with the name, then a blank line. Inline:
// it runs for every record, and a call measured slower in walk_bench.
inline void trace_record(Trace& trace, std::string_view heading, const uint8_t* image,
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

WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace, EntryCounts* counts) {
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
    const uint16_t kind = u16_at(fixed, kKindAt);
    if (kind == kLocalKind) {
      const uint16_t name_len = u16_at(fixed, kLocalNameLen);
      trace_record(trace, kLocalHeading, image, length, at + kLocalHeaderLen, name_len);
      at += kLocalHeaderLen + name_len + u16_at(fixed, kLocalExtraLen) +
            u32_at(fixed, kLocalCompressedSize);
    } else if (kind == kDirectoryKind) {
      const uint16_t name_len = u16_at(fixed, kDirectoryNameLen);
      trace_record(trace, kDirectoryHeading, image, length, at + kDirectoryHeaderLen, name_len);
      if (counts != nullptr)
        ++(u32_at(fixed, kDirectoryExternalAttrs) == kMarkedFile ? counts->kept : counts->changed);
      for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t offset = at + kDirectoryExternalAttrs + i;
        if (offset < length) image[offset] = static_cast<uint8_t>(kMarkedFile >> 8 * i);
      }
      at += kDirectoryHeaderLen + name_len + u16_at(fixed, kDirectoryExtraLen) +
            u16_at(fixed, kDirectoryCommentLen);
    } else if (kind == kEndKind) {
      trace_text(trace, kEndHeading);
      at += kEndLen + u16_at(fixed, kEndCommentLen);
    } else {
      trace_text(trace, "unknown header\n");
      return WalkOutcome::walk_broken;
    }
  }
  return WalkOutcome::walk_complete;
}
