// SPDX-License-Identifier: MIT
// Opening the input, copying it, and saving a file all or nothing: the
// policy in save.cc, over the file primitives of disk.h and the interrupts
// of interrupts.h.
#pragma once

#include <cstdint>

#include "cli/disk.h"
#include "cli/interrupts.h"
#include "cli/outcome.h"

// Fills `file`, a new empty file open for reading and writing, through
// `disk`, giving up where `interrupts` has one waiting: Outcome::done, or
// the outcome that stops the save.
using Fill = Outcome (*)(void* context, Disk& disk, Interrupts& interrupts, File file);

// Makes the file at `path` all or nothing: a temporary file in the same
// directory, filled by `fill`, replaces `path` only once it is complete and
// closed. Interrupts are held while the temporary file exists. Unless done,
// no temporary file remains and a file already at `path` is left as it was;
// the outcome is fill's, or write_failed where the file could not be made,
// closed or put in place.
Outcome save_with(Disk& disk, Interrupts& interrupts, const PathChar* path, Fill fill,
                  void* context);

// The copy of an input moves at most this much a step, through a buffer of
// this size where it reads and writes.
constexpr uint64_t kCopyStep = 4 * 1024 * 1024;

// An input open to be copied: a file with a length, or a stream read to its
// end.
struct Input {
  File file;
  bool sized;
  uint64_t length;  // of a sized file
};

// Opens the file at `path` as an input: done (close_input after), not_found,
// or read_failed for a disk file without a length.
Outcome open_input(Disk& disk, const PathChar* path, Input* input);
void close_input(Disk& disk, const Input& input);

// Copies `input` from its position into `to` (inside the kernel where the
// system offers that): input.length bytes, fewer being a failed read, or a
// stream to its end; *copied is the count. Outcome: done, read_failed,
// write_failed, or interrupted where a held interrupt is waiting, so that it
// takes effect after a step rather than after a copy of any length.
Outcome copy_input(Disk& disk, Interrupts& interrupts, const Input& input, File to,
                   uint64_t* copied);
