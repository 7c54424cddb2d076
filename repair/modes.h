// SPDX-License-Identifier: MIT
// The passes of --unix, the rules and --check over a checked central
// directory: each entry decided once (repair/entry.h) and the decision kept
// as an EntryNote, four bytes per entry, which the marks, the trace after the
// save and the --check report read rather than the contents again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "repair/central.h"
#include "repair/counts.h"
#include "repair/entry.h"
#include "repair/limits.h"
#include "repair/trace.h"
#include "repair/zip.h"

using EntryNote = uint32_t;

EntryNote note_of(const Decision& decision);
// The decision a note records, for the entry at `header` of a checked
// directory, as read.
Decision decision_of(const uint8_t* header, EntryNote note);

// Decides every entry of a complete, checked directory into notes[0,
// check.entries): the count of entries that would change. A content whose
// local header or first bytes lie inside the directory is not read, so that
// what marking writes there cannot change a second run's decision.
uint64_t decide_directory(const uint8_t* bytes, const Directory& directory, const Rules& rules,
                          const ArchiveSource& archive, EntryNote* notes);

// Of the `entries` notes, those whose entry's name is converted.
uint64_t count_converted(const EntryNote* notes, uint64_t entries);

// Counts the files (neither directories nor links) of `count` notes whose
// mode the git index gave, into counts->indexed, and the others, into
// counts->not_indexed.
void count_indexed(const EntryNote* notes, uint64_t count, EntryCounts* counts);

// With -g: whether `index` names a file (neither a directory nor a link)
// of a complete, checked and decided directory, by the name the patterns
// and the index see, whichever rule gave its mode; where it names none,
// counts->index_miss and counts->miss_folder tell why, as far as the names
// do: the archive's names begin with a folder without which the index names
// a file, or the index names the longest of them under a folder.
void find_index_miss(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                     const GitIndex& index, EntryCounts* counts);

// For the hint after --unix: the entries of a complete, checked directory
// that it keeps as regular files with no execute bit at all (none of 0111)
// although their content starts as a program does.
uint64_t count_kept_programs(const uint8_t* bytes, const Directory& directory,
                             const ArchiveSource& archive);

// The room `notes` needs for a directory of `size` bytes: one note for each
// 46 bytes, the shortest entry.
inline uint64_t max_entries(uint64_t size) { return size / kDirectoryHeaderLen; }

// The trace of --unix without rules (its format: man/dorvane.1, TRACE), from
// the directory bytes as read (unmarked): the check.entries entries that
// passed, then, when the check is complete, the end records' headings. A
// complete check traces each entry with the mode --unix gives it; a refused
// one with the mode it has, "kept", since nothing is marked.
void trace_directory(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                     Trace& trace);

// The trace of --unix and of a run with rules, from the directory as read
// and its notes (a converted name on a line of its own): as
// trace_directory where the check refused it.
void trace_rules(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                 const EntryNote* notes, Trace& trace);

// The --check report of a complete directory, and what a run with options
// lists of its repair: one line per entry that would change, its mode now
// ("------" where it records none) and the mode it would get, then its name,
// and the name it would get where that changes, then the reason in
// parentheses ("(content)", "(pattern 2)", "(default, content not read)");
// and one line per entry kept whole for its name, saying why ("(kept: name
// may be CP932)"). Where `json_archive` is given, each line is a JSON object
// instead (repair/json.h, man/dorvane.1) naming the entry and that archive.
// The reasons are those of reason_word.
void report_changes(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                    Trace& trace, const std::string_view* json_archive = nullptr);

// One line of that listing for `entry`, whose name is given as the trace
// takes it (`present` bytes at `name`, then `missing` zero bytes), and
// `decision`: for the record walk, whose entries are known by their host and
// attributes alone, decided(entry, Why::every_header), reason "walk".
void report_change(Trace& trace, const DirectoryEntry& entry, const uint8_t* name, size_t present,
                   uint64_t missing, const Decision& decision);

// The reason of `decision` for `entry`, as --check --json and the listing
// give it: "unix" (--unix, the entry records no mode: 0755, a directory
// 040755), "recorded" (the mode the entry records: kept by --unix, or its
// execute bit kept by -a where the content was not read), "directory",
// "link", "pattern", "content", "default", "git", "walk" (the record walk's
// 0100755), or for an entry kept whole for its name "name_may_be_cp932" or
// "local_name_differs".
std::string_view reason_word(const DirectoryEntry& entry, const Decision& decision);
