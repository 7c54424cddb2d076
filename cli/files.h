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
