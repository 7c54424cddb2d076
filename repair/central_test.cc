// SPDX-License-Identifier: MIT
#include "repair/central.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "repair/modes.h"
#include "tests/apply_notes.h"
#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/trace_string.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// An entry and what the trace should say of it: the mode after the run and
// "set" or "kept".
struct Member {
  // The entry make_archive writes, given in order as its name, version made by and external
  // attributes; a name and a comment can also be given alone by designation.
  Entry entry;
  // Six octal digits of the mode, a space, then "set" or "kept". expect_from parses the first six
  // digits as the mode to write and reads the suffix to choose the counters.
  std::string expected;
};

// An archive and what a run on it should give.
struct Archive : HandMade {
  // Whether find_directory and check_directory should both succeed. A refused archive compares
  // only its trace and its unchanged bytes.
  bool complete = true;
  std::string trace;
  // The archive bytes expected after the run: a copy of `bytes` with only the changed entries'
  // headers patched.
  std::string repaired;
  // Zero to start; expect_from adds one to `entries` and to `changed` or `kept` for each member.
  DirectoryCheck counts{true, 0, 0, 0, 0};
  // The stub's length, since a stub in front moves every stated offset by that many bytes.
  uint64_t shift = 0;
  bool zip64 = false;
};

// The trace, output and counts the members' expectations give.
void expect_from(Archive& a, const std::vector<Member>& members) {
  // Kept entries and refused archives leave every byte as built, so only the set entries below are
  // patched.
  a.repaired = a.bytes;
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    // Each member gets a block in directory order, set or kept, matching the trace the run writes
    // before its end record.
    a.trace += "central directory\n filename:" + m.entry.name + "\n mode:" + m.expected + "\n\n";
    if (m.expected.ends_with(" kept")) {
      ++a.counts.entries;
      ++a.counts.kept;
      continue;
    }
    ++a.counts.entries;
    ++a.counts.changed;
    // The high byte of version made by is the host; 0 is MS-DOS, which changed_msdos counts.
    if (m.entry.made_by >> 8 == 0) ++a.counts.changed_msdos;
    // Byte 5 of a central header is the high byte of version made by; 3 makes the host Unix and
    // leaves the low byte as written.
    a.repaired[a.headers[i] + 5] = 3;
    // A directory is marked with the MS-DOS directory bit as well.
    const uint32_t mode = static_cast<uint32_t>(std::stoul(m.expected.substr(0, 6), nullptr, 8));
    // Offset 38 holds the external attributes, with the Unix mode in their high 16 bits.
    set32(a.repaired, a.headers[i] + 38, mode << 16 | ((mode & 0170000) == 040000 ? 0x10 : 0));
  }
  // The zip64 end record's block comes after the entries and before the end record's, with the
  // double spaces kept exactly as the trace writes them.
  if (a.zip64) a.trace += "zip64 end  of  central directory\n\n";
  a.trace += "end  of  central directory\n\n";
}

// Lays the members out with make_archive and derives every expectation from their `expected`
// strings, so a row states only entries and layout.
Archive build(const std::vector<Member>& members, const Layout& layout = {}) {
  std::vector<Entry> entries;
  for (const Member& m : members) entries.push_back(m.entry);
  Archive a;
  // Assigns only the HandMade part, leaving the expectation fields at their defaults for
  // expect_from to fill.
  static_cast<HandMade&>(a) = make_archive(entries, layout);
  a.shift = layout.stub.size();
  a.zip64 = layout.zip64;
  expect_from(a, members);
  return a;
}

// The archive refused after tracing `trace`: nothing changes.
Archive refused(Archive a, const std::string& trace = "") {
  // Nothing is written to a refused archive, so the expected output is its input, whatever
  // expect_from had patched.
  a.complete = false;
  a.trace = trace;
  a.repaired = a.bytes;
  return a;
}

// 0x20 sets only the MS-DOS archive bit and no mode, so --unix sets 100755. 0x81A4 in the high
// half is 0100644 octal (32768 + 420), already a Unix mode and kept.
const Member kDosFile{{"a.txt", kMadeByDos, 0x00000020}, "100755 set"};
const Member kUnixFile{{"run.sh", kMadeByUnix, 0x81A40000}, "100644 kept"};
const std::vector<Member> kPlain = {kDosFile, kUnixFile};

// The block of an entry that passed in a refused directory: nothing is
// marked, so it shows the mode the entry has, kept.
std::string block(const Member& m) {
  char mode[8];
  // The high 16 bits as six octal digits. For kDosFile, 0x20 >> 16 is 0, so its block reads
  // "000000 kept".
  snprintf(mode, sizeof mode, "%06o", m.entry.attributes >> 16);
  return "central directory\n filename:" + m.entry.name + "\n mode:" + mode + " kept\n\n";
}

// Reads through the in-memory source and fails the test on any request
// outside the archive.
bool checked_read(void* context, uint64_t offset, uint8_t* into, size_t count) {
  ArchiveBytes* memory = static_cast<ArchiveBytes*>(context);
  // Compared as count > length - offset, which cannot overflow as offset + count could once offset
  // <= length is known. A zero-byte read at the very end passes.
  if (offset > memory->length || count > memory->length - offset) {
    ADD_FAILURE() << "read of " << count << " bytes at " << offset << " of " << memory->length;
    return false;
  }
  // After the bounds check, defers to the plain memory source for the copy itself.
  return memory_source(memory).read(memory, offset, into, count);
}

struct Outcome {
  bool found = false;
  Directory directory{};
  DirectoryCheck check{false, 0, 0, 0, 0};
  std::string trace;
  // Holds the input unchanged when nothing is found or the check fails, because the directory
  // bytes are then written back as read.
  std::string output;  // the archive with the directory bytes written back
};

// Finds, checks and traces the directory of `archive` and, when the check is
// complete, decides and writes its entries by --unix's rule set, as --unix
// does; the directory is held in a buffer of
// exactly its size so that AddressSanitizer sees any access beyond it.
Outcome run(const std::string& archive, NameEscape escape = NameEscape::as_stored) {
  Outcome r;
  std::vector<uint8_t> input(archive.begin(), archive.end());
  ArchiveBytes memory{input.data(), input.size()};
  // Every read goes through checked_read, so a request outside the archive fails the test rather
  // than merely returning false.
  const ArchiveSource source{checked_read, &memory, memory.length};
  r.output = archive;
  r.found = find_directory(source, &r.directory);
  // With no directory there is nothing to trace; the trace stays empty and the output equals the
  // input.
  if (!r.found) return r;
  // find_directory succeeding means offset + size lies inside the input, so these iterators stay
  // in range.
  std::vector<uint8_t> bytes(input.begin() + r.directory.offset,
                             input.begin() + r.directory.offset + r.directory.size);
  r.check = check_directory(bytes.data(), r.directory, source);
  // The one Trace is rebound by trace_reset to this run's string and escape before each use.
  static Trace trace;
  trace_reset(trace, append_to_string, &r.trace, escape);
  // Traced even when the check is incomplete; no notes are applied then, so each entry that passed
  // shows its current mode as kept.
  trace_directory(bytes.data(), r.directory, r.check, trace);
  trace_flush(trace);
  if (r.check.complete) {
    // The notes are sized by max_entries of the directory's byte size rather than by the stated
    // count, which can wrap below the true number.
    std::vector<EntryNote> notes(max_entries(r.directory.size));
    decide_directory(bytes.data(), r.directory, Rules{}, source, notes.data());
    apply_notes(bytes.data(), r.directory, notes.data());
  }
  // Copies the directory back over the same span whether or not notes were applied.
  r.output.replace(r.directory.offset, bytes.size(), std::string(bytes.begin(), bytes.end()));
  return r;
}

// `complete` is left out because the test compares it against found && complete.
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
  // A directory that is not found counts as refused, the same as one that fails its check.
  EXPECT_EQ(r.found && r.check.complete, a.complete);
  EXPECT_EQ(r.trace, a.trace);
  EXPECT_EQ(r.output, a.repaired);
  // A refused archive has no counts, shift or zip64 flag to compare.
  if (!a.complete) return;
  expect_counts(r.check, a.counts);
  EXPECT_EQ(r.directory.shift, a.shift);
  EXPECT_EQ(r.directory.zip64, a.zip64);
  // A second run finds every entry marked and changes nothing.
  Outcome second = run(r.output);
  EXPECT_TRUE(second.found && second.check.complete);
  EXPECT_EQ(second.check.changed, 0u);
  // Every entry the first run set now records a Unix mode, so the second run keeps them all:
  // changed plus kept from the first.
  EXPECT_EQ(second.check.kept, a.counts.changed + a.counts.kept);
  EXPECT_EQ(second.output, r.output);
}

// An end record in the archive comment, stating an empty directory that ends
// where it starts.
Archive end_record_in_comment() {
  Archive a = build(kPlain);
  // An end record of 22 bytes: two 16-bit disk numbers, two 16-bit counts, size, offset and a zero
  // comment length, each put32 covering two 16-bit fields.
  std::string fake = "PK\x05\x06"s;
  put32(fake, 0);                                          // disks
  put32(fake, 0);                                          // entries
  put32(fake, 0);                                          // directory size
  // The comment starts at the old end of file, N, and "see" takes 3 bytes, so the fake record
  // starts at N + 3. The empty directory it states ends there, giving a shift of 0.
  put32(fake, static_cast<uint32_t>(a.bytes.size() + 3));  // where the fake record is
  put16(fake, 0);
  const std::string comment = "see" + fake;
  // Offset 20 of the end record is its comment length; the record now covers the fake one as
  // comment.
  set16(a.bytes, a.end_at + 20, static_cast<uint16_t>(comment.size()));
  a.bytes += comment;
  a.repaired = a.bytes;
  // The reader takes the fake record, which is the last 22 bytes of the file with a zero comment
  // length, so only an empty directory is traced.
  a.trace = "end  of  central directory\n\n";
  a.counts = DirectoryCheck{true, 0, 0, 0, 0};
  return a;
}

// The last entry's comment ends in the 20 bytes a zip64 locator would have.
Archive locator_lookalike() {
  std::string locator;
  // The last entry's comment is the directory's last bytes, so the locator signature sits right
  // before the end record. The expectations are those of a plain archive.
  put_zip64_locator(locator, 0);  // offset 0: a local header, no zip64 end record
  std::vector<Member> members = kPlain;
  members.back().entry.comment = locator;
  return build(members);
}

Archive with_entries(uint32_t stated_entries) {
  Archive a = build(kPlain);
  // Offset 8 is the count of entries on this disk and offset 10 the total; both are set so they
  // agree with each other.
  set16(a.bytes, a.end_at + 8, static_cast<uint16_t>(stated_entries));
  set16(a.bytes, a.end_at + 10, static_cast<uint16_t>(stated_entries));
  // Each entry passes its own checks and is traced as kept; only the count's disagreement with
  // them refuses the archive.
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
      return a.zip64_end_at;
    case In::locator:
      return a.locator_at;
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
  // These bytes lie past the end record without being declared in its comment length; the rows
  // expect 65,535 of them to be found and 65,536 refused.
  a.bytes.append(count, 'x');
  a.repaired.append(count, 'x');
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Central, CentralCases,
    testing::Values(
        Row{.label = "MS-DOS host set, Unix host kept", .archive = build(kPlain)},
        Row{.label = "directory entry",
            .archive = build({{{"bin/", kMadeByDos, 0x00000010}, "040755 set"},
                              {{"bin/tool", kMadeByDos, 0x00000020}, "100755 set"}})},
        Row{.label = "symbolic link kept",
            .archive = build({{{"link", kMadeByUnix, 0xA1FF0000}, "120777 kept"}})},
        Row{.label = "private file kept",
            .archive = build({{{"secret", kMadeByUnix, 0x81800000}, "100600 kept"}})},
        Row{.label = "macOS host marked Unix with its mode",
            .archive = build({{{"mac.txt", kMadeByMacos, 0x81A40000}, "100644 set"}})},
        Row{.label = "Unix host without a mode set",
            .archive = build({{{"x", kMadeByUnix, 0x00000020}, "100755 set"}})},
        Row{.label = "other host with mode bits set",
            .archive = build({{{"n", kMadeByNtfs, 0x81A40000}, "100755 set"}})},
        Row{.label = "empty name", .archive = build({{{"", kMadeByDos, 0}, "100755 set"}})},
        Row{.label = "empty archive", .archive = build({})},
        Row{.label = "data descriptors", .archive = build(kPlain, {.descriptors = true})},
        Row{.label = "zip64 end record and extra fields",
            .archive = build(kPlain, {.zip64 = true})},
        Row{.label = "stub in front",
            .archive = build(kPlain, {.stub = "MZ stub of a self-extractor"})},
        Row{.label = "stub in front of a zip64 archive",
            .archive = build(kPlain, {.stub = "MZ stub", .descriptors = true, .zip64 = true})},
        Row{.label = "archive comment",
            .archive = build(kPlain, {.comment = "an archive comment"})},
        Row{.label = "entry comments",
            .archive = build({{{.name = "a", .comment = "first"}, "100755 set"},
                              {{.name = "b/", .comment = "x"}, "040755 set"}})},
        Row{.label = "end record signature inside the comment wins",
            .archive = end_record_in_comment()},
        Row{.label = "locator signature without its record", .archive = locator_lookalike()},
        Row{.label = "65,535 bytes after the end record", .archive = trailing(65535)},
        Row{.label = "65,536 bytes after the end record", .archive = refused(trailing(65536))},
        Row{.label = "empty file", .archive = refused(Archive{})},
        Row{.label = "no end record",
            .archive =
                [] {
                  Archive a = build(kPlain);
                  // One byte short of the 22-byte fixed end record, so its signature is there but
                  // the record is cut.
                  a.bytes.resize(a.end_at + 21);
                  return refused(a);
                }()},
        Row{.label = "directory larger than the file",
            .archive = damaged({}, In::end_record, 12, 4, 0x7FFFFFFF)},
        Row{.label = "directory stated to end past the end record",
            .archive =
                [] {
                  Archive a = build(kPlain);
                  // Offset 16 is the directory offset. With the stated size, the directory would
                  // then end one byte past where the end record starts, which no shift can account
                  // for.
                  set32(a.bytes, a.end_at + 16, static_cast<uint32_t>(a.headers[0] + 1));
                  return refused(a);
                }()},
        Row{.label = "not a central directory header",
            .archive = damaged({}, In::second_header, 3, 1, 0x06, block(kDosFile))},
        Row{.label = "refused: an entry that passed traced as it is, kept",
            .archive =
                [] {
                  // Marking would set 100755; nothing is marked, so the trace
                  // shows the 100644 the entry has.
                  Archive a = build({{{"n", kMadeByNtfs, 0x81A40000}, "100755 set"}, kUnixFile});
                  // Breaks the second header's signature after the first entry passed, so only `n`
                  // is traced.
                  a.bytes[a.headers[1] + 3] = 0x06;
                  return refused(a, "central directory\n filename:n\n mode:100644 kept\n\n");
                }()},
        Row{.label = "header lengths past the directory",  // a comment of one byte
            .archive = damaged({}, In::second_header, 32, 2, 1, block(kDosFile))},
        Row{.label = "more entries stated", .archive = with_entries(3)},
        Row{.label = "fewer entries stated", .archive = with_entries(1)},
        Row{.label = "local header offset without a local header",
            .archive = damaged({}, In::second_header, 42, 4, 2, block(kDosFile))},
        Row{.label = "local header offset past the end",
            .archive = damaged({}, In::first_header, 42, 4, 0xFFFFFFF0)},
        Row{.label = "local header offset inside the directory",
            .archive =
                [] {
                  // A local header signature planted inside the directory, in
                  // the second entry's name.
                  std::vector<Member> members = kPlain;
                  // The second entry's name holds a local header signature, which lies 46 bytes
                  // past its header's start.
                  members[1].entry.name = "PK\x03\x04"s;
                  Archive a = build(members);
                  // The first entry's local header offset now points at that name inside the
                  // directory, so the first entry fails and nothing is traced.
                  set32(a.bytes, a.headers[0] + 42, static_cast<uint32_t>(a.headers[1] + 46));
                  return refused(a);
                }()},
        // The first entry's extra field follows its 5-byte name.
        Row{.label = "zip64 extra field without the offset",
            .archive = damaged({.zip64 = true}, In::first_header, 46 + 5, 2, 0x0009)},
        Row{.label = "zip64 extra field shorter than stated",
            .archive = damaged({.zip64 = true}, In::first_header, 46 + 5 + 2, 2, 9)},
        Row{.label = "zip64 end record missing",
            .archive =
                [] {
                  // A locator without its record, which is ignored unless the
                  // end record leaves a value to the record: here only its count
                  // of entries on this disk, which nothing else reads.
                  Archive a = locator_lookalike();
                  // 0xFFFF in the count of entries on this disk defers that value to a zip64 end
                  // record. The locator's offset 0 holds a local header instead, so the archive is
                  // refused.
                  set16(a.bytes, a.end_at + 8, 0xFFFF);
                  return refused(a);
                }()},
        Row{.label = "split archive: disk number", .archive = damaged({}, In::end_record, 4, 2, 1)},
        Row{.label = "split archive: directory on another disk",
            .archive = damaged({}, In::end_record, 6, 2, 1)},
        Row{.label = "split archive: zip64 locator's disks",
            .archive = damaged({.zip64 = true}, In::locator, 16, 4, 2)},
        Row{.label = "split archive: zip64 end record's disk",
            .archive = damaged({.zip64 = true}, In::zip64_end, 16, 4, 1)}),
    ByLabel());

TEST(Central, TraceOfFileDirectoryAndLink) {
  Outcome r = run(build({{{"a.txt", kMadeByDos, 0x20}, "100755 set"},
                         {{"bin/", kMadeByDos, 0x10}, "040755 set"},
                         {{"link", kMadeByUnix, 0xA1FF0000}, "120777 kept"}})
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
  // ESC (0x1b) in the name is written as ^[ under NameEscape::caret, so the control sequence
  // reaches the trace as plain text.
  Outcome r = run(build({{{"a\x1b[2J", kMadeByDos, 0}, "100755 set"}}).bytes, NameEscape::caret);
  EXPECT_EQ(r.trace,
            "central directory\n filename:a^[[2J\n mode:100755 set\n\n"
            "end  of  central directory\n\n");
}

TEST(Central, LowByteOfVersionMadeByStays) {
  // 0x003F is host 0 (MS-DOS) in the high byte and 0x3F in the low byte.
  Outcome r = run(build({{{"a", 0x003F, 0}, "100755 set"}}).bytes);
  ASSERT_TRUE(r.check.complete);
  EXPECT_EQ(static_cast<uint8_t>(r.output[r.directory.offset + 4]), 0x3F);
  // Offset 4 is the low byte of version made by and offset 5 the high byte: only the host changes.
  EXPECT_EQ(static_cast<uint8_t>(r.output[r.directory.offset + 5]), 3);
}

// More than 65,535 entries without a zip64 end record: the 16-bit count in
// the end record has wrapped, as a writer that leaves out zip64 records
// writes it.
TEST(Central, WrappedEntryCount) {
  std::vector<Member> members;
  for (int i = 0; i < 65537; ++i)
    members.push_back({{std::to_string(i), kMadeByDos, 0}, "100755 set"});
  Archive a = build(members);
  // 65,537 modulo 65,536 is 1, the low byte of the total count at offset 10.
  ASSERT_EQ(static_cast<uint8_t>(a.bytes[a.end_at + 10]), 1);
  Outcome r = run(a.bytes);
  EXPECT_TRUE(r.found && r.check.complete);
  EXPECT_EQ(r.check.changed, 65537u);
  EXPECT_EQ(r.output, a.repaired);

  // A count of 2 agrees with 65,537 entries under no modulus, so the check is incomplete.
  set16(a.bytes, a.end_at + 10, 2);
  EXPECT_FALSE(run(a.bytes).check.complete);

  // The 64-bit count of a zip64 end record never wraps.
  Archive b = build(members, {.zip64 = true});
  // Offset 32 of the zip64 end record is its 64-bit total count. 65,537 is 0x10001, and clearing
  // its third byte leaves 1.
  b.bytes[b.zip64_end_at + 32 + 2] = 0;  // 65,537 becomes 1
  EXPECT_FALSE(run(b.bytes).check.complete);
}

// Every read fails, the way a source that can read nothing looks to the reader.
bool failing_read(void*, uint64_t, uint8_t*, size_t) { return false; }

// Three signature files under META-INF, which cover only the entries' contents, so
// directory_signature finds none.
const std::vector<Member> kJar = {
    {{"META-INF/MANIFEST.MF", kMadeByDos, 0}, "100755 set"},
    {{"META-INF/CERT.SF", kMadeByDos, 0}, "100755 set"},
    {{"META-INF/CERT.RSA", kMadeByDos, 0}, "100755 set"},
    kDosFile,
};

std::vector<Member> plain_with(const std::string& name) {
  std::vector<Member> members = kPlain;
  // Placed between kPlain's two entries, so a signature name is looked for past the first entry.
  members.insert(members.begin() + 1, {{name, kMadeByDos, 0}, "100755 set"});
  return members;
}

struct SignatureRow {
  const char* label;
  std::string bytes;
  DirectorySignature want;
};

class Signatures : public testing::TestWithParam<SignatureRow> {};

// The archive's directory passes its checks, signed or not; the signature is
// found as the row says, reading nothing outside the archive.
TEST_P(Signatures, FoundOverTheDirectory) {
  const SignatureRow& row = GetParam();
  std::vector<uint8_t> input(row.bytes.begin(), row.bytes.end());
  ArchiveBytes memory{input.data(), input.size()};
  const ArchiveSource source{checked_read, &memory, memory.length};
  Directory d{};
  ASSERT_TRUE(find_directory(source, &d));
  // Exactly the directory's bytes, at the offset find_directory gave, shift included.
  const std::vector<uint8_t> bytes(input.begin() + d.offset, input.begin() + d.offset + d.size);
  // directory_signature takes a directory already checked complete, so the check is asserted
  // first.
  ASSERT_TRUE(check_directory(bytes.data(), d, source).complete);
  EXPECT_EQ(directory_signature(bytes.data(), d, source), row.want);
}

INSTANTIATE_TEST_SUITE_P(
    Central, Signatures,
    testing::Values(
        SignatureRow{"no signature", build(kPlain).bytes, DirectorySignature::none},
        SignatureRow{"signing block", build(kPlain, {.before_directory = signing_block()}).bytes,
                     DirectorySignature::signing_block},
        SignatureRow{"signing block, stub in front",
                     build(kPlain, {.stub = "MZ stub", .before_directory = signing_block()}).bytes,
                     DirectorySignature::signing_block},
        SignatureRow{"signing block, zip64",
                     build(kPlain, {.zip64 = true, .before_directory = signing_block()}).bytes,
                     DirectorySignature::signing_block},
        SignatureRow{"signing block from the first byte",
                     build({}, {.before_directory = signing_block()}).bytes,
                     DirectorySignature::signing_block},
        SignatureRow{"magic off by a byte",
                     build(kPlain, {.before_directory = signing_block(kBlockSize, kBlockSize,
                                                                      "APK Sig Block 43")})
                         .bytes,
                     DirectorySignature::none},
        SignatureRow{"magic a byte before the directory",
                     build(kPlain, {.before_directory = signing_block() + "x"}).bytes,
                     DirectorySignature::none},
        SignatureRow{"magic alone", build({}, {.before_directory = "APK Sig Block 42"}).bytes,
                     DirectorySignature::none},
        SignatureRow{"sizes disagree",
                     build(kPlain, {.before_directory = signing_block(kBlockSize + 8)}).bytes,
                     DirectorySignature::none},
        SignatureRow{
            "size reaches before the archive",
            build(kPlain, {.before_directory = signing_block(kBlockSize, 1ULL << 40)}).bytes,
            DirectorySignature::none},
        // Its first size field would be the second one itself.
        SignatureRow{"size shorter than the magic and its size",
                     build(kPlain, {.before_directory = signing_block(16, 16)}).bytes,
                     DirectorySignature::none},
        SignatureRow{"AppxSignature.p7x", build(plain_with("AppxSignature.p7x")).bytes,
                     DirectorySignature::appx},
        SignatureRow{"appxsignature.P7X", build(plain_with("appxsignature.P7X")).bytes,
                     DirectorySignature::appx},
        SignatureRow{".signature.p7s", build(plain_with(".signature.p7s")).bytes,
                     DirectorySignature::nuget},
        SignatureRow{"AppxSignature.p7x in a folder",
                     build(plain_with("sub/AppxSignature.p7x")).bytes, DirectorySignature::none},
        SignatureRow{"a longer name", build(plain_with(".signature.p7s.txt")).bytes,
                     DirectorySignature::none},
        SignatureRow{"a JAR's signature", build(kJar).bytes, DirectorySignature::none}),
    ByLabel());

TEST(Central, FailedReadsRefuse) {
  const std::string bytes = build(kPlain).bytes;
  Directory directory{};
  // The length is nonzero, so the reader asks for bytes; every false is taken as missing bytes and
  // the archive is refused. The null context is never dereferenced by failing_read.
  EXPECT_FALSE(find_directory({failing_read, nullptr, bytes.size()}, &directory));
}

}  // namespace
