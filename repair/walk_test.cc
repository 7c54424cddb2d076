// SPDX-License-Identifier: MIT
#include "repair/walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/trace_string.h"
#include "tests/walk_in_windows.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// An archive made record by record, with the trace the walk should print and
// the offsets of its central directory file headers.
struct Fixture {
  std::string bytes;
  // The text the walk should trace over `bytes`, record by record, compared whole.
  std::string trace;
  // Start offsets of the central directory file headers, the ones patched() overwrites; a case
  // that expects no patch clears them.
  std::vector<size_t> directories;
};

// A local file header; `stated_size` overrides the compressed size field.
void add_local(Fixture& f, const std::string& name, const std::string& data,
               const std::string& extra = "", int64_t stated_size = -1) {
  put_local_header(f.bytes, name, data, extra, stated_size);
  // What the walk traces for a local header: its heading, the name as stored, then the blank line
  // trace_record adds.
  f.trace += "local header\n filename:" + name + "\n\n";
}

// A directory header made on MS-DOS; its attributes by default a
// directory's: drwxrwxrwx and the MS-DOS directory bit.
void add_directory(Fixture& f, const std::string& name, uint32_t attributes = 0x41FF0010,
                   const std::string& extra = "", const std::string& comment = "") {
  // Taken before the header is added, so it is the offset of the header's first byte.
  f.directories.push_back(f.bytes.size());
  // Even with kMadeByDos as host the walk is expected to patch this header, as patched() does for
  // every listed one.
  put_directory_header(f.bytes, name, kMadeByDos, attributes, 0, extra, comment);
  f.trace += "central directory\n filename:" + name + "\n\n";
}

void add_end(Fixture& f, const std::string& comment = "") {
  put_end_record(f.bytes, 1, 0, 0, comment);
  // The end record is traced by its heading alone, with no name.
  f.trace += "end  of  central directory\n\n";
}

// A well-formed archive of the named entries.
Fixture archive(const std::vector<std::string>& names) {
  // Local headers first, then directory headers in the same name order, then the end record: the
  // layout a whole walk steps through from offset 0.
  Fixture f;
  for (const std::string& name : names) add_local(f, name, "data of " + name);
  for (const std::string& name : names) add_directory(f, name);
  add_end(f);
  return f;
}

struct Walked {
  WalkOutcome outcome;
  std::string trace;
  std::string image;
};

// Walks a copy of `bytes` held in a buffer of exactly that size, so that
// AddressSanitizer sees any access at or beyond the length.
Walked walk(const std::string& bytes, NameEscape escape = NameEscape::as_stored) {
  Walked w;
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  // One static Trace, as its 64 KiB buffer is large; trace_reset empties it and points it at this
  // walk's string.
  static Trace trace;
  trace_reset(trace, append_to_string, &w.trace, escape);
  w.outcome = walk_records(image.data(), image.size(), trace);
  // The walk leaves its text in the buffer; the flush delivers it to w.trace.
  trace_flush(trace);
  w.image.assign(image.begin(), image.end());
  return w;
}

// The input with 00 00 ED 81 at bytes 38-41 of each listed header, as far as
// they lie within the input.
std::string patched(std::string bytes, const std::vector<size_t>& directories) {
  // The bytes of 0x81ED0000 in little-endian order, the value that the add_directory calls below
  // pass to make a header the walk keeps.
  const char unix_attributes[] = {0x00, 0x00, '\xED', '\x81'};
  for (size_t at : directories)
    for (size_t i = 0; i < 4; ++i)
      if (at + 38 + i < bytes.size()) bytes[at + 38 + i] = unix_attributes[i];
  return bytes;
}

// One walk case: the label names it in the test list, and outcome is what walk_records should
// return.
struct Case {
  const char* label;
  Fixture fixture;
  WalkOutcome outcome;
};

// The counts for the summary: headers whose attributes the walk changed,
// and those that held kProgramAttributes already; a second walk changes none.
TEST(Walk, CountsChangedAndKept) {
  // Header a keeps the default 0x41FF0010 and is changed; header b already holds 0x81ED0000 and is
  // kept, so the first walk counts 1 and 1.
  Fixture f;
  add_local(f, "a", "x");
  add_local(f, "b", "y");
  add_directory(f, "a");
  add_directory(f, "b", 0x81ED0000);
  add_end(f);
  std::vector<uint8_t> image(f.bytes.begin(), f.bytes.end());
  static Trace trace;
  // A null sink: this test reads only the counts, and no flush is made.
  trace_reset(trace, nullptr, nullptr, NameEscape::as_stored);
  EntryCounts first;
  ASSERT_EQ(walk_records(image.data(), image.size(), trace, &first), WalkOutcome::walk_complete);
  EXPECT_EQ(first.changed, 1u);
  EXPECT_EQ(first.kept, 1u);
  EntryCounts second;
  // The image the first walk patched, so both headers now count as kept.
  ASSERT_EQ(walk_records(image.data(), image.size(), trace, &second), WalkOutcome::walk_complete);
  EXPECT_EQ(second.changed, 0u);
  EXPECT_EQ(second.kept, 2u);
}

class WalkCases : public testing::TestWithParam<Case> {};

// Each case walked whole, against its expected trace, outcome and patched image.
TEST_P(WalkCases, TracesPatchesAndEndsAsExpected) {
  const Case& c = GetParam();
  Walked w = walk(c.fixture.bytes);
  EXPECT_EQ(w.outcome, c.outcome);
  EXPECT_EQ(w.trace, c.fixture.trace);
  EXPECT_EQ(w.image, patched(c.fixture.bytes, c.fixture.directories));
}

// Through windows of any size, each refilled where the walk stops: the same
// trace, outcome and patches. Size 0 and 1 refill at every record.
TEST_P(WalkCases, ThroughWindowsAsInMemory) {
  const Case& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.fixture.bytes.data());
  const std::string want = patched(c.fixture.bytes, c.fixture.directories);
  // 30 and 46 are the fixed lengths of a local and a central directory file header, 47 one past
  // the latter: windows that end at or just after a record's fixed part.
  for (uint64_t size : {0, 1, 30, 46, 47, 100, 4096}) {
    SCOPED_TRACE(size);
    const WalkedInWindows w = walk_in_windows(bytes, c.fixture.bytes.size(), size);
    EXPECT_FALSE(w.stalled);
    EXPECT_EQ(w.outcome, c.outcome);
    EXPECT_EQ(w.trace, c.fixture.trace);
    EXPECT_EQ(std::string(w.image.begin(), w.image.end()), want);
  }
}

// Appends bytes and their expected trace without listing any header, so patched() leaves the tail
// alone.
Fixture with(Fixture f, const std::string& tail, const std::string& trace) {
  f.bytes += tail;
  f.trace += trace;
  return f;
}

Fixture appended_archives() {
  Fixture f = archive({"first.txt", "sub/"});
  Fixture second = archive({"second.bin"});
  // Offsets in `second` shift by the length of `f` before the append: a header at 0 in `second`
  // lands at f.bytes.size().
  for (size_t at : second.directories) f.directories.push_back(f.bytes.size() + at);
  f.bytes += second.bytes;
  f.trace += second.trace;
  return f;
}

Fixture commented() {
  Fixture f;
  // A nine-byte extra field on x and an empty entry y: the walk must step over both by their
  // stated lengths.
  add_local(f, "x", "payload", "\x55\x54\x05\x00\x01\x00\x00\x00\x00"s);
  add_local(f, "y", "");
  // Attributes 0 differ from 0x81ED0000, so this header is changed; its extra field and comment
  // are stepped over by their stated lengths.
  add_directory(f, "x", 0, "extra!", "an entry comment");
  add_directory(f, "y", 0x81ED0000);  // already holds the value
  add_end(f, "archive comment");
  return f;
}

// A header of a kind the walk does not know, after one complete entry.
Fixture unknown_kind(const char* kind) {
  Fixture f = archive({"a"});
  // The 'P' passes the lead check and the two kind bytes name none of the three records, so the
  // walk traces unknown header and stops.
  f.bytes += "PK"s + kind + "rest of the record"s;
  f.trace += "unknown header\n";
  return f;
}

// Edge cases: with three bytes left, the signature's fourth byte reads as zero past the end, hence
// 01,02,03,00; a lone P passes the lead check and its kind bytes read as zero, an unknown kind; an
// empty image ends at once, complete.
INSTANTIATE_TEST_SUITE_P(
    Walk, WalkCases,
    testing::Values(
        Case{
            .label = "nothing loaded", .fixture = Fixture{}, .outcome = WalkOutcome::walk_complete},
        Case{.label = "empty archive",
             .fixture =
                 [] {
                   Fixture f;
                   add_end(f);
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_complete},
        Case{.label = "entries and directory entries",
             .fixture = archive({"a.txt", "dir/", "dir/b.sh", ""}),
             .outcome = WalkOutcome::walk_complete},
        Case{.label = "extra fields, entry and archive comments",
             .fixture = commented(),
             .outcome = WalkOutcome::walk_complete},
        Case{.label = "second archive appended",
             .fixture = appended_archives(),
             .outcome = WalkOutcome::walk_complete},
        Case{.label = "garbage after the archive",
             .fixture = with(archive({"a"}), "XYZW..", "sig not found\n sig 58,59,5A,57\n"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "three bytes after the archive",
             .fixture = with(archive({"a"}), "\x01\x02\x03", "sig not found\n sig 01,02,03,00\n"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "lone P at the end",
             .fixture = with(archive({"a"}), "P", "unknown header\n"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "stub in front",
             .fixture =
                 [] {
                   Fixture f = archive({"a"});
                   // The first byte is M, not P, so the walk stops at offset 0: only the signature
                   // is traced and nothing is patched.
                   f.bytes = "MZ\x90\x00"s + f.bytes;
                   f.directories.clear();
                   f.trace = "sig not found\n sig 4D,5A,90,00\n";
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "zip64 end of central directory",
             .fixture = unknown_kind("\x06\x06"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "zip64 locator",
             .fixture = unknown_kind("\x06\x07"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "data descriptor",
             .fixture = unknown_kind("\x07\x08"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "digital signature",
             .fixture = unknown_kind("\x05\x05"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "archive extra data",
             .fixture = unknown_kind("\x06\x08"),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "second byte not examined",
             .fixture =
                 [] {
                   Fixture f = archive({"a"});
                   // The K of the first local header's signature; the walk reads only bytes 0, 2
                   // and 3, so the case still completes.
                   f.bytes[1] = 'X';
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_complete},
        Case{.label = "sizes left to a data descriptor",
             .fixture =
                 [] {
                   Fixture f;
                   // Stated size 0 with two bytes of data: the walk lands on the 03, and the two
                   // bytes after the data's 00 lie past the end and read as zero.
                   add_local(f, "streamed", "\x03\x00", "", 0);
                   f.trace += "sig not found\n sig 03,00,00,00\n";
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "entry data running past the end",
             .fixture =
                 [] {
                   Fixture f;
                   // Stated size 1000 with three bytes of data: the next record lies past the end,
                   // where every byte reads as zero.
                   add_local(f, "a", "abc", "", 1000);
                   f.trace += "sig not found\n sig 00,00,00,00\n";
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "directory header cut inside its attributes",
             .fixture =
                 [] {
                   Fixture f = archive({"abc"});
                   // 40 bytes of the header: patched() writes only bytes 38 and 39, as the walk
                   // writes only inside the image; the three-byte name lies wholly past the end
                   // and is traced as three zero bytes.
                   f.bytes.resize(f.directories[0] + 40);  // keeps bytes 38 and 39
                   f.trace =
                       "local header\n filename:abc\n\n"
                       "central directory\n filename:\0\0\0\n\n"
                       "sig not found\n sig 00,00,00,00\n"s;
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_broken},
        Case{.label = "end record cut inside its comment",
             .fixture =
                 [] {
                   Fixture f = archive({"a"});
                   add_end(f, "comment");
                   // The second end record now states one comment byte more than the image holds,
                   // so the walk lands one past the end and reads zeros.
                   f.bytes.pop_back();
                   f.trace += "sig not found\n sig 00,00,00,00\n";
                   return f;
                 }(),
             .outcome = WalkOutcome::walk_broken}),
    ByLabel());

TEST(Walk, TraceOfOneEntryArchive) {
  Walked w = walk(archive({"a.txt"}).bytes);
  EXPECT_EQ(w.trace,
            "local header\n"
            " filename:a.txt\n"
            "\n"
            "central directory\n"
            " filename:a.txt\n"
            "\n"
            "end  of  central directory\n"
            "\n");
}

TEST(Walk, SkipsDataByItsFullFourByteSize) {
  // 0x01000001 bytes of entry data: a walk that kept only three bytes of the
  // size would land on the second byte of the data.
  Fixture f;
  std::string data(0x01000001, '\0');
  // 0x01000001 keeps 1 in its low three bytes, so a three-byte size would land on this P and take
  // it for a record.
  data[1] = 'P';
  add_local(f, "big", data);
  add_directory(f, "big");
  add_end(f);
  Walked w = walk(f.bytes);
  EXPECT_EQ(w.outcome, WalkOutcome::walk_complete);
  EXPECT_EQ(w.trace, f.trace);
  EXPECT_EQ(w.image, patched(f.bytes, f.directories));
}

TEST(Walk, NamesAcrossTheTraceBuffer) {
  // Names longer than the buffer, so that the text is delivered in pieces.
  std::vector<std::string> names;
  // 65535 is the longest name a 16-bit length allows; each is traced twice, and one name with its
  // heading already exceeds the 64 KiB buffer.
  for (char c : {'x', 'y', 'z'}) names.push_back(std::string(65535, c));
  Fixture f = archive(names);
  Walked w = walk(f.bytes);
  EXPECT_EQ(w.outcome, WalkOutcome::walk_complete);
  EXPECT_EQ(w.trace, f.trace);
}

TEST(Walk, ControlBytesOfNamesInCaretNotation) {
  // Control bytes mixed with the Shift_JIS pair 83 74, which caret notation leaves as it is.
  const std::string name = "a\x1b[2J\x07\x7f\x00\x1f\x83\x74 b.txt"s;
  Fixture f = archive({name});
  EXPECT_EQ(walk(f.bytes, NameEscape::as_stored).trace, f.trace);
  const std::string shown = "a^[[2J^G^?^@^_\x83\x74 b.txt";
  EXPECT_EQ(walk(f.bytes, NameEscape::caret).trace, "local header\n filename:" + shown + "\n\n" +
                                                        "central directory\n filename:" + shown +
                                                        "\n\n" + "end  of  central directory\n\n");
}

TEST(Walk, MissingNameBytesInCaretNotation) {
  Fixture f = archive({"ab"});
  // The 30-byte local header and the name's first byte: the missing b is traced as ^@, and the
  // data skip then lands past the end.
  f.bytes.resize(31);  // one byte of the name
  EXPECT_EQ(walk(f.bytes, NameEscape::caret).trace,
            "local header\n filename:a^@\n\nsig not found\n sig 00,00,00,00\n");
}

}  // namespace
