// SPDX-License-Identifier: MIT
#include "cli/unix-repair.h"

#include <cstdlib>
#include <cstring>

#include "cli/file-system.h"

namespace {

// The copy as the central directory reader sees it. A failed read is noted,
// so that a copy that cannot be read is not reported as a broken archive.
struct CopySource {
  FileSystem* files;
  File copy;
  bool read_failed;
};

bool read_copy(void* context, uint64_t offset, uint8_t* into, size_t count) {
  CopySource& source = *static_cast<CopySource*>(context);
  if (read_all_at(*source.files, source.copy, offset, into, count)) return true;
  source.read_failed = true;
  return false;
}

// Entries are marked in this window, then written at their place in the
// copy: the directory stays as read, for the trace after the save, and is
// held once. Static, so that no run allocates it; it holds the longest entry
// (46 bytes and three fields of at most 65,535) many times over.
constexpr size_t kMarkWindow = 1024 * 1024;
static_assert(kMarkWindow >= 46 + 3 * 65535);
uint8_t mark_window[kMarkWindow];

// Writes the checked directory `bytes`, each entry marked, over the copy's.
bool write_marked(FileSystem& files, File copy, const uint8_t* bytes, const Directory& directory) {
  uint64_t start = 0;  // where in the directory the window's first byte belongs
  size_t used = 0;
  for (uint64_t at = 0; at != directory.size;) {
    const uint64_t length = entry_length(bytes + at);
    if (used + length > kMarkWindow) {
      if (!write_all_at(files, copy, directory.offset + start, mark_window, used)) return false;
      start = at;
      used = 0;
    }
    memcpy(mark_window + used, bytes + at, length);
    mark_entry(mark_window + used);
    used += length;
    at += length;
  }
  return write_all_at(files, copy, directory.offset + start, mark_window, used);
}

// What the save of --unix holds once it has checked the directory.
struct UnixCopy {
  const Input* input;
  Directory directory = {};
  uint8_t* bytes = nullptr;  // the directory as read
  bool checked = false;
  DirectoryCheck check = {};
};

// Fills the temporary file: the input copied, its directory read whole,
// checked, and written back marked; every other byte stays the input's.
Outcome copy_and_mark(void* context, FileSystem& files, File copy) {
  UnixCopy& u = *static_cast<UnixCopy*>(context);
  uint64_t length = 0;
  const Outcome copied = copy_input(files, *u.input, copy, &length);
  if (copied != Outcome::done) return copied;
  CopySource from = {&files, copy, false};
  const ArchiveSource source = {read_copy, &from, length};
  if (!find_directory(source, &u.directory))
    return from.read_failed ? Outcome::read_failed : Outcome::broken;
  // The run's one allocation: the directory lies inside the copy, and is all
  // of the archive that is held in memory.
  u.bytes = static_cast<uint8_t*>(malloc(u.directory.size > 0 ? u.directory.size : 1));
  if (u.bytes == nullptr) return Outcome::out_of_memory;
  if (!read_all_at(files, copy, u.directory.offset, u.bytes, u.directory.size))
    return Outcome::read_failed;
  u.check = check_directory(u.bytes, u.directory, source);
  u.checked = true;
  if (!u.check.complete) return from.read_failed ? Outcome::read_failed : Outcome::broken;
  if (!write_marked(files, copy, u.bytes, u.directory)) return Outcome::write_failed;
  return Outcome::done;
}

}  // namespace

Outcome repair_unix(const PathChar* input, const PathChar* output, Trace& trace) {
  FileSystem& files = system_files();
  Input in;
  Outcome outcome = open_input(files, input, &in);
  if (outcome != Outcome::done) return outcome;
  UnixCopy u{.input = &in};
  outcome = save_with(files, output, copy_and_mark, &u);
  close_input(files, in);
  // Traced only now, with no temporary file left and no interrupt held: a
  // standard output that nobody reads blocks the trace, not the end of the
  // run by a signal.
  if (u.checked) trace_directory(u.bytes, u.directory, u.check, trace);
  free(u.bytes);
  return outcome;
}

DirectoryCheck unix_check(const uint8_t* bytes, uint64_t length) {
  ArchiveBytes memory{bytes, length};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  if (!find_directory(source, &directory)) return {};
  return check_directory(bytes + directory.offset, directory, source);
}
