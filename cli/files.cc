// SPDX-License-Identifier: MIT
// The load and save policy, the same on every platform: what is read and
// how its size is tested, how an input is copied, how the temporary file is
// named, filled and put in place, and what is undone when anything fails.
#include "cli/files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "cli/file-system.h"

namespace {

// Reads until `count` bytes arrived or the end of the file. Returns the count
// read, or -1 on a read error.
int64_t read_full(FileSystem& files, File file, uint8_t* into, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    const int64_t n = files.read(file, into + done, std::min(count - done, files.max_transfer()));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

// A stream (a pipe, a device) has no length to test first: it is read up to
// the capacity, then one byte more tells whether it holds more than fits.
Outcome load_stream(FileSystem& files, File file, uint8_t* image, uint64_t capacity,
                    uint64_t* length) {
  files.prepare_image(image, capacity, false);
  const int64_t got = read_full(files, file, image, capacity);
  if (got < 0) return Outcome::read_failed;
  *length = static_cast<uint64_t>(got);
  if (*length < capacity) return Outcome::done;
  uint8_t extra;
  const int64_t more = read_full(files, file, &extra, 1);
  if (more < 0) return Outcome::read_failed;
  if (more == 0) return Outcome::done;
  *length = capacity + 1;
  return Outcome::too_large;
}

Outcome load_open(FileSystem& files, const Input& input, uint8_t* image, uint64_t capacity,
                  uint64_t* length) {
  if (!input.sized) return load_stream(files, input.file, image, capacity, length);
  *length = input.length;
  if (*length > capacity) return Outcome::too_large;
  files.prepare_image(image, *length, true);
  const int64_t got = read_full(files, input.file, image, *length);
  // Fewer bytes than the file's length (it shrank while read) fail the read
  // rather than leave the rest of the image zero: the walk would otherwise
  // save an archive that is not the input as if it were repaired.
  if (got != static_cast<int64_t>(*length)) return Outcome::read_failed;
  return Outcome::done;
}

// Room for the temporary file's path: the output's directory (the driver
// takes paths of under 256 units) and the file's own name. A longer path
// fails the save.
constexpr size_t kTempCapacity = 512;

bool ends_directory(PathChar c) {
  for (const PathChar end : kDirectoryEnds)
    if (end != 0 && c == end) return true;
  return false;
}

// Names the temporary file "DIR.dorvane-PID-ATTEMPT.tmp", DIR the directory
// part of `path` (up to its last separator, or nothing). Returns false where
// the name does not fit.
bool temp_name(const PathChar* path, uint64_t pid, int attempt, PathChar (&temp)[kTempCapacity]) {
  size_t dir_len = 0;
  for (size_t i = 0; path[i] != 0; ++i)
    if (ends_directory(path[i])) dir_len = i + 1;
  // snprintf() rather than a loop of digits: with _FORTIFY_SOURCE it is the
  // checked __snprintf_chk, the fortified call hardening-check looks for.
  char name[64];
  const int n = snprintf(name, sizeof name, ".dorvane-%" PRIu64 "-%d.tmp", pid, attempt);
  if (n < 0 || dir_len + static_cast<size_t>(n) >= kTempCapacity) return false;
  std::copy_n(path, dir_len, temp);
  *std::copy_n(name, n, temp + dir_len) = 0;
  return true;
}

// Creates a new file beside `path`, its name in `temp`: the first of 100
// names that no file has yet.
File create_temp(FileSystem& files, const PathChar* path, PathChar (&temp)[kTempCapacity]) {
  const uint64_t pid = files.process_id();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!temp_name(path, pid, attempt, temp)) return kNoFile;
    File file = kNoFile;
    const CreateResult result = files.create_new(temp, &file);
    if (result == CreateResult::created) return file;
    if (result == CreateResult::failed) return kNoFile;
  }
  return kNoFile;
}

// The buffer of the copy by read and write: static, so that no run allocates
// it, and its pages cost nothing where the kernel copies.
uint8_t copy_buffer[kCopyStep];

// Moves `count` bytes at `offset` by `move` (a positional read or write), in
// pieces of at most `limit`, until all have moved or a piece does not.
template <typename Byte, typename Move>
bool all_at(uint64_t offset, Byte* bytes, uint64_t count, uint64_t limit, Move move) {
  while (count > 0) {
    const int64_t n = move(offset, bytes, std::min(count, limit));
    if (n <= 0) return false;
    offset += static_cast<uint64_t>(n);
    bytes += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool read_all_at(FileSystem& files, File file, uint64_t offset, uint8_t* into, uint64_t count) {
  return all_at(
      offset, into, count, files.max_transfer(),
      [&](uint64_t at, uint8_t* piece, uint64_t n) { return files.read_at(file, at, piece, n); });
}

bool write_all_at(FileSystem& files, File file, uint64_t offset, const uint8_t* bytes,
                  uint64_t count) {
  return all_at(offset, bytes, count, files.max_transfer(),
                [&](uint64_t at, const uint8_t* piece, uint64_t n) {
                  return files.write_at(file, at, piece, n);
                });
}

Outcome open_input(FileSystem& files, const PathChar* path, Input* input) {
  input->file = files.open_read(path);
  if (input->file == kNoFile) return Outcome::not_found;
  input->length = 0;
  const FileKind kind = files.kind(input->file, &input->length);
  input->sized = kind == FileKind::regular;
  if (kind == FileKind::regular || kind == FileKind::stream) return Outcome::done;
  files.close(input->file);
  return kind == FileKind::unsized ? Outcome::read_failed : Outcome::not_found;
}

void close_input(FileSystem& files, const Input& input) { files.close(input.file); }

// Copied inside the kernel while it copies; by read and write once it does
// not, which also tells a failed read from a failed write.
Outcome copy_input(FileSystem& files, const Input& input, File to, uint64_t* copied) {
  bool in_kernel = input.sized;  // a stream is read
  uint64_t done = 0;
  while (!input.sized || done < input.length) {
    // The interrupt takes effect once the temporary file is removed, not
    // after a copy of any length.
    if (files.interrupt_waiting()) return Outcome::interrupted;
    const uint64_t step = input.sized ? std::min(input.length - done, kCopyStep) : kCopyStep;
    if (in_kernel) {
      const int64_t n = files.copy(input.file, to, std::min(step, files.max_transfer()));
      if (n > 0) {
        done += static_cast<uint64_t>(n);
        continue;
      }
      in_kernel = false;  // not offered, failed or ended early: read and write tell
    }
    const int64_t n = files.read(input.file, copy_buffer, std::min(step, files.max_transfer()));
    if (n < 0) return Outcome::read_failed;
    if (n == 0) break;
    if (!write_all(files, to, copy_buffer, static_cast<uint64_t>(n))) return Outcome::write_failed;
    done += static_cast<uint64_t>(n);
  }
  if (input.sized && done < input.length) return Outcome::read_failed;
  *copied = done;
  return Outcome::done;
}

Outcome load_input(FileSystem& files, const PathChar* path, uint8_t* image, uint64_t capacity,
                   uint64_t* length) {
  Input input;
  const Outcome opened = open_input(files, path, &input);
  if (opened != Outcome::done) return opened;
  const Outcome loaded = load_open(files, input, image, capacity, length);
  close_input(files, input);
  return loaded;
}

// A new file moved over `path` rather than `path` truncated and rewritten:
// a failure part way leaves a file already there whole, and a link at `path`
// is replaced rather than written through.
Outcome save_with(FileSystem& files, const PathChar* path, Fill fill, void* context) {
  // Nothing ends the process while the temporary file exists: it is always
  // either moved into place or removed.
  if (!files.hold_interrupts()) return Outcome::write_failed;
  PathChar temp[kTempCapacity];
  const File file = create_temp(files, path, temp);
  Outcome outcome = Outcome::write_failed;
  if (file != kNoFile) {
    outcome = fill(context, files, file);
    const bool closed = files.close(file);
    if (outcome == Outcome::done && !(closed && files.replace(temp, path)))
      outcome = Outcome::write_failed;
    if (outcome != Outcome::done) files.remove(temp);
  }
  files.release_interrupts();
  return outcome;
}

namespace {

struct Bytes {
  const uint8_t* bytes;
  uint64_t length;
};

Outcome write_bytes(void* context, FileSystem& files, File file) {
  const Bytes& b = *static_cast<const Bytes*>(context);
  return write_all(files, file, b.bytes, b.length) ? Outcome::done : Outcome::write_failed;
}

}  // namespace

Outcome save_output(FileSystem& files, const PathChar* path, const uint8_t* bytes,
                    uint64_t length) {
  Bytes b{bytes, length};
  return save_with(files, path, write_bytes, &b);
}

Outcome load_input(const PathChar* path, uint8_t* image, uint64_t capacity, uint64_t* length) {
  return load_input(system_files(), path, image, capacity, length);
}

Outcome save_output(const PathChar* path, const uint8_t* bytes, uint64_t length) {
  return save_output(system_files(), path, bytes, length);
}
