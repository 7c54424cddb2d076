// Loading the input and saving the repaired archive. Platform variants:
// files-posix.cc, files-win32.cc.
#pragma once

#include <cstddef>
#include <cstdint>

// Alignment of the image: on Linux one transparent huge page, so that a large
// archive is read into 2 MiB pages from its first byte.
#ifdef _WIN32
constexpr size_t kImageAlignment = 4096;
#else
constexpr size_t kImageAlignment = 2 * 1024 * 1024;
#endif

// A path as the platform's file interface takes it: UTF-16 on Windows, so
// that any name reaches the file system intact; bytes elsewhere.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

enum class LoadStatus {
  loaded,       // *length bytes are in the image
  not_found,    // missing, a directory, or not readable
  too_large,    // *length is the input's length (capacity + 1 for a stream)
  read_failed,  // fewer bytes could be read than the input holds
};

// Shared by the platform variants: reads a stream (a pipe, a device), which
// has no length to test first. It reads up to the capacity, then one byte more
// to tell whether the stream holds more than fits. `read_full(into, count)`
// reads until `count` bytes arrived or the stream ended and returns the count
// read, or -1 on an error.
template <typename ReadFull>
LoadStatus load_stream(ReadFull read_full, uint8_t* image, uint64_t capacity, uint64_t* length) {
  const int64_t got = read_full(image, capacity);
  if (got < 0) return LoadStatus::read_failed;
  *length = static_cast<uint64_t>(got);
  if (*length < capacity) return LoadStatus::loaded;
  uint8_t extra;
  const int64_t more = read_full(&extra, 1);
  if (more < 0) return LoadStatus::read_failed;
  if (more == 0) return LoadStatus::loaded;
  *length = capacity + 1;
  return LoadStatus::too_large;
}

// Reads the whole file at `path` into image[0, capacity). A file without a
// length (a pipe, a device) is read to its end.
LoadStatus load_input(const PathChar* path, uint8_t* image, uint64_t capacity, uint64_t* length);

// Writes bytes[0, length) as the file at `path`, all or nothing: through a
// temporary file in the same directory that replaces `path` only once it is
// complete. On failure no temporary file remains and a file already at `path`
// is left as it was.
bool save_output(const PathChar* path, const uint8_t* bytes, uint64_t length);
