// SPDX-License-Identifier: MIT
// The load and save policy, the same on every platform: what is read and
// how its size is tested, how the temporary file is named, written and put
// in place, and what is undone when any step fails.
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
LoadStatus load_stream(FileSystem& files, File file, uint8_t* image, uint64_t capacity,
                       uint64_t* length) {
  files.prepare_image(image, capacity, false);
  const int64_t got = read_full(files, file, image, capacity);
  if (got < 0) return LoadStatus::read_failed;
  *length = static_cast<uint64_t>(got);
  if (*length < capacity) return LoadStatus::loaded;
  uint8_t extra;
  const int64_t more = read_full(files, file, &extra, 1);
  if (more < 0) return LoadStatus::read_failed;
  if (more == 0) return LoadStatus::loaded;
  *length = capacity + 1;
  return LoadStatus::too_large;
}

LoadStatus load_open(FileSystem& files, File file, uint8_t* image, uint64_t capacity,
                     uint64_t* length) {
  switch (files.kind(file, length)) {
    case FileKind::unusable:
      return LoadStatus::not_found;
    case FileKind::unsized:
      return LoadStatus::read_failed;
    case FileKind::stream:
      return load_stream(files, file, image, capacity, length);
    case FileKind::regular:
      break;
  }
  if (*length > capacity) return LoadStatus::too_large;
  files.prepare_image(image, *length, true);
  const int64_t got = read_full(files, file, image, *length);
  // Fewer bytes than the file's length (it shrank while read) fail the read
  // rather than leave the rest of the image zero: the walk would otherwise
  // save an archive that is not the input as if it were repaired.
  if (got != static_cast<int64_t>(*length)) return LoadStatus::read_failed;
  return LoadStatus::loaded;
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

}  // namespace

LoadStatus load_input(FileSystem& files, const PathChar* path, uint8_t* image, uint64_t capacity,
                      uint64_t* length) {
  const File file = files.open_read(path);
  if (file == kNoFile) return LoadStatus::not_found;
  const LoadStatus status = load_open(files, file, image, capacity, length);
  files.close(file);
  return status;
}

// A new file moved over `path` rather than `path` truncated and rewritten:
// a failure part way leaves a file already there whole, and a link at `path`
// is replaced rather than written through.
bool save_output(FileSystem& files, const PathChar* path, const uint8_t* bytes, uint64_t length) {
  // Nothing ends the process while the temporary file exists: it is always
  // either moved into place or removed.
  if (!files.hold_interrupts()) return false;
  PathChar temp[kTempCapacity];
  const File file = create_temp(files, path, temp);
  bool ok = file != kNoFile;
  if (ok) {
    ok = write_all(files, file, bytes, length);
    ok = files.close(file) && ok;
    ok = ok && files.replace(temp, path);
    if (!ok) files.remove(temp);
  }
  files.release_interrupts();
  return ok;
}

LoadStatus load_input(const PathChar* path, uint8_t* image, uint64_t capacity, uint64_t* length) {
  return load_input(system_files(), path, image, capacity, length);
}

bool save_output(const PathChar* path, const uint8_t* bytes, uint64_t length) {
  return save_output(system_files(), path, bytes, length);
}
