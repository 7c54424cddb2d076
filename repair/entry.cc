// SPDX-License-Identifier: MIT
#include "repair/entry.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "repair/le.h"
#include "repair/pattern.h"

namespace {

// The rules match a converted name here: one at a time, the run has one
// thread.
char converted[kMaxNameLen];

// Seeding with crc32(0, nullptr, 0) gives zlib's initial value, so the result is the plain CRC-32
// of the bytes, as a Unicode Path field stores it.
uint32_t crc_of(const uint8_t* bytes, size_t len) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(len)));
}

// Little-endian, as every zip field is stored.
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> 8 * i);
}

void slashes(uint8_t* bytes, size_t len) {
  std::replace(bytes, bytes + len, static_cast<uint8_t>('\\'), static_cast<uint8_t>('/'));
}

// Whether the local header of `entry` holds the same name, byte for byte.
// One that cannot be read is taken as another.
bool local_name_agrees(const DirectoryEntry& entry, ContentReader& reader,
                       const ArchiveSource& archive, const Directory& directory) {
  // The local header and its name must not wrap past 2^64 nor overlap the central directory; a
  // name found there would be the directory's own bytes, so such an entry counts as disagreeing.
  const uint64_t at = entry.local_offset + directory.shift;
  const uint64_t end = at + kLocalHeaderLen + entry.name.size();
  if (at < entry.local_offset || end < at ||
      (at < directory.offset + directory.size && end > directory.offset))
    return false;
  uint8_t fixed[kLocalHeaderLen];
  // Bounds are checked before the source is called, so no read is ever asked for outside the
  // archive.
  const auto read = [&](uint64_t offset, uint8_t* into, size_t count) {
    return offset <= archive.length && count <= archive.length - offset &&
           archive.read(archive.context, offset, into, count);
  };
  // A different name length settles it without reading the name.
  if (!read(at, fixed, sizeof fixed) || le16(fixed + kLocalNameLen) != entry.name.size())
    return false;
  // The name is compared through the reader's block, one block at a time: with 4096-byte blocks a
  // 5000-byte name takes a 4096-byte and then a 904-byte read.
  for (size_t done = 0; done < entry.name.size();) {
    const size_t n = std::min(entry.name.size() - done, sizeof reader.block);
    if (!read(at + kLocalHeaderLen + done, reader.block, n) ||
        memcmp(reader.block, entry.name.data() + done, n) != 0)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

// `into` must hold name.size() bytes; the view returned points into it and lives only as long as
// it does.
std::string_view with_slashes(std::string_view name, char* into) {
  std::replace_copy(name.begin(), name.end(), into, '\\', '/');
  return std::string_view(into, name.size());
}

NameChange name_change(const DirectoryEntry& entry, ContentReader& reader,
                       const ArchiveSource& archive, const Directory& directory) {
  // The cheap checks come first: a name that may be CP932 is kept without any read of the archive.
  if (!backslash_host(entry.host) || !backslash_name(entry.name)) return NameChange::none;
  if ((entry.flags & kFlagUtf8) == 0 &&
      std::any_of(entry.name.begin(), entry.name.end(),
                  [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
    return NameChange::kept_ambiguous;
  if (!local_name_agrees(entry, reader, archive, directory)) return NameChange::kept_local;
  return NameChange::converted;
}

void convert_name(uint8_t* name, size_t name_len, uint8_t* extra, size_t extra_len) {
  // The old CRC is taken before the slashes change, because a live Unicode Path field is
  // recognised by the CRC of the name as it was.
  const uint32_t old_crc = crc_of(name, name_len);
  slashes(name, name_len);
  const uint32_t new_crc = crc_of(name, name_len);
  // Each extra block is an id at +0 and a data length at +2; the walk stops at a block whose data
  // would run past the field, so nothing beyond `extra_len` is touched.
  for (size_t i = 0; extra_len - i >= kExtraBlockLen;) {
    uint8_t* data = extra + i + kExtraBlockLen;
    const size_t data_len = le16(extra + i + 2);
    if (data_len > extra_len - i - kExtraBlockLen) return;
    if (le16(extra + i) == kUnicodePathId && data_len >= kUnicodePathName &&
        le32(data + kUnicodePathCrc) == old_crc) {
      slashes(data + kUnicodePathName, data_len - kUnicodePathName);
      put32(data + kUnicodePathCrc, new_crc);
    }
    i += kExtraBlockLen + data_len;
  }
}

void apply_local(uint8_t* local, const Decision& decision) {
  // Only a decision that writes and converts the name alters the local header; kept entries stay
  // byte for byte.
  if (!decision.changes || decision.name != NameChange::converted) return;
  const size_t name_len = le16(local + kLocalNameLen);
  uint8_t* name = local + kLocalHeaderLen;
  convert_name(name, name_len, name + name_len, le16(local + kLocalExtraLen));
}

bool read_entry(const uint8_t* header, uint64_t left, DirectoryEntry* entry) {
  // The fixed part is checked before entry_length reads the lengths from it, and the whole entry
  // against `left` after.
  if (left < kDirectoryHeaderLen || le32(header) != kDirectorySignature) return false;
  const uint64_t length = entry_length(header);
  if (length > left) return false;
  entry->header = header;
  entry->length = length;
  entry->name = std::string_view(reinterpret_cast<const char*>(header + kDirectoryHeaderLen),
                                 le16(header + kDirectoryNameLen));
  entry->host = header[kDirectoryHost];
  entry->flags = le16(header + kDirectoryFlags);
  entry->attributes = le32(header + kDirectoryExternalAttrs);
  // The 32-bit offset, or, where it is at its maximum, the zip64 extra
  // field's value.
  uint64_t offset = le32(header + kDirectoryLocalOffset);
  uint64_t uncompressed = 0;
  uint64_t compressed = 0;
  // Only an offset at its 32-bit maximum needs the zip64 field; the sizes read with it are not
  // kept.
  if (offset == kMax32 && !entry_sizes(header, &uncompressed, &compressed, &offset)) return false;
  entry->local_offset = offset;
  return true;
}

Decision decide(const DirectoryEntry& entry, const Rules& rules, ContentReader& reader,
                const ArchiveSource& archive, uint64_t shift, NameChange name) {
  // An entry kept for its name keeps everything, so no rule is tried; without rules the --unix set
  // applies.
  if (kept_for_name(name) || !has_rules(rules))
    return decided(entry, Why::unix_rule, 0, false, name);
  if (names_directory(entry, name)) return decided(entry, Why::directory, 0, false, name);
  if (records_link(entry)) return decided(entry, Why::link, 0, false, name);
  // The last pattern that matches decides; a negated one leaves the entry to
  // the rules after the patterns, as if none matched.
  const std::string_view matched =
      name == NameChange::converted ? with_slashes(entry.name, converted) : entry.name;
  // Patterns see the converted name, so "bin\run" is matched as "bin/run".
  const size_t pattern = deciding_pattern(rules.patterns, matched, rules.matched);
  if (pattern != kNoPattern && !is_negated(rules.patterns[pattern]))
    return decided(entry, Why::pattern, pattern, false, name);
  if (rules.index != nullptr) {
    switch (index_mode(*rules.index, name_as_extracted(matched))) {
      case kIndexProgram:
        return decided(entry, Why::git_program, 0, false, name);
      case kIndexPlain:
        return decided(entry, Why::git_plain, 0, false, name);
    }
  }
  // Without -a, an entry no pattern or index settled is a plain file, and its content is not read.
  if (!rules.automatic) return decided(entry, Why::fallback, 0, false, name);
  switch (read_content(reader, archive, shift, entry.header)) {
    case Content::program:
      return decided(entry, Why::content, 0, false, name);
    case Content::not_program:
      break;
    // The content_not_read flag is set here, so a caller can tell this fallback from one whose
    // content was read.
    case Content::not_read:
      // A program whose content cannot be looked at stays one where its
      // mode says so.
      if (records_unix_mode(entry) && (entry.attributes >> 16 & kModeExecute) != 0)
        return decided(entry, Why::recorded, 0, true, name);
      return decided(entry, Why::fallback, 0, true, name);
  }
  // Content read and not a program: a plain file.
  return decided(entry, Why::fallback, 0, false, name);
}
