// SPDX-License-Identifier: MIT
#include "repair/walk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "repair/entry.h"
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

// How a walk over part of an archive stops: as a whole walk does, or where
// the record at the position does not lie whole in the part it was given.
enum class Stop { complete, broken, refill };

// The one walk. `image` holds bytes [0, length) of what is walked, from the
// position `at`. kWhole: those are the whole archive, and reads at or beyond
// `length` yield zero. Otherwise they are a window of a longer archive
// (`ends` tells whether the archive ends with them): a record whose head
// (fixed part and name) is not whole in the window stops the walk with
// refill, `at` on that record and `*need` its head's length. With kTrace the
// records are traced; kMarked notes the first and last byte patched in
// `*marked` (marked[1] past the last, marked[0] unchanged where none).
// Where `counts` is given, it gets the directory headers whose attributes
// the walk changed and those that had kProgramAttributes already; where
// `changes` is given, it is told of each header changed, at its offset plus
// `base`. Each
// form is its own instantiation, so that none pays for what it does not do.
template <bool kWhole, bool kTrace, bool kMarked>
inline Stop walk(uint8_t* image, uint64_t length, bool ends, uint64_t& at, Trace* trace,
                 uint64_t* marked, uint64_t* need, EntryCounts* counts,
                 const WalkChanges* changes = nullptr, uint64_t base = 0) {
  Fixed fixed;
  for (;;) {
    if (kWhole || ends) {
      if (at == length) return Stop::complete;
    } else if (at >= length || length - at < sizeof fixed) {
      *need = sizeof fixed;
      return Stop::refill;
    }
    read_fixed(image, length, at, fixed);
    if (fixed[0] != kSignatureLead) {
      if constexpr (kTrace) {
        trace_text(*trace, "sig not found\n");
        trace_signature(*trace, fixed);
      }
      return Stop::broken;
    }
    const uint16_t kind = u16_at(fixed, kKindAt);
    if (kind == kLocalKind) {
      const uint16_t name_len = u16_at(fixed, kLocalNameLen);
      if (!kWhole && !ends && length - at < kLocalHeaderLen + name_len) {
        *need = kLocalHeaderLen + name_len;
        return Stop::refill;
      }
      if constexpr (kTrace)
        trace_record(*trace, kLocalHeading, image, length, at + kLocalHeaderLen, name_len);
      at += kLocalHeaderLen + name_len + u16_at(fixed, kLocalExtraLen) +
            u32_at(fixed, kLocalCompressedSize);
    } else if (kind == kDirectoryKind) {
      const uint16_t name_len = u16_at(fixed, kDirectoryNameLen);
      if (!kWhole && !ends && length - at < kDirectoryHeaderLen + name_len) {
        *need = kDirectoryHeaderLen + name_len;
        return Stop::refill;
      }
      if constexpr (kTrace)
        trace_record(*trace, kDirectoryHeading, image, length, at + kDirectoryHeaderLen, name_len);
      // The header may run past the end of the image: its fixed part is
      // read from `fixed`, and only the bytes inside the image are written.
      DirectoryEntry entry;
      entry.host = fixed[kDirectoryHost];
      entry.attributes = u32_at(fixed, kDirectoryExternalAttrs);
      const Decision decision = decided(entry, Why::every_header);
      if (counts != nullptr) ++(decision.changes ? counts->changed : counts->kept);
      if (changes != nullptr && decision.changes)
        changes->changed(changes->context, base + at, entry.host, entry.attributes);
      apply(image + at, decision, length - at);
      const uint64_t attrs = at + kDirectoryExternalAttrs;
      if constexpr (kMarked) {
        if (attrs < length) {
          if (marked[0] == marked[1]) marked[0] = attrs;
          marked[1] = std::min<uint64_t>(attrs + 4, length);
        }
      }
      at += kDirectoryHeaderLen + name_len + u16_at(fixed, kDirectoryExtraLen) +
            u16_at(fixed, kDirectoryCommentLen);
    } else if (kind == kEndKind) {
      if constexpr (kTrace) trace_text(*trace, kEndHeading);
      at += kEndLen + u16_at(fixed, kEndCommentLen);
    } else {
      if constexpr (kTrace) trace_text(*trace, "unknown header\n");
      return Stop::broken;
    }
  }
}

}  // namespace

WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace, EntryCounts* counts) {
  // 64 bits: a record adds at most 30 + 65,535 + 65,535 + 4,294,967,295.
  uint64_t at = 0;
  return walk<true, true, false>(image, length, true, at, &trace, nullptr, nullptr, counts) ==
                 Stop::complete
             ? WalkOutcome::walk_complete
             : WalkOutcome::walk_broken;
}

WindowStop walk_window(WalkCursor& cursor, uint8_t* window, uint64_t start, uint64_t count,
                       Trace* trace, EntryCounts* counts, const WalkChanges* changes) {
  WalkCursor& w = cursor;
  const bool ends = start + count >= w.length;
  // In the window's own offsets: `at` lies at or after its start.
  uint64_t at = w.at - start;
  uint64_t marked[2] = {0, 0};
  uint64_t need = 0;
  const Stop stop = trace != nullptr
                        ? walk<false, true, true>(window, count, ends, at, trace, marked, &need,
                                                  counts, changes, start)
                        : walk<false, false, true>(window, count, ends, at, nullptr, marked, &need,
                                                   counts, changes, start);
  w.at = start + at;
  w.need = static_cast<size_t>(std::min<uint64_t>(need, w.length - std::min(w.at, w.length)));
  w.marked_from = marked[0];
  w.marked_to = marked[1];
  return stop == Stop::complete ? WindowStop::complete
         : stop == Stop::broken ? WindowStop::broken
                                : WindowStop::refill;
}
