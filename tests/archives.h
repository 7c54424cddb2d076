// SPDX-License-Identifier: MIT
// Archives for the tests and the benchmark: made by hand in memory, field by
// field, or by Python's zipfile in a work directory at test time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Workdir;

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}

inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v));
  put32(s, static_cast<uint32_t>(v >> 32));
}

// Writes `v` little-endian over the bytes at `at` of `s`.
inline void set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

inline void set32(std::string& s, size_t at, uint32_t v) {
  set16(s, at, static_cast<uint16_t>(v));
  set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// The signatures that open the records the builders below write.
constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
constexpr std::string_view kDirectoryHeaderSignature = "PK\x01\x02";
constexpr std::string_view kEndRecordSignature = "PK\x05\x06";

// The "version made by" of a directory header, whose high byte says how to
// read the external attributes.
constexpr uint32_t kMadeByDos = 0x0014;    // MS-DOS, format 2.0
constexpr uint32_t kMadeByUnix = 0x0314;   // Unix, format 2.0
constexpr uint32_t kMadeByMacos = 0x1315;  // OS X, format 2.1
constexpr uint32_t kMadeByNtfs = 0x0A14;   // NTFS, format 2.0

// The builders write stored entries. The fields the walk does not read hold
// distinct values that are not zero (the CRC, the directory's sizes, the
// internal attributes), so that a walk that reads the wrong field shows it.

// A local file header, then the name, the extra field and the data.
// `stated_size` is the compressed size it states, where not the data's length.
inline void put_local_header(std::string& zip, std::string_view name, std::string_view data,
                             std::string_view extra = {}, int64_t stated_size = -1) {
  zip += kLocalHeaderSignature;
  put16(zip, 20);          // version needed
  put16(zip, 0);           // flags
  put16(zip, 0);           // method: stored
  put32(zip, 0);           // time, date
  put32(zip, 0x11223344);  // CRC-32
  put32(zip, static_cast<uint32_t>(stated_size < 0 ? data.size() : stated_size));
  put32(zip, static_cast<uint32_t>(data.size()));  // uncompressed size
  put16(zip, static_cast<uint32_t>(name.size()));
  put16(zip, static_cast<uint32_t>(extra.size()));
  zip.append(name).append(extra).append(data);
}

// A central directory file header, then the name, the extra field and the
// comment. `local_offset` is the offset of the entry's local header.
inline void put_directory_header(std::string& zip, std::string_view name, uint32_t made_by,
                                 uint32_t attributes, uint32_t local_offset,
                                 std::string_view extra = {}, std::string_view comment = {}) {
  zip += kDirectoryHeaderSignature;
  put16(zip, made_by);
  put16(zip, 20);          // version needed
  put16(zip, 0);           // flags
  put16(zip, 0);           // method: stored
  put32(zip, 0);           // time, date
  put32(zip, 0x11223344);  // CRC-32
  put32(zip, 7);           // compressed size
  put32(zip, 7);           // uncompressed size
  put16(zip, static_cast<uint32_t>(name.size()));
  put16(zip, static_cast<uint32_t>(extra.size()));
  put16(zip, static_cast<uint32_t>(comment.size()));
  put16(zip, 0);  // disk
  put16(zip, 1);  // internal attributes: text
  put32(zip, attributes);
  put32(zip, local_offset);
  zip.append(name).append(extra).append(comment);
}

// The end of central directory record of `entries` entries on one disk, then
// the archive's comment.
inline void put_end_record(std::string& zip, uint32_t entries, uint32_t directory_size,
                           uint32_t directory_offset, std::string_view comment = {}) {
  zip += kEndRecordSignature;
  put16(zip, 0);        // this disk
  put16(zip, 0);        // the disk of the directory
  put16(zip, entries);  // on this disk
  put16(zip, entries);  // in all
  put32(zip, directory_size);
  put32(zip, directory_offset);
  put16(zip, static_cast<uint32_t>(comment.size()));
  zip += comment;
}

// A ZIP64 end of central directory record of `entries` entries on one disk.
inline void put_zip64_end(std::string& zip, uint64_t entries, uint64_t directory_size,
                          uint64_t directory_offset) {
  zip += "PK\x06\x06";
  put64(zip, 44);       // the record's length after this field
  put16(zip, 45);       // version made by
  put16(zip, 45);       // version needed
  put32(zip, 0);        // this disk
  put32(zip, 0);        // the disk of the directory
  put64(zip, entries);  // on this disk
  put64(zip, entries);  // in all
  put64(zip, directory_size);
  put64(zip, directory_offset);
}

// The ZIP64 end of central directory locator: the record at `record_offset`,
// `disks` disks.
inline void put_zip64_locator(std::string& zip, uint64_t record_offset, uint32_t disks = 1) {
  zip += "PK\x06\x07";
  put32(zip, 0);  // the disk of the zip64 end record
  put64(zip, record_offset);
  put32(zip, disks);
}

// An APK Signing Block of one pair, as it lies right before the central
// directory of a signed Android package: its size, the pair (a length, the
// ID of a v2 signature, the value), the size again, the magic. `leading`
// and `trailing` replace the sizes where given.
constexpr uint64_t kBlockSize = 8 + 4 + 12 + 8 + 16;  // all after the first size field
inline std::string signing_block(uint64_t leading = kBlockSize, uint64_t trailing = kBlockSize,
                                 std::string_view magic = "APK Sig Block 42") {
  std::string block;
  put64(block, leading);
  put64(block, 4 + 12);
  put32(block, 0x7109871A);
  block += "a signature.";
  put64(block, trailing);
  block += magic;
  return block;
}

// An entry of an archive that make_archive() writes, stored.
struct Entry {
  std::string name;
  uint32_t made_by = kMadeByDos;
  uint32_t attributes = 0;
  std::string data = "";
  std::string comment = "";  // the entry's, in its directory header
};

// How make_archive() lays the entries out.
struct Layout {
  std::string stub = "";              // bytes in front of the archive, outside its offsets
  bool descriptors = false;           // sizes after the data, in data descriptors
  bool zip64 = false;                 // zip64 end record and locator, offsets in zip64 extra fields
  std::string comment = "";           // the archive's
  std::string before_directory = "";  // bytes between the last entry and the directory
};

// An archive made by make_archive(), and where its records lie.
struct HandMade {
  std::string bytes;
  std::vector<size_t> headers;  // the central directory file headers
  size_t zip64_end_at = 0;      // the zip64 end record (Layout::zip64)
  size_t locator_at = 0;        // its locator (Layout::zip64)
  size_t end_at = 0;            // the end of central directory record
};

// The entries' local headers and data, then the central directory, then the
// end records: an archive as a writer lays it out, shaped by `layout`.
HandMade make_archive(const std::vector<Entry>& entries, const Layout& layout = {});

// An archive of nothing: the end of central directory record alone.
inline const std::string kEndOnly = [] {
  std::string zip;
  put_end_record(zip, 0, 0, 0);
  return zip;
}();

// Makes `name` in `dir`: a stored archive of exactly `size` bytes, one entry
// of zeros. Returns its path.
std::string make_stored(const Workdir& dir, const std::string& name, long size);

// An extractor that honours Unix modes, and how it extracts
// out.zip.fixed.zip into x/ in a work directory.
struct Extractor {
  const char* label;  // also the command it needs
  const char* extract;
};

constexpr Extractor kExtractors[] = {
    {"unzip", "unzip -q out.zip.fixed.zip -d x"},
    {"bsdtar", "mkdir x && bsdtar -xf out.zip.fixed.zip -C x"},
    {"7z", "7z x -bd -bso0 -ox out.zip.fixed.zip"},
};

// Keeps an archive the tests run on as a seed for the fuzzers, named by its
// content so that reruns add nothing new (where the build names a seed
// directory).
void keep_as_seed(const std::string& bytes);

// Makes src/ in `dir`, a small tree of files to archive: text, an empty file,
// a compressible one and a nested directory. Returns whether it was made.
bool make_tree(const Workdir& dir);

// Makes `name` in `dir` with Python's zipfile: an archive of one entry
// named `entry`, written as in a Python string ("x\\u009b.txt"; stored in
// UTF-8). Returns whether it was made.
bool make_one_entry_zip(const std::string& dir, const std::string& name, const std::string& entry);

// Makes `name` in `dir`: an archive of one entry whose name holds control
// bytes, "x\x1b[2J\x01\x7f.txt". Returns whether it was made.
bool make_control_name_zip(const std::string& dir, const std::string& name);

// A command that makes out.zip with Python's zipfile from `entries`, a Python
// list of tuples (name, host, external attributes, data), deflated or stored;
// `unseekable`, through standard output piped into the file, so that every
// entry gets a data descriptor. The attributes are set once the entry is
// written, since zipfile would turn 0 into 0600.
std::string python_zip(const std::string& entries, bool unseekable, bool stored = false);

// What the run without options does with an archive.
enum class Walk {
  repaired,   // the walk tiles it: repaired as predicted
  refused,    // the walk breaks where predicted: the broken-archive message
  too_large,  // over 64 MiB: refused before it is read
};

// An archive as a real writer makes it from src/ (make_tree), and what each
// run does with it. --unix repairs every one.
struct Writer {
  const char* label;
  const char* command;  // the tool needed to make the archive
  std::string make;     // makes out.zip in a work directory holding src/
  bool descriptors;     // whether entries give their sizes after the data
  bool stub;            // bytes in front, which unzip -t reads with a warning (exit code 1)
  Walk walk;            // the run without options
  bool marks;           // --unix: whether any entry records no Unix mode, and is marked
};

// Archives from real writers: deflated and stored, with comments, with data
// descriptors (bsdtar, jar without 0, zip and Python writing to a pipe), in
// MS-DOS's attributes, with Unix modes that stay, ZIP64, a stub in front,
// over 64 MiB.
extern const std::vector<Writer> kWriters;
