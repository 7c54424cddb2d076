// SPDX-License-Identifier: MIT
// The real dorvane binary, run in a new session without a terminal, on
// archives made by real tools at test time and by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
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

// What a whole run makes of an archive the walk completes and of one it
// cannot: the message, the exit code, the output written or not. Which
// archives the walk completes is its own to tell (walk_test.cc).
TEST(Command, HandMadeArchives) {
  Workdir tools;
  ASSERT_TRUE(make_tree(tools));
  ASSERT_EQ(shell(tools.path, "cd src && zip -q -0 ../two.zip a.txt"), 0);
  const std::string two = read_file(tools / "two.zip");
  Expected broken_garbage = predict(two);
  broken_garbage.completes = false;
  broken_garbage.trace += "sig not found\n sig 58,59,5A,00\n";

  const struct {
    const char* label;
    std::string bytes;
    Expected expected;
  } cases[] = {
      {"empty file", "", {.completes = true, .predictable = true, .trace = "", .repaired = ""}},
      {"trailing garbage", two + "XYZ", broken_garbage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    expect_run(dir, "in.zip", c.expected);
  }
}

struct Refusal {
  const char* label;
  std::vector<std::string> args;
  int exit_code;
  std::string_view text;  // the message before the prompt
};

// Arguments that are refused with a message, in a directory holding a.zip and
// a directory folder.zip: nothing is written. The argument is the path as it
// is: nothing expands wildcards in it, as a C runtime on Windows may be built
// to do.
const Refusal kRefusals[] = {
    {"no argument", {}, 0, kUsageText},
    {"two arguments", {"a.zip", "a.zip"}, 0, kUsageText},
    {"three arguments", {"a.zip", "b", "c"}, 0, kUsageText},
    {"a missing file", {"missing.zip"}, 1, kNotFoundText},
    {"a directory", {"folder.zip"}, 1, kNotFoundText},
    {"an empty name", {""}, 1, kNotFoundText},
    {"a file in a missing directory", {"missing/dir/a.zip"}, 1, kNotFoundText},
    {"wildcard star dot zip", {"*.zip"}, 1, kNotFoundText},
    {"wildcard question mark dot zip", {"?.zip"}, 1, kNotFoundText},
    {"wildcard star alone", {"*"}, 1, kNotFoundText},
    {"a lone dash, a file name", {"-"}, 1, kNotFoundText},
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, ShowsTheMessageAndWritesNothing) {
  const Refusal& c = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  ASSERT_EQ(mkdir((dir / "folder.zip").c_str(), 0755), 0);
  Result r = run_dorvane(c.args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.out, c.text + kPromptText);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "folder.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Command, Refused, testing::ValuesIn(kRefusals), ByLabel());

// Help and version on standard output, exit code 0, no prompt; whatever else
// the options ask for.
TEST(Command, HelpAndVersion) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Result help = run_dorvane({"--help"}, {.cwd = dir.path});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: dorvane [OPTION]... [--] ARCHIVE...\n", 0), 0u) << help.out;
  for (const char* text : {"-u, --unix", "-n, --no-wait", "-h, --help", "-V, --version", "--json",
                           "-v, --verbose", "man dorvane", "standard output", "Exit status"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;

  Result version = run_dorvane({"--version"}, {.cwd = dir.path});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("dorvane " DORVANE_VERSION "\n", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("MIT License"), std::string::npos);

  for (const auto& [args, same] : {std::pair{std::vector<std::string>{"-h"}, &help},
                                   {{"-uh", "a.zip"}, &help},
                                   {{"-V"}, &version},
                                   {{"-nV", "a.zip"}, &version}}) {
    SCOPED_TRACE(args[0]);
    Result r = run_dorvane(args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, same->out);
  }
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
}

// Names that begin with a dash are archives where no option can stand: a
// lone dash without options, and anything after "--". With options a lone
// dash is standard input, and a file of that name is ./-.
TEST(Command, ArchivesNamedLikeOptions) {
  const struct {
    std::vector<std::string> args;
    std::string name;
    std::string out;
  } cases[] = {
      {{"-"}, "-", "end  of  central directory\n\n" + kDoneText + kPromptText},
      {{"-n", "./-"}, "-", repaired_line("./-", 0, 0)},
      {{"--", "-x"}, "-x", repaired_line("-x", 0, 0)},
      {{"-n", "--", "--help"}, "--help", repaired_line("--help", 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " after " + std::to_string(c.args.size() - 1) + " options");
    Workdir dir;
    write_file(dir / c.name, kEndOnly);
    Result r = run_dorvane(c.args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / (c.name + ".fixed.zip")), kEndOnly);
  }
}

// Options stand anywhere before "--" and are all read before any archive is
// touched: a --check after the archive writes nothing, -a after it counts,
// and a lone option after it is no longer the usage line of the run without
// options.
TEST(Command, OptionsAfterTheArchive) {
  Workdir dir;
  write_file(dir / "kept.zip",
             make_archive({{"run.sh", kMadeByUnix, 0x81A40000, "#!/bin/sh\n"}}).bytes);
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::vector<std::string> files;
  } cases[] = {
      {{"-n", "kept.zip", "--check", "-a"},
       1,
       "100644 -> 100755  run.sh (content)\nkept.zip: 1 of 1 entries would change\n",
       {"kept.zip"}},
      {{"-q", "kept.zip", "-a"}, 0, "", {"kept.zip", "kept.zip.fixed.zip"}},
      {{"kept.zip", "-nq"}, 0, "", {"kept.zip", "kept.zip.fixed.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Result r = run_dorvane(c.args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path), c.files);
    unlink((dir / "kept.zip.fixed.zip").c_str());
  }
  // -a after the archive took effect: the script is a program.
  ASSERT_EQ(run_dorvane({"-q", "kept.zip", "-a"}, {.cwd = dir.path}).exit_code, 0);
  EXPECT_EQ(run_dorvane({"-q", "--check", "-a", "kept.zip.fixed.zip"}, {.cwd = dir.path}).exit_code,
            0);
}

// A run with options whose standard output cannot be written says so on
// standard error and fails (--check with 2); the run without options keeps
// its exit code.
TEST(Command, StandardOutputThatCannotBeWritten) {
  if (kUnderWine) GTEST_SKIP() << "no /dev/full under Wine";
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"-n", "-o", "x.zip", "a.zip"}, 1},
      {{"-nc", "a.zip"}, 2},
      {{"-nu", "a.zip"}, 1},
      {{"--help"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    Result r = run_dorvane(c.args, {.cwd = dir.path, .stdout_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err,
              "dorvane: standard output: cannot write: " + std::string(strerror(ENOSPC)) + "\n");
  }
  Result plain = run_dorvane({"a.zip"}, {.cwd = dir.path, .stdout_file = "/dev/full"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "");
}

// With options, several archives are repaired in turn, each exactly as if it
// were alone: its trace (-v), its message and its output; exit
// code 1 if any failed. An archive that ends in a record cut short
// follows a longer one: the walk must see zeros past its end, not what the
// longer one left in memory.
TEST(Command, SeveralArchives) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r good.zip src && cd src && zip -q -0 ../small.zip a.txt"), 0);
  write_file(dir / "broken.zip", read_file(dir / "small.zip") + "XYZ");
  write_file(dir / "two-ends.zip", kEndOnly + kEndOnly);
  write_file(dir / "cut.zip", kEndOnly + "P");  // reads "PK\x05\x06" if the memory is stale
  const std::vector<std::string> names = {"good.zip", "missing.zip", "two-ends.zip",
                                          "cut.zip",  "broken.zip",  "small.zip"};

  // Each alone.
  const RunsAlone alone = run_each_alone(dir, {"-nv"}, names);
  EXPECT_EQ(alone.outputs[1], "(none)");
  EXPECT_EQ(alone.outputs[3], "(none)");
  EXPECT_EQ(alone.errs[1], error_line("missing.zip", kNotFoundEnglish));
  EXPECT_EQ(alone.outs[3], "end  of  central directory\n\nunknown header\n") << "cut.zip alone";
  EXPECT_EQ(alone.errs[3], error_line("cut.zip", kBrokenEnglish));

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-nv"}, {"--verbose", "--"}}) {
    SCOPED_TRACE(options[0]);
    expect_together_as_alone(dir, options, names, alone);
  }

  // All repaired: exit code 0.
  Result r = run_dorvane({"-n", "good.zip", "small.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "small.zip.fixed.zip"), alone.outputs[5]));
}

TEST(Command, SizeLimit) {
  Workdir dir;
  constexpr long kLimit = 64L * 1024 * 1024;

  // Exactly the limit is repaired.
  const std::string full = read_file(make_stored(dir, "full.zip", kLimit));
  ASSERT_EQ(full.size(), static_cast<size_t>(kLimit));
  Expected expected = predict(full);
  ASSERT_TRUE(expected.completes);
  Result r = run_dorvane({"full.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
  EXPECT_TRUE(same_bytes(read_file(dir / "full.zip.fixed.zip"), expected.repaired));
  EXPECT_EQ(r.err, "");

  // One byte more, or far more, is refused with the full length.
  make_stored(dir, "over.zip", kLimit + 1);
  write_file(dir / "sparse.zip", "");
  ASSERT_EQ(truncate((dir / "sparse.zip").c_str(), 5L << 30), 0);
  for (const auto& [name, length] :
       {std::pair{"over.zip"s, "67108865"s}, {"sparse.zip"s, "5368709120"s}}) {
    SCOPED_TRACE(name);
    Result over = run_dorvane({name}, {.cwd = dir.path});
    EXPECT_EQ(over.exit_code, 1);
    EXPECT_EQ(over.out, too_large_text(length) + kPromptText);
    EXPECT_EQ(over.err, "");
    EXPECT_FALSE(file_exists(dir / (name + ".fixed.zip")));
  }
}

// The longest input path: in bytes on Linux, in UTF-16 code units on
// Windows. Each part stays within a Linux file name's 255 bytes.
struct PathLimit {
  const char* label;
  std::string folders;  // made in the work directory, the paths inside it
  std::string longest;  // 245 units, whose output path just fits
  std::string too_long;
  std::string missing;  // as long as too_long, and no file
  const char* locale = "C";
  bool windows_only = false;
};

std::string repeated(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

const PathLimit kPathLimits[] = {
    {"bytes", "", std::string(241, 'a') + ".zip", std::string(242, 'a') + ".zip",
     std::string(246, 'b')},
    {"UTF-16 units", repeated("日", 80) + "/" + repeated("本", 80) + "/",
     repeated("語", 79) + ".zip", repeated("語", 80) + ".zip", repeated("無", 80) + ".zip",
     "C.UTF-8", true},
};

class PathLength : public testing::TestWithParam<PathLimit> {};

// The longest path is repaired; one unit longer is refused before anything
// is opened, a missing file of that length too.
TEST_P(PathLength, Limit) {
  const PathLimit& c = GetParam();
  if (c.windows_only && !kUnderWine) GTEST_SKIP() << "paths are bytes here";
  Workdir dir;
  ASSERT_EQ(shell(dir.path, "mkdir -p ./" + c.folders), 0);
  const Launch launch = {.cwd = dir.path, .locale = c.locale};
  const std::string longest = c.folders + c.longest;
  const std::string too_long = c.folders + c.too_long;
  write_file(dir / longest, kEndOnly);
  write_file(dir / too_long, kEndOnly);

  Result ok = run_dorvane({longest}, launch);
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out, "end  of  central directory\n\n" + kDoneText + kPromptText);
  EXPECT_EQ(read_file(dir / (longest + ".fixed.zip")), kEndOnly);

  for (const std::string& refused : {too_long, c.folders + c.missing}) {
    SCOPED_TRACE(refused);
    Result r = run_dorvane({refused}, launch);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kNameTooLongText + kPromptText);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(list_dir(dir / c.folders).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Command, PathLength, testing::ValuesIn(kPathLimits), ByLabel());

struct Name {
  const char* label;
  const char* name;
};

// Names in any characters, also where the ANSI code page of Windows cannot
// spell them. (Not a double quote: Windows allows none in a file name.)
const Name kNames[] = {
    {"katakana", "カナ.zip"},
    {"kanji, a space and single quotes", "日本語 'q' x.zip"},
    {"an emoji", "\xF0\x9F\x98\x80.zip"},
    {"a Latin letter with an accent", "é.zip"},
};

class NamesInAnyCharacters : public testing::TestWithParam<Name> {};

// The input is opened and gets its output beside it.
TEST_P(NamesInAnyCharacters, AreOpenedAndRepaired) {
  const std::string name = GetParam().name;
  Workdir dir;
  ASSERT_EQ(shell(dir.path,
                  "python3 -c 'import zipfile\n"
                  "zipfile.ZipFile(\"a.zip\",\"w\").writestr(\"カナ.txt\",b\"x\")'"),
            0);
  ASSERT_EQ(rename((dir / "a.zip").c_str(), (dir / name).c_str()), 0);
  expect_run(dir, name, predict(read_file(dir / name)));
}

INSTANTIATE_TEST_SUITE_P(Command, NamesInAnyCharacters, testing::ValuesIn(kNames), ByLabel());

struct AtOutputPath {
  const char* label;
  const char* prepare;  // run in the work directory, which holds a.zip (0640)
  bool saved;
  const char* repaired_at;  // the file that holds the repaired archive after
  bool link_stays;          // a.zip.fixed.zip is still a link
  mode_t mode;              // of the repaired file: the earlier one's, or new (0644)
};

const AtOutputPath kAtOutputPath[] = {
    {"nothing", "true", true, "a.zip.fixed.zip", false, 0644},
    {"an older output", "printf old > a.zip.fixed.zip && chmod 600 a.zip.fixed.zip", true,
     "a.zip.fixed.zip", false, 0600},
    {"a read-only file", "printf old > a.zip.fixed.zip && chmod 444 a.zip.fixed.zip", true,
     "a.zip.fixed.zip", false, 0444},
    {"a link to another file",
     "printf old > other && chmod 604 other && ln -s other a.zip.fixed.zip", true, "other", true,
     0604},
    // A link that leads to the input is replaced: the input is never written.
    {"a link to the input", "ln -s a.zip a.zip.fixed.zip", true, "a.zip.fixed.zip", false, 0640},
    {"a link to a link to the input", "ln -s a.zip mid && ln -s mid a.zip.fixed.zip", true,
     "a.zip.fixed.zip", false, 0640},
    {"a hard link to the input", "ln a.zip a.zip.fixed.zip", true, "a.zip.fixed.zip", false, 0640},
    {"a dangling link", "ln -s nowhere a.zip.fixed.zip", true, "nowhere", true, 0644},
    {"a directory", "mkdir a.zip.fixed.zip && touch a.zip.fixed.zip/keep", false, "", false, 0},
};

class WhatStandsAtTheOutputPath : public testing::TestWithParam<AtOutputPath> {};

// What stands at the output path beforehand is replaced all or nothing as
// truncating and writing it would change it: a link is followed to the file
// it names, which is replaced while the link stays, unless that file is the
// input, and an earlier file keeps its permission bits; a directory fails
// the run cleanly.
TEST_P(WhatStandsAtTheOutputPath, IsReplacedOrTheRunFailsCleanly) {
  const AtOutputPath& c = GetParam();
  if (kUnderWine && std::string_view(c.prepare).find("ln ") != std::string_view::npos)
    GTEST_SKIP() << "links are POSIX's here";
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src && rm -r src && chmod 640 a.zip && " +
                                std::string(c.prepare)),
            0);
  std::vector<std::string> after = list_dir(dir.path);
  if (c.saved && !file_exists(dir / c.repaired_at)) after.push_back(c.repaired_at);
  std::sort(after.begin(), after.end());
  const std::string input = read_file(dir / "a.zip");
  const Expected expected = predict(input);
  Result r = run_dorvane({"a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path), after) << "a file was left or taken away";
  struct stat st;
  ASSERT_EQ(lstat((dir / "a.zip.fixed.zip").c_str(), &st), 0);
  if (c.saved) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link_stays);
    EXPECT_TRUE(same_bytes(read_file(dir / c.repaired_at), expected.repaired));
    if (c.repaired_at != "a.zip"s) {
      EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
    }
    ASSERT_EQ(lstat((dir / c.repaired_at).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (!kUnderWine) {
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, expected.trace + kWriteFailedText + kPromptText);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(list_dir(dir / "a.zip.fixed.zip"), std::vector<std::string>{"keep"});
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
  }
}

INSTANTIATE_TEST_SUITE_P(Command, WhatStandsAtTheOutputPath, testing::ValuesIn(kAtOutputPath),
                         ByLabel());

// A device, a FIFO or a socket at the output's path is written into once the
// archive is whole, as cp writes into it, and stays what it was: with -o,
// and at INPUT.fixed.zip in the run without options. A FIFO's reader gets
// the repaired archive; a reader that never comes fails the test when its
// cat times out rather than hanging it.
TEST(Command, OutputIntoAFifoOrADevice) {
  if (kUnderWine) GTEST_SKIP() << "FIFOs and device nodes are POSIX's";
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src && rm -r src"), 0);
  const Expected expected = predict(read_file(dir / "a.zip"));
  struct Case {
    bool fifo;     // else a character device like /dev/null, where mknod may make one
    bool options;  // -o, else the run without options at a.zip.fixed.zip
  };
  for (const Case c : {Case{true, true}, {true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(std::string(c.fifo ? "a FIFO" : "a device") +
                 (c.options ? " at -o" : " at a.zip.fixed.zip, without options"));
    const std::vector<std::string> args =
        c.options ? std::vector<std::string>{"-nq", "-o", "out", "a.zip"}
                  : std::vector<std::string>{"a.zip"};
    const std::string out = c.options ? "" : expected.trace + kDoneText + kPromptText;
    const std::string node = dir / (c.options ? "out" : "a.zip.fixed.zip");
    if (!c.fifo && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      printf("a device skipped: mknod: %s (needs root)\n", strerror(errno));
      continue;
    }
    if (c.fifo) {
      ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    }
    std::thread reader;
    if (c.fifo) reader = std::thread([&] { shell(dir.path, "timeout 60 cat " + node + " > got"); });
    const Result r = run_dorvane(args, {.cwd = dir.path});
    if (reader.joinable()) reader.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode)) << "the node was replaced";
    if (c.fifo) {
      EXPECT_TRUE(same_bytes(read_file(dir / "got"), expected.repaired));
    }
    EXPECT_EQ(list_dir(dir.path).size(), c.fifo ? 3u : 2u) << "a file was left beside";
    unlink(node.c_str());
    unlink((dir / "got").c_str());
  }
}

// -o through a link replaces the file it names, keeping that file's
// permission bits, and the link stays.
TEST(Command, OutputThroughALink) {
  if (kUnderWine) GTEST_SKIP() << "symbolic links are POSIX's";
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  ASSERT_EQ(shell(dir.path,
                  "mkdir sub && printf old > sub/real.zip && chmod 600 sub/real.zip && "
                  "ln -s sub/real.zip out.zip"),
            0);
  const Result r = run_dorvane({"-nq", "-o", "out.zip", "a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((dir / "out.zip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir / "sub/real.zip"), kEndOnly);
  ASSERT_EQ(stat((dir / "sub/real.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{"real.zip"});
}

// The errors of a run with options name what could not be read or written,
// the output's path where it is the output, the scratch folder as such, with
// the system's reason; the run without options keeps its message.
TEST(Command, ErrorsNameWhatFailedAndWhy) {
  if (kUnderWine) GTEST_SKIP() << "the reasons are the POSIX system's";
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  ASSERT_EQ(mkdir((dir / "folder.zip").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop.zip", (dir / "loop.zip").c_str()), 0);
  const std::string no_tmp = "TMPDIR=" + dir / "none";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int exit_code;
    std::string err;
  } cases[] = {
      {"-o in a missing directory",
       {"-nq", "-o", "/nonexistent/dir/x.zip", "a.zip"},
       {},
       1,
       "dorvane: /nonexistent/dir/x.zip: cannot write: "s + strerror(ENOENT) + "\n"},
      {"-o a directory",
       {"-nq", "-o", "folder.zip", "a.zip"},
       {},
       1,
       "dorvane: folder.zip: cannot write: "s + strerror(EISDIR) + "\n"},
      {"-o a loop of links",
       {"-nq", "-o", "loop.zip", "a.zip"},
       {},
       1,
       "dorvane: loop.zip: cannot write: "s + strerror(ELOOP) + "\n"},
      {"a directory as the archive",
       {"-nq", "folder.zip"},
       {},
       1,
       "dorvane: folder.zip: cannot open: "s + strerror(EISDIR) + "\n"},
      {"a missing archive",
       {"-nq", "missing.zip"},
       {},
       1,
       "dorvane: missing.zip: file not found\n"},
      {"--check of standard input, TMPDIR missing",
       {"-nc", "-"},
       {"LC_ALL=C", no_tmp},
       2,
       "dorvane: " + dir / "none/" +
           ": cannot make a scratch file in this folder: " + strerror(ENOENT) + "\n"},
      {"-o -, TMPDIR missing",
       {"-nq", "-o", "-", "a.zip"},
       {"LC_ALL=C", no_tmp},
       1,
       "dorvane: " + dir / "none/" +
           ": cannot make a scratch file in this folder: " + strerror(ENOENT) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef DORVANE_UNDER_VALGRIND
    // valgrind makes files of its own in TMPDIR: without one it does not start.
    if (!c.environment.empty()) continue;
#endif
    const Result r = run_dorvane(c.args, {.cwd = dir.path, .locale_variables = c.environment});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "folder.zip", "loop.zip"}));
  }
}

struct Umask {
  const char* label;
  mode_t mask;
  mode_t mode;  // of the new output
};

const Umask kUmasks[] = {{"022", 022, 0644}, {"027", 027, 0640}, {"077", 077, 0600}};

class NewOutputTakesTheUmask : public testing::TestWithParam<Umask> {};

TEST_P(NewOutputTakesTheUmask, OfTheRun) {
  if (kUnderWine) GTEST_SKIP() << "Windows has no umask: a new file's access comes from its folder";
  const Umask& u = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  ASSERT_EQ(chmod((dir / "a.zip").c_str(), 0755), 0);
  ASSERT_EQ(run_dorvane({"a.zip"}, {.cwd = dir.path, .umask = u.mask}).exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "a.zip.fixed.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, u.mode);
}

INSTANTIATE_TEST_SUITE_P(Command, NewOutputTakesTheUmask, testing::ValuesIn(kUmasks), ByLabel());

// The temporary file beside the output, and the scratch file of -o -, are
// their owner's alone while they are filled; a new output gets the umask's
// mode once whole. Each run is held with its file made: its input a named
// pipe that the test has not written yet.
TEST(Command, TemporaryFilesArePrivate) {
  if (kUnderWine) GTEST_SKIP() << "named pipes and modes are POSIX's";
  Workdir dir, tmp;
  const std::string archive = make_archive({{"ok", kMadeByDos, 0x20, "x"}}).bytes;
  const struct {
    const char* label;
    std::vector<std::string> args;
    bool scratch;  // -o - of standard input, a.zip, with its scratch file in TMPDIR
  } rows[] = {
      {"without options", {"a.zip"}, false},
      {"--unix", {"-nu", "a.zip"}, false},
      {"-o - of standard input", {"-n", "-o", "-", "-"}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_EQ(mkfifo((dir / "a.zip").c_str(), 0600), 0);
    const pid_t pid =
        start_dorvane(row.args, {.cwd = dir.path,
                                 .umask = 002,
                                 .stdin_path = row.scratch ? dir / "a.zip" : "/dev/null",
                                 .environment = {"TMPDIR=" + tmp.path}});
    ASSERT_GT(pid, 0);
    // Opened once the run opens it to read.
    const int input = open((dir / "a.zip").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    // The file by its name, or an unlinked scratch file by the run's
    // descriptor of it.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::string made;
    for (const long deadline = now_ms() + kRunLimitMs; made.empty() && now_ms() < deadline;
         usleep(200)) {
      for (const std::string& name : list_dir(row.scratch ? fds : dir.path)) {
        char link[4096] = {};
        const std::string path = (row.scratch ? fds : dir.path) + "/" + name;
        if (row.scratch ? readlink(path.c_str(), link, sizeof link - 1) > 0 &&
                              strstr(link, "/.dorvane-") != nullptr
                        : name.rfind(".dorvane-", 0) == 0)
          made = path;
      }
    }
    ASSERT_FALSE(made.empty()) << "no temporary file";
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the file being filled is not private";
    EXPECT_EQ(write(input, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
    close(input);
    const Result r = wait_dorvane(pid);
    EXPECT_EQ(r.exit_code, 0);
    if (!row.scratch) {
      ASSERT_EQ(stat((dir / "a.zip.fixed.zip").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{});
    unlink((dir / "a.zip").c_str());
    unlink((dir / "a.zip.fixed.zip").c_str());
  }
}

// A file system too small for the output: the write fails, an older output
// stays exactly as it was, and no temporary file is left behind.
TEST(Command, FullFileSystem) {
  Workdir dir;
  const std::string mount_point = dir / "small";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  if (mount("dorvane-test", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};

  // Made outside: the archive and its output do not both fit.
  ASSERT_EQ(shell(dir.path,
                  "head -c 600000 /dev/urandom > data && zip -q -0 a.zip data && "
                  "mv a.zip small/ && printf old > small/a.zip.fixed.zip"),
            0);
  const std::string input = read_file(mount_point + "/a.zip");
  Result r = run_dorvane({"a.zip"}, {.cwd = mount_point});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, predict(input).trace + kWriteFailedText + kPromptText);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(mount_point + "/a.zip.fixed.zip"), "old");
  EXPECT_TRUE(same_bytes(read_file(mount_point + "/a.zip"), input));
  EXPECT_EQ(list_dir(mount_point), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
}

// Over the file size limit of the process (ulimit -f), the write fails as on
// a full file system, and the run reports it rather than ending by SIGXFSZ in
// the middle of the save.
TEST(Command, FileSizeLimit) {
  if (kUnderWine) GTEST_SKIP() << "a file size limit of the process is POSIX's; Windows has none";
  Workdir dir;
  const std::string input = read_file(make_stored(dir, "a.zip", 200 * 1024));
  Result r = run_dorvane({"a.zip"}, {.cwd = dir.path, .file_size_limit = 100 * 1024});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, predict(input).trace + kWriteFailedText + kPromptText);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
}

// A file whose length the file system states but cannot deliver in full.
TEST(Command, ShortReadIsAnError) {
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size <= static_cast<off_t>(read_file(path).size()))
    GTEST_SKIP() << "no file here that reads shorter than its stated length";
  Result r = run_dorvane({path}, {.cwd = "/"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kReadFailedText + kPromptText);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(file_exists(path + ".fixed.zip"));
}

// A pipe has no length: it is read to its end.
TEST(Command, NamedPipe) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src && mkfifo pipe big"), 0);
  const Expected expected = predict(read_file(dir / "a.zip"));

  ASSERT_EQ(shell(dir.path, "(cat a.zip > pipe &)"), 0);
  Result r = run_dorvane({"pipe"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
  EXPECT_TRUE(same_bytes(read_file(dir / "pipe.fixed.zip"), expected.repaired));
  EXPECT_EQ(r.err, "");

  ASSERT_EQ(shell(dir.path, "(head -c 67200000 /dev/zero > big 2>/dev/null &)"), 0);
  Result over = run_dorvane({"big"}, {.cwd = dir.path});
  EXPECT_EQ(over.exit_code, 1);
  EXPECT_EQ(over.out, too_large_text("67108865") + kPromptText);
  EXPECT_FALSE(file_exists(dir / "big.fixed.zip"));
}

// A reader of standard output that goes away does not stop the repair.
TEST(Command, ClosedStandardOutput) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src"), 0);
  Launch launch{.cwd = dir.path, .close_stdout_early = true};
  Result r = run_dorvane({"a.zip"}, launch);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(
      same_bytes(read_file(dir / "a.zip.fixed.zip"), predict(read_file(dir / "a.zip")).repaired));
}

// A pipe has no length to test first: one of exactly 64 MiB is repaired,
// one byte more is refused with the limit and one byte as its length.
TEST(Command, PipeAtAndOverTheLimit) {
  Workdir dir;
  constexpr long kLimit = 64L * 1024 * 1024;
  const Expected expected = predict(read_file(make_stored(dir, "at.zip", kLimit)));
  make_stored(dir, "over.zip", kLimit + 1);
  ASSERT_EQ(shell(dir.path, "mkfifo at over && (cat at.zip > at &) && (cat over.zip > over &)"), 0);
  Result r = run_dorvane({"at"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
  EXPECT_TRUE(same_bytes(read_file(dir / "at.fixed.zip"), expected.repaired));
  Result over = run_dorvane({"over"}, {.cwd = dir.path});
  EXPECT_EQ(over.exit_code, 1);
  EXPECT_EQ(over.out, too_large_text("67108865") + kPromptText);
  EXPECT_EQ(list_dir(dir.path),
            (std::vector<std::string>{"at", "at.fixed.zip", "at.zip", "over", "over.zip"}));
}

// An input that grows or shrinks while it is copied: the output is the
// input, of the length it had when opened, repaired; or, where it shrank
// before the copy was done, the run fails and leaves nothing. What the walk
// patches is the copy, so no change reaches the output half made.
TEST(Command, InputChangedWhileCopied) {
  if (kUnderWine) GTEST_SKIP() << "Windows keeps an open file from being shortened";
  Workdir dir;
  const std::string input = read_file(make_stored(dir, "a.zip", 48L * 1024 * 1024));
  const Expected expected = predict(input);
  const auto started = [&] {
    for (const std::string& name : list_dir(dir.path))
      if (name.rfind(".dorvane-", 0) == 0 || name == "a.zip.fixed.zip") return true;
    return false;
  };
  for (const bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    write_file(dir / "a.zip", input);
    const pid_t pid = start_dorvane({"a.zip"}, {.cwd = dir.path});
    ASSERT_GT(pid, 0);
    const long deadline = now_ms() + kRunLimitMs;
    while (!started() && now_ms() < deadline) usleep(100);
    if (grows) {
      ASSERT_EQ(shell(dir.path, "head -c 1048576 /dev/zero >> a.zip"), 0);
    } else {
      ASSERT_EQ(truncate((dir / "a.zip").c_str(), static_cast<off_t>(input.size() / 2)), 0);
    }
    const Result r = wait_dorvane(pid);
    if (grows || r.exit_code == 0) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), expected.repaired));
      unlink((dir / "a.zip.fixed.zip").c_str());
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.signal, 0);
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
  }
}

// Standard streams closed at the start: no file of the run may take their
// descriptors, or the trace, written to descriptor 1, would land in it. An
// archive of 5,000 entries has a trace of several full blocks.
TEST(Command, ClosedStandardStreams) {
  if (kUnderWine) GTEST_SKIP() << "no Windows file takes a standard handle's place";
  Workdir dir;
  ASSERT_EQ(shell(dir.path,
                  "python3 -c 'import zipfile\n"
                  "with zipfile.ZipFile(\"a.zip\",\"w\") as z:\n"
                  "  for i in range(5000): z.writestr(\"f%04d\"%i,b\"x\")'"),
            0);
  const std::string input = read_file(dir / "a.zip");
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::vector<int> closed;
  } cases[] = {
      {"stdin and stdout", {"a.zip"}, {0, 1}},
      {"all three", {"a.zip"}, {0, 1, 2}},
      {"stdout", {"a.zip"}, {1}},
      {"--unix, stdin and stdout", {"-nu", "a.zip"}, {0, 1}},
      {"--unix, all three", {"-nu", "a.zip"}, {0, 1, 2}},
      {"--unix, stdout", {"-nu", "a.zip"}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef DORVANE_UNDER_VALGRIND
    // valgrind refuses descriptor 2 to the program it runs: with it closed,
    // every open of the run fails there, which says nothing of dorvane.
    if (c.closed.back() == 2) continue;
#endif
    unlink((dir / "a.zip.fixed.zip").c_str());
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      // Standard input is opened first, so that it cannot take the place of
      // a closed standard output (read-only, where writes would fail).
      const int in = c.closed[0] == 0 ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
      for (int fd : c.closed) close(fd);
      exec_dorvane(c.args, {.cwd = dir.path}, in);
    }
    const Result r = wait_dorvane(pid);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
    const Expected expected = c.args.size() == 1 ? predict(input) : predict_unix(input);
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), expected.repaired));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
  }
}

// Where the repaired archive goes with -o, -i and `-`: its bytes are those
// of the run that writes a.zip.fixed.zip beside it with the same options,
// and so is its trace, on standard error where standard output carries the
// archive. Standard input and output are a pipe or a file.
struct Placement {
  const char* label;
  std::vector<std::string> args;
  std::string reference;        // the options of the run beside a.zip: "-n" or "-nu"
  std::string written;          // the file the archive goes to; "" for standard output
  const char* stdin_from = "";  // "", "file" (a.zip) or "pipe" (a.zip through a FIFO)
  bool stdout_file = false;     // standard output is a file, not a pipe
};

const Placement kPlacements[] = {
    {"-o a file", {"-n", "-o", "out.zip", "a.zip"}, "-n", "out.zip"},
    {"--output= a file, --unix", {"-nu", "--output=out.zip", "a.zip"}, "-nu", "out.zip"},
    {"-o a file without -n: no console, no prompt", {"-o", "out.zip", "a.zip"}, "-n", "out.zip"},
    {"-o - to a pipe", {"-n", "-o", "-", "a.zip"}, "-n", ""},
    {"-o - to a file", {"-nu", "-o-", "a.zip"}, "-nu", "", "", true},
    {"-o - without -n and no terminal: no prompt", {"-o", "-", "a.zip"}, "-n", ""},
    {"- from a pipe to a pipe", {"-n", "-"}, "-n", "", "pipe"},
    {"- from a file to a file", {"-nu", "-"}, "-nu", "", "file", true},
    {"- from a pipe, --unix to a pipe", {"-nu", "-"}, "-nu", "", "pipe"},
    {"- from a file, -o a file", {"-n", "-o", "out.zip", "-"}, "-n", "out.zip", "file"},
    {"a file named - as ./-", {"-n", "./-"}, "-n", "-.fixed.zip"},
    {"-i", {"-ni", "a.zip"}, "-n", "a.zip"},
    {"-i, --unix", {"-nu", "--in-place", "a.zip"}, "-nu", "a.zip"},
};

class Placements : public testing::TestWithParam<Placement> {};

TEST_P(Placements, AreTheRunBesideIt) {
  const Placement& c = GetParam();
  Workdir dir, io;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src && rm -r src && chmod 640 a.zip"), 0);
  const std::string input = read_file(dir / "a.zip");
  const Result reference = run_dorvane({c.reference, "a.zip"}, {.cwd = dir.path});
  ASSERT_EQ(reference.exit_code, 0);
  const std::string repaired = read_file(dir / "a.zip.fixed.zip");
  ASSERT_EQ(unlink((dir / "a.zip.fixed.zip").c_str()), 0);
  if (c.args.back() == "./-") {
    ASSERT_EQ(rename((dir / "a.zip").c_str(), (dir / "-").c_str()), 0);
  }

  Launch launch{.cwd = dir.path};
  if (c.stdin_from == "file"s) launch.stdin_path = dir / "a.zip";
  if (c.stdin_from == "pipe"s) {
    ASSERT_EQ(shell(io.path, "mkfifo in && (cat " + dir / "a.zip" + " > in &)"), 0);
    launch.stdin_path = io / "in";
  }
  if (c.stdout_file) launch.stdout_file = io / "out";
  const Result r = run_dorvane(c.args, launch);
  EXPECT_EQ(r.exit_code, 0) << r.err;

  // The reference's summary names a.zip and a.zip.fixed.zip; this run's, the
  // archive as given and its output, standard input and output as such.
  std::string messages = reference.out;
  const std::string summary = "a.zip: repaired into a.zip.fixed.zip";
  const size_t at = messages.find(summary);
  ASSERT_NE(at, std::string::npos) << messages;
  const std::string output = c.written.empty()        ? "standard output"
                             : c.args.back() == "./-" ? "./" + c.written
                                                      : c.written;
  const std::string archive = c.args.back() == "-" ? "standard input" : c.args.back();
  messages.replace(at, summary.size(), archive + ": repaired into " + output);
  if (c.written.empty()) {
    EXPECT_TRUE(same_bytes(c.stdout_file ? read_file(io / "out") : r.out_bytes, repaired));
    EXPECT_EQ(r.err, messages);
  } else {
    EXPECT_TRUE(same_bytes(read_file(dir / c.written), repaired));
    EXPECT_EQ(r.out, messages);
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> files = {c.args.back() == "./-" ? "-" : "a.zip"};
  if (!c.written.empty()) files.push_back(c.written);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  EXPECT_EQ(list_dir(dir.path), files) << "a file other than the output was made";
  // -i keeps the input's permission bits; elsewhere the input is untouched.
  struct stat st;
  ASSERT_EQ(stat((dir / files[0]).c_str(), &st), 0);
  if (!kUnderWine) {
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  if (c.written != "a.zip" && files[0] == "a.zip") {
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
  }
}

INSTANTIATE_TEST_SUITE_P(Command, Placements, testing::ValuesIn(kPlacements), ByLabel());

// -i that cannot finish (the file size limit stops the write half-way):
// the input as it was, with its mode, and nothing left beside it.
TEST(Command, InPlaceFailingHalfWayLeavesTheInput) {
  if (kUnderWine) GTEST_SKIP() << "no file size limit under Wine";
  Workdir dir;
  ASSERT_EQ(shell(dir.path,
                  "head -c 20000 /dev/urandom > r.bin && zip -q -0 a.zip r.bin && rm r.bin &&"
                  " chmod 600 a.zip"),
            0);
  const std::string input = read_file(dir / "a.zip");
  for (const char* option : {"-ni", "-niu"}) {
    SCOPED_TRACE(option);
    const Result r = run_dorvane({option, "a.zip"}, {.cwd = dir.path, .file_size_limit = 10000});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
    struct stat st;
    ASSERT_EQ(stat((dir / "a.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// -i keeps the whole mode, setuid, setgid and sticky included, and as root
// the owner and group. Under Wine, the read-only attribute, which a file
// without its owner's write bit has there.
TEST(Command, InPlaceKeepsModeAndOwner) {
  const bool root = geteuid() == 0 && !kUnderWine;
  Workdir dir;
  for (const mode_t mode : {0600, 0444, 04755, 02750, 01644}) {
    SCOPED_TRACE(std::to_string(mode));
    if (kUnderWine && mode != 0600 && mode != 0444) continue;
    write_file(dir / "a.zip", kEndOnly);
    // The owner first: a change of owner clears setuid.
    if (root) {
      ASSERT_EQ(chown((dir / "a.zip").c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(chmod((dir / "a.zip").c_str(), mode), 0);
    const Result r = run_dorvane({"-nq", "-i", "a.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir / "a.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (kUnderWine ? S_IWUSR : 07777), mode & (kUnderWine ? S_IWUSR : 07777));
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
  }
}

// -i through a link repairs the file it names and the link stays; on a FIFO
// it is an error that leaves the FIFO as it was, without waiting for a
// writer (one that comes is never read from).
TEST(Command, InPlaceThroughALinkAndOnAFifo) {
  if (kUnderWine) GTEST_SKIP() << "symbolic links and FIFOs are POSIX's";
  Workdir dir;
  write_file(dir / "a.zip",
             make_archive({{"run.sh", kMadeByUnix, 0x81A40000, "#!/bin/sh\n"}}).bytes);
  ASSERT_EQ(shell(dir.path, "mkdir sub && mv a.zip sub/ && ln -s sub/a.zip link.zip && mkfifo f"),
            0);
  const Result linked = run_dorvane({"-nq", "-a", "-i", "link.zip"}, {.cwd = dir.path});
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.zip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(run_dorvane({"-nqca", "sub/a.zip"}, {.cwd = dir.path}).exit_code, 0)
      << "the file the link names was not repaired";
  EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{"a.zip"});

  // The writer opens the FIFO under its timeout, and holds none of the
  // test's streams.
  ASSERT_EQ(shell(dir.path, "(timeout 10 sh -c 'exec cat sub/a.zip > f' >/dev/null 2>&1 &)"), 0);
  const Result fifo = run_dorvane({"-n", "-i", "f"}, {.cwd = dir.path});
  EXPECT_EQ(fifo.exit_code, 1);
  EXPECT_EQ(fifo.err, "dorvane: f: not a regular file: -i replaces regular files only\n");
  ASSERT_EQ(lstat((dir / "f").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"f", "link.zip", "sub"}));
}

// --check reads standard input too: what it says of a pipe is what it says
// of the file.
TEST(Command, CheckOfStandardInput) {
  Workdir dir, io;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src"), 0);
  const Result reference = run_dorvane({"-nc", "a.zip"}, {.cwd = dir.path});
  ASSERT_EQ(shell(io.path, "mkfifo in && (cat " + dir / "a.zip" + " > in &)"), 0);
  const Result r = run_dorvane({"-nc", "-"}, {.cwd = dir.path, .stdin_path = io / "in"});
  EXPECT_EQ(r.exit_code, reference.exit_code);
  ASSERT_EQ(reference.out.rfind("a.zip: ", 0), 0u) << reference.out;
  EXPECT_EQ(r.out, "standard input: " + reference.out.substr(7));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "src"}));
}

}  // namespace
