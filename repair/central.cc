// SPDX-License-Identifier: MIT
#include "repair/central.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "repair/entry.h"
#include "repair/le.h"
#include "repair/zip.h"

namespace {

// Local headers are checked through a window of the archive, so that the
// headers of small entries, which lie close together, cost one read.
constexpr size_t kLocalWindowLen = 16 * 1024;

bool read_at(const ArchiveSource& archive, uint64_t offset, uint8_t* into, size_t count) {
  if (offset > archive.length || count > archive.length - offset) return false;
  return archive.read(archive.context, offset, into, count);
}

// The last end record signature whose fixed part lies in the file, at most
// a comment's length before its end. Info-ZIP's unzip and Python's zipfile
// both take the last one, so a signature inside the comment wins for them
// and here alike.
bool find_end(const ArchiveSource& archive, uint64_t* end_at, uint8_t (&end)[kEndLen]) {
  uint8_t tail[kEndLen + kMaxCommentLen];
  if (archive.length < kEndLen) return false;
  const size_t tail_len = static_cast<size_t>(std::min<uint64_t>(archive.length, sizeof tail));
  const uint64_t tail_at = archive.length - tail_len;
  if (!read_at(archive, tail_at, tail, tail_len)) return false;
  for (size_t i = tail_len - kEndLen + 1; i-- > 0;) {
    if (le32(tail + i) == kEndSignature) {
      *end_at = tail_at + i;
      memcpy(end, tail + i, kEndLen);
      return true;
    }
  }
  return false;
}

// Whether the end record leaves any of its values to a zip64 end record.
bool defers_to_zip64(const uint8_t (&end)[kEndLen]) {
  return le16(end + kEndDisk) == kMax16 || le16(end + kEndDirectoryDisk) == kMax16 ||
         le16(end + kEndDiskEntries) == kMax16 || le16(end + kEndEntries) == kMax16 ||
         le32(end + kEndDirectorySize) == kMax32 || le32(end + kEndDirectoryOffset) == kMax32;
}

// The zip64 end record: at the offset the locator states, or else right
// before the locator, where it lies when bytes in front of the archive shift
// every stated offset.
bool find_zip64_end(const ArchiveSource& archive, uint64_t locator_at, uint64_t stated,
                    uint64_t* record_at, uint8_t (&record)[kZip64EndLen]) {
  if (locator_at < kZip64EndLen) return false;
  const uint64_t candidates[] = {stated, locator_at - kZip64EndLen};
  for (uint64_t at : candidates) {
    if (at <= locator_at - kZip64EndLen && read_at(archive, at, record, kZip64EndLen) &&
        le32(record) == kZip64EndSignature) {
      *record_at = at;
      return true;
    }
  }
  return false;
}

struct LocalWindow {
  uint64_t at = 0;
  size_t len = 0;
  uint8_t bytes[kLocalWindowLen];
};

// Whether a local header signature lies at `offset` (shifted) of the archive,
// outside the directory: marking the directory must not change what a second
// run finds there.
bool has_local_header(const ArchiveSource& archive, const Directory& directory, uint64_t offset,
                      LocalWindow& window) {
  if (offset > archive.length || directory.shift > archive.length - offset) return false;
  const uint64_t at = offset + directory.shift;
  if (archive.length - at < kSignatureLen) return false;
  if (at < directory.offset + directory.size && at + kSignatureLen > directory.offset) return false;
  if (at < window.at || at + kSignatureLen > window.at + window.len) {
    window.len = static_cast<size_t>(std::min<uint64_t>(kLocalWindowLen, archive.length - at));
    window.at = at;
    if (!read_at(archive, at, window.bytes, window.len)) {
      window.len = 0;
      return false;
    }
  }
  return le32(window.bytes + (at - window.at)) == kLocalSignature;
}

// Without a zip64 end record the 16-bit count of an archive of more than
// 65,535 entries has wrapped, as some writers leave it; unzip allows that.
bool count_agrees(uint64_t count, const Directory& directory) {
  if (count == directory.entries) return true;
  return !directory.zip64 && count > kMax16 && (count & kMax16) == directory.entries;
}

// Whether an APK Signing Block ends where the directory starts: the magic
// right before it, the size before the magic, and the same size again where
// that size says the block starts, inside the archive.
bool has_signing_block(const ArchiveSource& archive, const Directory& directory) {
  uint8_t footer[kSigningBlockFooterLen];
  if (directory.offset < sizeof footer + kSigningBlockSizeLen ||
      !read_at(archive, directory.offset - sizeof footer, footer, sizeof footer) ||
      memcmp(footer + kSigningBlockSizeLen, kSigningBlockMagic.data(), kSigningBlockMagicLen) != 0)
    return false;
  const uint64_t size = le64(footer);
  if (size < sizeof footer || size > directory.offset - kSigningBlockSizeLen) return false;
  uint8_t leading[kSigningBlockSizeLen];
  return read_at(archive, directory.offset - kSigningBlockSizeLen - size, leading,
                 sizeof leading) &&
         le64(leading) == size;
}

bool same_ignoring_case(const uint8_t* name, size_t len, std::string_view want) {
  if (len != want.size()) return false;
  for (size_t i = 0; i < len; ++i) {
    const auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(name[i]) != lower(static_cast<uint8_t>(want[i]))) return false;
  }
  return true;
}

}  // namespace

DirectorySignature directory_signature(const uint8_t* bytes, const Directory& directory,
                                       const ArchiveSource& archive) {
  if (has_signing_block(archive, directory)) return DirectorySignature::signing_block;
  for (uint64_t at = 0; at != directory.size; at += entry_length(bytes + at)) {
    const uint8_t* name = bytes + at + kDirectoryHeaderLen;
    const size_t name_len = le16(bytes + at + kDirectoryNameLen);
    if (same_ignoring_case(name, name_len, kAppxSignatureName)) return DirectorySignature::appx;
    if (same_ignoring_case(name, name_len, kNugetSignatureName)) return DirectorySignature::nuget;
  }
  return DirectorySignature::none;
}

bool find_directory(const ArchiveSource& archive, Directory* directory) {
  uint64_t end_at = 0;
  uint8_t end[kEndLen];
  if (!find_end(archive, &end_at, end)) return false;
  uint64_t entries = le16(end + kEndEntries);
  uint64_t size = le32(end + kEndDirectorySize);
  uint64_t offset = le32(end + kEndDirectoryOffset);
  // Where the directory really ends: the first record after it.
  uint64_t directory_end = end_at;
  bool zip64 = false;

  uint8_t locator[kZip64LocatorLen];
  if (end_at >= kZip64LocatorLen &&
      read_at(archive, end_at - kZip64LocatorLen, locator, kZip64LocatorLen) &&
      le32(locator) == kZip64LocatorSignature) {
    if (le32(locator + kLocatorEndDisk) != 0 || le32(locator + kLocatorDisks) > 1) return false;
    uint64_t record_at = 0;
    uint8_t record[kZip64EndLen];
    if (find_zip64_end(archive, end_at - kZip64LocatorLen, le64(locator + kLocatorEndOffset),
                       &record_at, record)) {
      if (le32(record + kZip64EndDisk) != 0 || le32(record + kZip64EndDirectoryDisk) != 0)
        return false;
      entries = le64(record + kZip64EndEntries);
      size = le64(record + kZip64EndDirectorySize);
      offset = le64(record + kZip64EndDirectoryOffset);
      directory_end = record_at;
      zip64 = true;
    } else if (defers_to_zip64(end)) {
      return false;
    }
    // A locator without its record, where the end record needs none, is
    // ignored: Python's zipfile reads such an archive from the end record.
  }
  // A split archive: its directory or entries lie on other disks.
  for (size_t field : {kEndDisk, kEndDirectoryDisk}) {
    const uint16_t disk = le16(end + field);
    if (disk != 0 && !(zip64 && disk == kMax16)) return false;
  }
  // The directory ends where the next record starts; any difference from its
  // stated end is the length of what stands in front of the archive.
  if (size > directory_end || offset > directory_end - size) return false;
  directory->offset = directory_end - size;
  directory->size = size;
  directory->entries = entries;
  directory->shift = directory->offset - offset;
  directory->zip64 = zip64;
  return true;
}

DirectoryCheck check_directory(const uint8_t* bytes, const Directory& directory,
                               const ArchiveSource& archive) {
  DirectoryCheck check{false, 0, 0, 0, 0};
  LocalWindow window;
  ContentReader names;
  for (uint64_t at = 0; at != directory.size; ++check.entries) {
    DirectoryEntry entry;
    if (!read_entry(bytes + at, directory.size - at, &entry) ||
        !has_local_header(archive, directory, entry.local_offset, window))
      return check;
    const NameChange name = name_change(entry, names, archive, directory);
    if (decided(entry, Why::unix_rule, 0, false, name).changes) {
      ++check.changed;
      if (entry.host == kHostMsdos) ++check.changed_msdos;
    } else {
      ++check.kept;
    }
    at += entry.length;
  }
  check.complete = count_agrees(check.entries, directory);
  return check;
}

bool entry_sizes(const uint8_t* header, uint64_t* uncompressed, uint64_t* compressed,
                 uint64_t* offset) {
  *uncompressed = le32(header + kDirectoryUncompressedSize);
  *compressed = le32(header + kDirectoryCompressedSize);
  *offset = le32(header + kDirectoryLocalOffset);
  uint64_t* const in_order[] = {uncompressed, compressed, offset};
  if (std::none_of(std::begin(in_order), std::end(in_order),
                   [](uint64_t* v) { return *v == kMax32; }))
    return true;
  const uint8_t* extra = header + kDirectoryHeaderLen + le16(header + kDirectoryNameLen);
  const size_t extra_len = le16(header + kDirectoryExtraLen);
  for (size_t i = 0; extra_len - i >= kExtraBlockLen;) {
    const uint8_t* data = extra + i + kExtraBlockLen;
    const size_t data_len = le16(extra + i + 2);
    if (data_len > extra_len - i - kExtraBlockLen) return false;
    if (le16(extra + i) == kZip64ExtraId) {
      size_t at = 0;
      for (uint64_t* value : in_order) {
        if (*value != kMax32) continue;
        if (data_len - at < 8) return false;
        *value = le64(data + at);
        at += 8;
      }
      return true;
    }
    i += kExtraBlockLen + data_len;
  }
  return false;
}

uint64_t entry_length(const uint8_t* header) {
  return kDirectoryHeaderLen + le16(header + kDirectoryNameLen) +
         le16(header + kDirectoryExtraLen) + le16(header + kDirectoryCommentLen);
}

namespace {

bool read_memory(void* context, uint64_t offset, uint8_t* into, size_t count) {
  const ArchiveBytes& memory = *static_cast<const ArchiveBytes*>(context);
  if (offset > memory.length || count > memory.length - offset) return false;
  if (count > 0) memcpy(into, memory.bytes + offset, count);
  return true;
}

}  // namespace

ArchiveSource memory_source(ArchiveBytes* memory) {
  return ArchiveSource{read_memory, memory, memory->length};
}
