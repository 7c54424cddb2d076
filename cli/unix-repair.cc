// SPDX-License-Identifier: MIT
#include "cli/unix-repair.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/disk.h"
#include "repair/modes.h"

namespace {

// The copy (or, for --check, the input) as the central directory reader sees
// it. A failed read is noted, so that a file that cannot be read is not
// reported as a broken archive.
struct CopySource {
  Disk* disk;
  File copy;
  bool read_failed;
};

bool read_copy(void* context, uint64_t offset, uint8_t* into, size_t count) {
  CopySource& source = *static_cast<CopySource*>(context);
  if (read_all_at(*source.disk, source.copy, offset, into, count)) return true;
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

// Writes the checked directory `bytes`, each entry marked as its note says,
// over the copy's.
bool write_marked(Disk& disk, File copy, const uint8_t* bytes, const Directory& directory,
                  const EntryNote* notes) {
  uint64_t start = 0;  // where in the directory the window's first byte belongs
  size_t used = 0;
  for (uint64_t at = 0, i = 0; at != directory.size; ++i) {
    const uint64_t length = entry_length(bytes + at);
    if (used + length > kMarkWindow) {
      if (!write_all_at(disk, copy, directory.offset + start, mark_window, used)) return false;
      start = at;
      used = 0;
    }
    memcpy(mark_window + used, bytes + at, length);
    apply(mark_window + used, decision_of(bytes + at, notes[i]));
    used += length;
    at += length;
  }
  return write_all_at(disk, copy, directory.offset + start, mark_window, used);
}

// What a run holds once it has checked the directory: the directory as
// read, and a note per entry of what the rules make of it.
struct Checked {
  Directory directory = {};
  uint8_t* bytes = nullptr;
  EntryNote* notes = nullptr;  // inside the same allocation, after the directory
  bool checked = false;
  DirectoryCheck check = {};
  uint64_t changed = 0;               // entries that the decisions change
  uint64_t* kept_programs = nullptr;  // where asked: count_kept_programs
  bool refuse_signed = true;          // signed_zip where a signature covers the directory
};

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
  if (c.refuse_signed && c.check.complete &&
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

// The entries the decisions change and those they keep.
EntryCounts counts_of(const Checked& c) { return {c.changed, c.check.entries - c.changed}; }

// What the save of --unix holds. The input is closed once copied: on
// Windows a file still open cannot be replaced, as -i replaces it.
struct UnixCopy {
  const Input* input;
  const Rules* rules;
  Checked c = {};
  bool input_closed = false;
};

// Fills the temporary file: the input copied, its directory read whole,
// checked, decided, and written back marked; every other byte stays the
// input's.
Outcome copy_and_mark(void* context, Disk& disk, Interrupts& interrupts, File copy) {
  UnixCopy& u = *static_cast<UnixCopy*>(context);
  uint64_t length = 0;
  const Outcome copied = copy_input(disk, interrupts, *u.input, copy, &length);
  close_input(disk, *u.input);
  u.input_closed = true;
  if (copied != Outcome::done) return copied;
  CopySource from = {&disk, copy, false};
  const ArchiveSource source = {read_copy, &from, length};
  const Outcome read = read_directory(disk, copy, source, &from.read_failed, *u.rules, u.c);
  if (read != Outcome::done) return read;
  if (!write_marked(disk, copy, u.c.bytes, u.c.directory, u.c.notes)) return Outcome::write_failed;
  return Outcome::done;
}

}  // namespace

Outcome repair_unix(Disk& disk, Interrupts& interrupts, const PathChar* input,
                    const Destination& output, const Rules& rules, Trace& trace,
                    uint64_t* kept_programs, EntryCounts* counts) {
  Input in;
  Outcome outcome = open_input(disk, input, output, &in);
  if (outcome != Outcome::done) return outcome;
  UnixCopy u{.input = &in, .rules = &rules};
  u.c.kept_programs = kept_programs;
  outcome = save_to(disk, interrupts, output, copy_and_mark, &u);
  if (!u.input_closed) close_input(disk, in);
  // Traced only now, with no temporary file left and no interrupt held: a
  // standard output that nobody reads blocks the trace, not the end of the
  // run by a signal.
  if (u.c.checked && counts != nullptr) *counts = counts_of(u.c);
  if (u.c.checked) {
    if (has_rules(rules))
      trace_rules(u.c.bytes, u.c.directory, u.c.check, u.c.notes, trace);
    else
      trace_directory(u.c.bytes, u.c.directory, u.c.check, trace);
  }
  free(u.c.bytes);
  return outcome;
}

Outcome check_archive(Disk& disk, Interrupts& interrupts, const PathChar* input, const Rules& rules,
                      Trace& report, EntryCounts* counts, const std::string_view* json_archive) {
  Input in;
  Outcome outcome = open_sized_input(disk, interrupts, input, &in);
  if (outcome != Outcome::done) return outcome;
  CopySource from = {&disk, in.file, false};
  const ArchiveSource source = {read_copy, &from, in.length};
  Checked c;
  outcome = read_directory(disk, in.file, source, &from.read_failed, rules, c);
  close_input(disk, in);
  if (outcome == Outcome::done) report_changes(c.bytes, c.check, c.notes, report, json_archive);
  *counts = counts_of(c);
  if (outcome == Outcome::done && rules.index != nullptr)
    count_indexed(c.notes, c.check.entries, counts);
  free(c.bytes);
  return outcome;
}

DirectoryCheck unix_check(const uint8_t* bytes, uint64_t length, uint64_t* kept_programs) {
  ArchiveBytes memory{bytes, length};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  if (!find_directory(source, &directory)) return {};
  const DirectoryCheck check = check_directory(bytes + directory.offset, directory, source);
  if (kept_programs != nullptr && check.complete)
    *kept_programs = count_kept_programs(bytes + directory.offset, directory, source);
  return check;
}

DirectoryCheck unix_check(Disk& disk, File file, uint64_t length, uint64_t* kept_programs) {
  CopySource from = {&disk, file, false};
  const ArchiveSource source = {read_copy, &from, length};
  Checked c;
  c.kept_programs = kept_programs;
  c.refuse_signed = false;  // the hints count what the rules would make of it
  read_directory(disk, file, source, &from.read_failed, Rules{}, c);
  free(c.bytes);
  return c.check;
}
