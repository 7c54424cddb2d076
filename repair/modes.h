// SPDX-License-Identifier: MIT
// The rules of -x and -a: a mode for every entry of a checked central
// directory, recorded or not. A name ending in '/' is a directory
// (kMarkedDirectory); an entry that records a symbolic link (host Unix or
// macOS, type 0120000) is kept as it is; any other entry is a program
// (kMarkedFile, 0100755) when the last pattern its name matches is not
// negated (repair/pattern.h) or, with -a, its
// content starts as a program does (repair/content.h), else a plain file
// (kMarkedPlainFile, 0100644). The host becomes Unix (3), the format
// version stays. An entry that already holds exactly these values is kept.
//
// Without rules, the decision is --unix's own (unix_attributes, central.h),
// so that --check and the marks of both runs go through one function.
//
// The decision of every entry is taken once, in the check pass, and kept as
// an EntryNote, two bytes per entry: the marks and the trace after the save
// read the notes, not the contents again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "repair/central.h"
#include "repair/content.h"
#include "repair/trace.h"
#include "repair/zip.h"

struct Rules {
  std::span<const std::string_view> patterns;  // -x, in the order given
  bool automatic = false;                      // -a: the content test
  // Where given, matched[i] is set for each pattern i that matches the name
  // of an entry the patterns are tried on (neither a directory nor a link):
  // the driver warns of those that match none.
  bool* matched = nullptr;
};

// Whether any rule is given: otherwise --unix's decision applies.
inline bool has_rules(const Rules& rules) { return !rules.patterns.empty() || rules.automatic; }

// Why an entry gets its attributes.
enum class Why : uint8_t {
  unix_rule,  // --unix alone: marked, or kept where it records a mode
  directory,  // the name ends in '/'
  link,       // a symbolic link, kept
  pattern,    // a name pattern, Decision::pattern
  content,    // the content test
  fallback,   // no pattern, no program content: 0100644
};

// A note holds the pattern's index in 12 bits: at most this many patterns.
constexpr size_t kMaxPatterns = 4096;

struct Decision {
  uint32_t attributes;  // the external attributes to write
  Why why;
  uint16_t pattern;       // the index of the pattern, for Why::pattern
  bool content_not_read;  // -a could not read the content
  bool changes;           // writing changes byte 5 or bytes 38-41
};

using EntryNote = uint16_t;

// The decision for the entry at `header` of a checked directory of the
// archive `archive`, whose offsets `shift` moves; `reader` reads contents
// for -a.
Decision decide(const uint8_t* header, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift);

EntryNote note_of(const Decision& decision);
// The decision a note records, for the entry at `header` as read.
Decision decision_of(const uint8_t* header, EntryNote note);

// Writes a decision into the entry at `header`: bytes 5 and 38-41, where it
// changes them; no other byte.
void apply(uint8_t* header, const Decision& decision);

// Decides every entry of a complete, checked directory into notes[0,
// check.entries): the count of entries that would change. A content whose
// local header or first bytes lie inside the directory is not read, so that
// what marking writes there cannot change a second run's decision.
uint64_t decide_directory(const uint8_t* bytes, const Directory& directory, const Rules& rules,
                          const ArchiveSource& archive, EntryNote* notes);

// For the hint after --unix: the entries of a complete, checked directory
// that it keeps as regular files without an execute bit although their
// content starts as a program does.
uint64_t count_kept_programs(const uint8_t* bytes, const Directory& directory,
                             const ArchiveSource& archive);

// The room `notes` needs for a directory of `size` bytes: one note for each
// 46 bytes, the shortest entry.
inline uint64_t max_entries(uint64_t size) { return size / kDirectoryHeaderLen; }

// The trace of a run with rules, from the directory as read and its notes
// (see man/dorvane.1, TRACE): as trace_directory where the check refused it.
void trace_rules(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                 const EntryNote* notes, Trace& trace);

// The --check report of a complete directory: one line per entry that would
// change, its mode now ("------" where it records none) and the mode it
// would get. The count is the summary's, in the reader's language. Where
// `json_archive` is given, each line is a JSON object instead (repair/json.h,
// man/dorvane.1) naming the entry and that archive.
void report_changes(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                    Trace& trace, const std::string_view* json_archive = nullptr);
