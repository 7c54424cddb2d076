// SPDX-License-Identifier: MIT
// The load and save policy, the same on every platform: what is read and
// how its size is tested, how the temporary file is named, written (or
// copied from the input and patched) and put in place, and what is undone
// when any step fails.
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

// The buffer of the copy by read and write: static, so that no run allocates
// it, and its pages cost nothing where the kernel copies.
uint8_t copy_buffer[kCopyStep];

// Copies `from` into `to` from their positions: `count` bytes of a file with
// a length (fewer is a failed read), or a stream to its end, its length in
// *count. Inside the kernel while it copies; by read and write once it does
// not, which also tells a failed read from a failed write.
RepairStatus copy_input(FileSystem& files, File from, File to, bool sized, uint64_t* count) {
  bool in_kernel = sized;  // a stream is read
  uint64_t done = 0;
  while (!sized || done < *count) {
    // The interrupt takes effect once the temporary file is removed, not
    // after a copy of any length.
    if (files.interrupt_waiting()) return RepairStatus::write_failed;
    const uint64_t step = sized ? std::min(*count - done, kCopyStep) : kCopyStep;
    if (in_kernel) {
      const int64_t n = files.copy(from, to, std::min(step, files.max_transfer()));
      if (n > 0) {
        done += static_cast<uint64_t>(n);
        continue;
      }
      in_kernel = false;  // not offered, failed or ended early: read and write tell
    }
    const int64_t n = files.read(from, copy_buffer, std::min(step, files.max_transfer()));
    if (n < 0) return RepairStatus::read_failed;
    if (n == 0) break;
    if (!write_all(files, to, copy_buffer, static_cast<uint64_t>(n)))
      return RepairStatus::write_failed;
    done += static_cast<uint64_t>(n);
  }
  if (sized && done < *count) return RepairStatus::read_failed;
  *count = done;
  return RepairStatus::repaired;
}

RepairStatus patch_status(PatchStatus status) {
  switch (status) {
    case PatchStatus::patched:
      return RepairStatus::repaired;
    case PatchStatus::broken:
      return RepairStatus::broken;
    case PatchStatus::read_failed:
      return RepairStatus::read_failed;
    case PatchStatus::write_failed:
      break;
  }
  return RepairStatus::write_failed;
}

// The input open and of a usable kind: copied into the temporary file,
// patched there and put in place, with interrupts held while the file exists.
RepairStatus copy_and_patch(FileSystem& files, File input, bool sized, uint64_t length,
                            const PathChar* output, PatchCopy patch, void* context) {
  if (!files.hold_interrupts()) return RepairStatus::write_failed;
  PathChar temp[kTempCapacity];
  const File copy = create_temp(files, output, temp);
  RepairStatus status = RepairStatus::write_failed;
  if (copy != kNoFile) {
    status = copy_input(files, input, copy, sized, &length);
    if (status == RepairStatus::repaired)
      status = patch_status(patch(context, files, copy, length));
    const bool closed = files.close(copy);
    if (status == RepairStatus::repaired && !(closed && files.replace(temp, output)))
      status = RepairStatus::write_failed;
    if (status != RepairStatus::repaired) files.remove(temp);
  }
  files.release_interrupts();
  return status;
}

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

RepairStatus repair_in_copy(FileSystem& files, const PathChar* input, const PathChar* output,
                            PatchCopy patch, void* context) {
  const File file = files.open_read(input);
  if (file == kNoFile) return RepairStatus::not_found;
  uint64_t length = 0;
  const FileKind kind = files.kind(file, &length);
  RepairStatus status = RepairStatus::not_found;
  if (kind == FileKind::unsized) status = RepairStatus::read_failed;
  if (kind == FileKind::regular || kind == FileKind::stream)
    status = copy_and_patch(files, file, kind == FileKind::regular, length, output, patch, context);
  files.close(file);
  return status;
}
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
