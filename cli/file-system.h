// SPDX-License-Identifier: MIT
// The platform primitives under the load and save policy of cli/files.cc:
// one implementation per platform (files-posix.cc, files-win32.cc) and an
// in-memory fake that fails on demand (files_test.cc). Each primitive is one
// system call or close to it; what to do with the results is files.cc's.
#pragma once

#include <cstdint>

#include "cli/file-io.h"

// The directory part of a path ends after the last of these: '/' on POSIX;
// '/', '\' or the colon of a drive ("C:a.zip") on Windows.
#ifdef _WIN32
constexpr PathChar kDirectoryEnds[] = L"/\\:";
#else
constexpr PathChar kDirectoryEnds[] = "/";
#endif

enum class FileKind {
  regular,   // a file with a length to test before reading
  stream,    // no length: a pipe or a device, read to its end
  unusable,  // a directory, or no status to be had (POSIX): not found
  unsized,   // a disk file whose length cannot be had (Windows): read failed
};

enum class CreateResult { created, exists, failed };

class FileSystem : public FileWriter {
 public:
  virtual File open_read(const PathChar* path) = 0;
  // The kind of an open file and, for a regular one, its length.
  virtual FileKind kind(File file, uint64_t* length) = 0;
  // Advice on the image before `count` bytes are read into it; `populate`
  // when they will all be written (a regular file), not for a stream.
  virtual void prepare_image(uint8_t* image, uint64_t count, bool populate) = 0;
  // One read of at most `count` (<= max_transfer()) bytes: the count read, 0 at
  // the end of the file, -1 on an error.
  virtual int64_t read(File file, uint8_t* into, uint64_t count) = 0;
  // A new file at `path` that did not exist before (0666 less the umask on
  // POSIX; never through a link); *file is kNoFile unless created.
  virtual CreateResult create_new(const PathChar* path, File* file) = 0;
  virtual bool close(File file) = 0;
  // Moves `from` to `to`, replacing the file at `to` rather than writing
  // through it if it is a link.
  virtual bool replace(const PathChar* from, const PathChar* to) = 0;
  virtual void remove(const PathChar* path) = 0;
  // From hold to release, the signals or console events that end the process
  // wait; they take effect after the release. Hold fails only where it has
  // to make something first (Windows: an event).
  virtual bool hold_interrupts() = 0;
  virtual void release_interrupts() = 0;
  virtual uint64_t process_id() = 0;

 protected:
  ~FileSystem() = default;
};

// The platform's own file system.
FileSystem& system_files();
