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
  // POSIX; never through a link), open for reading and writing; *file is
  // kNoFile unless created.
  virtual CreateResult create_new(const PathChar* path, File* file) = 0;
  // One copy inside the kernel of at most `count` (<= max_transfer()) bytes,
  // from the position of `from` to that of `to`, both advanced: the count
  // copied, 0 at the end of `from`, -1 where the system offers no such copy
  // for these files or it failed. The caller then moves the rest itself.
  virtual int64_t copy(File from, File to, uint64_t count) = 0;
  // One read or write at `offset`, of at most `count` (<= max_transfer())
  // bytes: the count moved, 0 for a read at the end, -1 on an error.
  virtual int64_t read_at(File file, uint64_t offset, uint8_t* into, uint64_t count) = 0;
  virtual int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) = 0;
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
  // Whether a held signal or console event is waiting: a long step gives up
  // so that it takes effect at the release rather than after the step.
  virtual bool interrupt_waiting() = 0;
  virtual uint64_t process_id() = 0;

 protected:
  ~FileSystem() = default;
};

// The platform's own file system.
FileSystem& system_files();

// The copy of an input moves at most this much a step, through a buffer of
// this size where it reads and writes.
constexpr uint64_t kCopyStep = 4 * 1024 * 1024;

// Reads exactly `count` bytes at `offset`, or writes all of them there, in
// pieces of at most files.max_transfer(). False on an error, or for the read on the
// end of the file first.
bool read_all_at(FileSystem& files, File file, uint64_t offset, uint8_t* into, uint64_t count);
bool write_all_at(FileSystem& files, File file, uint64_t offset, const uint8_t* bytes,
                  uint64_t count);
