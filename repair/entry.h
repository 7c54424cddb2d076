// SPDX-License-Identifier: MIT
// One entry of a central directory as every run sees it: a checked view of
// its header, the one decision of the attributes a rule set gives it, and
// the one function that writes them.
//
// An entry records a Unix mode where its host is Unix or macOS and the upper
// 16 bits of its attributes are not 0, or where another host's entry has
// kUnixModeMark in the lower 16 bits and a regular file, directory or link
// in the upper (as 7-Zip writes).
//
// The rule sets, each a Why below:
// - every header (the run without options): kProgramAttributes, whatever
//   the entry records; the host stays.
// - --unix: an entry that records a Unix mode is given that mode (a link
//   stays a link, a 0600 file stays private); any other gets
//   kDirectoryAttributes where its name ends in '/', else
//   kProgramAttributes.
// - -x and -a: a name ending in '/' gets kDirectoryAttributes; an entry that
//   records a symbolic link is given that mode; any other entry gets
//   kProgramAttributes where the last pattern its name matches is not
//   negated (repair/pattern.h) or, with -a, its content starts as a program
//   does (repair/content.h), or its content was not read and it records a
//   mode with an execute bit; else kPlainFileAttributes.
// - -g (with or without -x and -a): as -x and -a, but after a pattern that
//   is not negated and before the content, an entry whose name (as the
//   patterns see it) the git index records as 100755 gets
//   kProgramAttributes, as 100644 kPlainFileAttributes; a link (120000) or
//   submodule (160000) there, or a name it lacks, goes on to the content.
// An entry is right, and kept, where its host is Unix and the upper 16 bits
// of its attributes already hold the mode it is given: extractors apply
// those and nothing of the lower 16. Where --unix or the rules change an
// entry, its host becomes Unix (3) (the low byte of "version made by", the
// format version, stays) and its attributes are written whole.
//
// Names: where such a change marks an entry of a host that separates with
// '\' (MS-DOS, HPFS, NTFS, VFAT) whose name has '\' and no '/', every '\'
// of its name becomes '/', in both headers, with a live Unicode Path field's
// name and CRC-32; the rules see that name, and one that ends in '\' names a
// directory. An entry whose name may be CP932 (not flagged UTF-8, a byte of
// 0x80 or more, where 0x5C is a second byte) or whose local header's name
// differs is kept whole, host and name. No other byte changes. The
// attributes written are those of repair/zip.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "repair/central.h"
#include "repair/content.h"
#include "repair/git-index.h"
#include "repair/le.h"
#include "repair/zip.h"

// A central directory file header whose fixed part, name, extra field and
// comment lie in memory after `header`.
struct DirectoryEntry {
  const uint8_t* header = nullptr;
  uint64_t length = 0;  // 46 + name + extra + comment
  std::string_view name;
  uint8_t host = 0;           // the upper byte of "version made by"
  uint16_t flags = 0;         // the general purpose bit flag
  uint32_t attributes = 0;    // the external file attributes
  uint64_t local_offset = 0;  // of its local header, as stated (before any shift)
};

// Reads the entry at `header`, of which `left` bytes lie in the directory:
// false where its signature is not a directory header's, its lengths run
// past `left`, or the local header's offset is at its maximum and its zip64
// extra field lacks it.
bool read_entry(const uint8_t* header, uint64_t left, DirectoryEntry* entry);

// Whether the entry records a Unix mode (above).
inline bool records_unix_mode(const DirectoryEntry& entry) {
  if (entry.host == kHostUnix || entry.host == kHostMacos) return entry.attributes >> 16 != 0;
  const uint32_t type = entry.attributes >> 16 & kModeTypeMask;
  return (entry.attributes & kUnixModeMark) != 0 &&
         (type == kModeRegular || type == kModeDirectory || type == kModeLink);
}

// Whether it records a symbolic link: a Unix mode of type 0120000.
inline bool records_link(const DirectoryEntry& entry) {
  return records_unix_mode(entry) && (entry.attributes >> 16 & kModeTypeMask) == kModeLink;
}

// What a run makes of an entry's name.
enum class NameChange : uint8_t {
  none,
  converted,       // every '\' written as '/'
  kept_ambiguous,  // kept whole: not flagged UTF-8 and a byte of 0x80 or more
  kept_local,      // kept whole: the local header's name is not the same
};

inline bool kept_for_name(NameChange name) {
  return name == NameChange::kept_ambiguous || name == NameChange::kept_local;
}

// Whether the host separates a name's parts with '\'.
inline bool backslash_host(uint8_t host) {
  return host == kHostMsdos || host == kHostHpfs || host == kHostNtfs || host == kHostVfat;
}

// Whether the name has '\' and no '/': one whose separators are '\'.
inline bool backslash_name(std::string_view name) {
  return name.find('\\') != std::string_view::npos && name.find('/') == std::string_view::npos;
}

// The longest name a header holds.
constexpr size_t kMaxNameLen = 65535;

// `name` with every '\' as '/', in `into`, which has room for it.
std::string_view with_slashes(std::string_view name, char* into);

inline bool names_directory(const DirectoryEntry& entry, NameChange name = NameChange::none) {
  if (entry.name.empty()) return false;
  return entry.name.back() == '/' || (name == NameChange::converted && entry.name.back() == '\\');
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
  recorded,      // content not read, recorded with an execute bit: 0100755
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
  NameChange name = NameChange::none;
};

// The attributes `why` gives `entry`, whose name `name` converts or not.
inline uint32_t attributes_for(const DirectoryEntry& entry, Why why, NameChange name) {
  switch (why) {
    case Why::every_header:
    case Why::pattern:
    case Why::content:
    case Why::recorded:
    case Why::git_program:
      return kProgramAttributes;
    case Why::unix_rule:
      if (records_unix_mode(entry)) return entry.attributes;
      return names_directory(entry, name) ? kDirectoryAttributes : kProgramAttributes;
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

// The decision for `entry` once `why` and what becomes of its name are
// known: the attributes that reason gives it, and whether writing them
// changes it. An entry kept for its name keeps everything. The run without
// options keeps the host, so only the attributes count. Inline: the record
// walk takes it for every directory header.
inline Decision decided(const DirectoryEntry& entry, Why why, size_t pattern = 0,
                        bool content_not_read = false, NameChange name = NameChange::none) {
  const auto index = static_cast<uint16_t>(pattern);
  if (kept_for_name(name)) return Decision{entry.attributes, why, index, false, false, name};
  const uint32_t attributes = attributes_for(entry, why, name);
  bool changes = entry.host != kHostUnix || entry.attributes >> 16 != attributes >> 16;
  if (why == Why::every_header) changes = entry.attributes != attributes;
  return Decision{attributes, why, index, content_not_read, changes, name};
}

// What --unix and the rules make of the name of `entry`, of `directory` in
// `archive`: converted, kept, or none where it is no name of a '\' host
// with '\' alone. Reads the local header's name, in blocks of `reader`'s; one
// that cannot be read or lies in the directory is taken as another name.
NameChange name_change(const DirectoryEntry& entry, ContentReader& reader,
                       const ArchiveSource& archive, const Directory& directory);

// The decision of --unix (no rules) or of the rules for `entry` of a checked
// directory of the archive `archive`, whose offsets `shift` moves, and whose
// name becomes `name`; `reader` reads contents for -a.
Decision decide(const DirectoryEntry& entry, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift, NameChange name);

// Writes every '\' of the name at `name` as '/', and a live Unicode Path
// field in the `extra_len` bytes at `extra` (its CRC-32 that of the name as
// it was) gets the same and the CRC-32 of the new name.
void convert_name(uint8_t* name, size_t name_len, uint8_t* extra, size_t extra_len);

// Writes a decision into the directory header at `header`, of which the
// first `present` bytes lie in memory (the rest past the end of the archive:
// not written): the external attributes (bytes 38-41) and, but for the run
// without options, host Unix (byte 5), and a converted name (where the
// whole entry lies in memory). Nothing where it changes nothing.
inline void apply(uint8_t* header, const Decision& decision,
                  uint64_t present = kDirectoryHeaderLen) {
  if (!decision.changes) return;
  if (decision.why != Why::every_header) header[kDirectoryHost] = kHostUnix;
  for (uint64_t i = 0; i < 4 && kDirectoryExternalAttrs + i < present; ++i)
    header[kDirectoryExternalAttrs + i] = static_cast<uint8_t>(decision.attributes >> 8 * i);
  if (decision.name == NameChange::converted) {
    const size_t name_len = le16(header + kDirectoryNameLen);
    uint8_t* name = header + kDirectoryHeaderLen;
    convert_name(name, name_len, name + name_len, le16(header + kDirectoryExtraLen));
  }
}

// Writes a decision's converted name into the entry's local header at
// `local`, whose fixed part, name and extra field lie in memory.
void apply_local(uint8_t* local, const Decision& decision);
