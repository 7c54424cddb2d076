// SPDX-License-Identifier: MIT
#include "cli/unix-repair.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/directory.h"
#include "repair/le.h"
#include "repair/modes.h"

namespace {

// Entries are marked in this window, then written at their place in the
// copy: the directory stays as read, for the trace after the save, and is
// held once. Static, so that no run allocates it; it holds the longest entry
// (46 bytes and three fields of at most 65,535) many times over.
constexpr size_t kMarkWindow = 1024 * 1024;
static_assert(kMarkWindow >= 46 + 3 * 65535);
uint8_t mark_window[kMarkWindow];

// A local header whose name an entry's decision converts, read here: its
// fixed part, a name and an extra field of at most 65,535 bytes each.
uint8_t local_window[kLocalHeaderLen + 2 * 65535];

// Writes the converted name of the entry at `header` into its local header
// in the copy: the name and the extra field, read, converted and written
// back where they lie.
bool write_local_name(Disk& disk, File copy, const uint8_t* header, const Directory& directory,
                      const Decision& decision) {
  DirectoryEntry entry;
  read_entry(header, entry_length(header), &entry);
  const uint64_t at = entry.local_offset + directory.shift;
  if (!read_all_at(disk, copy, at, local_window, kLocalHeaderLen)) return false;
  const size_t rest = le16(local_window + kLocalNameLen) + le16(local_window + kLocalExtraLen);
  if (!read_all_at(disk, copy, at + kLocalHeaderLen, local_window + kLocalHeaderLen, rest))
    return false;
  apply_local(local_window, decision);
  return write_all_at(disk, copy, at + kLocalHeaderLen, local_window + kLocalHeaderLen, rest);
}

// Writes the checked directory `bytes`, each entry marked as its note says,
// over the copy's, and a converted name into its local header too.
bool write_marked(Disk& disk, File copy, const uint8_t* bytes, const Directory& directory,
                  const EntryNote* notes) {
  uint64_t start = 0;  // where in the directory the window's first byte belongs
  size_t used = 0;
  for (uint64_t at = 0, i = 0; at != directory.size; ++i) {
    const uint64_t length = entry_length(bytes + at);
    const Decision decision = decision_of(bytes + at, notes[i]);
    if (decision.changes && decision.name == NameChange::converted &&
        !write_local_name(disk, copy, bytes + at, directory, decision))
      return false;
    if (used + length > kMarkWindow) {
      if (!write_all_at(disk, copy, directory.offset + start, mark_window, used)) return false;
      start = at;
      used = 0;
    }
    memcpy(mark_window + used, bytes + at, length);
    apply(mark_window + used, decision);
    used += length;
    at += length;
  }
  return write_all_at(disk, copy, directory.offset + start, mark_window, used);
}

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
                    uint64_t* kept_programs, EntryCounts* counts, bool list) {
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
  if (u.c.checked && counts != nullptr) {
    *counts = counts_of(u.c);
    if (rules.index != nullptr && u.c.check.complete)
      count_indexed(u.c.notes, u.c.check.entries, counts);
  }
  if (outcome == Outcome::done && counts != nullptr && rules.index != nullptr)
    find_index_miss(u.c.bytes, u.c.check, u.c.notes, *rules.index, counts);
  if (list && outcome == Outcome::done)
    report_changes(u.c.bytes, u.c.check, u.c.notes, trace);
  else if (!list && u.c.checked)
    trace_rules(u.c.bytes, u.c.directory, u.c.check, u.c.notes, trace);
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
  if (outcome == Outcome::done && rules.index != nullptr) {
    count_indexed(c.notes, c.check.entries, counts);
    find_index_miss(c.bytes, c.check, c.notes, *rules.index, counts);
  }
  free(c.bytes);
  return outcome;
}
