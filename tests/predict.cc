// SPDX-License-Identifier: MIT
#include "tests/predict.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

using namespace std::string_literals;

// Little-endian: the bytes 0x34, 0x12 give 0x1234. Each byte goes through uint8_t first, so a byte
// above 0x7F is not sign-extended.
uint32_t u16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

uint64_t u64(const std::string& s, size_t at) {
  return u32(s, at) | static_cast<uint64_t>(u32(s, at + 4)) << 32;
}

// A byte past the end prints as 00, so a break at the file's very end shows " sig 00,00,00,00".
std::string hex_signature(const std::string& s, size_t at) {
  char line[32];
  auto b = [&](size_t i) { return at + i < s.size() ? static_cast<uint8_t>(s[at + i]) : 0; };
  snprintf(line, sizeof line, " sig %02X,%02X,%02X,%02X\n", b(0), b(1), b(2), b(3));
  return line;
}

// The offset of the end of central directory record whose comment ends the
// archive, or npos.
size_t find_end(const std::string& zip) {
  if (zip.size() < 22) return std::string::npos;
  // Walks back from the last place a 22-byte record fits. A signature counts only if its comment,
  // whose length is at +20, ends the file: a record at 70 with an 8-byte comment fits a 100-byte
  // file, since 70 + 22 + 8 = 100.
  for (size_t at = zip.size() - 22;; --at) {
    if (zip.compare(at, 4, "PK\x05\x06"s) == 0 && at + 22 + u16(zip, at + 20) == zip.size())
      return at;
    if (at == 0) return std::string::npos;
  }
}

}  // namespace

// Finds the end record and walks the directory to count and rewrite attributes. It then requires
// the local records in offset order, the directory headers in their own order and the end record
// to follow one another with no gap. The first place where they do not goes to breaks_at.
Expected predict(const std::string& zip) {
  Expected e;
  e.repaired = zip;
  // Where the records stop tiling the file, the walk looks at four bytes.
  auto breaks_at = [&](size_t pos) {
    if (pos >= zip.size() || zip[pos] != 'P') {
      e.trace += "sig not found\n" + hex_signature(zip, pos);
    } else if (std::string kind = zip.substr(pos + 2, 2);
               kind != "\x03\x04"s && kind != "\x01\x02"s && kind != "\x05\x06"s) {
      e.trace += "unknown header\n";
    } else {
      e.predictable = false;
    }
    return e;
  };
  // Bytes in front of the first record, such as a stub, stop the walk at once,
  // wherever the end record places the directory.
  if (!zip.empty() && zip.compare(0, 4, "PK\x03\x04"s) != 0 &&
      zip.compare(0, 4, "PK\x05\x06"s) != 0)
    return breaks_at(0);
  const size_t end = find_end(zip);
  if (end == std::string::npos) {
    e.predictable = false;
    return e;
  }
  struct Entry {
    size_t local;
    size_t directory;
  };
  std::vector<Entry> entries;
  // The directory's headers fill the size the end record states; their count
  // there may be 0xFFFF, the rest in a zip64 end record.
  const size_t directory_end = size_t{u32(zip, end + 16)} + u32(zip, end + 12);
  if (directory_end > end) {
    e.predictable = false;
    return e;
  }
  for (size_t at = u32(zip, end + 16); at < directory_end;) {
    if (at + 46 > directory_end || zip.compare(at, 4, "PK\x01\x02"s) != 0) {
      e.predictable = false;
      return e;
    }
    entries.push_back({u32(zip, at + 42), at});
    // Attributes at +38 that already equal the bytes written below count as kept. Every entry is
    // rewritten, a kept one with its own bytes.
    ++(zip.compare(at + 38, 4, "\x00\x00\xED\x81"s) != 0 ? e.changed : e.kept);
    e.repaired.replace(at + 38, 4, "\x00\x00\xED\x81"s);
    at += 46 + u16(zip, at + 28) + u16(zip, at + 30) + u16(zip, at + 32);
  }
  std::vector<Entry> by_offset = entries;
  std::sort(by_offset.begin(), by_offset.end(),
            [](const Entry& a, const Entry& b) { return a.local < b.local; });

  size_t pos = 0;
  for (const Entry& entry : by_offset) {
    // A gap, an overlap or a missing signature at the expected offset is where the run stops.
    if (entry.local != pos || zip.compare(pos, 4, "PK\x03\x04"s) != 0) return breaks_at(pos);
    if (pos + 30 > end) {
      e.predictable = false;
      return e;
    }
    const uint32_t name_len = u16(zip, pos + 26);
    e.trace += "local header\n filename:" + zip.substr(pos + 30, name_len) + "\n\n";
    // Moves past the 30 fixed bytes, the name, the extra field (length at +28) and the compressed
    // data (size at +18).
    pos += 30 + name_len + u16(zip, pos + 28) + u32(zip, pos + 18);
  }
  for (const Entry& entry : entries) {
    if (entry.directory != pos) return breaks_at(pos);
    const uint32_t name_len = u16(zip, pos + 28);
    e.trace += "central directory\n filename:" + zip.substr(pos + 46, name_len) + "\n\n";
    pos += 46 + name_len + u16(zip, pos + 30) + u16(zip, pos + 32);
  }
  if (pos != end) return breaks_at(pos);
  e.trace += "end  of  central directory\n\n";
  e.completes = true;
  return e;
}

// Starts unpredictable and becomes predictable only at the very end, so each early return means
// the run cannot be foreseen.
Expected predict_unix(const std::string& zip) {
  Expected e;
  e.repaired = zip;
  e.predictable = false;
  // The last end record that fits, its comment within reach of the end.
  size_t end = std::string::npos;
  // Takes the last signature found going back, without the comment check that find_end makes,
  // within 22 + 65535 bytes of the end: in a 70000-byte file, offset 4442 is the last one tried.
  for (size_t at = zip.size() >= 22 ? zip.size() - 22 : 0; zip.size() >= 22; --at) {
    if (zip.compare(at, 4, "PK\x05\x06"s) == 0) {
      end = at;
      break;
    }
    if (at == 0 || zip.size() - at > 22 + 65535) break;
  }
  if (end == std::string::npos) return e;
  uint64_t entries = u16(zip, end + 10);
  uint64_t size = u32(zip, end + 12);
  uint64_t offset = u32(zip, end + 16);
  size_t directory_end = end;  // where the directory's last header ends
  // A 20-byte locator right before the end record, with the 56-byte zip64 record before it, needs
  // the end record at offset 76 or later.
  const bool zip64 = end >= 20 + 56 && zip.compare(end - 20, 4, "PK\x06\x07"s) == 0;
  if (zip64) {
    // The zip64 end record right before its locator: real tools write it so.
    directory_end = end - 20 - 56;
    if (zip.compare(directory_end, 4, "PK\x06\x06"s) != 0) return e;
    entries = u64(zip, directory_end + 32);
    size = u64(zip, directory_end + 40);
    offset = u64(zip, directory_end + 48);
  }
  if (offset + size > directory_end) return e;
  // Bytes in front shift everything: offset 200, size 92 and directory_end 392 give a shift of
  // 100, with the first header at 300.
  const size_t shift = directory_end - (offset + size);
  size_t at = offset + shift;
  for (uint64_t i = 0; i < entries; ++i) {
    if (at + 46 > directory_end || zip.compare(at, 4, "PK\x01\x02"s) != 0) return e;
    const uint32_t name_len = u16(zip, at + 28);
    const std::string name = zip.substr(at + 46, name_len);
    const uint8_t host = static_cast<uint8_t>(zip[at + 5]);
    uint32_t attributes = u32(zip, at + 38);
    // Kept needs host 3 or 19 and a non-zero upper half, which is the part the trace prints as the
    // mode.
    const bool kept = (host == 3 || host == 19) && attributes >> 16 != 0;
    ++(kept ? e.kept : e.changed);
    if (!kept) {
      // A name ending in '/' is traced as 040755, any other as 100755. The host byte becomes 3,
      // and the four bytes are stored low byte first.
      attributes = !name.empty() && name.back() == '/' ? 0x41ED0010 : 0x81ED0000;
      e.repaired[at + 5] = 3;
      for (int i = 0; i < 4; ++i) e.repaired[at + 38 + i] = static_cast<char>(attributes >> 8 * i);
    }
    char mode[16];
    snprintf(mode, sizeof mode, "%06o", attributes >> 16);
    e.trace += "central directory\n filename:" + name + "\n mode:" + mode +
               (kept ? " kept\n\n" : " set\n\n");
    at += 46 + name_len + u16(zip, at + 30) + u16(zip, at + 32);
  }
  // The stated count of headers must fill exactly the stated size.
  if (at != offset + shift + size) return e;
  if (zip64) e.trace += "zip64 end  of  central directory\n\n";
  e.trace += "end  of  central directory\n\n";
  e.completes = true;
  e.predictable = true;
  return e;
}
