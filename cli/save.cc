// SPDX-License-Identifier: MIT
// The save policy, the same on every platform: how an input is opened and
// copied, how the temporary file is named, filled and put in place, and what
// is undone when anything fails.
#include "cli/save.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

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

// Creates a new file in the directory of `path` (up to its last separator),
// its name in `temp`: the first of 100 names that no file has yet. A scratch
// file is gone once closed (Disk::create_scratch).
File create_temp(Disk& disk, uint64_t pid, const PathChar* path, PathChar (&temp)[kTempCapacity],
                 bool scratch = false) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!temp_name(path, pid, attempt, temp)) return kNoFile;
    File file = kNoFile;
    const CreateResult result =
        scratch ? disk.create_scratch(temp, &file) : disk.create_new(temp, &file);
    if (result == CreateResult::created) return file;
    if (result == CreateResult::failed) return kNoFile;
  }
  return kNoFile;
}

// A scratch file in the temporary directory, made with interrupts held: on
// POSIX it has a name until it is unlinked, just after it is made.
File create_scratch(Disk& disk, Interrupts& interrupts) {
  PathChar dir[kTempCapacity];
  PathChar temp[kTempCapacity];
  if (disk.temp_directory(dir, kTempCapacity) == 0 || !interrupts.hold()) return kNoFile;
  const File file = create_temp(disk, interrupts.process_id(), dir, temp, true);
  interrupts.release();
  return file;
}

// The buffer of the copy by read and write: static, so that no run allocates
// it, and its pages cost nothing where the kernel copies.
uint8_t copy_buffer[kCopyStep];

}  // namespace

Outcome open_input(Disk& disk, const PathChar* path, Input* input) {
  if (path == kStandardInput) {
    *input = {.file = disk.standard_input(), .sized = false, .length = 0, .standard = true};
    return input->file == kNoFile ? Outcome::read_failed : Outcome::done;
  }
  input->standard = false;
  input->file = disk.open_read(path);
  if (input->file == kNoFile) return Outcome::not_found;
  input->length = 0;
  const FileKind kind = disk.kind(input->file, &input->length);
  input->sized = kind == FileKind::regular;
  if (kind == FileKind::regular || kind == FileKind::stream) return Outcome::done;
  disk.close(input->file);
  return kind == FileKind::unsized ? Outcome::read_failed : Outcome::not_found;
}

void close_input(Disk& disk, const Input& input) {
  if (!input.standard) disk.close(input.file);
}

// A stream is read without interrupts held: a writer that never ends it
// must not keep the process from being ended. The scratch file is gone
// however the process ends.
Outcome open_sized_input(Disk& disk, Interrupts& interrupts, const PathChar* path, Input* input) {
  Input stream;
  const Outcome opened = open_input(disk, path, &stream);
  if (opened != Outcome::done || stream.sized) {
    *input = stream;
    return opened;
  }
  const File file = create_scratch(disk, interrupts);
  Outcome outcome = file == kNoFile ? Outcome::write_failed : Outcome::done;
  uint64_t length = 0;
  while (outcome == Outcome::done) {
    const int64_t n = disk.read(stream.file, copy_buffer, std::min(kCopyStep, disk.max_transfer()));
    if (n == 0) break;
    if (n < 0)
      outcome = Outcome::read_failed;
    else if (!write_all(disk, file, copy_buffer, static_cast<uint64_t>(n)))
      outcome = Outcome::write_failed;
    length += static_cast<uint64_t>(std::max<int64_t>(n, 0));
  }
  close_input(disk, stream);
  if (outcome == Outcome::done && !disk.rewind(file)) outcome = Outcome::write_failed;
  if (outcome != Outcome::done) {
    if (file != kNoFile) disk.close(file);
    return outcome;
  }
  *input = {.file = file, .sized = true, .length = length};
  return Outcome::done;
}

// Copied inside the kernel while it copies; by read and write once it does
// not, which also tells a failed read from a failed write.
Outcome copy_input(Disk& disk, Interrupts& interrupts, const Input& input, File to,
                   uint64_t* copied) {
  bool in_kernel = input.sized;  // a stream is read
  uint64_t done = 0;
  while (!input.sized || done < input.length) {
    // The interrupt takes effect once the temporary file is removed, not
    // after a copy of any length.
    if (interrupts.waiting()) return Outcome::interrupted;
    const uint64_t step = input.sized ? std::min(input.length - done, kCopyStep) : kCopyStep;
    if (in_kernel) {
      const int64_t n = disk.copy(input.file, to, std::min(step, disk.max_transfer()));
      if (n > 0) {
        done += static_cast<uint64_t>(n);
        continue;
      }
      in_kernel = false;  // not offered, failed or ended early: read and write tell
    }
    const int64_t n = disk.read(input.file, copy_buffer, std::min(step, disk.max_transfer()));
    if (n < 0) return Outcome::read_failed;
    if (n == 0) break;
    if (!write_all(disk, to, copy_buffer, static_cast<uint64_t>(n))) return Outcome::write_failed;
    done += static_cast<uint64_t>(n);
  }
  if (input.sized && done < input.length) return Outcome::read_failed;
  *copied = done;
  return Outcome::done;
}

// A new file moved over `path` rather than `path` truncated and rewritten:
// a failure part way leaves a file already there whole, and a link at `path`
// is replaced rather than written through.
namespace {

// save_with, where `mode_of` (if not nullptr) names the file whose mode the
// temporary file takes before it is put in place.
Outcome save_beside(Disk& disk, Interrupts& interrupts, const PathChar* path,
                    const PathChar* mode_of, Fill fill, void* context) {
  // Nothing ends the process while the temporary file exists: it is always
  // either moved into place or removed.
  if (!interrupts.hold()) return Outcome::write_failed;
  PathChar temp[kTempCapacity];
  const File file = create_temp(disk, interrupts.process_id(), path, temp);
  Outcome outcome = Outcome::write_failed;
  if (file != kNoFile) {
    outcome = fill(context, disk, interrupts, file);
    if (outcome == Outcome::done && mode_of != nullptr && !disk.copy_mode(mode_of, file))
      outcome = Outcome::write_failed;
    const bool closed = disk.close(file);
    if (outcome == Outcome::done && !(closed && disk.replace(temp, path)))
      outcome = Outcome::write_failed;
    if (outcome != Outcome::done) disk.remove(temp);
  }
  interrupts.release();
  return outcome;
}

// Copies the scratch file `from`, from its first byte to its end, to `to`.
Outcome copy_out(Disk& disk, File from, File to) {
  if (to == kNoFile) return Outcome::write_failed;
  for (uint64_t at = 0;;) {
    const int64_t n = disk.read_at(from, at, copy_buffer, std::min(kCopyStep, disk.max_transfer()));
    if (n == 0) return Outcome::done;
    if (n < 0 || !write_all(disk, to, copy_buffer, static_cast<uint64_t>(n)))
      return Outcome::write_failed;
    at += static_cast<uint64_t>(n);
  }
}

// Interrupts are held while the scratch file is filled, as for any save,
// and released before the copy out: a reader that stops reading must not
// keep the process from being ended, and the scratch file is gone however it
// ends.
Outcome save_to_standard_output(Disk& disk, Interrupts& interrupts, Fill fill, void* context) {
  const File file = create_scratch(disk, interrupts);
  if (file == kNoFile || !interrupts.hold()) {
    if (file != kNoFile) disk.close(file);
    return Outcome::write_failed;
  }
  Outcome outcome = fill(context, disk, interrupts, file);
  interrupts.release();
  if (outcome == Outcome::done) outcome = copy_out(disk, file, disk.standard_output());
  disk.close(file);
  return outcome;
}

}  // namespace

Outcome save_with(Disk& disk, Interrupts& interrupts, const PathChar* path, Fill fill,
                  void* context) {
  return save_beside(disk, interrupts, path, nullptr, fill, context);
}

Outcome save_to(Disk& disk, Interrupts& interrupts, const Destination& to, Fill fill,
                void* context) {
  switch (to.target) {
    case Target::file:
      return save_beside(disk, interrupts, to.path, nullptr, fill, context);
    case Target::in_place:
      return save_beside(disk, interrupts, to.path, to.path, fill, context);
    case Target::standard_output:
      return save_to_standard_output(disk, interrupts, fill, context);
  }
  return Outcome::write_failed;
}
