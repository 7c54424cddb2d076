// SPDX-License-Identifier: MIT
// The real dorvane binary, run in a new session without a terminal, on
// archives made by real tools at test time and by hand.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// Runs dorvane on `name` in `dir` and checks everything a run leaves behind:
// stdout byte for byte, the exit code, the output file, the untouched input,
// and that no other file appeared.
void expect_run(const Workdir& dir, const std::string& name, const Expected& expected) {
  ASSERT_TRUE(expected.predictable) << name << ": the test cannot predict this archive's run";
  const std::string input = read_file(dir / name);
  keep_as_seed(input);
  std::vector<std::string> files = list_dir(dir.path);
  // A UTF-8 locale: names in any characters reach the Windows build intact.
  Result r = run_dorvane({name}, {.cwd = dir.path, .locale = "C.UTF-8"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(read_file(dir / name), input)) << "the input of " << name << " changed";
  if (expected.completes) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
    EXPECT_TRUE(same_bytes(read_file(dir / (name + ".fixed.zip")), expected.repaired))
        << "output of " << name << " differs from the prediction";
    files.push_back(name + ".fixed.zip");
    std::sort(files.begin(), files.end());
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, expected.trace + kBrokenText + kPromptText);
  }
  EXPECT_EQ(list_dir(dir.path), files);
}

struct Tool {
  const char* label;
  const char* command;  // the tool needed to make the archive
  const char* make;     // makes out.zip from src/ in the work directory
  bool completes;       // whether the walk is expected to tile the archive
};

// Archives from real tools. bsdtar and jar (without 0) write data descriptors:
// their local headers state size zero, so the walk steps into the data.
const Tool kTools[] = {
    {"Info-ZIP zip", "zip", "zip -q -r out.zip src", true},
    {"Info-ZIP zip, stored, with a comment", "zip",
     "zip -q -0 -r out.zip src && echo 'a comment' | zip -q -z out.zip", true},
    {"Python zipfile", "python3",
     "python3 -c 'import zipfile,os\n"
     "z=zipfile.ZipFile(\"out.zip\",\"w\",zipfile.ZIP_DEFLATED)\n"
     "[z.write(os.path.join(d,f)) for d,_,fs in sorted(os.walk(\"src\")) for f in sorted(fs)]\n"
     "z.comment=b\"made by python\"\nz.close()'",
     true},
    {"7-Zip", "7z", "7z a -tzip -bd -bso0 out.zip src", true},
    {"jar, stored", "jar", "jar cf0M out.zip -C src .", true},
    {"jar, with data descriptors", "jar", "jar cfM out.zip -C src .", false},
    {"bsdtar, with data descriptors", "bsdtar", "bsdtar -a -cf out.zip src", false},
};

class RealTools : public testing::TestWithParam<Tool> {};

TEST_P(RealTools, RepairsTheArchive) {
  const Tool& tool = GetParam();
  ASSERT_TRUE(installed(tool.command));
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, std::string(tool.make) + " >/dev/null"), 0);
  Expected expected = predict(read_file(dir / "out.zip"));
  EXPECT_EQ(expected.completes, tool.completes);
  expect_run(dir, "out.zip", expected);
}

INSTANTIATE_TEST_SUITE_P(Command, RealTools, testing::ValuesIn(kTools), ByLabel());

// Every extractor that honours Unix modes gives the files rwxr-xr-x.
class Extractors : public testing::TestWithParam<Extractor> {};

TEST_P(Extractors, GiveTheRepairedFilesRwxrXrX) {
  const Extractor& e = GetParam();
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r out.zip src"), 0);
  ASSERT_EQ(run_dorvane({"out.zip"}, {.cwd = dir.path}).exit_code, 0);
  EXPECT_EQ(shell(dir.path, "unzip -tq out.zip.fixed.zip >/dev/null"), 0);

  ASSERT_TRUE(installed(e.label));
  ASSERT_EQ(shell(dir.path, "umask 022 && " + std::string(e.extract)), 0);
  for (const char* file :
       {"x/src/a.txt", "x/src/empty", "x/src/bin/run.sh", "x/src/docs/numbers.txt"}) {
    struct stat st;
    ASSERT_EQ(stat((dir / file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << file;
  }
  EXPECT_TRUE(same_bytes(read_file(dir / "x/src/docs/numbers.txt"),
                         read_file(dir / "src/docs/numbers.txt")));
}

INSTANTIATE_TEST_SUITE_P(Command, Extractors, testing::ValuesIn(kExtractors), ByLabel());

// Archives put together from the parts of two made by zip. Each row is built
// from archives made at test time: a table with SCOPED_TRACE.
TEST(Command, HandMadeArchives) {
  Workdir tools;
  ASSERT_TRUE(make_tree(tools));
  ASSERT_EQ(shell(tools.path, "zip -q -r one.zip src && cd src && zip -q -0 ../two.zip a.txt"), 0);
  const std::string one = read_file(tools / "one.zip");
  const std::string two = read_file(tools / "two.zip");

  auto joined = [](Expected a, const Expected& b) {
    a.trace += b.trace;
    a.repaired += b.repaired;
    return a;
  };
  Expected broken_garbage = predict(two);
  broken_garbage.completes = false;
  broken_garbage.trace += "sig not found\n sig 58,59,5A,00\n";
  Expected broken_unknown = predict(two);
  broken_unknown.completes = false;
  broken_unknown.trace += "unknown header\n";

  const struct {
    const char* label;
    std::string bytes;
    Expected expected;
  } cases[] = {
      {"empty file", "", {.completes = true, .predictable = true, .trace = "", .repaired = ""}},
      {"end record only",
       kEndOnly,
       {.completes = true,
        .predictable = true,
        .trace = "end  of  central directory\n\n",
        .repaired = kEndOnly}},
      {"second archive appended", one + two, joined(predict(one), predict(two))},
      {"trailing garbage", two + "XYZ", broken_garbage},
      {"a trailing P", two + "P", broken_unknown},
      {"a data descriptor signature after the end", two + "PK\x07\x08"s, broken_unknown},
      {"a self-extracting stub in front",
       "MZ\x90\x00"s + two,
       {.completes = false,
        .predictable = true,
        .trace = "sig not found\n sig 4D,5A,90,00\n",
        .repaired = ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    expect_run(dir, "in.zip", c.expected);
  }
}

TEST(Command, RepairingTwiceChangesNothingMore) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src"), 0);
  ASSERT_EQ(run_dorvane({"a.zip"}, {.cwd = dir.path}).exit_code, 0);
  Result r = run_dorvane({"a.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(
      same_bytes(read_file(dir / "a.zip.fixed.zip.fixed.zip"), read_file(dir / "a.zip.fixed.zip")));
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
    // Options stand before the archives: after one they are file names.
    {"an option after the archive", {"a.zip", "-n"}, 0, kUsageText},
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

// What follows the line naming the problem of every usage error.
const std::string kUsageErrorTail =
    "Usage: dorvane [OPTION]... [--] ARCHIVE...\n"
    "Try 'dorvane --help' for more information.\n";

struct OptionError {
  const char* label;
  std::vector<std::string> args;
  std::string problem;  // the first line on standard error
  bool waits;           // whether the key prompt follows, on standard output
};

const OptionError kOptionErrors[] = {
    {"an unknown letter", {"-x", "a.zip"}, "dorvane: unknown option '-x'\n", true},
    {"an unknown letter beside -n", {"-xn", "a.zip"}, "dorvane: unknown option '-x'\n", false},
    {"an unknown long option", {"--bogus", "a.zip"}, "dorvane: unknown option '--bogus'\n", true},
    {"the first of two unknown ones",
     {"--zip", "-q", "a.zip"},
     "dorvane: unknown option '--zip'\n",
     true},
    {"a long option with a value",
     {"--unix=yes", "a.zip"},
     "dorvane: unknown option '--unix=yes'\n",
     true},
    {"a very long unknown option",
     {"--" + std::string(70, 'o')},
     "dorvane: unknown option '--" + std::string(62, 'o') + "...'\n",
     true},
    {"-n without an archive", {"-n"}, "dorvane: no archive given\n", false},
    {"-u without an archive", {"-u"}, "dorvane: no archive given\n", true},
    {"-- without an archive", {"--"}, "dorvane: no archive given\n", true},
};

class OptionErrors : public testing::TestWithParam<OptionError> {};

// A usage error in the options: what was wrong and the usage on standard
// error, exit code 2, nothing opened or written; the key wait unless -n.
TEST_P(OptionErrors, AreUsageErrors) {
  const OptionError& c = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Result r = run_dorvane(c.args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, c.problem + kUsageErrorTail);
  EXPECT_EQ(r.out, c.waits ? kPromptText : "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
}

INSTANTIATE_TEST_SUITE_P(Command, OptionErrors, testing::ValuesIn(kOptionErrors), ByLabel());

// Help and version on standard output, exit code 0, no prompt; whatever else
// the options ask for.
TEST(Command, HelpAndVersion) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Result help = run_dorvane({"--help"}, {.cwd = dir.path});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: dorvane [OPTION]... [--] ARCHIVE...\n", 0), 0u) << help.out;
  for (const char* text : {"-u, --unix", "-n, --no-wait", "-h, --help", "-V, --version",
                           "standard output", "Exit status"})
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
// lone dash, and anything after "--".
TEST(Command, ArchivesNamedLikeOptions) {
  const struct {
    std::vector<std::string> args;
    std::string name;
    bool waits;
  } cases[] = {
      {{"-"}, "-", true},
      {{"-n", "-"}, "-", false},
      {{"--", "-x"}, "-x", true},
      {{"-n", "--", "--help"}, "--help", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " after " + std::to_string(c.args.size() - 1) + " options");
    Workdir dir;
    write_file(dir / c.name, kEndOnly);
    Result r = run_dorvane(c.args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "end  of  central directory\n\n" + kDoneText + (c.waits ? kPromptText : ""));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / (c.name + ".fixed.zip")), kEndOnly);
  }
}

// With options, several archives are repaired in turn, each exactly as if it
// were alone: its trace, its message and its output; one prompt at the end,
// and exit code 1 if any failed. An archive that ends in a record cut short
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

  // Each alone, as the one-archive run.
  std::string together;
  std::vector<std::string> outputs;
  for (const std::string& name : names) {
    Result alone = run_dorvane({name}, {.cwd = dir.path});
    ASSERT_GE(alone.out.size(), kPromptText.size());
    together += alone.out.substr(0, alone.out.size() - kPromptText.size());
    const std::string output = dir / (name + ".fixed.zip");
    outputs.push_back(file_exists(output) ? read_file(output) : "(none)");
    unlink(output.c_str());
  }
  EXPECT_EQ(outputs[1], "(none)");
  EXPECT_EQ(outputs[3], "(none)");
  EXPECT_NE(together.find("end  of  central directory\n\nunknown header\n" + kBrokenText),
            std::string::npos)
      << "cut.zip alone";

  for (const auto& [options, prompt] :
       {std::pair{std::vector<std::string>{"-n"}, std::string_view()}, {{"--"}, kPromptText}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = options;
    args.insert(args.end(), names.begin(), names.end());
    Result r = run_dorvane(args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, together + prompt);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string output = dir / (names[i] + ".fixed.zip");
      EXPECT_TRUE(same_bytes(file_exists(output) ? read_file(output) : "(none)", outputs[i]))
          << names[i];
      unlink(output.c_str());
    }
  }

  // All repaired: exit code 0.
  Result r = run_dorvane({"-n", "good.zip", "small.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "small.zip.fixed.zip"), outputs[5]));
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

// Runs dorvane on `longest`, the longest input path allowed, and on
// `too_long`, one unit longer, both holding an empty archive: the first is
// repaired, the second refused before anything is opened.
void expect_path_limit(const Workdir& dir, const std::string& longest, const std::string& too_long,
                       const Options& options) {
  write_file(dir / longest, kEndOnly);
  write_file(dir / too_long, kEndOnly);

  Result ok = run_dorvane({longest}, options);
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out, "end  of  central directory\n\n" + kDoneText + kPromptText);
  EXPECT_EQ(read_file(dir / (longest + ".fixed.zip")), kEndOnly);

  Result refused = run_dorvane({too_long}, options);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, kNameTooLongText + kPromptText);
  EXPECT_EQ(refused.err, "");
  EXPECT_FALSE(file_exists(dir / (too_long + ".fixed.zip")));
}

TEST(Command, PathLength) {
  Workdir dir;
  // 245 bytes is the longest input path: its output path just fits.
  expect_path_limit(dir, std::string(241, 'a') + ".zip", std::string(242, 'a') + ".zip",
                    {.cwd = dir.path});
  // Refused before anything is opened: a missing file of that length too.
  Result missing = run_dorvane({std::string(246, 'b')}, {.cwd = dir.path});
  EXPECT_EQ(missing.out, kNameTooLongText + kPromptText);
  EXPECT_EQ(list_dir(dir.path).size(), 3u);
}

// On Windows the path counts UTF-16 code units, not bytes.
TEST(Command, PathLengthInUtf16Units) {
  if (!kUnderWine) GTEST_SKIP() << "paths are bytes here, as PathLength tests";
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    while (n-- > 0) r += s;
    return r;
  };
  Workdir dir;
  // Each part stays within a Linux file name's 255 bytes.
  const std::string folders = repeat("日", 80) + "/" + repeat("本", 80) + "/";
  ASSERT_EQ(shell(dir.path, "mkdir -p " + folders), 0);
  expect_path_limit(dir, folders + repeat("語", 79) + ".zip" /* 245 units */,
                    folders + repeat("語", 80) + ".zip", {.cwd = dir.path, .locale = "C.UTF-8"});
  EXPECT_EQ(list_dir(dir / folders).size(), 3u);
}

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
  const char* prepare;  // run in the work directory, which holds a.zip
  bool saved;
};

const AtOutputPath kAtOutputPath[] = {
    {"nothing", "true", true},
    {"an older output", "printf old > a.zip.fixed.zip", true},
    {"a link to the input", "ln -s a.zip a.zip.fixed.zip", true},
    {"a dangling link", "ln -s nowhere a.zip.fixed.zip", true},
    {"a directory", "mkdir a.zip.fixed.zip && touch a.zip.fixed.zip/keep", false},
    {"a read-only file", "printf old > a.zip.fixed.zip && chmod 444 a.zip.fixed.zip", true},
};

class WhatStandsAtTheOutputPath : public testing::TestWithParam<AtOutputPath> {};

// Whatever stands at the output path beforehand is replaced by a new file,
// never written through; where it cannot be replaced, the run fails cleanly.
TEST_P(WhatStandsAtTheOutputPath, IsReplacedOrTheRunFailsCleanly) {
  const AtOutputPath& c = GetParam();
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r a.zip src && rm -r src && " + std::string(c.prepare)), 0);
  const std::string input = read_file(dir / "a.zip");
  const Expected expected = predict(input);
  Result r = run_dorvane({"a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(read_file(dir / "a.zip"), input));
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
  struct stat st;
  ASSERT_EQ(lstat((dir / "a.zip.fixed.zip").c_str(), &st), 0);
  if (c.saved) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), expected.repaired));
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, expected.trace + kWriteFailedText + kPromptText);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(list_dir(dir / "a.zip.fixed.zip"), std::vector<std::string>{"keep"});
  }
}

INSTANTIATE_TEST_SUITE_P(Command, WhatStandsAtTheOutputPath, testing::ValuesIn(kAtOutputPath),
                         ByLabel());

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
  Options options{.cwd = dir.path, .close_stdout_early = true};
  Result r = run_dorvane({"a.zip"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(
      same_bytes(read_file(dir / "a.zip.fixed.zip"), predict(read_file(dir / "a.zip")).repaired));
}

// Signals whose default action ends the process. Under Wine, SIGINT reaches
// the Windows build as Ctrl+C, a console control event it can hold; SIGTERM
// ends it outright, like TerminateProcess, and Wine keeps others for itself.
std::vector<int> end_signals() {
  if (kUnderWine) return {SIGINT};
  return {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
          SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGRTMIN};
}

// SIGTERM, SIGUSR1, ...: a real-time signal has no abbreviation of its own.
std::string signal_name(int sig) {
  const char* name = sigabbrev_np(sig);
  return "SIG"s + (name != nullptr ? name : "RTMIN");
}

// Whether a run ended by `sig`. Wine reports a Windows program that Ctrl+C
// ended with exit code 0, as it reports one that completed.
bool ended_by(const Result& r, int sig) {
  return r.signal == sig || (kUnderWine && r.exit_code == 0);
}

struct SignalledRun {
  bool in_save = false;   // the signal was sent while a temporary file existed
  bool replaced = false;  // the old output was replaced by the complete new one
  Result result;
};

bool temp_file_in(const Workdir& dir) {
  for (const std::string& name : list_dir(dir.path))
    if (name.rfind(".dorvane-", 0) == 0) return true;
  return false;
}

bool old_output_in(const Workdir& dir) {
  struct stat st;
  return stat((dir / "a.zip.fixed.zip").c_str(), &st) == 0 && st.st_size == 3;
}

// Runs dorvane with `args` (ending in a.zip) in `dir` over an older output
// and sends it `sig` after `delay_us`, or with no delay as soon as its
// temporary file exists. Checks that the run leaves the old output or the
// complete `repaired` one, and no other file.
SignalledRun run_signalled(const Workdir& dir, const std::vector<std::string>& args, int sig,
                           std::optional<long> delay_us, const std::string& repaired) {
  SignalledRun run;
  write_file(dir / "a.zip.fixed.zip", "old");
  const pid_t pid = start_dorvane(args, {.cwd = dir.path});
  EXPECT_GT(pid, 0) << "dorvane could not be started";
  if (delay_us) {
    usleep(static_cast<useconds_t>(*delay_us));
  } else {
    const long deadline = now_ms() + kRunLimitMs;
    while (!(run.in_save = temp_file_in(dir)) && old_output_in(dir) && now_ms() < deadline)
      usleep(500);
  }
  signal_dorvane(pid, sig);
  run.result = wait_dorvane(pid);
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
  const std::string output = read_file(dir / "a.zip.fixed.zip");
  run.replaced = output != "old";
  if (run.replaced) {
    EXPECT_TRUE(same_bytes(output, repaired));
  }
  EXPECT_TRUE(ended_by(run.result, sig) || (run.replaced && run.result.exit_code == 0))
      << "exit code " << run.result.exit_code << ", signal " << run.result.signal << " "
      << run.result.err;
  return run;
}

struct Interrupt {
  int sig;
  bool unix_repair;  // the run with --unix, whose temporary file is the copy it marks
};

void PrintTo(const Interrupt& i, std::ostream* os) {
  *os << signal_name(i.sig) << (i.unix_repair ? " with --unix" : "");
}

class SignalDuringTheSave : public testing::TestWithParam<Interrupt> {};

// A signal at any moment leaves either the old output or the complete new
// one, and never a temporary file; one that arrives during the save takes
// effect once the output is in place.
TEST_P(SignalDuringTheSave, LeavesTheOldOrTheCompleteOutput) {
  const int sig = GetParam().sig;
  const std::vector<std::string> args = GetParam().unix_repair
                                            ? std::vector<std::string>{"-nu", "a.zip"}
                                            : std::vector<std::string>{"a.zip"};
  Workdir dir;
  const std::string input = read_file(make_stored(dir, "a.zip", 64L * 1024 * 1024));
  const std::string repaired =
      GetParam().unix_repair ? predict_unix(input).repaired : predict(input).repaired;
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_dorvane(start_dorvane(args, {.cwd = dir.path})).exit_code, 0);
  const long run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - started)
                                            .count());
  int old = 0, replaced = 0;
  // At moments spread over the length of an undisturbed run, and past it. A
  // busy machine can make a run take longer than the one measured: the moments
  // go on until a run has put its output in place.
  for (int step = 0; step <= 4 || (replaced == 0 && step <= 30); ++step) {
    const long delay_us = run_us * step * 3 / 10;
    SCOPED_TRACE("signal after " + std::to_string(delay_us) + " us");
    ++(run_signalled(dir, args, sig, delay_us, repaired).replaced ? replaced : old);
  }
  // While the temporary file exists: the run ends by the signal, but only
  // once the output is in place or, with --unix, the copy removed. Should the run be over before
  // the file is seen or the signal sent, it is repeated.
  bool held = false;
  for (int attempt = 0; attempt < 10 && !held; ++attempt) {
    SCOPED_TRACE("signal once the temporary file exists");
    const SignalledRun run = run_signalled(dir, args, sig, std::nullopt, repaired);
    if (!run.in_save || !ended_by(run.result, sig)) continue;
    held = true;
    ++(run.replaced ? replaced : old);
    // --unix stops its copy at the signal, which then takes effect once the
    // copy is removed: an archive of any size ends promptly, the old output
    // kept.
    EXPECT_TRUE(run.replaced || GetParam().unix_repair);
  }
  std::printf("%s: %d runs left the old output, %d the new one\n", signal_name(sig).c_str(), old,
              replaced);
  EXPECT_GT(old, 0) << "no signal ended a run before its output was in place";
  EXPECT_GT(replaced, 0) << "no run put its output in place";
  EXPECT_TRUE(held) << "the temporary file was never seen: no signal was sent during a save";
}

std::vector<Interrupt> interrupts(bool unix_repair) {
  std::vector<Interrupt> all;
  for (int sig : end_signals())
    // With --unix, signals of the three kinds: the terminal's, the one that
    // asks to end, and one that nobody expects.
    if (!unix_repair || sig == SIGINT || sig == SIGTERM || sig == SIGUSR1)
      all.push_back({sig, unix_repair});
  return all;
}

std::string interrupt_name(const testing::TestParamInfo<Interrupt>& info) {
  return case_name(signal_name(info.param.sig));
}

INSTANTIATE_TEST_SUITE_P(Command, SignalDuringTheSave, testing::ValuesIn(interrupts(false)),
                         interrupt_name);
INSTANTIATE_TEST_SUITE_P(Unix, SignalDuringTheSave, testing::ValuesIn(interrupts(true)),
                         interrupt_name);

}  // namespace
