// SPDX-License-Identifier: MIT
// The save policy, the same on every platform: how an input is opened and
// copied, how the temporary file is named, filled and put in place, and what
// is undone when anything fails.
#include "cli/save.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace {

// Room for a path the save makes or follows: the temporary file's, a link's,
// the scratch folder's. As long as any path the system takes; a longer one
// fails the save. The buffers of this size are static: on Windows each is
// 64 KiB.
constexpr size_t kTempCapacity = kPathCapacity;

bool ends_directory(PathChar c) {
  for (const PathChar end : kDirectoryEnds)
    if (end != 0 && c == end) return true;
  return false;
}

// The length of the directory part of `path`, up to its last separator.
size_t directory_length(const PathChar* path) {
  size_t dir_len = 0;
  for (size_t i = 0; path[i] != 0; ++i)
    if (ends_directory(path[i])) dir_len = i + 1;
  return dir_len;
}

// Whether `path` starts at a root: a separator, or on Windows a drive
// ("C:"), whose colon ends a directory there.
bool is_absolute(const PathChar* path) {
  if (path[0] == 0) return false;
  if (ends_directory(path[0]) && path[0] != ':') return true;
  return ends_directory(':') && path[1] == ':';
}

// Why the last open or save failed.
Failure failure;

// The failure of a step at `place`, with the system's error as it stands.
void failed_at(Disk& disk, Place place, const PathChar* path) {
  failure = {place, path, disk.error()};
}

// Names the temporary file "DIR.dorvane-PID-ATTEMPT.tmp", DIR the directory
// part of `path` (up to its last separator, or nothing). Returns false where
// the name does not fit.
bool temp_name(const PathChar* path, uint64_t pid, int attempt, PathChar (&temp)[kTempCapacity]) {
  const size_t dir_len = directory_length(path);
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

// The folder of the scratch files, which a failure names.
PathChar scratch_dir[kTempCapacity];

// The folder of the last file replaced in place whose sync failed, as
// unsynced_folder() names it.
PathChar synced_dir[kTempCapacity];
Failure unsynced;

// Syncs the folder of `path`, where it was just put in place; a failure is
// noted in `unsynced`, the save done all the same.
void sync_folder(Disk& disk, const PathChar* path) {
  const size_t dir_len = directory_length(path);
  if (dir_len == 0) {
    synced_dir[0] = '.';
    synced_dir[1] = 0;
  } else {
    *std::copy_n(path, dir_len, synced_dir) = 0;
  }
  if (!disk.sync_directory(synced_dir)) unsynced = {Place::folder, synced_dir, disk.error()};
}

// A scratch file in the temporary directory, made with interrupts held: on
// POSIX it has a name until it is unlinked, just after it is made.
File create_scratch(Disk& disk, Interrupts& interrupts) {
  static PathChar temp[kTempCapacity];
  if (disk.temp_directory(scratch_dir, kTempCapacity) == 0) {
    failed_at(disk, Place::scratch, nullptr);
    return kNoFile;
  }
  if (!interrupts.hold()) {
    failed_at(disk, Place::scratch, scratch_dir);
    return kNoFile;
  }
  const File file = create_temp(disk, interrupts.process_id(), scratch_dir, temp, true);
  interrupts.release();
  if (file == kNoFile) failed_at(disk, Place::scratch, scratch_dir);
  return file;
}

// Notes the failure of a fill whose file's failures are `place`'s: a read
// is the input's, as open_input noted it; what the repair made of the
// archive is the input's too, with no error.
void fill_failed(Disk& disk, Outcome outcome, Place place, const PathChar* path) {
  if (outcome == Outcome::write_failed)
    failed_at(disk, place, path);
  else if (outcome == Outcome::interrupted)
    failure = {place, path, 0};
  else if (outcome == Outcome::read_failed)
    failure.error = disk.error();
}

// The number of links followed at most, as Linux follows them.
constexpr int kMaxLinks = 40;

// What `path` names, its links followed: the kind of the node at their end
// (never a link), whose path `target` gets. A link to nothing gives missing
// and the path it names. False where the links loop or a path does not fit.
bool follow(Disk& disk, const PathChar* path, PathChar (&target)[kTempCapacity], NodeKind* kind) {
  const size_t length = std::char_traits<PathChar>::length(path);
  if (length >= kTempCapacity) return false;
  std::copy_n(path, length + 1, target);
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    *kind = disk.node(target);
    if (*kind != NodeKind::link) return true;
    static PathChar link[kTempCapacity];
    const size_t n = disk.read_link(target, link, kTempCapacity);
    const size_t dir_len = is_absolute(link) ? 0 : directory_length(target);
    if (n == 0 || dir_len + n >= kTempCapacity) return false;
    std::copy_n(link, n + 1, target + dir_len);
  }
  disk.note_link_loop();
  return false;
}

// The buffer of the copy by read and write: static, so that no run allocates
// it, and its pages cost nothing where the kernel copies.
uint8_t copy_buffer[kCopyStep];

}  // namespace

const Failure& last_failure() { return failure; }

const Failure& unsynced_folder() { return unsynced; }

Outcome open_input(Disk& disk, const PathChar* path, Input* input) {
  disk.clear_error();
  failure = {Place::input, path, 0};
  if (path == kStandardInput) {
    *input = {.file = disk.standard_input(), .sized = false, .length = 0, .standard = true};
    return input->file == kNoFile ? Outcome::read_failed : Outcome::done;
  }
  input->standard = false;
  input->file = disk.open_read(path);
  if (input->file == kNoFile) {
    failure.error = disk.error();
    return Outcome::not_found;
  }
  input->length = 0;
  const FileKind kind = disk.kind(input->file, &input->length);
  input->sized = kind == FileKind::regular;
  if (kind == FileKind::regular || kind == FileKind::stream) return Outcome::done;
  failure.error = disk.error();
  disk.close(input->file);
  return kind == FileKind::unsized ? Outcome::read_failed : Outcome::not_found;
}

Outcome open_input(Disk& disk, const PathChar* path, const Destination& to, Input* input) {
  if (to.target == Target::in_place && path != kStandardInput) {
    static PathChar target[kTempCapacity];
    NodeKind kind = NodeKind::missing;
    if (follow(disk, path, target, &kind) && kind == NodeKind::other) {
      disk.clear_error();
      failure = {Place::input, path, 0};
      return Outcome::not_regular;
    }
  }
  return open_input(disk, path, input);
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
  if (file != kNoFile) fill_failed(disk, outcome, Place::scratch, scratch_dir);
  close_input(disk, stream);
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
// a failure part way leaves a file already there whole.
namespace {

// save_with at `path`, its failures named by `name` (the path as the
// destination gives it), where `mode_of` (if not nullptr) names the file
// whose mode the temporary file takes before it is put in place, all of it
// where `whole`; a new file's mode otherwise. Made private, it gets that
// mode only once it is whole. In place (`whole`), it is synced before it
// replaces the input and its folder after, so that a power cut leaves the
// old archive or the new one whole.
Outcome save_beside(Disk& disk, Interrupts& interrupts, const PathChar* path, const PathChar* name,
                    const PathChar* mode_of, bool whole, Fill fill, void* context) {
  // Nothing ends the process while the temporary file exists: it is always
  // either moved into place or removed.
  if (!interrupts.hold()) {
    failed_at(disk, Place::output, name);
    return Outcome::write_failed;
  }
  static PathChar temp[kTempCapacity];
  const File file = create_temp(disk, interrupts.process_id(), path, temp);
  Outcome outcome = Outcome::write_failed;
  if (file == kNoFile) failed_at(disk, Place::output, name);
  if (file != kNoFile) {
    outcome = fill(context, disk, interrupts, file);
    fill_failed(disk, outcome, Place::output, name);
    if (outcome == Outcome::done &&
        !(mode_of != nullptr ? disk.copy_mode(mode_of, file, whole) : disk.give_new_mode(file))) {
      outcome = Outcome::write_failed;
      failed_at(disk, Place::output, name);
    }
    if (outcome == Outcome::done && whole && !disk.sync(file)) {
      outcome = Outcome::write_failed;
      failed_at(disk, Place::output, name);
    }
    const bool closed = disk.close(file);
    if (outcome == Outcome::done && !(closed && disk.replace(temp, path, whole))) {
      outcome = Outcome::write_failed;
      failed_at(disk, Place::output, name);
    }
    if (outcome != Outcome::done) disk.remove(temp);
    if (outcome == Outcome::done && whole) sync_folder(disk, path);
  }
  interrupts.release();
  return outcome;
}

// Copies the scratch file `from`, from its first byte to its end, to `to`,
// whose failures are `place`'s.
Outcome copy_out(Disk& disk, File from, File to, Place place, const PathChar* name) {
  if (to == kNoFile) {
    failed_at(disk, place, name);
    return Outcome::write_failed;
  }
  for (uint64_t at = 0;;) {
    const int64_t n = disk.read_at(from, at, copy_buffer, std::min(kCopyStep, disk.max_transfer()));
    if (n == 0) return Outcome::done;
    if (n < 0) {
      failed_at(disk, Place::scratch, scratch_dir);
      return Outcome::write_failed;
    }
    if (!write_all(disk, to, copy_buffer, static_cast<uint64_t>(n))) {
      failed_at(disk, place, name);
      return Outcome::write_failed;
    }
    at += static_cast<uint64_t>(n);
  }
}

// Makes the archive whole in a scratch file, then copies it out: to the node
// at `node` (a device, a FIFO), opened for writing only then, or to standard
// output where `node` is nullptr. `name` is the node as the destination
// names it. Interrupts are held while the scratch file is filled, as for any
// save, and released before the copy out: a reader that stops reading, or a
// FIFO without one, must not keep the process from being ended, and the
// scratch file is gone however it ends.
Outcome save_through_scratch(Disk& disk, Interrupts& interrupts, const PathChar* node,
                             const PathChar* name, Fill fill, void* context) {
  const File file = create_scratch(disk, interrupts);
  if (file == kNoFile) return Outcome::write_failed;
  if (!interrupts.hold()) {
    failed_at(disk, Place::scratch, scratch_dir);
    disk.close(file);
    return Outcome::write_failed;
  }
  Outcome outcome = fill(context, disk, interrupts, file);
  fill_failed(disk, outcome, Place::scratch, scratch_dir);
  interrupts.release();
  if (outcome == Outcome::done && node == nullptr)
    outcome = copy_out(disk, file, disk.standard_output(), Place::standard_output, nullptr);
  if (outcome == Outcome::done && node != nullptr) {
    const File to = disk.open_write(node);
    outcome = copy_out(disk, file, to, Place::output, name);
    if (to != kNoFile && !disk.close(to) && outcome == Outcome::done) {
      failed_at(disk, Place::output, name);
      outcome = Outcome::write_failed;
    }
  }
  disk.close(file);
  return outcome;
}

// The save at the path of `to`, a file or the input in place, through the
// links there.
Outcome save_at_path(Disk& disk, Interrupts& interrupts, const Destination& to, Fill fill,
                     void* context) {
  const bool in_place = to.target == Target::in_place;
  static PathChar target[kTempCapacity];
  NodeKind kind = NodeKind::missing;
  if (!follow(disk, to.path, target, &kind)) {
    failed_at(disk, Place::output, to.path);
    return Outcome::write_failed;
  }
  // A link that leads to the input is replaced itself: the input is never
  // written.
  if (kind == NodeKind::regular && to.target == Target::file && to.input != nullptr &&
      disk.same_file(to.input, target))
    return save_beside(disk, interrupts, to.path, to.path, target, false, fill, context);
  switch (kind) {
    case NodeKind::missing:
      return save_beside(disk, interrupts, target, to.path, in_place ? target : nullptr, in_place,
                         fill, context);
    case NodeKind::regular:
      return save_beside(disk, interrupts, target, to.path, target, in_place, fill, context);
    case NodeKind::directory: {
      // Refused before anything is made, with the reason the system gives
      // for writing to it.
      const File file = disk.open_write(target);
      failed_at(disk, Place::output, to.path);
      if (file != kNoFile) disk.close(file);
      return Outcome::write_failed;
    }
    case NodeKind::other:
      if (in_place) {
        failure = {Place::input, to.path, 0};
        return Outcome::not_regular;
      }
      return save_through_scratch(disk, interrupts, target, to.path, fill, context);
    case NodeKind::link:  // follow() ends at none
      break;
  }
  failed_at(disk, Place::output, to.path);
  return Outcome::write_failed;
}

}  // namespace

Outcome save_with(Disk& disk, Interrupts& interrupts, const PathChar* path, Fill fill,
                  void* context) {
  return save_beside(disk, interrupts, path, path, nullptr, false, fill, context);
}

Outcome save_to(Disk& disk, Interrupts& interrupts, const Destination& to, Fill fill,
                void* context) {
  disk.clear_error();
  unsynced = {Place::folder, nullptr, 0};
  if (to.target == Target::standard_output)
    return save_through_scratch(disk, interrupts, nullptr, nullptr, fill, context);
  return save_at_path(disk, interrupts, to, fill, context);
}

bool path_beside(const PathChar* input, PathChar* output, size_t capacity) {
  const size_t length = std::char_traits<PathChar>::length(input);
  if (length + kOutputSuffix.size() >= capacity) return false;
  PathChar* suffix = std::copy_n(input, length, output);
  *std::copy(kOutputSuffix.begin(), kOutputSuffix.end(), suffix) = 0;
  return true;
}

bool is_input(Disk& disk, const Destination& to, const PathChar* input) {
  return to.target == Target::file && input != kStandardInput && disk.same_file(input, to.path);
}
