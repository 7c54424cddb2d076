// SPDX-License-Identifier: MIT
#include "cli/unix-repair.h"

#include <cstdlib>

#include "cli/file-system.h"
#include "repair/central.h"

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

// Reads the central directory whole, marks it and writes it back in place:
// every other byte of the copy stays the input's.
PatchStatus mark_copy(void* context, FileSystem& files, File copy, uint64_t length) {
  Trace& trace = *static_cast<Trace*>(context);
  CopySource from = {&files, copy, false};
  const ArchiveSource source = {read_copy, &from, length};
  Directory directory;
  if (!find_directory(source, &directory))
    return from.read_failed ? PatchStatus::read_failed : PatchStatus::broken;
  // The run's one allocation: the directory lies inside the copy, and is all
  // of the archive that is held in memory.
  auto* bytes = static_cast<uint8_t*>(malloc(directory.size > 0 ? directory.size : 1));
  if (bytes == nullptr) return PatchStatus::read_failed;
  PatchStatus status = PatchStatus::patched;
  if (!read_all_at(files, copy, directory.offset, bytes, directory.size)) {
    status = PatchStatus::read_failed;
  } else {
    // Traced from the bytes as read, before they are marked.
    const DirectoryCheck check = check_directory(bytes, directory, source);
    trace_directory(bytes, directory, check, trace);
    if (!check.complete) {
      status = from.read_failed ? PatchStatus::read_failed : PatchStatus::broken;
    } else {
      mark_directory(bytes, directory);
      if (!write_all_at(files, copy, directory.offset, bytes, directory.size))
        status = PatchStatus::write_failed;
    }
  }
  free(bytes);
  return status;
}

}  // namespace

RepairStatus repair_unix(const PathChar* input, const PathChar* output, Trace& trace) {
  return repair_in_copy(system_files(), input, output, mark_copy, &trace);
}
