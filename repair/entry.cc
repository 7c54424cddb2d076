// SPDX-License-Identifier: MIT
#include "repair/entry.h"

#include "repair/le.h"
#include "repair/pattern.h"

bool read_entry(const uint8_t* header, uint64_t left, DirectoryEntry* entry) {
  if (left < kDirectoryHeaderLen || le32(header) != kDirectorySignature) return false;
  const uint64_t length = entry_length(header);
  if (length > left) return false;
  entry->header = header;
  entry->length = length;
  entry->name = std::string_view(reinterpret_cast<const char*>(header + kDirectoryHeaderLen),
                                 le16(header + kDirectoryNameLen));
  entry->host = header[kDirectoryHost];
  entry->attributes = le32(header + kDirectoryExternalAttrs);
  // The 32-bit offset, or, where it is at its maximum, the zip64 extra
  // field's value.
  uint64_t offset = le32(header + kDirectoryLocalOffset);
  uint64_t uncompressed = 0;
  uint64_t compressed = 0;
  if (offset == kMax32 && !entry_sizes(header, &uncompressed, &compressed, &offset)) return false;
  entry->local_offset = offset;
  return true;
}

Decision decide(const DirectoryEntry& entry, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift) {
  if (!has_rules(rules)) return decided(entry, Why::unix_rule);
  if (names_directory(entry)) return decided(entry, Why::directory);
  if (records_link(entry)) return decided(entry, Why::link);
  // The last pattern that matches decides; a negated one leaves the entry to
  // the rules after the patterns, as if none matched.
  const size_t pattern = deciding_pattern(rules.patterns, entry.name, rules.matched);
  if (pattern != kNoPattern && !is_negated(rules.patterns[pattern]))
    return decided(entry, Why::pattern, pattern);
  if (rules.index != nullptr) {
    switch (index_mode(*rules.index, name_as_extracted(entry.name))) {
      case kIndexProgram:
        return decided(entry, Why::git_program);
      case kIndexPlain:
        return decided(entry, Why::git_plain);
    }
  }
  if (!rules.automatic) return decided(entry, Why::fallback);
  switch (read_content(reader, archive, shift, entry.header)) {
    case Content::program:
      return decided(entry, Why::content);
    case Content::not_program:
      break;
    case Content::not_read:
      return decided(entry, Why::fallback, 0, true);
  }
  return decided(entry, Why::fallback);
}
