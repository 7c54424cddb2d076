// SPDX-License-Identifier: MIT
// The central directory reader of --unix, the rules and --check: finds the
// entries as extractors do (from the end records, not by stepping over the
// local headers) and checks every one before anything is written. What a
// run makes of each entry is repair/entry.h's; the passes over a checked
// directory that decide, trace and report it are repair/modes.h's.
#pragma once

#include <cstddef>
#include <cstdint>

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

// What the check found: the entries that passed, and what --unix would do
// to them.
struct DirectoryCheck {
  bool complete;           // every entry passed its checks and the count agrees
  uint64_t entries;        // entries that passed, in directory order (all of them when complete)
  uint64_t changed;        // of those, entries that --unix changes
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

// A signature over the central directory: any change to the directory, its
// attributes included, breaks it, so the archive is left whole. A JAR's
// signature (META-INF/*.SF) covers the entries' contents alone: none here.
enum class DirectorySignature {
  none,
  signing_block,  // an APK Signing Block right before the directory
  appx,           // an AppxSignature.p7x entry: an MSIX or APPX package
  nuget,          // a .signature.p7s entry: a signed NuGet package
};

// The signature over the directory `bytes` of `archive`, read from
// directory.offset and checked complete (check_directory): a signing block
// whose magic ends where the directory starts and whose two size fields
// agree and lie inside the archive, else the first entry at the root named
// as a signature (ignoring ASCII case).
DirectorySignature directory_signature(const uint8_t* bytes, const Directory& directory,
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

// An archive held in memory: the hints of a stream the run without options
// could not copy, the tests and the fuzz targets.
struct ArchiveBytes {
  const uint8_t* bytes;
  uint64_t length;
};

// A source over `*memory` (which must outlive it): reads outside the bytes
// fail.
ArchiveSource memory_source(ArchiveBytes* memory);
