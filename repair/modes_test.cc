// SPDX-License-Identifier: MIT
#include "repair/modes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/apply_notes.h"
#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/trace_string.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// One entry, the rules and what they make of it.
struct Case {
  const char* label;
  Entry entry;
  std::vector<std::string_view> patterns;
  // Passed as the second member of Rules. A case with no patterns and this false is traced as
  // --unix traces it, with a mode and no reason in parentheses ("--unix keeps 7-Zip's mode"). So a
  // case that wants the rules' default without -a gives the pattern "x", which matches no name
  // here ("a script without -a").
  bool automatic;
  std::string mode;     // the trace's mode line after " mode:", as written
  uint32_t written;     // the external attributes after the run
  uint16_t flags = 0;   // the entry's general purpose flags, in its directory header
  uint16_t method = 0;  // its method there
};

// Short names for the hosts a case's entry is made by. When an entry is set, the run writes the
// Unix host into its directory header whatever host it had (see expect_decision).
constexpr uint32_t kUnix = kMadeByUnix;
constexpr uint32_t kDos = kMadeByDos;
constexpr uint32_t kNtfs = kMadeByNtfs;

// External attributes hold the Unix mode in their high 16 bits and MS-DOS attributes in the low
// ones: 0x81ED0000 is 0100755, and 0x41ED0010 is 040755 with the MS-DOS directory bit 0x10. Where
// the rules set a file, the written word carries no MS-DOS bits (0x20 and 0x8000 go, setuid too).
// Every directory they set is written 0x41ED0010. A link keeps its word, as do the entries --unix
// finds recording a mode; only the host byte changes.
const Case kCases[] = {
    {"a directory of MS-DOS", {"bin/", kDos, 0x10}, {}, true, "040755 set (directory)", 0x41ED0010},
    {"a directory as Unix writers record it",
     {"bin/", kUnix, 0x41ED0010},
     {"*"},
     true,
     "040755 kept (directory)",
     0x41ED0010},
    {"a private directory",
     {"d/", kUnix, 0x41C00000},
     {},
     true,
     "040755 set (directory)",
     0x41ED0010},
    {"a link, whatever matches it",
     {"run", kUnix, 0xA1FF0000, "#!/bin/sh"},
     {"run"},
     true,
     "120777 kept (link)",
     0xA1FF0000},
    {"a link made on macOS, marked Unix",
     {"l", kMadeByMacos, 0xA1ED0000, "x"},
     {},
     true,
     "120755 set (link)",
     0xA1ED0000},
    {"link bits from MS-DOS are no link",
     {"l", kDos, 0xA1FF0000, "x"},
     {},
     true,
     "100644 set (default)",
     0x81A40000},
    {"a pattern without '/' at depth",
     {"a/b/bootstrap", kDos, 0x20, "data"},
     {"bootstrap"},
     false,
     "100755 set (pattern 1)",
     0x81ED0000},
    {"the last pattern that matches",
     {"bin/tool", kDos, 0x20},
     {"*.sh", "bin/*", "tool", "x"},
     false,
     "100755 set (pattern 3)",
     0x81ED0000},
    {"a negated pattern last: matched by none",
     {"bin/test.sh", kDos, 0x20, "#!/bin/sh"},
     {"bin/*", "!*.sh"},
     false,
     "100644 set (default)",
     0x81A40000},
    {"a negated pattern leaves the entry to the content",
     {"bin/run", kDos, 0x20, "#!/bin/sh"},
     {"bin/*", "!run"},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"a pattern after a negated one",
     {"bin/run", kDos, 0x20},
     {"!bin/*", "run"},
     false,
     "100755 set (pattern 2)",
     0x81ED0000},
    {"a literal '!' escaped",
     {"!run", kDos, 0x20},
     {"\\!run"},
     false,
     "100755 set (pattern 1)",
     0x81ED0000},
    {"a name stored with ./",
     {"./bin/run", kDos, 0x20},
     {"/bin/run"},
     false,
     "100755 set (pattern 1)",
     0x81ED0000},
    {"a pattern with '/' from the start only",
     {"x/bin/tool", kUnix, 0x81A40000},
     {"bin/*"},
     false,
     "100644 kept (default)",
     0x81A40000},
    {"a script without -a",
     {"go", kDos, 0x20, "#!/bin/sh\n"},
     {"x"},
     false,
     "100644 set (default)",
     0x81A40000},
    {"a script recorded 0644",
     {"go", kUnix, 0x81A40000, "#!/bin/sh\n"},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"an ELF program",
     {"prog", kDos, 0,
      "\x7F"
      "ELF\x02\x01\x01"s},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"an empty file", {"empty", kUnix, 0x81ED0000}, {}, true, "100644 set (default)", 0x81A40000},
    {"a Java class file",
     {"A.class", kDos, 0, "\xCA\xFE\xBA\xBE\x00\x00\x00\x34"s},
     {},
     true,
     "100644 set (default)",
     0x81A40000},
    {"0600 from Python's writestr",
     {"data.json", kUnix, 0x81800000, "{}"},
     {},
     true,
     "100644 set (default)",
     0x81A40000},
    {"0000 from older .NET",
     {"a.txt", kUnix, 0, "a"},
     {"x"},
     false,
     "100644 set (default)",
     0x81A40000},
    {"setuid is never written",
     {"su", kUnix, 0x89ED0000,
      "\x7F"
      "ELF"s},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"the right mode on another host",
     {"a.txt", kMadeByMacos, 0x81A40000, "a"},
     {"x"},
     false,
     "100644 set (default)",
     0x81A40000},
    {"an encrypted entry",
     {"enc", kDos, 0, "#!/bin/sh"},
     {},
     true,
     "100644 set (default, content not read)",
     0x81A40000,
     kFlagEncrypted},
    {"a method not read",
     {"bz", kDos, 0, "#!/bin/sh"},
     {"x"},
     true,
     "100644 set (default, content not read)",
     0x81A40000,
     0,
     12},
    {"a pattern before an unread content",
     {"bz", kDos, 0, "#!/bin/sh"},
     {"bz"},
     true,
     "100755 set (pattern 1)",
     0x81ED0000,
     0,
     12},
    {"an unread program recorded 0755 stays one",
     {"bz", kUnix, 0x81ED0000, "BZh"},
     {},
     true,
     "100755 kept (content not read, recorded)",
     0x81ED0000,
     0,
     12},
    {"an unread program recorded 0700 becomes 0755",
     {"bz", kUnix, 0x81C00000, "BZh"},
     {},
     true,
     "100755 set (content not read, recorded)",
     0x81ED0000,
     0,
     12},
    {"an unread program recorded 0610: the group's execute bit alone",
     {"bz", kUnix, 0x81880000, "BZh"},
     {},
     true,
     "100755 set (content not read, recorded)",
     0x81ED0000,
     0,
     12},
    {"an unread program recorded 0601: others' execute bit alone",
     {"bz", kUnix, 0x81810000, "BZh"},
     {},
     true,
     "100755 set (content not read, recorded)",
     0x81ED0000,
     0,
     12},
    {"an unread file recorded 0644 stays 0644",
     {"bz", kUnix, 0x81A40000, "BZh"},
     {},
     true,
     "100644 kept (default, content not read)",
     0x81A40000,
     0,
     12},
    {"7-Zip's link stays a link",
     {"l", kDos, 0xA1FF8020, "target"},
     {"l"},
     true,
     "120777 set (link)",
     0xA1FF8020},
    {"7-Zip's directory", {"d/", kDos, 0x41ED8010}, {}, true, "040755 set (directory)", 0x41ED0010},
    {"7-Zip's unread program",
     {"bz", kDos, 0x81ED8020, "BZh"},
     {},
     true,
     "100755 set (content not read, recorded)",
     0x81ED0000,
     0,
     12},
    {"--unix keeps 7-Zip's mode", {"run", kDos, 0x81E48020}, {}, false, "100744 set", 0x81E48020},
    {"--unix keeps 7-Zip's link",
     {"l", kNtfs, 0xA1FF8020, "t"},
     {},
     false,
     "120777 set",
     0xA1FF8020},
    {"--unix keeps 7-Zip's private directory",
     {"d/", kDos, 0x41C08010},
     {},
     false,
     "040700 set",
     0x41C08010},
    {"the 0x8000 mark without a file type records nothing",
     {"x", kDos, 0x00008020},
     {},
     false,
     "100755 set",
     0x81ED0000},
    {"--unix marks macOS's link Unix",
     {"l", kMadeByMacos, 0xA1ED0000, "t"},
     {},
     false,
     "120755 set",
     0xA1ED0000},
    {"bsdtar's directory is right without the MS-DOS bit",
     {"bin/", kUnix, 0x41ED0000},
     {},
     true,
     "040755 kept (directory)",
     0x41ED0000},
    {"7-Zip's Unix entry is right whatever its low bits",
     {"run", kUnix, 0x81ED8020, "#!/bin/sh"},
     {},
     true,
     "100755 kept (content)",
     0x81ED8020},
};

// An archive of `entries` whose directory states each entry's true sizes
// (the builder states 7), so that no content read runs into the directory.
HandMade archive(const std::vector<Entry>& entries) {
  HandMade a = make_archive(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Offsets 20 and 24 of a central directory header hold the compressed and uncompressed sizes.
    // Both get the data's length: 9 for "#!/bin/sh", 0 for an entry with no data.
    set32(a.bytes, a.headers[i] + 20, static_cast<uint32_t>(entries[i].data.size()));
    set32(a.bytes, a.headers[i] + 24, static_cast<uint32_t>(entries[i].data.size()));
  }
  return a;
}

// What one run leaves: the trace text, the whole archive with the notes applied, and
// decide_directory's count of entries that would change.
struct Result {
  std::string trace;
  std::string output;
  uint64_t changed = 0;
};

// Finds, checks and decides the directory of `archive`, traces it and
// writes the decisions into a copy, as a run with rules does.
Result run(const std::string& archive, const Rules& rules) {
  Result r;
  // The output starts as the input, so bytes that no note touches stay as given.
  r.output = archive;
  ArchiveBytes memory{reinterpret_cast<const uint8_t*>(archive.data()), archive.size()};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  // Every archive built here has an end record. A miss fails the test but still returns an empty
  // trace and the input unchanged.
  if (!find_directory(source, &directory)) {
    ADD_FAILURE() << "no directory";
    return r;
  }
  // Copied out of the archive: the decisions and the trace read this copy, and it is laid back
  // over the output's directory once the notes are applied.
  std::vector<uint8_t> bytes(archive.begin() + directory.offset,
                             archive.begin() + directory.offset + directory.size);
  const DirectoryCheck check = check_directory(bytes.data(), directory, source);
  // Every archive the tests build must pass the whole check, since decide_directory takes only a
  // complete, checked directory.
  EXPECT_TRUE(check.complete);
  // One note per 46 bytes of directory. A single entry named "go" makes a directory of 48 bytes,
  // which is room for 1 note.
  std::vector<EntryNote> notes(max_entries(directory.size));
  r.changed = decide_directory(bytes.data(), directory, rules, source, notes.data());
  // Static, so one Trace serves every run; trace_reset points it at this run's string before each
  // use.
  static Trace trace;
  trace_reset(trace, append_to_string, &r.trace, NameEscape::as_stored);
  // Traced before the notes are applied, so the trace shows the directory as read.
  trace_rules(bytes.data(), directory, check, notes.data(), trace);
  trace_flush(trace);
  // Writes what the notes decide into the output's bytes, the local headers' names among them, as
  // the Names cases check.
  apply_notes(bytes.data(), directory, notes.data(), reinterpret_cast<uint8_t*>(r.output.data()),
              r.output.size());
  // Lays the directory copy back over the output's directory bytes, so the output's directory is
  // the copy as apply_notes left it.
  r.output.replace(directory.offset, bytes.size(), std::string(bytes.begin(), bytes.end()));
  return r;
}

// The mode, the reason and the bytes written, and a second run that changes
// nothing.
void expect_decision(const Case& c, const Rules& rules) {
  // The case's single entry, with its data's true sizes in the directory header.
  HandMade a = archive({c.entry});
  // Only the directory header gets the flags and method; kFlagEncrypted or method 12 makes the
  // decision leave the content unread.
  set16(a.bytes, a.headers[0] + 8, c.flags);
  set16(a.bytes, a.headers[0] + 10, c.method);

  const Result first = run(a.bytes, rules);
  // A single entry traces as the directory heading, its name and its mode line, then the end
  // records' heading.
  EXPECT_EQ(first.trace, "central directory\n filename:" + c.entry.name + "\n mode:" + c.mode +
                             "\n\nend  of  central directory\n\n");
  std::string expected = a.bytes;
  // A mode line with " kept" means nothing is written, so the expected archive stays the input and
  // the count of changes is 0.
  const bool kept = c.mode.find(" kept") != std::string::npos;
  if (!kept) {
    // Byte 5 is the high byte of "version made by", the host. Every set entry gets 3, the Unix
    // host, even one already made on Unix.
    expected[a.headers[0] + 5] = 3;
    // Offset 38 holds the external attributes, e.g. 0x81ED0000 for 0100755.
    set32(expected, a.headers[0] + 38, c.written);
  }
  EXPECT_EQ(first.output, expected) << "only bytes 5 and 38-41 change, and only when set";
  EXPECT_EQ(first.changed, kept ? 0u : 1u);

  // Run again on the output: each entry set the first time must now be decided as kept, so no byte
  // moves and no change is counted.
  const Result second = run(first.output, rules);
  EXPECT_EQ(second.output, first.output);
  EXPECT_EQ(second.changed, 0u);
}

class Decides : public testing::TestWithParam<Case> {};

TEST_P(Decides, TheModeAndOnlyItsBytes) {
  const Case& c = GetParam();
  expect_decision(c, Rules{c.patterns, c.automatic});
}

INSTANTIATE_TEST_SUITE_P(Modes, Decides, testing::ValuesIn(kCases), ByLabel());

// Names whose separators are '\\': what becomes of them, in both headers.
struct NameCase {
  const char* label;
  std::string name;
  uint32_t made_by;
  uint32_t attributes;
  uint16_t flags;
  std::vector<std::string_view> patterns;
  std::string mode;         // the trace's mode line after " mode:"
  std::string written;      // the name in both headers after the run
  std::string local = "";   // the local header's name, where not `name`
  size_t in_directory = 0;  // how many of its last bytes are the directory's first
};

const NameCase kNameCases[] = {
    {"Compress-Archive's file, seen by patterns as converted",
     "lib\\helper.js",
     kDos,
     0x20,
     0,
     {"lib/*"},
     "100755 set (pattern 1)",
     "lib/helper.js"},
    {"a directory ending in '\\'", "lib\\", kDos, 0x10, 0, {}, "040755 set", "lib/"},
    {"NTFS", "a\\b\\c", kNtfs, 0x20, 0, {}, "100755 set", "a/b/c"},
    {"HPFS", "a\\b", 0x0614, 0x20, 0, {}, "100755 set", "a/b"},
    {"VFAT", "a\\b", 0x0E14, 0x20, 0, {}, "100755 set", "a/b"},
    {"flagged UTF-8",
     "d\\\xC3\xA9",
     kDos,
     0x20,
     kFlagUtf8,
     {"x"},
     "100644 set (default)",
     "d/\xC3\xA9"},
    {"CP932 with 表, kept whole",
     "d\\\x95\x5C",
     kDos,
     0x20,
     0,
     {"x"},
     "000000 kept (name may be CP932)",
     "d\\\x95\x5C"},
    {"a byte of 0x80, kept whole",
     "d\\\x80",
     kDos,
     0x20,
     0,
     {"x"},
     "000000 kept (name may be CP932)",
     "d\\\x80"},
    {"both separators, left", "a/b\\c", kDos, 0x20, 0, {}, "100755 set", "a/b\\c"},
    {"a Unix host's '\\' is a character", "a\\b", kUnix, 0x81A40000, 0, {}, "100644 kept", "a\\b"},
    {"a differing local name, kept whole",
     "a\\b",
     kDos,
     0x20,
     0,
     {"*"},
     "000000 kept (local header's name differs)",
     "a\\b",
     "a/b"},
    {"a local name that runs into the directory, kept whole",
     "a\\PK\x01\x02",
     kDos,
     0x20,
     0,
     {"*"},
     "000000 kept (local header's name differs)",
     "a\\PK\x01\x02",
     "",
     4},
};

class Names : public testing::TestWithParam<NameCase> {};

// The trace, both headers' names, and a second run that changes nothing.
TEST_P(Names, ConvertedInBothHeadersOrKeptWhole) {
  const NameCase& c = GetParam();
  // The local header's name: the directory's name, unless the case gives one that differs.
  const std::string local = c.local.empty() ? c.name : c.local;
  std::string zip;
  // With in_directory 0, an ordinary local header with 4 bytes of data follows.
  if (c.in_directory == 0) {
    put_local_header(zip, local, "data");
  } else {
    // The header states the whole name, of which the directory holds the end.
    put_local_header(zip, local.substr(0, local.size() - c.in_directory), "");
    // The length states the whole name while only its first bytes were written, so the last
    // in_directory bytes of the local name are the directory's first. In the last case those bytes
    // are "PK\x01\x02", the central header's signature. The name read there matches, yet the run
    // keeps the entry whole and reports the local name as differing.
    set16(zip, kLocalNameLen, static_cast<uint16_t>(local.size()));
  }
  const size_t directory_at = zip.size();
  put_directory_header(zip, c.name, c.made_by, c.attributes, 0);
  set16(zip, directory_at + 8, c.flags);
  // 4, the length of "data", in both size fields.
  set32(zip, directory_at + 20, 4);
  set32(zip, directory_at + 24, 4);
  put_end_record(zip, 1, static_cast<uint32_t>(zip.size() - directory_at),
                 static_cast<uint32_t>(directory_at));
  const Rules rules{c.patterns, false};

  const Result first = run(zip, rules);
  // A converted name differs from the stored one, and then the trace puts a " new name:" line
  // after " filename:".
  const bool converted = c.written != c.name;
  EXPECT_EQ(first.trace, "central directory\n filename:" + c.name +
                             (converted ? "\n new name:" + c.written : "") + "\n mode:" + c.mode +
                             "\n\nend  of  central directory\n\n");
  // The local header's name starts at offset 30. It holds the converted name where the two names
  // matched, and the local name untouched where they differed.
  EXPECT_EQ(first.output.substr(30, local.size()), c.local.empty() ? c.written : c.local);
  // The directory header's name starts at offset 46.
  EXPECT_EQ(first.output.substr(directory_at + 46, c.name.size()), c.written);
  // A name kept whole leaves the archive byte for byte as built.
  if (c.mode.find(" kept") != std::string::npos) {
    EXPECT_EQ(first.output, zip);
  }

  // A converted name must not be converted again: the second run changes nothing.
  const Result second = run(first.output, rules);
  EXPECT_EQ(second.output, first.output);
  EXPECT_EQ(second.changed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Names, testing::ValuesIn(kNameCases), ByLabel());

// A Unicode Path field whose CRC-32 is the header name's gets the new name
// and its CRC-32, in either header; a stale one is left as it is.
TEST(Modes, ConvertsALiveUnicodePathOnly) {
  // Builds a Unicode Path extra field: the id 0x7075, its data length, version 1, the CRC-32 of
  // the header's name, then the name.
  const auto field = [](uint32_t crc, std::string_view name) {
    std::string f;
    put16(f, 0x7075);
    // 5 counts the version byte and the four CRC bytes before the name, so "a\\b.txt" gives 12.
    put16(f, static_cast<uint32_t>(5 + name.size()));
    f += '\x01';
    put32(f, crc);
    return f.append(name);
  };
  constexpr uint32_t kOldCrc = 0x8b882ad4;  // of "a\\b.txt"
  constexpr uint32_t kNewCrc = 0x063e55bb;  // of "a/b.txt"
  const std::string live = field(kOldCrc, "a\\b.txt");
  const std::string stale = field(0x12345678, "x\\y.txt");
  std::string zip;
  put_local_header(zip, "a\\b.txt", "data", live);
  const size_t directory_at = zip.size();
  // The stale field comes first in the directory header and the live one after it; the local
  // header has only the live one.
  put_directory_header(zip, "a\\b.txt", kDos, 0x20, 0, stale + live);
  set32(zip, directory_at + 20, 4);
  set32(zip, directory_at + 24, 4);
  put_end_record(zip, 1, static_cast<uint32_t>(zip.size() - directory_at),
                 static_cast<uint32_t>(directory_at));

  // No patterns and no -a, as --unix runs, which still converts the '\\' of this MS-DOS entry.
  const Result r = run(zip, Rules{{}, false});
  const std::string converted = field(kNewCrc, "a/b.txt");
  // The names keep their 7 bytes, so every field stays where it was. The live field's CRC-32 and
  // name are rewritten, and the stale one stays as built.
  EXPECT_EQ(r.output.substr(30, 7 + live.size()), "a/b.txt" + converted);
  EXPECT_EQ(r.output.substr(directory_at + 46, 7 + stale.size() + live.size()),
            "a/b.txt" + stale + converted);
}
// The index of -g: a listing of `git ls-files --stage -z`.
std::string index_record(std::string_view mode, std::string_view path, char stage = '0') {
  // Mode, object id, stage, a tab, then the path and a NUL, as -z prints it; stage 0 is a merged
  // entry.
  return std::string(mode) + " e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 " + stage + '\t' +
         std::string(path) + '\0';
}

// The names the -g cases look up. A link (120000) and a submodule (160000) are named by the index
// but stored as files by the cases. "bin/" and "link" are decided by a directory and a link entry
// before the index is consulted. "Run" misses "run" byte for byte, and "both" appears only at
// stages 2 and 3, a conflict, so it counts as not in the index.
const std::string kListing =
    index_record("100755", "bin/run") + index_record("100644", "lib/helper.py") +
    index_record("100755", "my tool") + index_record("100644", "line\nbreak") +
    index_record("100755", "\xE6\x97\xA5\xE6\x9C\xAC") + index_record("120000", "current") +
    index_record("160000", "vendor/sub") + index_record("100755", "src/x.sh") +
    index_record("100644", "tools/build.sh") + index_record("100755", "tools/skip") +
    index_record("100644", "link") + index_record("100755", "bin/") + index_record("100644", "ok") +
    index_record("100755", "Run") + index_record("100755", "both", '2') +
    index_record("100644", "both", '3');

// -g with the patterns "tools/*" and "!tools/skip"; -a where the case says.
const Case kGitCases[] = {
    {"100755 without #!",
     {"bin/run", kDos, 0x20, "echo"},
     {},
     true,
     "100755 set (git)",
     0x81ED0000},
    {"100644 with #!: the index over the content",
     {"lib/helper.py", kDos, 0x20, "#!/usr/bin/env python3"},
     {},
     true,
     "100644 set (git)",
     0x81A40000},
    {"100644 over a recorded 0755",
     {"lib/helper.py", kUnix, 0x81ED0000, "x"},
     {},
     false,
     "100644 set (git)",
     0x81A40000},
    {"a name with a space", {"my tool", kDos, 0x20}, {}, false, "100755 set (git)", 0x81ED0000},
    {"a name with a newline",
     {"line\nbreak", kUnix, 0x81ED0000},
     {},
     false,
     "100644 set (git)",
     0x81A40000},
    {"a name beyond ASCII",
     {"\xE6\x97\xA5\xE6\x9C\xAC", kDos, 0x20},
     {},
     false,
     "100755 set (git)",
     0x81ED0000},
    {"a name stored with ./",
     {"./src/x.sh", kDos, 0x20},
     {},
     false,
     "100755 set (git)",
     0x81ED0000},
    {"a name stored with /", {"/src/x.sh", kDos, 0x20}, {}, false, "100755 set (git)", 0x81ED0000},
    {"already right", {"ok", kUnix, 0x81A40000}, {}, false, "100644 kept (git)", 0x81A40000},
    {"a pattern over the index",
     {"tools/build.sh", kDos, 0x20},
     {"tools/*", "!tools/skip"},
     false,
     "100755 set (pattern 1)",
     0x81ED0000},
    {"a negated pattern leaves the entry to the index",
     {"tools/skip", kDos, 0x20, "data"},
     {"tools/*", "!tools/skip"},
     true,
     "100755 set (git)",
     0x81ED0000},
    {"a link in the index stored as a file goes on to the content",
     {"current", kDos, 0x20, "bin/run"},
     {},
     true,
     "100644 set (default)",
     0x81A40000},
    {"a submodule is not followed",
     {"vendor/sub", kDos, 0x20, "#!/bin/sh"},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"a name outside the index: the content",
     {"notes.sh", kDos, 0x20, "#!/bin/sh"},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"a name outside the index without -a: the default",
     {"notes.sh", kDos, 0x20, "#!/bin/sh"},
     {},
     false,
     "100644 set (default)",
     0x81A40000},
    {"names are compared byte for byte",
     {"run", kDos, 0x20},
     {},
     false,
     "100644 set (default)",
     0x81A40000},
    {"a name only in conflict is not in the index",
     {"both", kDos, 0x20, "#!/bin/sh"},
     {},
     true,
     "100755 set (content)",
     0x81ED0000},
    {"the directory before the index",
     {"bin/", kDos, 0x10},
     {},
     false,
     "040755 set (directory)",
     0x41ED0010},
    {"the link before the index",
     {"link", kUnix, 0xA1FF0000, "x"},
     {},
     false,
     "120777 kept (link)",
     0xA1FF0000},
    {"the content fallback where not read",
     {"notes.sh", kDos, 0, "#!/bin/sh"},
     {},
     true,
     "100644 set (default, content not read)",
     0x81A40000,
     kFlagEncrypted},
};

class GitDecides : public testing::TestWithParam<Case> {};

TEST_P(GitDecides, TheModeAndOnlyItsBytes) {
  const Case& c = GetParam();
  GitIndex index;
  // read_git_index must accept the whole listing; free_git_index releases it once the case is
  // done.
  ASSERT_EQ(read_git_index(kListing, &index), IndexRead::read);
  // The third member of Rules, null here, is the array in which matched patterns are noted; the
  // fourth is the index.
  expect_decision(c, Rules{c.patterns, c.automatic, nullptr, &index});
  free_git_index(&index);
}

INSTANTIATE_TEST_SUITE_P(Modes, GitDecides, testing::ValuesIn(kGitCases), ByLabel());

// The index of the last pattern a note can hold comes back from it.
TEST(Modes, TheLastPatternANoteHolds) {
  // kMaxPatterns patterns, all but the last matching no name.
  std::vector<std::string> text(kMaxPatterns, "nothing");
  text.back() = "run";
  const std::vector<std::string_view> patterns(text.begin(), text.end());
  const Result r = run(archive({{"run", kDos, 0}}).bytes, Rules{patterns, false});
  // Patterns are numbered from 1 in the trace, so the last is number kMaxPatterns. The expected
  // 4096 therefore holds as long as kMaxPatterns is 4096.
  EXPECT_NE(r.trace.find(" mode:100755 set (pattern 4096)\n"), std::string::npos) << r.trace;
}

// The patterns that match a file are noted, negated ones too; those that
// match only a directory or a link, which they never decide, are not.
TEST(Modes, NotesThePatternsThatMatchAFile) {
  const HandMade a = archive({{"bin/", kUnix, 0x41ED0010},
                              {"link", kUnix, 0xA1FF0000, "run"},
                              {"bin/run", kDos, 0x20, "#!/bin/sh"}});
  const std::vector<std::string_view> patterns = {"bin/", "link", "run", "nothing", "!bin/*"};
  // One flag per pattern, set by the run.
  bool matched[5] = {};
  run(a.bytes, Rules{patterns, false, matched});
  EXPECT_EQ(std::vector<bool>(matched, matched + 5),
            (std::vector<bool>{false, false, true, false, true}));
}

// An entry whose data would start inside the central directory is not read:
// marking changes bytes there, and a second run would decide otherwise.
TEST(Modes, DataInsideTheDirectoryIsNotRead) {
  std::string zip;
  put_local_header(zip, "a", "#!/bin/sh");
  const size_t b_at = zip.size();
  put_local_header(zip, "", "");  // no name, no data: what follows is the directory
  const size_t directory_at = zip.size();
  put_directory_header(zip, "a", kMadeByDos, 0x20, 0);
  // b points at the empty local header, so its content would start at directory_at.
  put_directory_header(zip, "b", kMadeByDos, 0x20, static_cast<uint32_t>(b_at));
  put_end_record(zip, 2, static_cast<uint32_t>(zip.size() - directory_at),
                 static_cast<uint32_t>(directory_at));
  // With -a, a's content is read and makes it 100755. b's content would come from the directory's
  // first bytes, so b gets the default with its content unread.
  const Result r = run(zip, Rules{{}, true});
  EXPECT_EQ(r.trace,
            "central directory\n filename:a\n mode:100755 set (content)\n\n"
            "central directory\n filename:b\n mode:100644 set (default, content not read)\n\n"
            "end  of  central directory\n\n");
}

// The hint after --unix counts the programs it keeps with no execute bit at
// all: an execute bit for the owner, the group or others is one.
struct KeptProgram {
  const char* label;
  Entry entry;
  bool counted;
};

// An execute bit anywhere in 0111 keeps an entry out; 0x81AC0000 is 0100654, the group's bit. An
// MS-DOS entry is not counted, since --unix gives it 0755, and neither is a link, whatever its
// target holds.
const KeptProgram kKeptPrograms[] = {
    {"a script recorded 0644", {"run", kUnix, 0x81A40000, "#!/bin/sh"}, true},
    {"an ELF program recorded 0600",
     {"prog", kUnix, 0x81800000,
      "\x7F"
      "ELF\x02"s},
     true},
    {"0744: the owner may run it", {"run", kUnix, 0x81E40000, "#!/bin/sh"}, false},
    {"0654: the group may run it", {"run", kUnix, 0x81AC0000, "#!/bin/sh"}, false},
    {"0645: others may run it", {"run", kUnix, 0x81A50000, "#!/bin/sh"}, false},
    {"0644 text", {"notes", kUnix, 0x81A40000, "plain text"}, false},
    {"0644 from MS-DOS, which --unix makes 0755", {"run", kDos, 0x81A40000, "#!/bin/sh"}, false},
    {"a link whose target reads as a script", {"l", kUnix, 0xA1A40000, "#!x"}, false},
};

class KeptPrograms : public testing::TestWithParam<KeptProgram> {};

TEST_P(KeptPrograms, CountsOnlyProgramsWithNoExecuteBit) {
  const KeptProgram& c = GetParam();
  // other.txt is plain text recorded 0644 and is never counted, so the count is 1 or 0 by the
  // case's entry alone.
  const HandMade a = archive({c.entry, {"other.txt", kUnix, 0x81A40000, "text"}});
  ArchiveBytes memory{reinterpret_cast<const uint8_t*>(a.bytes.data()), a.bytes.size()};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  ASSERT_TRUE(find_directory(source, &directory));
  // The directory is read in place rather than copied, since nothing here marks it.
  const uint8_t* bytes = memory.bytes + directory.offset;
  ASSERT_TRUE(check_directory(bytes, directory, source).complete);
  EXPECT_EQ(count_kept_programs(bytes, directory, source), c.counted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptPrograms, testing::ValuesIn(kKeptPrograms), ByLabel());

// --check's report: the entries that would change, their modes now (none
// recorded: dashes) and after.
TEST(Modes, ReportsWhatWouldChange) {
  // bin/ is already 040755 with its MS-DOS bit and stays as it is. bin/run records no mode and its
  // script makes it 100755. notes.txt's 0600 becomes the default 0644, and ok.txt is already
  // right.
  const HandMade a = archive({{"bin/", kUnix, 0x41ED0010},
                              {"bin/run", kDos, 0x20, "#!/bin/sh"},
                              {"notes.txt", kUnix, 0x81800000, "x"},
                              {"ok.txt", kUnix, 0x81A40000, "y"}});
  ArchiveBytes memory{reinterpret_cast<const uint8_t*>(a.bytes.data()), a.bytes.size()};
  const ArchiveSource source = memory_source(&memory);
  Directory directory;
  ASSERT_TRUE(find_directory(source, &directory));
  const uint8_t* bytes = memory.bytes + directory.offset;
  const DirectoryCheck check = check_directory(bytes, directory, source);
  std::vector<EntryNote> notes(max_entries(directory.size));
  // -a with no patterns, so the reasons are the rules' ("content", "default") rather than
  // --unix's.
  const Rules rules{{}, true};
  // bin/run and notes.txt make 2 changes.
  EXPECT_EQ(decide_directory(bytes, directory, rules, source, notes.data()), 2u);
  std::string out;
  static Trace trace;
  trace_reset(trace, append_to_string, &out, NameEscape::as_stored);
  report_changes(bytes, check, notes.data(), trace);
  trace_flush(trace);
  // Each line gives the mode now, " -> ", the mode after, two spaces, the name and the reason.
  // bin/run shows dashes, since its MS-DOS attributes record no mode.
  EXPECT_EQ(out,
            "------ -> 100755  bin/run (content)\n"
            "100600 -> 100644  notes.txt (default)\n");
}

}  // namespace
