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

// What --unix makes of the archive of `length` bytes at `bytes`: its check,
// not complete where no directory is found or a signature covers it (which
// --unix refuses, so that no hint names it). Nothing is traced or changed.
// Where the check is complete and `kept_programs` is given, it gets the
// entries --unix keeps as regular files without an execute bit although
// their content starts as a program does: what -a would repair.
DirectoryCheck unix_check(const uint8_t* bytes, uint64_t length, uint64_t* kept_programs = nullptr);

// The same check of the archive of `length` bytes in the open `file`, read
// where it lies: what the hints of the run without options go by.
DirectoryCheck unix_check(Disk& disk, File file, uint64_t length,
                          uint64_t* kept_programs = nullptr);
