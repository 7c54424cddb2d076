// SPDX-License-Identifier: MIT
// The central directory reader of --unix: finds the entries as extractors do
// (from the end records, not by stepping over the local headers) and marks
// every entry that records no Unix mode so that every extractor applies one.
//
// An entry records a Unix mode when the upper byte of its "version made by"
// names Unix (3) or macOS (19) and the upper 16 bits of its external
// attributes are not 0. Such an entry is kept as it is (a link stays a link,
// a 0600 file stays private). Any other entry is marked: its host becomes
// Unix (the low byte, the format version, stays) and its attributes
// kMarkedFile, or kMarkedDirectory when the name ends in '/' (repair/zip.h).
// No other byte changes.
//
// The trace has one block per entry that passed the check, in directory
// order, each with its name, mode and whether marking sets or keeps it; then
// the end records' headings. Its format is that of man/dorvane.1, TRACE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "repair/trace.h"

// Reads `count` bytes at `offset` of the archive into `into`: false when they
// cannot all be had. The reader asks only for bytes inside [0, length); a
// source that can also fail for another reason (an I/O error) records that in
// its context, since the reader takes every false as missing bytes, that is
// a broken archive.
using ReadAt = bool (*)(void* context, uint64_t offset, uint8_t* into, size_t count);

struct ArchiveSource {
  ReadAt read;
  void* context;
  uint64_t length;
};

// Where the central directory lies, from the end records.
struct Directory {
  // Position of the directory's first byte in the archive, shift included.
  uint64_t offset;
  // Its length in bytes, as the end record states it.
  uint64_t size;
  // The number of entries the end record states: with more than 65,535
  // entries and no ZIP64 end record, the true count modulo 65,536.
  uint64_t entries;
  // Bytes in front of the archive (a self-extracting stub): where the
  // directory ends minus where the end record says it ends. Added to every
  // offset the archive states.
  uint64_t shift;
  // A ZIP64 end of central directory record was used.
  bool zip64;
};

// Finds the end records and where the central directory lies: false when
// the archive is broken (no end record, a directory outside the file, a
// split archive).
bool find_directory(const ArchiveSource& archive, Directory* directory);

// What the check found: the entries that passed, and what marking would do.
struct DirectoryCheck {
  bool complete;           // every entry passed its checks and the count agrees
  uint64_t entries;        // entries that passed, in directory order (all of them when complete)
  uint64_t changed;        // of those, entries that marking changes
  uint64_t kept;           // of those, entries that already record a Unix mode
  uint64_t changed_msdos;  // changed entries whose host is MS-DOS (0)
};

// `bytes` holds the directory's `size` bytes as read from directory.offset.
// Checks every entry: its signature, its lengths inside the directory, a
// local header signature at its local header offset (read through
// `archive`), then the count. Changes nothing, traces nothing; stops at the
// first entry that fails.
DirectoryCheck check_directory(const uint8_t* bytes, const Directory& directory,
                               const ArchiveSource& archive);

// The entry's uncompressed and compressed sizes and local header offset,
// from the zip64 extra field where their 32-bit fields are at the maximum:
// false when that field lacks a value it should hold. Its 8-byte values
// follow in this order, each only where its 32-bit field is at the maximum
// (APPNOTE.TXT 4.5.3). The entry's lengths must lie inside the directory.
bool entry_sizes(const uint8_t* header, uint64_t* uncompressed, uint64_t* compressed,
                 uint64_t* offset);

// The length of the entry at `header` in a checked directory: 46 + name +
// extra + comment.
uint64_t entry_length(const uint8_t* header);

// Whether the entry records a Unix mode: host Unix or macOS, and upper 16
// bits of its external attributes that are not 0.
bool records_unix_mode(const uint8_t* header);

// The attributes --unix gives the entry: its own where it records a Unix
// mode, else kMarkedDirectory for a name ending in '/', else kMarkedFile.
uint32_t unix_attributes(const uint8_t* header);

// Marks one entry of a checked directory in place: an entry that records no
// Unix mode gets host 3 (byte 5) and a mark (bytes 38-41); no other byte
// changes.
void mark_entry(uint8_t* header);

// Marks every entry of a complete, checked directory in place; the caller
// then writes the `size` bytes back at directory.offset.
void mark_directory(uint8_t* bytes, const Directory& directory);

// Traces, from the directory bytes as read (unmarked), the check.entries
// entries that passed, then, when the check is complete, the end records.
// A complete check traces each entry with the mode marking gives it; a
// refused one with the mode it has, "kept", since nothing is marked.
void trace_directory(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                     Trace& trace);

// Appends the upper 16 bits of `attributes`, a Unix mode, as six octal digits.
void trace_mode(Trace& trace, uint32_t attributes);

// Appends the start of an entry's block: the heading, its name (which lies
// inside the directory) and " mode:" with the mode of `attributes`; the
// caller ends the line.
void trace_entry_head(Trace& trace, const uint8_t* header, uint32_t attributes);

// An archive held in memory, for tests, fuzzing and an image already loaded.
struct ArchiveBytes {
  const uint8_t* bytes;
  uint64_t length;
};

// A source over `*memory` (which must outlive it): reads outside the bytes
// fail.
ArchiveSource memory_source(ArchiveBytes* memory);
