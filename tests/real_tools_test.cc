// SPDX-License-Identifier: MIT
// The real dorvane binary between real tools: archives made at test time by
// real writers, each through the run without options and through --unix, and
// what real extractors make of the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/checked_run.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using ::PrintTo;

// Makes the writer's archive, out.zip, in `dir` and checks that it is what
// the row says: Python's zipfile and unzip -t read it (with a warning for a
// stub), and entries give their sizes after the data (bit 3 of their flags in
// the directory) exactly where the row says so.
void make_archive(const Workdir& dir, const Writer& w) {
  ASSERT_TRUE(installed(w.command));
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "{ " + w.make + "; } >/dev/null"), 0);
  ASSERT_TRUE(python_reads(dir, "out.zip"));
  ASSERT_EQ(shell(dir.path, "unzip -tqq out.zip >/dev/null 2>&1"), w.stub ? 1 : 0);
  const std::string zip = read_file(dir / "out.zip");
  bool descriptors = false;
  for (size_t at = 0; (at = zip.find(kDirectoryHeaderSignature, at)) < zip.size() - 9; ++at)
    descriptors = descriptors || (zip[at + 8] & 8) != 0;
  EXPECT_EQ(descriptors, w.descriptors);
}

class Writers : public testing::TestWithParam<Writer> {};

// The run without options repairs the archives its walk tiles and refuses the
// others, each exactly as predicted; a second run on its output changes
// nothing more.
TEST_P(Writers, WithoutOptions) {
  const Writer& w = GetParam();
  Workdir dir;
  ASSERT_NO_FATAL_FAILURE(make_archive(dir, w));
  const std::string input = read_file(dir / "out.zip");
  if (w.walk == Walk::too_large) {
    Result r = run_dorvane({"out.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, too_large_text(std::to_string(input.size())) + kPromptText);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(file_exists(dir / "out.zip.fixed.zip"));
    return;
  }
  const Expected expected = predict(input);
  EXPECT_EQ(expected.completes, w.walk == Walk::repaired) << expected.trace;
  expect_run(dir, "out.zip", expected);
  if (w.walk != Walk::repaired) return;
  Result again = run_dorvane({"out.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "out.zip.fixed.zip.fixed.zip"),
                         read_file(dir / "out.zip.fixed.zip")))
      << "a second run changed the output";
}

// --unix repairs them all: exactly the entries without a Unix mode are
// marked, unzip -t and Python's zipfile read the output, and a second run
// changes nothing.
TEST_P(Writers, WithUnix) {
  const Writer& w = GetParam();
  Workdir dir;
  ASSERT_NO_FATAL_FAILURE(make_archive(dir, w));
  const Expected expected = predict_unix(read_file(dir / "out.zip"));
  EXPECT_EQ(expected.trace.find(" set\n") != std::string::npos, w.marks) << expected.trace;
  expect_unix_run(dir, "out.zip");
  EXPECT_EQ(shell(dir.path, "unzip -tqq out.zip.fixed.zip >/dev/null 2>&1"), w.stub ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(RealTools, Writers, testing::ValuesIn(kWriters), ByLabel());

// An extracted file and the type and permissions lstat should give it.
struct Mode {
  const char* path;
  mode_t mode;
};

void expect_modes(const Workdir& dir, std::initializer_list<Mode> modes) {
  for (const Mode& m : modes) {
    struct stat st;
    ASSERT_EQ(lstat((dir / m.path).c_str(), &st), 0) << m.path;
    EXPECT_EQ(st.st_mode & (S_IFMT | 07777), m.mode) << std::oct << m.path;
  }
}

class Extractors : public testing::TestWithParam<Extractor> {};

// After the run without options, every extractor that honours Unix modes
// gives the files rwxr-xr-x.
TEST_P(Extractors, GiveTheFilesRwxrXrXWithoutOptions) {
  const Extractor& e = GetParam();
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "zip -q -r out.zip src"), 0);
  ASSERT_EQ(run_dorvane({"out.zip"}, {.cwd = dir.path}).exit_code, 0);
  EXPECT_EQ(shell(dir.path, "unzip -tq out.zip.fixed.zip >/dev/null"), 0);

  ASSERT_TRUE(installed(e.label));
  ASSERT_EQ(shell(dir.path, "umask 022 && " + std::string(e.extract)), 0);
  expect_modes(dir, {{"x/src/a.txt", S_IFREG | 0755},
                     {"x/src/empty", S_IFREG | 0755},
                     {"x/src/bin/run.sh", S_IFREG | 0755},
                     {"x/src/docs/numbers.txt", S_IFREG | 0755}});
  EXPECT_TRUE(same_bytes(read_file(dir / "x/src/docs/numbers.txt"),
                         read_file(dir / "src/docs/numbers.txt")));
}

// After --unix: every entry without a mode as rwxr-xr-x, a directory as a
// directory, and an entry that had a mode with that mode: a link stays a
// link, a private file private.
TEST_P(Extractors, ApplyTheModesWithUnix) {
  const Extractor& e = GetParam();
  ASSERT_TRUE(installed(e.label));
  Workdir dir;
  ASSERT_EQ(
      shell(dir.path, python_zip("[(\"d/\",0,0x10,b\"\"),(\"d/run.sh\",0,0x20,b\"echo hi\\n\"),"
                                 "(\"d/jar.txt\",0,0,b\"j\"),(\"plain\",3,0,b\"p\"),"
                                 "(\"d/empty/\",3,0x10,b\"\"),"
                                 "(\"d/private\",3,0o100600<<16,b\"secret\"),"
                                 "(\"d/link\",3,0o120777<<16,b\"run.sh\")]",
                                 false)),
      0);
  Result r = run_dorvane({"-nu", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(shell(dir.path, "umask 022 && " + std::string(e.extract)), 0);

  expect_modes(dir, {{"x/d", S_IFDIR | 0755},
                     {"x/d/run.sh", S_IFREG | 0755},
                     {"x/d/jar.txt", S_IFREG | 0755},
                     {"x/plain", S_IFREG | 0755},
                     {"x/d/empty", S_IFDIR | 0755},
                     {"x/d/private", S_IFREG | 0600},
                     {"x/d/link", S_IFLNK | 0777}});
  char target[16] = {};
  EXPECT_EQ(readlink((dir / "x/d/link").c_str(), target, sizeof target - 1), 6);
  EXPECT_STREQ(target, "run.sh");
  EXPECT_EQ(read_file(dir / "x/d/run.sh"), "echo hi\n");
}

INSTANTIATE_TEST_SUITE_P(RealTools, Extractors, testing::ValuesIn(kExtractors), ByLabel());

}  // namespace
