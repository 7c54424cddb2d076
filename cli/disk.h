// SPDX-License-Identifier: MIT
// The bottom of the file layer, under the save (save.h) and the output: how
// a path is spelled, what an open file is, the platform's file primitives
// behind one interface (disk-posix.cc, disk-win32.cc, and the tests'
// in-memory fake that fails on demand, tests/fake_files.h), and the loops
// that move a whole buffer through them. Each primitive is one system call
// or close to it; what to do with the results is save.cc's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/path.h"

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using File = intptr_t;
constexpr File kNoFile = -1;  // also INVALID_HANDLE_VALUE

// One read or write moves at most this much; larger requests are split.
constexpr uint64_t kMaxTransfer = uint64_t{1} << 30;

enum class FileKind {
  regular,   // a file with a length to test before reading
  stream,    // no length: a pipe or a device, read to its end
  unusable,  // a directory, or no status to be had (POSIX): not found
  unsized,   // a disk file whose length cannot be had (Windows): read failed
};

enum class CreateResult { created, exists, failed };

// What stands at a path, a link not followed.
enum class NodeKind {
  missing,    // nothing, or nothing that can be looked at: making a file there tells why
  regular,    //
  directory,  //
  link,       // a symbolic link
  other,      // a device, a FIFO, a socket: written into, never replaced
};

class Disk {
 public:
  // The most one read or write asks for: kMaxTransfer. The tests' fake states
  // less, so that rows of a few bytes show requests being split.
  virtual uint64_t max_transfer() { return kMaxTransfer; }
  virtual File open_read(const PathChar* path) = 0;
  // The kind of an open file and, for a regular one, its length.
  virtual FileKind kind(File file, uint64_t* length) = 0;
  // One read of at most `count` (<= max_transfer()) bytes: the count read, 0 at
  // the end of the file, -1 on an error.
  virtual int64_t read(File file, uint8_t* into, uint64_t count) = 0;
  // One write of at most `count` (<= max_transfer()) bytes: the count written,
  // or -1 on an error.
  virtual int64_t write(File file, const uint8_t* bytes, uint64_t count) = 0;
  // A new file at `path` that did not exist before (never through a link),
  // open for reading and writing, that no other user can open (0600 on
  // POSIX) until it is given its mode; *file is kNoFile unless created.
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
  // A second handle on the open file `file`, which stays usable after `file`
  // is closed and the file moved or removed; kNoFile on an error.
  virtual File duplicate(File file) = 0;
  virtual bool close(File file) = 0;
  // Moves `from` to `to`, replacing the file at `to` rather than writing
  // through it if it is a link. On Windows a read-only file at `to` is
  // replaced too, and the new file is read-only then; where the move fails,
  // the file at `to` stays as it was. Where `durable`, the move is on the
  // disk when it returns on Windows (POSIX syncs the folder apart,
  // sync_directory).
  virtual bool replace(const PathChar* from, const PathChar* to, bool durable) = 0;
  // Writes the data and attributes of `file` through to the disk (fsync,
  // FlushFileBuffers).
  virtual bool sync(File file) = 0;
  // Writes the folder at `path` (its entries: a file just moved there)
  // through to the disk; nothing on Windows, whose durable replace() does
  // it.
  virtual bool sync_directory(const PathChar* path) = 0;
  virtual void remove(const PathChar* path) = 0;

  // Like create_new, for a file that nobody else is to see and that is gone
  // once closed, or once the process ends however it ends: unlinked at once
  // on POSIX, deleted on close on Windows.
  virtual CreateResult create_scratch(const PathChar* path, File* file) = 0;
  // The directory for scratch files, ending in a separator, into `into`
  // (NUL-terminated): TMPDIR or /tmp on POSIX, the system's temporary path on
  // Windows. Returns its length, or 0 where it does not fit or is unknown.
  virtual size_t temp_directory(PathChar* into, size_t capacity) = 0;
  // Gives `to` the permission bits (0777) of the file at `from`; where
  // `whole`, also its owner and group as far as the process may set them,
  // then the whole mode, setuid, setgid and sticky included, since a change
  // of owner clears setuid (POSIX). On Windows: its attributes but
  // read-only, which replace() keeps.
  virtual bool copy_mode(const PathChar* from, File to, bool whole) = 0;
  // Gives `file` the mode a file the process makes gets: 0666 less the
  // umask on POSIX (the umask as the process started); nothing on Windows,
  // where the folder decides.
  virtual bool give_new_mode(File file) = 0;
  // What stands at `path`, a final link not followed (lstat on POSIX).
  virtual NodeKind node(const PathChar* path) = 0;
  // What the link at `path` holds, into `into` (NUL-terminated): a path,
  // relative to the link's directory unless absolute (on Windows, the final
  // path of the file it names). Returns its length, or 0 on an error or
  // where it does not fit.
  virtual size_t read_link(const PathChar* path, PathChar* into, size_t capacity) = 0;
  // Opens the existing node at `path` for writing, never making one: a
  // device or FIFO is written into as it is (a FIFO waits for its reader).
  virtual File open_write(const PathChar* path) = 0;
  // Whether the paths name one existing file: the same device and inode on
  // POSIX, volume and file index on Windows. False where either is missing.
  virtual bool same_file(const PathChar* a, const PathChar* b) = 0;
  // The process's standard input and output, never to be closed.
  virtual File standard_input() = 0;
  virtual File standard_output() = 0;

  // The system's error code (errno, GetLastError()) of the last primitive
  // that failed since clear_error(), 0 where none did or the system gave
  // none: the reason a message gives. A kernel copy that is not offered,
  // a name that is taken, and a file to read that does not exist (not found
  // says it) note none.
  int error() const { return error_; }
  void clear_error() { error_ = 0; }
  // Notes the system's error for links that loop or nest too deeply (ELOOP,
  // ERROR_CANT_RESOLVE_FILENAME), where the policy finds them.
  void note_link_loop() { note(kLinkLoopError); }
  static const int kLinkLoopError;

 protected:
  ~Disk() = default;
  void note(int error) { error_ = error; }

 private:
  int error_ = 0;
};

// The platform's own file primitives.
Disk& system_disk();

// Writes all `count` bytes to `file` through `disk`, in pieces of at most
// disk.max_transfer(): the loop of the save and of the output. Returns false
// on the first failed or empty write.
bool write_all(Disk& disk, File file, const void* bytes, uint64_t count);

// The same through the platform's own writes: how the output reaches
// standard output.
bool write_all(File file, const void* bytes, uint64_t count);

// Reads exactly `count` bytes at `offset`, or writes all of them there, in
// pieces of at most disk.max_transfer(). False on an error, or for the read
// on the end of the file first.
bool read_all_at(Disk& disk, File file, uint64_t offset, uint8_t* into, uint64_t count);
bool write_all_at(Disk& disk, File file, uint64_t offset, const uint8_t* bytes, uint64_t count);

// Advice on a static buffer, aligned to kBufferAlignment, that reads will
// fill: on Linux, transparent huge pages in place of hundreds of small pages,
// each of which costs a page fault where it is first written; elsewhere
// nothing.
void prepare_buffer(uint8_t* buffer, size_t size);

// One huge page of Linux (x86-64, and arm64 with 4 KiB pages), where the
// advice can use it; other POSIX systems get the same alignment, which costs
// them nothing in static storage. A Windows object file aligns to at most
// 8 KiB, and the buffer needs only its page size there.
#ifdef _WIN32
constexpr size_t kBufferAlignment = 4096;
#else
constexpr size_t kBufferAlignment = 2 * 1024 * 1024;
#endif
