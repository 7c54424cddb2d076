// SPDX-License-Identifier: MIT
// Loading the input, copying it, and saving a file all or nothing: the
// policy in files.cc, over the platform primitives of file-system.h
// (files-posix.cc, files-win32.cc).
#pragma once

#include <cstdint>

#include "cli/file-io.h"
#include "cli/outcome.h"

class FileSystem;

// Reads the whole file at `path` into image[0, capacity). A file without a
// length (a pipe, a device) is read to its end. Outcome: done, not_found,
// read_failed, or too_large with *length the input's length (capacity + 1
// for a stream).
Outcome load_input(const PathChar* path, uint8_t* image, uint64_t capacity, uint64_t* length);

// Writes bytes[0, length) as the file at `path`, all or nothing (save_with).
// Outcome: done, write_failed or interrupted.
Outcome save_output(const PathChar* path, const uint8_t* bytes, uint64_t length);

// The same over any file system, `files`: the ones above are these over
// system_files() (file-system.h).
Outcome load_input(FileSystem& files, const PathChar* path, uint8_t* image, uint64_t capacity,
                   uint64_t* length);
Outcome save_output(FileSystem& files, const PathChar* path, const uint8_t* bytes, uint64_t length);

// Fills `file`, a new empty file open for reading and writing, through
// `files`: Outcome::done, or the outcome that stops the save.
using Fill = Outcome (*)(void* context, FileSystem& files, File file);

// Makes the file at `path` all or nothing: a temporary file in the same
// directory, filled by `fill`, replaces `path` only once it is complete and
// closed. Interrupts are held while the temporary file exists. Unless done,
// no temporary file remains and a file already at `path` is left as it was;
// the outcome is fill's, or write_failed where the file could not be made,
// closed or put in place.
Outcome save_with(FileSystem& files, const PathChar* path, Fill fill, void* context);

// An input open to be copied: a file with a length, or a stream read to its
// end.
struct Input {
  File file;
  bool sized;
  uint64_t length;  // of a sized file
};

// Opens the file at `path` as an input: done (close_input after), not_found,
// or read_failed for a disk file without a length.
Outcome open_input(FileSystem& files, const PathChar* path, Input* input);
void close_input(FileSystem& files, const Input& input);

// Copies `input` from its position into `to` (inside the kernel where the
// system offers that): input.length bytes, fewer being a failed read, or a
// stream to its end; *copied is the count. Outcome: done, read_failed,
// write_failed, or interrupted where a held interrupt is waiting, so that it
// takes effect after a step rather than after a copy of any length.
Outcome copy_input(FileSystem& files, const Input& input, File to, uint64_t* copied);
