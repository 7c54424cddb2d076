// SPDX-License-Identifier: MIT
#include "cli/directory.h"

#include <cstdlib>

bool read_copy(void* context, uint64_t offset, uint8_t* into, size_t count) {
  CopySource& source = *static_cast<CopySource*>(context);
  if (read_all_at(*source.disk, source.copy, offset, into, count)) return true;
  source.read_failed = true;
  return false;
}

// Finds, reads, checks and decides the directory of `source`, an archive in
// `file`: done, broken, signed_zip, read_failed where `*read_failed` says
// a read of the source failed, or out_of_memory.
Outcome read_directory(Disk& disk, File file, const ArchiveSource& source, const bool* read_failed,
                       const Rules& rules, Checked& c) {
  if (!find_directory(source, &c.directory))
    return *read_failed ? Outcome::read_failed : Outcome::broken;
  // The run's one allocation: the directory and its notes, all of the archive
  // that is held in memory.
  const uint64_t size = c.directory.size;
  const uint64_t notes_at =
      (size + alignof(EntryNote) - 1) / alignof(EntryNote) * alignof(EntryNote);
  const uint64_t total = notes_at + max_entries(size) * sizeof(EntryNote);
  if (total > SIZE_MAX) return Outcome::out_of_memory;
  c.bytes = static_cast<uint8_t*>(malloc(total > 0 ? static_cast<size_t>(total) : 1));
  if (c.bytes == nullptr) return Outcome::out_of_memory;
  c.notes = reinterpret_cast<EntryNote*>(c.bytes + notes_at);
  if (!read_all_at(disk, file, c.directory.offset, c.bytes, size)) return Outcome::read_failed;
  c.check = check_directory(c.bytes, c.directory, source);
  // A signed archive is refused whole: nothing decided, traced or written.
  if (c.check.complete &&
      directory_signature(c.bytes, c.directory, source) != DirectorySignature::none)
    return *read_failed ? Outcome::read_failed : Outcome::signed_zip;
  c.checked = true;
  if (!c.check.complete) return *read_failed ? Outcome::read_failed : Outcome::broken;
  c.changed = decide_directory(c.bytes, c.directory, rules, source, c.notes);
  if (c.kept_programs != nullptr && !has_rules(rules))
    *c.kept_programs = count_kept_programs(c.bytes, c.directory, source);
  // A read that failed while the contents were tested would leave an entry
  // decided on bytes it never had.
  return *read_failed ? Outcome::read_failed : Outcome::done;
}

// The entries the decisions change and those they keep, and the names
// converted.
EntryCounts counts_of(const Checked& c) {
  const uint64_t renamed = c.notes != nullptr && c.check.complete && c.changed > 0
                               ? count_converted(c.notes, c.check.entries)
                               : 0;
  return {c.changed, c.check.entries - c.changed, renamed};
}

namespace {

// The hints of a checked directory whose notes -a's rules decided.
WalkHints hints_of(const uint8_t* bytes, const DirectoryCheck& check, uint64_t auto_changes) {
  WalkHints hints{.readable = true, .auto_changes = auto_changes};
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    DirectoryEntry entry;
    read_entry(bytes + at, entry_length(bytes + at), &entry);
    if (entry.host != kHostUnix || names_directory(entry) || records_link(entry)) ++hints.unserved;
    at += entry.length;
  }
  return hints;
}

const Rules kAutomatic = {.patterns = {}, .automatic = true};

}  // namespace

WalkHints walk_hints(const uint8_t* bytes, uint64_t length) {
  ArchiveBytes memory{bytes, length};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  if (!find_directory(source, &directory)) return {};
  const uint8_t* at = bytes + directory.offset;
  const DirectoryCheck check = check_directory(at, directory, source);
  if (!check.complete || directory_signature(at, directory, source) != DirectorySignature::none)
    return {};
  auto* notes =
      static_cast<EntryNote*>(malloc(max_entries(directory.size) * sizeof(EntryNote) + 1));
  if (notes == nullptr) return {};
  const uint64_t changes = decide_directory(at, directory, kAutomatic, source, notes);
  free(notes);
  return hints_of(at, check, changes);
}

WalkHints walk_hints(Disk& disk, File file, uint64_t length) {
  CopySource from = {&disk, file, false};
  const ArchiveSource source = {read_copy, &from, length};
  Checked c;
  const Outcome read = read_directory(disk, file, source, &from.read_failed, kAutomatic, c);
  const WalkHints hints =
      read == Outcome::done ? hints_of(c.bytes, c.check, c.changed) : WalkHints{};
  free(c.bytes);
  return hints;
}
