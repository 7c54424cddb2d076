// SPDX-License-Identifier: MIT
// Loading the input and saving the repaired archive: the policy in files.cc,
// over the platform primitives of file-system.h (files-posix.cc,
// files-win32.cc).
#pragma once

#include <cstdint>

#include "cli/file-io.h"

class FileSystem;

enum class LoadStatus {
  loaded,       // *length bytes are in the image
  not_found,    // missing, a directory, or not readable
  too_large,    // *length is the input's length (capacity + 1 for a stream)
  read_failed,  // fewer bytes could be read than the input holds
};

// Reads the whole file at `path` into image[0, capacity). A file without a
// length (a pipe, a device) is read to its end.
LoadStatus load_input(const PathChar* path, uint8_t* image, uint64_t capacity, uint64_t* length);

// Writes bytes[0, length) as the file at `path`, all or nothing: through a
// temporary file in the same directory that replaces `path` only once it is
// complete. On failure no temporary file remains and a file already at `path`
// is left as it was.
bool save_output(const PathChar* path, const uint8_t* bytes, uint64_t length);

// The same over any file system, `files`: the ones above are these over
// system_files() (file-system.h).
LoadStatus load_input(FileSystem& files, const PathChar* path, uint8_t* image, uint64_t capacity,
                      uint64_t* length);
bool save_output(FileSystem& files, const PathChar* path, const uint8_t* bytes, uint64_t length);

// What a patch step made of the archive in the copy.
enum class PatchStatus { patched, broken, read_failed, write_failed };

// Patches the archive of `length` bytes held in the open file `copy`, reading
// and writing it with the positional primitives of `files` (file-system.h).
using PatchCopy = PatchStatus (*)(void* context, FileSystem& files, File copy, uint64_t length);

enum class RepairStatus {
  repaired,      // the output holds the input as patched
  not_found,     // as for load_input
  read_failed,   // the input, or the copy, could not be read to its end
  broken,        // the patch step refused the archive
  write_failed,  // the copy could not be made, patched or put in place
};

// Repairs without an image, whatever the input's size: copies the input into
// a temporary file beside `output` (named as save_output names it, inside
// the kernel where the system offers that), lets `patch` patch the copy in
// place and moves it to `output`. Working on the copy keeps the run
// consistent if the input changes meanwhile. All or nothing, as save_output:
// unless repaired, no temporary file remains and a file already at `output`
// is left as it was.
RepairStatus repair_in_copy(FileSystem& files, const PathChar* input, const PathChar* output,
                            PatchCopy patch, void* context);
