// SPDX-License-Identifier: MIT
// The real dorvane binary with --unix, run in a new session without a
// terminal, on archives made by hand and on several archives at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/checked_run.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// One entry, "a.txt", made on MS-DOS; and the same archive with its end
// record stating two entries, which --unix refuses after the one that passed.
const HandMade kOneEntry = make_archive({{.name = "a.txt", .attributes = 0x20, .data = "abc"}});
const std::string kTwoStated = [] {
  std::string zip = kOneEntry.bytes;
  set16(zip, kOneEntry.end_at + 8, 2);   // entries on this disk
  set16(zip, kOneEntry.end_at + 10, 2);  // in all
  return zip;
}();

// Archives --unix refuses: the trace (-v) of the entries that passed, as they
// are, the broken-archive message on standard error, exit code 1, nothing written and no
// temporary file left. Which archives it refuses is the central directory
// reader's to tell (central_test.cc); these show a whole run of a refusal.
TEST(Unix, RefusedArchives) {
  const struct {
    const char* label;
    std::string bytes;
    std::string trace;
  } cases[] = {
      {"no end record", kOneEntry.bytes.substr(0, kOneEntry.end_at), ""},
      {"more entries stated than the directory holds", kTwoStated,
       "central directory\n filename:a.txt\n mode:000000 kept\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    keep_as_seed(c.bytes);
    Result r = run_dorvane({"-nuv", "in.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.err, error_line("in.zip", kBrokenEnglish));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.trace);
    EXPECT_EQ(read_file(dir / "in.zip"), c.bytes);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in.zip"});
  }
}

// Several archives with --unix, one of them missing and one broken: each as
// if it were alone; exit code 1.
TEST(Unix, SeveralArchives) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_TRUE(installed("jar"));
  ASSERT_EQ(shell(dir.path, "zip -q -r zip.zip src && jar cfM jar.zip -C src ."), 0);
  write_file(dir / "broken.zip", kTwoStated);
  const std::vector<std::string> names = {"jar.zip", "missing.zip", "broken.zip", "zip.zip"};

  const RunsAlone alone = run_each_alone(dir, {"-nu"}, names);
  EXPECT_EQ(alone.outputs[0], predict_unix(read_file(dir / "jar.zip")).repaired);
  EXPECT_EQ(alone.outputs[1], "(none)");
  EXPECT_EQ(alone.outputs[2], "(none)");
  expect_together_as_alone(dir, {"-u"}, names, alone);
}

// `name` in folders of at most 200 bytes each, the whole path `length`
// bytes long: deep enough that only the system's own limit holds it.
std::string deep_path(size_t length, const std::string& name) {
  std::string path;
  while (path.size() + name.size() < length) {
    size_t part = std::min<size_t>(201, length - name.size() - path.size());
    if (length - name.size() - path.size() - part == 1) --part;  // no part of '/' alone
    path += std::string(part - 1, 'd') + "/";
  }
  return path + name;
}

struct DeepPath {
  const char* label;
  size_t length;  // of the input's path, in bytes
};

// Up to PATH_MAX on Linux (4096 bytes, the NUL included).
const DeepPath kDeepPaths[] = {{"300 bytes", 300}, {"4000 bytes", 4000}};

class DeepPaths : public testing::TestWithParam<DeepPath> {};

// A run with options takes a path as long as the system does: it reads
// there, writes beside the input, to -o, in place, through a link, and
// makes its scratch file in a folder that deep. The run without options
// still refuses an input path of over 245 bytes.
TEST_P(DeepPaths, TakenByOptionRuns) {
  const DeepPath& c = GetParam();
  // Wine opens a file by its absolute path under the prefix's dosdevices
  // folder: that and the work folder leave less than PATH_MAX to the rest.
  if (kUnderWine && c.length > 3000) GTEST_SKIP() << "Wine's own path is longer than PATH_MAX";
  Workdir dir;
  const std::string input = deep_path(c.length, "a.zip");
  ASSERT_EQ(input.size(), c.length);
  const std::string folder = input.substr(0, input.size() - 5);
  ASSERT_EQ(shell(dir.path, "mkdir -p " + folder), 0);
  const std::string archive =
      make_archive({{"run.sh", kMadeByDos, 0x20, "#!/bin/sh\n"}, {"a.txt", kMadeByDos, 0x20, "a"}})
          .bytes;
  const std::string repaired = predict_unix(archive).repaired;
  write_file(dir / input, archive);
  write_file(dir / "short.zip", archive);
  write_file(dir / folder + "b.zip", archive);
  const Launch launch = {.cwd = dir.path};

  Result r = run_dorvane({"-nu", input}, launch);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / input + ".fixed.zip"), repaired) << "beside the input";
  r = run_dorvane({"-nu", "-o", folder + "out.zip", "short.zip"}, launch);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / folder + "out.zip"), repaired) << "-o";
  r = run_dorvane({"-nui", folder + "b.zip"}, launch);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / folder + "b.zip"), repaired) << "-i";
  if (!kUnderWine) {  // symbolic links and TMPDIR are POSIX's
    ASSERT_EQ(shell(dir.path, "ln -s target.zip " + folder + "link.zip"), 0);
    r = run_dorvane({"-nu", "--output=" + folder + "link.zip", "short.zip"}, launch);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / folder + "target.zip"), repaired) << "through a link";
    EXPECT_TRUE(file_exists(dir / folder + "link.zip"));
    EXPECT_EQ(mode_of(dir / folder + "link.zip") & 0170000, 0120000u) << "the link stays";
    r = run_dorvane({"-nu", "-o", "-", "short.zip"},
                    {.cwd = dir.path, .environment = {"TMPDIR=" + dir / folder}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, repaired) << "through a scratch file in TMPDIR";
  }

  r = run_dorvane({input}, launch);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kNameTooLongText + kPromptText) << "the run without options";
}

INSTANTIATE_TEST_SUITE_P(Unix, DeepPaths, testing::ValuesIn(kDeepPaths), ByLabel());

// What a run with options prints of a repair, byte for byte: by default a
// line for each entry it changed, as --check lists one, with the reason
// (the walk's own: "walk", its mode now as --check shows it); with -v the
// record trace, as the runs printed it before the list (the walk's as the
// independent prediction gives it); with -q nothing.
struct Listed {
  const char* label;
  std::vector<std::string> args;  // before the archive
  std::string out;                // before the summary
  uint64_t changed;               // of the 4 entries
};

// A directory as Unix records one, a script made on MS-DOS, a program made
// on macOS, a program made on Unix.
const std::string kMixed = make_archive({{"d/", kMadeByUnix, 0x41ED0010},
                                         {"run.sh", kMadeByDos, 0x20, "#!/bin/sh\n"},
                                         {"mac", kMadeByMacos, 0x81ED0000, "x"},
                                         {"ok", kMadeByUnix, 0x81ED0000, "y"}})
                               .bytes;

const Listed kListed[] = {
    {"the walk", {"-n"}, "040755 -> 100755  d/ (walk)\n------ -> 100755  run.sh (walk)\n", 2},
    {"the walk, -v", {"-nv"}, predict(kMixed).trace, 2},
    {"--unix", {"-nu"}, "------ -> 100755  run.sh (unix)\n100755 -> 100755  mac (recorded)\n", 2},
    {"--unix, -v",
     {"-n", "--unix", "--verbose"},
     "central directory\n filename:d/\n mode:040755 kept\n\n"
     "central directory\n filename:run.sh\n mode:100755 set\n\n"
     "central directory\n filename:mac\n mode:100755 set\n\n"
     "central directory\n filename:ok\n mode:100755 kept\n\n" +
         kEndTrace,
     2},
    // The last entry's data lies against the directory: not read.
    {"-a", {"-na"}, "------ -> 100755  run.sh (content)\n100755 -> 100644  mac (default)\n", 2},
    {"-a, -v",
     {"-nav"},
     "central directory\n filename:d/\n mode:040755 kept (directory)\n\n"
     "central directory\n filename:run.sh\n mode:100755 set (content)\n\n"
     "central directory\n filename:mac\n mode:100644 set (default)\n\n"
     "central directory\n filename:ok\n mode:100755 kept (content not read, recorded)\n\n" +
         kEndTrace,
     2},
};

class Listing : public testing::TestWithParam<Listed> {};

TEST_P(Listing, OfARepair) {
  const Listed& c = GetParam();
  Workdir dir;
  write_file(dir / "in.zip", kMixed);
  std::vector<std::string> args = c.args;
  args.push_back("in.zip");
  const Result r = run_dorvane(args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.out + repaired_line("in.zip", c.changed, 4 - c.changed));
  const std::string output = read_file(dir / "in.zip.fixed.zip");

  // -q: nothing but the output, the same bytes.
  args.insert(args.begin(), "-q");
  const Result quiet = run_dorvane(args, {.cwd = dir.path});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(read_file(dir / "in.zip.fixed.zip"), output);
}

INSTANTIATE_TEST_SUITE_P(Unix, Listing, testing::ValuesIn(kListed), ByLabel());

}  // namespace
