// SPDX-License-Identifier: MIT
// One entry of a central directory as every run sees it: a checked view of
// its header, the one decision of the attributes a rule set gives it, and
// the one function that writes them.
//
// The rule sets, each a Why below:
// - every header (the run without options): kProgramAttributes, whatever
//   the entry records; the host stays.
// - --unix: an entry that records a Unix mode (host Unix or macOS, upper 16
//   bits of its attributes not 0) is kept as it is (a link stays a link, a
//   0600 file stays private); any other gets kDirectoryAttributes where its
//   name ends in '/', else kProgramAttributes.
// - -x and -a: a name ending in '/' gets kDirectoryAttributes; an entry that
//   records a symbolic link (host Unix or macOS, type 0120000) is kept; any
//   other entry gets kProgramAttributes where the last pattern its name
//   matches is not negated (repair/pattern.h) or, with -a, its content
//   starts as a program does (repair/content.h), else kPlainFileAttributes.
//   An entry that already holds host Unix and exactly these attributes is
//   kept.
// - -g (with or without -x and -a): as -x and -a, but after a pattern that
//   is not negated and before the content, an entry whose name (as the
//   patterns see it) the git index records as 100755 gets
//   kProgramAttributes, as 100644 kPlainFileAttributes; a link (120000) or
//   submodule (160000) there, or a name it lacks, goes on to the content.
// Where --unix or the rules change an entry, its host becomes Unix (3); the
// low byte of "version made by", the format version, stays. No other byte
// changes. The attributes written are those of repair/zip.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "repair/central.h"
#include "repair/content.h"
#include "repair/git-index.h"
#include "repair/zip.h"

// A central directory file header whose fixed part, name, extra field and
// comment lie in memory after `header`.
struct DirectoryEntry {
  const uint8_t* header = nullptr;
  uint64_t length = 0;  // 46 + name + extra + comment
  std::string_view name;
  uint8_t host = 0;           // the upper byte of "version made by"
  uint32_t attributes = 0;    // the external file attributes
  uint64_t local_offset = 0;  // of its local header, as stated (before any shift)
};

// Reads the entry at `header`, of which `left` bytes lie in the directory:
// false where its signature is not a directory header's, its lengths run
// past `left`, or the local header's offset is at its maximum and its zip64
// extra field lacks it.
bool read_entry(const uint8_t* header, uint64_t left, DirectoryEntry* entry);

// Whether the entry records a Unix mode: host Unix or macOS, and upper 16
// bits of its external attributes that are not 0.
inline bool records_unix_mode(const DirectoryEntry& entry) {
  return (entry.host == kHostUnix || entry.host == kHostMacos) && entry.attributes >> 16 != 0;
}

// Whether it records a symbolic link: host Unix or macOS, type 0120000.
inline bool records_link(const DirectoryEntry& entry) {
  return (entry.host == kHostUnix || entry.host == kHostMacos) &&
         (entry.attributes >> 16 & kModeTypeMask) == kModeLink;
}

inline bool names_directory(const DirectoryEntry& entry) {
  return !entry.name.empty() && entry.name.back() == '/';
}

// The rules of -x and -a.
struct Rules {
  std::span<const std::string_view> patterns;  // -x, in the order given
  bool automatic = false;                      // -a: the content test
  // Where given, matched[i] is set for each pattern i that matches the name
  // of an entry the patterns are tried on (neither a directory nor a link):
  // the driver warns of those that match none.
  bool* matched = nullptr;
  const GitIndex* index = nullptr;  // -g
};

// Whether any rule is given: otherwise --unix's rule set applies.
inline bool has_rules(const Rules& rules) {
  return !rules.patterns.empty() || rules.automatic || rules.index != nullptr;
}

// Why an entry gets its attributes: the rule set, and within the rules of
// -x and -a the rule that decided.
enum class Why : uint8_t {
  unix_rule,     // --unix alone: marked, or kept where it records a mode
  directory,     // the name ends in '/'
  link,          // a symbolic link, kept
  pattern,       // a name pattern, Decision::pattern
  content,       // the content test
  fallback,      // no pattern, no program content: 0100644
  git_program,   // the git index records 100755
  git_plain,     // the git index records 100644
  every_header,  // the run without options: 0100755, the host kept
};

struct Decision {
  uint32_t attributes;  // the external attributes to write
  Why why;
  uint16_t pattern;       // the index of the pattern, for Why::pattern
  bool content_not_read;  // -a could not read the content
  bool changes;           // writing changes the entry's bytes
};

// The attributes `why` gives `entry`.
inline uint32_t attributes_for(const DirectoryEntry& entry, Why why) {
  switch (why) {
    case Why::every_header:
    case Why::pattern:
    case Why::content:
    case Why::git_program:
      return kProgramAttributes;
    case Why::unix_rule:
      if (records_unix_mode(entry)) return entry.attributes;
      return names_directory(entry) ? kDirectoryAttributes : kProgramAttributes;
    case Why::directory:
      return kDirectoryAttributes;
    case Why::link:
      return entry.attributes;
    case Why::fallback:
    case Why::git_plain:
      break;
  }
  return kPlainFileAttributes;
}

// The decision for `entry` once `why` is known: the attributes that reason
// gives it, and whether writing them changes it. --unix keeps every entry
// that records a mode, the rules every link; the run without options keeps
// the host, so only the attributes count. Inline: the record walk takes it
// for every directory header.
inline Decision decided(const DirectoryEntry& entry, Why why, size_t pattern = 0,
                        bool content_not_read = false) {
  const uint32_t attributes = attributes_for(entry, why);
  bool changes = entry.host != kHostUnix || entry.attributes != attributes;
  if (why == Why::every_header) changes = entry.attributes != attributes;
  if (why == Why::unix_rule) changes = !records_unix_mode(entry);
  if (why == Why::link) changes = false;
  return Decision{attributes, why, static_cast<uint16_t>(pattern), content_not_read, changes};
}

// The decision of --unix (no rules) or of the rules for `entry` of a checked
// directory of the archive `archive`, whose offsets `shift` moves; `reader`
// reads contents for -a.
Decision decide(const DirectoryEntry& entry, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift);

// Writes a decision into the directory header at `header`, of which the
// first `present` bytes lie in memory (the rest past the end of the archive:
// not written): the external attributes (bytes 38-41) and, but for the run
// without options, host Unix (byte 5). Nothing where it changes nothing.
inline void apply(uint8_t* header, const Decision& decision,
                  uint64_t present = kDirectoryHeaderLen) {
  if (!decision.changes) return;
  if (decision.why != Why::every_header) header[kDirectoryHost] = kHostUnix;
  for (uint64_t i = 0; i < 4 && kDirectoryExternalAttrs + i < present; ++i)
    header[kDirectoryExternalAttrs + i] = static_cast<uint8_t>(decision.attributes >> 8 * i);
}
