// SPDX-License-Identifier: MIT
#include "repair/modes.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "repair/json.h"
#include "repair/le.h"
#include "repair/pattern.h"

namespace {

// An EntryNote: the reason in its low 4 bits, "content not read" in bit 4,
// the NameChange in bits 5 and 6, the pattern's index in the upper 16.
constexpr EntryNote kWhyMask = 0xF;
constexpr EntryNote kNotReadBit = 0x10;
constexpr int kNameShift = 5;
constexpr EntryNote kNameMask = 0x3;
constexpr int kPatternShift = 16;
static_assert(kMaxPatterns <= 1 << (32 - kPatternShift));
static_assert(static_cast<EntryNote>(Why::every_header) <= kWhyMask);
static_assert(static_cast<EntryNote>(NameChange::kept_local) <= kNameMask);

// The name a converted entry is written with, for the trace and the report.
char converted[kMaxNameLen];

// Why an entry is kept whole for its name.
std::string_view kept_name_reason(NameChange name) {
  return name == NameChange::kept_ambiguous ? "name may be CP932" : "local header's name differs";
}

// The entry at `header` of a checked directory.
DirectoryEntry checked_entry(const uint8_t* header) {
  DirectoryEntry entry;
  read_entry(header, entry_length(header), &entry);
  return entry;
}

// Appends the upper 16 bits of `attributes`, a Unix mode, as six octal digits.
void trace_mode(Trace& trace, uint32_t attributes) {
  const uint32_t mode = attributes >> 16;
  char digits[6];
  for (int i = 0; i < 6; ++i) digits[i] = static_cast<char>('0' + (mode >> 3 * (5 - i) & 7));
  trace_text(trace, std::string_view(digits, sizeof digits));
}

// Why, in the trace: " (pattern 2)", " (default, content not read)"; nothing
// for --unix's rule set, but where the name keeps the entry whole.
void trace_why(Trace& trace, const Decision& decision) {
  if (kept_for_name(decision.name)) {
    trace_text(trace, " (");
    trace_text(trace, kept_name_reason(decision.name));
    return trace_text(trace, ")");
  }
  switch (decision.why) {
    case Why::unix_rule:
    case Why::every_header:
      return;
    case Why::directory:
      trace_text(trace, " (directory");
      break;
    case Why::link:
      trace_text(trace, " (link");
      break;
    case Why::pattern:
      trace_text(trace, " (pattern ");
      trace_count(trace, decision.pattern + 1u);
      break;
    case Why::content:
      trace_text(trace, " (content");
      break;
    case Why::fallback:
      trace_text(trace, " (default");
      break;
    case Why::recorded:
      return trace_text(trace, " (content not read, recorded)");
    case Why::git_program:
    case Why::git_plain:
      trace_text(trace, " (git");
      break;
  }
  if (decision.content_not_read) trace_text(trace, ", content not read");
  trace_text(trace, ")");
}

void trace_converted(Trace& trace, std::string_view name) {
  const std::string_view written = with_slashes(name, converted);
  trace_name(trace, reinterpret_cast<const uint8_t*>(written.data()), written.size(), 0);
}

// The entries that passed the check, each with the decision of its note
// where `notes` is given, else --unix's; a refused check's as they are,
// kept, since nothing is marked. Then, where the check is complete, the end
// records' headings.
void trace_entries(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                   const EntryNote* notes, Trace& trace) {
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    const Decision decision =
        !check.complete
            ? Decision{entry.attributes, Why::unix_rule, 0, false, false, NameChange::none}
        : notes != nullptr ? decision_of(entry.header, notes[i])
                           : decided(entry, Why::unix_rule);
    trace_text(trace, kDirectoryHeading);
    trace_name(trace, entry.header + kDirectoryHeaderLen, entry.name.size(), 0);
    if (decision.name == NameChange::converted) {
      trace_text(trace, "\n new name:");
      trace_converted(trace, entry.name);
    }
    trace_text(trace, "\n mode:");
    trace_mode(trace, decision.attributes);
    trace_text(trace, decision.changes ? " set" : " kept");
    trace_why(trace, decision);
    trace_text(trace, "\n\n");
    at += entry.length;
  }
  if (!check.complete) return;
  if (directory.zip64) trace_text(trace, kZip64EndHeading);
  trace_text(trace, kEndHeading);
}

// The archive as the content test sees it: without the central directory.
// No entry's local header or data lies there in an archive a writer made;
// one that does would be read from bytes that marking changes, and a second
// run would decide it otherwise. Such a read fails: not read.
struct OutsideDirectory {
  const ArchiveSource* archive;
  uint64_t start;
  uint64_t end;
};

bool read_outside(void* context, uint64_t offset, uint8_t* into, size_t count) {
  const OutsideDirectory& o = *static_cast<const OutsideDirectory*>(context);
  if (offset < o.end && offset + count > o.start) return false;
  return o.archive->read(o.archive->context, offset, into, count);
}

// The reason of a decision, by its Why: the word of --check --json and of
// the lines that list changes. --unix's rule is "recorded" where the entry
// records a mode, which it keeps, and "unix" where it records none.
constexpr std::string_view kReasonWords[] = {"unix",    "directory", "link", "pattern", "content",
                                             "default", "recorded",  "git",  "git",     "walk"};
static_assert(std::size(kReasonWords) == static_cast<size_t>(Why::every_header) + 1);

// The reason of an entry kept whole for its name, in --check --json.
std::string_view kept_name_word(NameChange name) {
  return name == NameChange::kept_ambiguous ? "name_may_be_cp932" : "local_name_differs";
}

}  // namespace

std::string_view reason_word(const DirectoryEntry& entry, const Decision& decision) {
  if (kept_for_name(decision.name)) return kept_name_word(decision.name);
  if (decision.why == Why::unix_rule && records_unix_mode(entry)) return "recorded";
  return kReasonWords[static_cast<size_t>(decision.why)];
}

namespace {

// The mode field of --check --json: six octal digits, null where the entry
// records no mode.
void json_mode_field(Trace& trace, std::string_view key, uint32_t attributes, bool recorded) {
  trace_text(trace, ",\"");
  trace_text(trace, key);
  trace_text(trace, "\":");
  if (!recorded) return trace_text(trace, "null");
  trace_text(trace, "\"");
  trace_mode(trace, attributes);
  trace_text(trace, "\"");
}

// One line of --check --json: `entry`, which `decision` changes.
void report_change_json(const DirectoryEntry& entry, const Decision& decision,
                        std::string_view archive, Trace& trace) {
  trace_text(trace, "{\"type\":\"entry\",");
  json_name_field(trace, "archive", archive);
  trace_text(trace, ",");
  json_name_field(trace, "name", entry.name);
  json_mode_field(trace, "mode_now", entry.attributes, records_unix_mode(entry));
  json_mode_field(trace, "mode_after", decision.attributes,
                  records_unix_mode(entry) || decision.changes);
  if (decision.name == NameChange::converted) {
    trace_text(trace, ",");
    json_name_field(trace, "name_after", with_slashes(entry.name, converted));
  }
  trace_text(trace, ",");
  json_word_field(trace, "reason", reason_word(entry, decision));
  if (decision.why == Why::pattern) {
    trace_text(trace, ",");
    json_count_field(trace, "pattern", decision.pattern + 1u);
  }
  if (decision.content_not_read) trace_text(trace, ",\"content_read\":false");
  trace_text(trace, "}\n");
}

}  // namespace

EntryNote note_of(const Decision& decision) {
  return static_cast<EntryNote>(decision.why) | (decision.content_not_read ? kNotReadBit : 0) |
         static_cast<EntryNote>(decision.name) << kNameShift |
         static_cast<EntryNote>(decision.pattern) << kPatternShift;
}

Decision decision_of(const uint8_t* header, EntryNote note) {
  return decided(checked_entry(header), static_cast<Why>(note & kWhyMask), note >> kPatternShift,
                 (note & kNotReadBit) != 0,
                 static_cast<NameChange>(note >> kNameShift & kNameMask));
}

uint64_t decide_directory(const uint8_t* bytes, const Directory& directory, const Rules& rules,
                          const ArchiveSource& archive, EntryNote* notes) {
  ContentReader reader;
  OutsideDirectory outside{&archive, directory.offset, directory.offset + directory.size};
  const ArchiveSource contents{read_outside, &outside, archive.length};
  uint64_t changed = 0;
  uint64_t i = 0;
  for (uint64_t at = 0; at != directory.size; ++i) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    const NameChange name = name_change(entry, reader, archive, directory);
    const Decision decision = decide(entry, rules, reader, contents, directory.shift, name);
    notes[i] = note_of(decision);
    if (decision.changes) ++changed;
    at += entry.length;
  }
  end_content(reader);
  return changed;
}

uint64_t count_converted(const EntryNote* notes, uint64_t entries) {
  uint64_t count = 0;
  for (uint64_t i = 0; i < entries; ++i)
    if ((notes[i] >> kNameShift & kNameMask) == static_cast<EntryNote>(NameChange::converted))
      ++count;
  return count;
}

void count_indexed(const EntryNote* notes, uint64_t count, EntryCounts* counts) {
  for (uint64_t i = 0; i < count; ++i) {
    const Why why = static_cast<Why>(notes[i] & kWhyMask);
    if (why == Why::git_program || why == Why::git_plain)
      ++counts->indexed;
    else if (why == Why::pattern || why == Why::content || why == Why::fallback ||
             why == Why::recorded)
      ++counts->not_indexed;
  }
}

namespace {

// The folder that find_index_miss names, where it comes from a name.
char miss_folder[kMaxNameLen];

bool is_file(EntryNote note) {
  switch (static_cast<Why>(note & kWhyMask)) {
    case Why::pattern:
    case Why::content:
    case Why::fallback:
    case Why::recorded:
    case Why::git_program:
    case Why::git_plain:
      return true;
    default:
      return false;
  }
}

// The name of `entry` as the index is searched for it, with '/' for '\'
// where its note converts it (in `converted` until the next call).
std::string_view indexed_name(const DirectoryEntry& entry, EntryNote note) {
  const bool slashes =
      (note >> kNameShift & kNameMask) == static_cast<EntryNote>(NameChange::converted);
  return name_as_extracted(slashes ? with_slashes(entry.name, converted) : entry.name);
}

}  // namespace

void find_index_miss(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                     const GitIndex& index, EntryCounts* counts) {
  counts->index_miss = IndexMiss::none;
  counts->miss_folder = {};
  // Does the index name a file; is there a file at all; which has the
  // longest name?
  bool any_file = false;
  uint64_t longest_at = 0;
  uint64_t longest_index = 0;
  size_t longest = 0;
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    if (is_file(notes[i])) {
      const std::string_view name = indexed_name(entry, notes[i]);
      if (index_mode(index, name) != 0) return;
      any_file = true;
      if (name.size() > longest) {
        longest = name.size();
        longest_at = at;
        longest_index = i;
      }
    }
    at += entry.length;
  }
  if (!any_file) return;
  counts->index_miss = IndexMiss::unexplained;
  // The archive was made from the folder above the index's: "src/run.sh"
  // where the index has "run.sh".
  at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    at += entry.length;
    if (!is_file(notes[i])) continue;
    const std::string_view name = indexed_name(entry, notes[i]);
    const size_t slash = name.find('/');
    if (slash == std::string_view::npos) continue;
    // Not substr(), whose range check would need the C++ runtime library.
    const std::string_view rest(name.data() + slash + 1, name.size() - slash - 1);
    if (index_mode(index, rest) == 0) continue;
    std::copy_n(name.data(), slash, miss_folder);
    counts->index_miss = IndexMiss::archive_folder;
    counts->miss_folder = std::string_view(miss_folder, slash);
    return;
  }
  // The index is of a folder above the archive's: "src/run.sh" where the
  // archive has "run.sh". The longest name is the least likely to end
  // another path by chance.
  const std::string_view name =
      indexed_name(checked_entry(bytes + longest_at), notes[longest_index]);
  for (const IndexPath& path : std::span<const IndexPath>(index.paths, index.count)) {
    const std::string_view p = path.path;
    if (p.size() > name.size() + 1 && p.ends_with(name) && p[p.size() - name.size() - 1] == '/') {
      counts->index_miss = IndexMiss::index_folder;
      counts->miss_folder = p.substr(0, p.size() - name.size() - 1);
      return;
    }
  }
}

uint64_t count_kept_programs(const uint8_t* bytes, const Directory& directory,
                             const ArchiveSource& archive) {
  ContentReader reader;
  OutsideDirectory outside{&archive, directory.offset, directory.offset + directory.size};
  const ArchiveSource contents{read_outside, &outside, archive.length};
  uint64_t count = 0;
  for (uint64_t at = 0; at != directory.size;) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    const uint32_t mode = entry.attributes >> 16;
    if (records_unix_mode(entry) && (mode & kModeTypeMask) == kModeRegular && (mode & 0111) == 0 &&
        read_content(reader, contents, directory.shift, entry.header) == Content::program)
      ++count;
    at += entry.length;
  }
  end_content(reader);
  return count;
}

void trace_directory(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                     Trace& trace) {
  trace_entries(bytes, directory, check, nullptr, trace);
}

void trace_rules(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                 const EntryNote* notes, Trace& trace) {
  trace_entries(bytes, directory, check, notes, trace);
}

void report_change(Trace& trace, const DirectoryEntry& entry, const uint8_t* name, size_t present,
                   uint64_t missing, const Decision& decision) {
  const bool recorded = records_unix_mode(entry);
  if (recorded)
    trace_mode(trace, entry.attributes);
  else
    trace_text(trace, "------");
  trace_text(trace, " -> ");
  if (decision.changes || recorded)
    trace_mode(trace, decision.attributes);
  else
    trace_text(trace, "------");
  trace_text(trace, "  ");
  trace_name(trace, name, present, missing);
  if (decision.name == NameChange::converted) {
    trace_text(trace, " -> ");
    trace_converted(trace, entry.name);
  }
  trace_text(trace, " (");
  if (kept_for_name(decision.name)) {
    trace_text(trace, "kept: ");
    trace_text(trace, kept_name_reason(decision.name));
  } else {
    trace_text(trace, reason_word(entry, decision));
    if (decision.why == Why::pattern) {
      trace_text(trace, " ");
      trace_count(trace, decision.pattern + 1u);
    }
    if (decision.content_not_read) trace_text(trace, ", content not read");
  }
  trace_text(trace, ")\n");
}

void report_changes(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                    Trace& trace, const std::string_view* json_archive) {
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const DirectoryEntry entry = checked_entry(bytes + at);
    at += entry.length;
    const Decision decision = decision_of(entry.header, notes[i]);
    if (!decision.changes && !kept_for_name(decision.name)) continue;
    if (json_archive != nullptr)
      report_change_json(entry, decision, *json_archive, trace);
    else
      report_change(trace, entry, entry.header + kDirectoryHeaderLen, entry.name.size(), 0,
                    decision);
  }
}
