// SPDX-License-Identifier: MIT
#include "repair/central.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

constexpr uint16_t kMsdos = 0x0014;  // "version made by": MS-DOS, format 2.0
constexpr uint16_t kUnix = 0x031E;   // Unix, format 3.0
constexpr uint16_t kMacos = 0x1315;  // OS X, format 2.1
constexpr uint16_t kNtfs = 0x0A14;   // NTFS, format 2.0

struct Member {
  std::string name;
  uint16_t made_by;
  uint32_t attributes;
  // What the trace should say of it: the mode after the run and "set" or
  // "kept".
  std::string expected;
  std::string comment = "";
};

struct Layout {
  std::string stub = "";     // bytes in front of the archive
  bool descriptors = false;  // sizes after the data, in data descriptors
  bool zip64 = false;        // zip64 end record and locator, offsets in extra fields
  std::string comment = "";  // the archive's comment
};

// An archive and what a run on it should give.
struct Archive {
  std::string bytes;
  bool complete = true;
  std::string trace;
  std::string repaired;
  DirectoryCheck counts{true, 0, 0, 0, 0};
  uint64_t shift = 0;
  bool zip64 = false;
  std::vector<size_t> headers;  // where the central directory headers are
  size_t end_at = 0;            // where the end record is
};

void set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

void set32(std::string& s, size_t at, uint32_t v) {
  set16(s, at, static_cast<uint16_t>(v));
  set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

void add_local(std::string& s, const Member& m, const Layout& layout) {
  const std::string data = "data of " + m.name;
  const uint32_t stated = layout.descriptors ? 0 : static_cast<uint32_t>(data.size());
  s += "PK\x03\x04"s;
  put16(s, 20);                          // version needed
  put16(s, layout.descriptors ? 8 : 0);  // flags: sizes in a data descriptor
  put16(s, 0);                           // method: stored
  put32(s, 0);                           // time, date
  put32(s, layout.descriptors ? 0 : 0x11223344);
  put32(s, stated);
  put32(s, stated);
  put16(s, static_cast<uint32_t>(m.name.size()));
  put16(s, 0);  // extra length
  s += m.name + data;
  if (!layout.descriptors) return;
  s += "PK\x07\x08"s;
  put32(s, 0x11223344);
  put32(s, static_cast<uint32_t>(data.size()));
  put32(s, static_cast<uint32_t>(data.size()));
}

void add_header(std::string& s, const Member& m, const Layout& layout, uint64_t local) {
  std::string extra;
  if (layout.zip64) {
    put16(extra, 0x0001);
    put16(extra, 8);
    put64(extra, local);
  }
  const uint32_t size = static_cast<uint32_t>(("data of " + m.name).size());
  s += "PK\x01\x02"s;
  put16(s, m.made_by);
  put16(s, layout.zip64 ? 45 : 20);
  put16(s, layout.descriptors ? 8 : 0);
  put16(s, 0);
  put32(s, 0);
  put32(s, 0x11223344);
  put32(s, size);
  put32(s, size);
  put16(s, static_cast<uint32_t>(m.name.size()));
  put16(s, static_cast<uint32_t>(extra.size()));
  put16(s, static_cast<uint32_t>(m.comment.size()));
  put16(s, 0);  // disk
  put16(s, 0);  // internal attributes
  put32(s, m.attributes);
  put32(s, layout.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(local));
  s += m.name + extra + m.comment;
}

// The trace, output and counts the members' expectations give.
void expect_from(Archive& a, const std::vector<Member>& members) {
  a.repaired = a.bytes;
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    a.trace += "central directory\n filename:" + m.name + "\n mode:" + m.expected + "\n\n";
    if (m.expected.ends_with(" kept")) {
      ++a.counts.entries;
      ++a.counts.kept;
      continue;
    }
    ++a.counts.entries;
    ++a.counts.changed;
    if (m.made_by >> 8 == 0) ++a.counts.changed_msdos;
    a.repaired[a.headers[i] + 5] = 3;
    set32(a.repaired, a.headers[i] + 38, std::stoul(m.expected.substr(0, 6), nullptr, 8) << 16);
  }
  if (a.zip64) a.trace += "zip64 end  of  central directory\n\n";
  a.trace += "end  of  central directory\n\n";
}

Archive build(const std::vector<Member>& members, const Layout& layout = {}) {
  Archive a;
  a.shift = layout.stub.size();
  a.zip64 = layout.zip64;
  std::string& s = a.bytes;
  s = layout.stub;
  std::vector<uint64_t> locals;  // as stated: without the stub
  for (const Member& m : members) {
    locals.push_back(s.size() - a.shift);
    add_local(s, m, layout);
  }
  const size_t directory_at = s.size();
  for (size_t i = 0; i < members.size(); ++i) {
    a.headers.push_back(s.size());
    add_header(s, members[i], layout, locals[i]);
  }
  const uint64_t size = s.size() - directory_at;
  const uint64_t offset = directory_at - a.shift;
  if (layout.zip64) {
    const uint64_t record = s.size() - a.shift;
    s += "PK\x06\x06"s;
    put64(s, 44);  // size of the rest of the record
    put16(s, 45);
    put16(s, 45);
    put32(s, 0);  // disk
    put32(s, 0);  // disk where the directory starts
    put64(s, members.size());
    put64(s, members.size());
    put64(s, size);
    put64(s, offset);
    s += "PK\x06\x07"s;
    put32(s, 0);  // disk of the zip64 end record
    put64(s, record);
    put32(s, 1);  // disks
  }
  a.end_at = s.size();
  s += "PK\x05\x06"s;
  put16(s, 0);
  put16(s, 0);
  const uint32_t count = layout.zip64 ? 0xFFFF : static_cast<uint32_t>(members.size() & 0xFFFF);
  put16(s, count);
  put16(s, count);
  put32(s, layout.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(size));
  put32(s, layout.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
  put16(s, static_cast<uint32_t>(layout.comment.size()));
  s += layout.comment;
  expect_from(a, members);
  return a;
}

// The archive refused after tracing `trace`: nothing changes.
Archive refused(Archive a, const std::string& trace = "") {
  a.complete = false;
  a.trace = trace;
  a.repaired = a.bytes;
  return a;
}

const Member kDosFile{"a.txt", kMsdos, 0x00000020, "100755 set"};
const Member kUnixFile{"run.sh", kUnix, 0x81A40000, "100644 kept"};
const std::vector<Member> kPlain = {kDosFile, kUnixFile};

// The block of an entry that passed in a refused directory: nothing is
// marked, so it shows the mode the entry has, kept.
std::string block(const Member& m) {
  char mode[8];
  snprintf(mode, sizeof mode, "%06o", m.attributes >> 16);
  return "central directory\n filename:" + m.name + "\n mode:" + mode + " kept\n\n";
}

// Reads through the in-memory source and fails the test on any request
// outside the archive.
bool checked_read(void* context, uint64_t offset, uint8_t* into, size_t count) {
  ArchiveBytes* memory = static_cast<ArchiveBytes*>(context);
  if (offset > memory->length || count > memory->length - offset) {
    ADD_FAILURE() << "read of " << count << " bytes at " << offset << " of " << memory->length;
    return false;
  }
  return memory_source(memory).read(memory, offset, into, count);
}

void capture(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

struct Outcome {
  bool found = false;
  Directory directory{};
  DirectoryCheck check{false, 0, 0, 0, 0};
  std::string trace;
  std::string output;  // the archive with the directory bytes written back
};

// Finds, checks and traces the directory of `archive` and marks it when the
// check is complete, as --unix does; the directory is held in a buffer of
// exactly its size so that AddressSanitizer sees any access beyond it.
Outcome run(const std::string& archive, NameEscape escape = NameEscape::as_stored) {
  Outcome r;
  std::vector<uint8_t> input(archive.begin(), archive.end());
  ArchiveBytes memory{input.data(), input.size()};
  const ArchiveSource source{checked_read, &memory, memory.length};
  r.output = archive;
  r.found = find_directory(source, &r.directory);
  if (!r.found) return r;
  std::vector<uint8_t> bytes(input.begin() + r.directory.offset,
                             input.begin() + r.directory.offset + r.directory.size);
  r.check = check_directory(bytes.data(), r.directory, source);
  static Trace trace;
  trace_reset(trace, capture, &r.trace, escape);
  trace_directory(bytes.data(), r.directory, r.check, trace);
  trace_flush(trace);
  if (r.check.complete) mark_directory(bytes.data(), r.directory);
  r.output.replace(r.directory.offset, bytes.size(), std::string(bytes.begin(), bytes.end()));
  return r;
}

void expect_counts(const DirectoryCheck& got, const DirectoryCheck& want) {
  EXPECT_EQ(got.entries, want.entries);
  EXPECT_EQ(got.changed, want.changed);
  EXPECT_EQ(got.kept, want.kept);
  EXPECT_EQ(got.changed_msdos, want.changed_msdos);
}

struct Row {
  const char* label;
  Archive archive;
};

class CentralCases : public testing::TestWithParam<Row> {};

TEST_P(CentralCases, MarksTracesAndRefusesAsExpected) {
  const Archive& a = GetParam().archive;
  Outcome r = run(a.bytes);
  EXPECT_EQ(r.found && r.check.complete, a.complete);
  EXPECT_EQ(r.trace, a.trace);
  EXPECT_EQ(r.output, a.repaired);
  if (!a.complete) return;
  expect_counts(r.check, a.counts);
  EXPECT_EQ(r.directory.shift, a.shift);
  EXPECT_EQ(r.directory.zip64, a.zip64);
  // A second run finds every entry marked and changes nothing.
  Outcome second = run(r.output);
  EXPECT_TRUE(second.found && second.check.complete);
  EXPECT_EQ(second.check.changed, 0u);
  EXPECT_EQ(second.check.kept, a.counts.changed + a.counts.kept);
  EXPECT_EQ(second.output, r.output);
}

// An end record in the archive comment, stating an empty directory that ends
// where it starts.
Archive end_record_in_comment() {
  Archive a = build(kPlain);
  std::string fake = "PK\x05\x06"s;
  put32(fake, 0);                                          // disks
  put32(fake, 0);                                          // entries
  put32(fake, 0);                                          // directory size
  put32(fake, static_cast<uint32_t>(a.bytes.size() + 3));  // where the fake record is
  put16(fake, 0);
  const std::string comment = "see" + fake;
  set16(a.bytes, a.end_at + 20, static_cast<uint16_t>(comment.size()));
  a.bytes += comment;
  a.repaired = a.bytes;
  a.trace = "end  of  central directory\n\n";
  a.counts = DirectoryCheck{true, 0, 0, 0, 0};
  return a;
}

// The last entry's comment ends in the 20 bytes a zip64 locator would have.
Archive locator_lookalike() {
  std::string locator = "PK\x06\x07"s;
  put32(locator, 0);
  put64(locator, 0);  // offset 0: a local header, no zip64 end record
  put32(locator, 1);
  std::vector<Member> members = kPlain;
  members.back().comment = locator;
  return build(members);
}

Archive with_entries(uint32_t stated_entries) {
  Archive a = build(kPlain);
  set16(a.bytes, a.end_at + 8, static_cast<uint16_t>(stated_entries));
  set16(a.bytes, a.end_at + 10, static_cast<uint16_t>(stated_entries));
  return refused(a, block(kDosFile) + block(kUnixFile));
}

// Where a damaged field lies.
enum class In { end_record, first_header, second_header, zip64_end, locator };

size_t position(const Archive& a, In in) {
  switch (in) {
    case In::end_record:
      return a.end_at;
    case In::first_header:
      return a.headers[0];
    case In::second_header:
      return a.headers[1];
    case In::zip64_end:
      return a.end_at - 20 - 56;
    case In::locator:
      return a.end_at - 20;
  }
  return 0;
}

// kPlain laid out as `layout` with the `width` bytes at `field` of a record
// set to `value`: refused after tracing `trace`.
Archive damaged(const Layout& layout, In in, size_t field, size_t width, uint32_t value,
                const std::string& trace = "") {
  Archive a = build(kPlain, layout);
  for (size_t i = 0; i < width; ++i)
    a.bytes[position(a, in) + field + i] = static_cast<char>(value >> 8 * i);
  return refused(a, trace);
}

Archive trailing(size_t count) {
  Archive a = build(kPlain);
  a.bytes.append(count, 'x');
  a.repaired.append(count, 'x');
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Central, CentralCases,
    testing::Values(
        Row{"MS-DOS host set, Unix host kept", build(kPlain)},
        Row{"directory entry", build({{"bin/", kMsdos, 0x00000010, "040755 set"},
                                      {"bin/tool", kMsdos, 0x00000020, "100755 set"}})},
        Row{"symbolic link kept", build({{"link", kUnix, 0xA1FF0000, "120777 kept"}})},
        Row{"private file kept", build({{"secret", kUnix, 0x81800000, "100600 kept"}})},
        Row{"macOS host kept", build({{"mac.txt", kMacos, 0x81A40000, "100644 kept"}})},
        Row{"Unix host without a mode set", build({{"x", kUnix, 0x00000020, "100755 set"}})},
        Row{"other host with mode bits set", build({{"n", kNtfs, 0x81A40000, "100755 set"}})},
        Row{"empty name", build({{"", kMsdos, 0, "100755 set"}})}, Row{"empty archive", build({})},
        Row{"data descriptors", build(kPlain, {.descriptors = true})},
        Row{"zip64 end record and extra fields", build(kPlain, {.zip64 = true})},
        Row{"stub in front", build(kPlain, {.stub = "MZ stub of a self-extractor"})},
        Row{"stub in front of a zip64 archive",
            build(kPlain, {.stub = "MZ stub", .descriptors = true, .zip64 = true})},
        Row{"archive comment", build(kPlain, {.comment = "an archive comment"})},
        Row{"entry comments",
            build({{"a", kMsdos, 0, "100755 set", "first"}, {"b/", kMsdos, 0, "040755 set", "x"}})},
        Row{"end record signature inside the comment wins", end_record_in_comment()},
        Row{"locator signature without its record", locator_lookalike()},
        Row{"65,535 bytes after the end record", trailing(65535)},
        Row{"65,536 bytes after the end record", refused(trailing(65536))},
        Row{"no end record",
            [] {
              Archive a = build(kPlain);
              a.bytes.resize(a.end_at + 21);
              return refused(a);
            }()},
        Row{"directory larger than the file", damaged({}, In::end_record, 12, 4, 0x7FFFFFFF)},
        Row{"directory stated to end past the end record",
            [] {
              Archive a = build(kPlain);
              set32(a.bytes, a.end_at + 16, static_cast<uint32_t>(a.headers[0] + 1));
              return refused(a);
            }()},
        Row{"not a central directory header",
            damaged({}, In::second_header, 3, 1, 0x06, block(kDosFile))},
        Row{"refused: an entry that passed traced as it is, kept",
            [] {
              // Marking would set 100755; nothing is marked, so the trace
              // shows the 100644 the entry has.
              Archive a = build({{"n", kNtfs, 0x81A40000, "100755 set"}, kUnixFile});
              a.bytes[a.headers[1] + 3] = 0x06;
              return refused(a, "central directory\n filename:n\n mode:100644 kept\n\n");
            }()},
        Row{"header lengths past the directory",  // a comment of one byte
            damaged({}, In::second_header, 32, 2, 1, block(kDosFile))},
        Row{"more entries stated", with_entries(3)},
        Row{"fewer entries stated", with_entries(1)},
        Row{"local header offset without a local header",
            damaged({}, In::second_header, 42, 4, 2, block(kDosFile))},
        Row{"local header offset past the end", damaged({}, In::first_header, 42, 4, 0xFFFFFFF0)},
        Row{"local header offset inside the directory",
            [] {
              // A local header signature planted inside the directory, in
              // the second entry's name.
              std::vector<Member> members = kPlain;
              members[1].name = "PK\x03\x04"s;
              Archive a = build(members);
              set32(a.bytes, a.headers[0] + 42, static_cast<uint32_t>(a.headers[1] + 46));
              return refused(a);
            }()},
        // The first entry's extra field follows its 5-byte name.
        Row{"zip64 extra field without the offset",
            damaged({.zip64 = true}, In::first_header, 46 + 5, 2, 0x0009)},
        Row{"zip64 extra field shorter than stated",
            damaged({.zip64 = true}, In::first_header, 46 + 5 + 2, 2, 9)},
        Row{"zip64 end record missing", damaged({.zip64 = true}, In::zip64_end, 0, 1, 'X')},
        Row{"split archive: disk number", damaged({}, In::end_record, 4, 2, 1)},
        Row{"split archive: directory on another disk", damaged({}, In::end_record, 6, 2, 1)},
        Row{"split archive: zip64 locator's disks",
            damaged({.zip64 = true}, In::locator, 16, 4, 2)},
        Row{"split archive: zip64 end record's disk",
            damaged({.zip64 = true}, In::zip64_end, 16, 4, 1)}),
    ByLabel());

TEST(Central, TraceOfFileDirectoryAndLink) {
  Outcome r = run(build({{"a.txt", kMsdos, 0x20, "100755 set"},
                         {"bin/", kMsdos, 0x10, "040755 set"},
                         {"link", kUnix, 0xA1FF0000, "120777 kept"}})
                      .bytes);
  EXPECT_EQ(r.trace,
            "central directory\n"
            " filename:a.txt\n"
            " mode:100755 set\n"
            "\n"
            "central directory\n"
            " filename:bin/\n"
            " mode:040755 set\n"
            "\n"
            "central directory\n"
            " filename:link\n"
            " mode:120777 kept\n"
            "\n"
            "end  of  central directory\n"
            "\n");
}

TEST(Central, ControlBytesOfNamesInCaretNotation) {
  Outcome r = run(build({{"a\x1b[2J", kMsdos, 0, "100755 set"}}).bytes, NameEscape::caret);
  EXPECT_EQ(r.trace,
            "central directory\n filename:a^[[2J\n mode:100755 set\n\n"
            "end  of  central directory\n\n");
}

TEST(Central, LowByteOfVersionMadeByStays) {
  Outcome r = run(build({{"a", 0x003F, 0, "100755 set"}}).bytes);
  ASSERT_TRUE(r.check.complete);
  EXPECT_EQ(static_cast<uint8_t>(r.output[r.directory.offset + 4]), 0x3F);
  EXPECT_EQ(static_cast<uint8_t>(r.output[r.directory.offset + 5]), 3);
}

// More than 65,535 entries without a zip64 end record: the 16-bit count in
// the end record has wrapped, as a writer that leaves out zip64 records
// writes it.
TEST(Central, WrappedEntryCount) {
  std::vector<Member> members;
  for (int i = 0; i < 65537; ++i) members.push_back({std::to_string(i), kMsdos, 0, "100755 set"});
  Archive a = build(members);
  ASSERT_EQ(static_cast<uint8_t>(a.bytes[a.end_at + 10]), 1);
  Outcome r = run(a.bytes);
  EXPECT_TRUE(r.found && r.check.complete);
  EXPECT_EQ(r.check.changed, 65537u);
  EXPECT_EQ(r.output, a.repaired);

  set16(a.bytes, a.end_at + 10, 2);
  EXPECT_FALSE(run(a.bytes).check.complete);

  // The 64-bit count of a zip64 end record never wraps.
  Archive b = build(members, {.zip64 = true});
  b.bytes[b.end_at - 20 - 56 + 32 + 2] = 0;  // 65,537 becomes 1
  EXPECT_FALSE(run(b.bytes).check.complete);
}

bool failing_read(void*, uint64_t, uint8_t*, size_t) { return false; }

TEST(Central, FailedReadsRefuse) {
  const std::string bytes = build(kPlain).bytes;
  Directory directory{};
  EXPECT_FALSE(find_directory({failing_read, nullptr, bytes.size()}, &directory));
}

}  // namespace
