// SPDX-License-Identifier: MIT
#include "repair/modes.h"

#include <iterator>

#include "repair/json.h"
#include "repair/le.h"
#include "repair/pattern.h"

namespace {

// An EntryNote: the reason in its low 3 bits, "content not read" in bit 3,
// the pattern's index in the upper 12.
constexpr EntryNote kWhyMask = 0x7;
constexpr EntryNote kNotReadBit = 0x8;
constexpr int kPatternShift = 4;
static_assert(kMaxPatterns == 1 << (16 - kPatternShift));

std::string_view name_of(const uint8_t* header) {
  return std::string_view(reinterpret_cast<const char*>(header + kDirectoryHeaderLen),
                          le16(header + kDirectoryNameLen));
}

bool records_link(const uint8_t* header) {
  const uint8_t host = header[kDirectoryHost];
  return (host == kHostUnix || host == kHostMacos) &&
         (le32(header + kDirectoryExternalAttrs) >> 16 & kModeTypeMask) == kModeLink;
}

// The attributes a reason gives the entry at `header`.
uint32_t attributes_for(const uint8_t* header, Why why) {
  switch (why) {
    case Why::unix_rule:
      return unix_attributes(header);
    case Why::directory:
      return kMarkedDirectory;
    case Why::link:
      return le32(header + kDirectoryExternalAttrs);
    case Why::pattern:
    case Why::content:
      return kMarkedFile;
    case Why::fallback:
      break;
  }
  return kMarkedPlainFile;
}

// Whether writing the decision changes the entry: --unix alone leaves every
// entry that records a mode, the rules every link and every entry that
// already holds host 3 and the attributes.
bool changes(const uint8_t* header, Why why, uint32_t attributes) {
  if (why == Why::unix_rule) return !records_unix_mode(header);
  if (why == Why::link) return false;
  return header[kDirectoryHost] != kHostUnix ||
         le32(header + kDirectoryExternalAttrs) != attributes;
}

Decision make_decision(const uint8_t* header, Why why, size_t pattern, bool not_read) {
  const uint32_t attributes = attributes_for(header, why);
  return Decision{attributes, why, static_cast<uint16_t>(pattern), not_read,
                  changes(header, why, attributes)};
}

// Why, in the trace: " (pattern 2)", " (default, content not read)".
void trace_why(Trace& trace, const Decision& decision) {
  switch (decision.why) {
    case Why::unix_rule:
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
  }
  if (decision.content_not_read) trace_text(trace, ", content not read");
  trace_text(trace, ")");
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

// The reason of a decision in --check --json.
constexpr std::string_view kReasonWords[] = {"unix",    "directory", "link",
                                             "pattern", "content",   "default"};
static_assert(std::size(kReasonWords) == static_cast<size_t>(Why::fallback) + 1);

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

// One line of --check --json: the entry at `header` that `decision` changes.
void report_change_json(const uint8_t* header, const Decision& decision, std::string_view archive,
                        Trace& trace) {
  trace_text(trace, "{\"type\":\"entry\",");
  json_name_field(trace, "archive", archive);
  trace_text(trace, ",");
  json_name_field(trace, "name", name_of(header));
  json_mode_field(trace, "mode_now", le32(header + kDirectoryExternalAttrs),
                  records_unix_mode(header));
  json_mode_field(trace, "mode_after", decision.attributes, true);
  trace_text(trace, ",");
  json_word_field(trace, "reason", kReasonWords[static_cast<size_t>(decision.why)]);
  if (decision.why == Why::pattern) {
    trace_text(trace, ",");
    json_count_field(trace, "pattern", decision.pattern + 1u);
  }
  if (decision.content_not_read) trace_text(trace, ",\"content_read\":false");
  trace_text(trace, "}\n");
}

}  // namespace

Decision decide(const uint8_t* header, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift) {
  if (!has_rules(rules)) return make_decision(header, Why::unix_rule, 0, false);
  const std::string_view name = name_of(header);
  if (!name.empty() && name.back() == '/') return make_decision(header, Why::directory, 0, false);
  if (records_link(header)) return make_decision(header, Why::link, 0, false);
  // The last pattern that matches decides; a negated one leaves the entry to
  // the rules after the patterns, as if none matched.
  const size_t pattern = deciding_pattern(rules.patterns, name, rules.matched);
  if (pattern != kNoPattern && !is_negated(rules.patterns[pattern]))
    return make_decision(header, Why::pattern, pattern, false);
  if (!rules.automatic) return make_decision(header, Why::fallback, 0, false);
  switch (read_content(reader, archive, shift, header)) {
    case Content::program:
      return make_decision(header, Why::content, 0, false);
    case Content::not_program:
      break;
    case Content::not_read:
      return make_decision(header, Why::fallback, 0, true);
  }
  return make_decision(header, Why::fallback, 0, false);
}

EntryNote note_of(const Decision& decision) {
  return static_cast<EntryNote>(static_cast<EntryNote>(decision.why) |
                                (decision.content_not_read ? kNotReadBit : 0) |
                                decision.pattern << kPatternShift);
}

Decision decision_of(const uint8_t* header, EntryNote note) {
  return make_decision(header, static_cast<Why>(note & kWhyMask), note >> kPatternShift,
                       (note & kNotReadBit) != 0);
}

void apply(uint8_t* header, const Decision& decision) {
  if (!decision.changes) return;
  header[kDirectoryHost] = kHostUnix;
  for (size_t i = 0; i < 4; ++i)
    header[kDirectoryExternalAttrs + i] = static_cast<uint8_t>(decision.attributes >> 8 * i);
}

uint64_t decide_directory(const uint8_t* bytes, const Directory& directory, const Rules& rules,
                          const ArchiveSource& archive, EntryNote* notes) {
  ContentReader reader;
  OutsideDirectory outside{&archive, directory.offset, directory.offset + directory.size};
  const ArchiveSource contents{read_outside, &outside, archive.length};
  uint64_t changed = 0;
  uint64_t i = 0;
  for (uint64_t at = 0; at != directory.size; at += entry_length(bytes + at), ++i) {
    const Decision decision = decide(bytes + at, rules, reader, contents, directory.shift);
    notes[i] = note_of(decision);
    if (decision.changes) ++changed;
  }
  end_content(reader);
  return changed;
}

uint64_t count_kept_programs(const uint8_t* bytes, const Directory& directory,
                             const ArchiveSource& archive) {
  ContentReader reader;
  OutsideDirectory outside{&archive, directory.offset, directory.offset + directory.size};
  const ArchiveSource contents{read_outside, &outside, archive.length};
  uint64_t count = 0;
  for (uint64_t at = 0; at != directory.size; at += entry_length(bytes + at)) {
    const uint8_t* header = bytes + at;
    const uint32_t mode = le32(header + kDirectoryExternalAttrs) >> 16;
    if (records_unix_mode(header) && (mode & kModeTypeMask) == kModeRegular && (mode & 0111) == 0 &&
        read_content(reader, contents, directory.shift, header) == Content::program)
      ++count;
  }
  end_content(reader);
  return count;
}

void trace_rules(const uint8_t* bytes, const Directory& directory, const DirectoryCheck& check,
                 const EntryNote* notes, Trace& trace) {
  if (!check.complete) return trace_directory(bytes, directory, check, trace);
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const uint8_t* header = bytes + at;
    const Decision decision = decision_of(header, notes[i]);
    trace_entry_head(trace, header, decision.attributes);
    trace_text(trace, decision.changes ? " set" : " kept");
    trace_why(trace, decision);
    trace_text(trace, "\n\n");
    at += entry_length(header);
  }
  if (directory.zip64) trace_text(trace, kZip64EndHeading);
  trace_text(trace, kEndHeading);
}

void report_changes(const uint8_t* bytes, const DirectoryCheck& check, const EntryNote* notes,
                    Trace& trace, const std::string_view* json_archive) {
  uint64_t at = 0;
  for (uint64_t i = 0; i < check.entries; ++i) {
    const uint8_t* header = bytes + at;
    at += entry_length(header);
    const Decision decision = decision_of(header, notes[i]);
    if (!decision.changes) continue;
    if (json_archive != nullptr) {
      report_change_json(header, decision, *json_archive, trace);
      continue;
    }
    if (records_unix_mode(header))
      trace_mode(trace, le32(header + kDirectoryExternalAttrs));
    else
      trace_text(trace, "------");
    trace_text(trace, " -> ");
    trace_mode(trace, decision.attributes);
    trace_text(trace, "  ");
    trace_name(trace, header + kDirectoryHeaderLen, le16(header + kDirectoryNameLen), 0);
    trace_text(trace, "\n");
  }
}
