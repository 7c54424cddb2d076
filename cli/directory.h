// SPDX-License-Identifier: MIT
// The central directory of an archive in an open file, read whole, checked
// and decided as the rules say: what --unix, the rules and --check work
// from, and what the hints of the run without options go by. Its one
// allocation holds the directory and a note per entry.
#pragma once

#include <cstdint>

#include "cli/disk.h"
#include "cli/outcome.h"
#include "repair/central.h"
#include "repair/counts.h"
#include "repair/entry.h"
#include "repair/modes.h"

// The copy (or, for --check, the input) as the central directory reader sees
// it. A failed read is noted, so that a file that cannot be read is not
// reported as a broken archive.
struct CopySource {
  Disk* disk;
  File copy;
  bool read_failed;
};

// Reads `count` bytes at `offset` of the CopySource `context`.
bool read_copy(void* context, uint64_t offset, uint8_t* into, size_t count);

// What a run holds once it has checked the directory: the directory as
// read, and a note per entry of what the rules make of it.
struct Checked {
  Directory directory = {};
  uint8_t* bytes = nullptr;
  EntryNote* notes = nullptr;  // inside the same allocation, after the directory
  bool checked = false;
  DirectoryCheck check = {};
  uint64_t changed = 0;               // entries that the decisions change
  uint64_t* kept_programs = nullptr;  // where asked: count_kept_programs
};

// Finds, reads, checks and decides the directory of `source`, an archive in
// `file`: done, broken, signed_zip, read_failed where `*read_failed` says
// a read of the source failed, or out_of_memory.
Outcome read_directory(Disk& disk, File file, const ArchiveSource& source, const bool* read_failed,
                       const Rules& rules, Checked& c);

// The entries the decisions change and those they keep, and the names
// converted.
EntryCounts counts_of(const Checked& c);

// What the hints after a record walk go by, read from the archive as it was
// before the walk: whether -a would read its central directory (complete and
// not signed), how many entries -a would change, and how many the walk
// cannot serve: entries whose host is not Unix (extractors ignore or
// misread the modes of those), directories and links (which it makes 0755
// files).
struct WalkHints {
  bool readable = false;
  uint64_t auto_changes = 0;
  uint64_t unserved = 0;
};

// The hints of the archive of `length` bytes at `bytes`. Nothing is traced
// or changed.
WalkHints walk_hints(const uint8_t* bytes, uint64_t length);

// The same of the archive of `length` bytes in the open `file`, read where
// it lies.
WalkHints walk_hints(Disk& disk, File file, uint64_t length);
