// SPDX-License-Identifier: MIT
// The Windows build's -g under Wine, which has no git of its own: a stand-in
// git.exe that prints a fixed index listing (tests/fake_git.cc) is found on
// the PATH and its modes reach the archive; none on the PATH, or one only in
// the current folder, is an error, and so is a bare repository.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/process.h"

namespace {

using ::PrintTo;

// repo/ (its contents never read: the stand-in answers for it) and out.zip as
// Windows zippers write it (host MS-DOS, no mode): run.sh without "#!",
// lib/helper.py with one.
bool make_archive(const Workdir& dir) {
  return shell(dir.path,
               "mkdir repo && " +
                   python_zip("[(\"run.sh\",0,0x20,b\"echo run\\n\"),"
                              "(\"lib/helper.py\",0,0x20,b\"#!/usr/bin/env python3\\n\")]",
                              false)) == 0;
}

// The Windows PATH of the run: Wine prepends WINEPATH to its own, which
// holds only Wine's system folders. Z: is the root of the Unix file system.
std::string wine_path(const std::string& unix_folder) {
  std::string folder = "WINEPATH=Z:" + unix_folder;
  for (char& c : folder)
    if (c == '/') c = '\\';
  return folder;
}

struct GitRunCase {
  const char* label;
  bool on_path;            // the stand-in's folder on the PATH
  bool in_current_folder;  // a copy of the stand-in in the run's folder
  int exit_code;
  const char* entry_modes;  // the output's modes, or "" where none is written
  const char* error = "dorvane: -g 'repo': git was not found on the PATH\n";
  const char* dir = "repo";  // the stand-in takes one ending in ".git" for a bare repository
};

const GitRunCase kGitRuns[] = {
    {"git on the PATH", true, false, 0, "run.sh 100755\nlib/helper.py 100644\n"},
    {"no git on the PATH", false, false, 2, ""},
    {"git only in the current folder", false, true, 2, ""},
    {"a bare repository", true, false, 2, "",
     "dorvane: -g 'repo.git': a bare repository, which has no work tree\n", "repo.git"},
};

class GitUnderWine : public testing::TestWithParam<GitRunCase> {};

TEST_P(GitUnderWine, FindsGitOnThePathAlone) {
  const GitRunCase& c = GetParam();
  ASSERT_TRUE(installed("python3"));
  Workdir dir;
  ASSERT_TRUE(make_archive(dir));
  if (c.in_current_folder) {
    ASSERT_EQ(shell(dir.path, "cp '" DORVANE_FAKE_GIT_DIR "/git.exe' ."), 0);
  }
  std::vector<std::string> environment;
  if (c.on_path) environment.push_back(wine_path(DORVANE_FAKE_GIT_DIR));
  const Result r =
      run_dorvane({"-g", c.dir, "out.zip"}, {.cwd = dir.path, .environment = environment});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  if (c.exit_code == 0) {
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(shell(dir.path,
                    "python3 -c 'import zipfile\n"
                    "for i in zipfile.ZipFile(\"out.zip.fixed.zip\").infolist():\n"
                    " print(i.filename, oct(i.external_attr>>16)[2:])' > modes"),
              0);
    EXPECT_EQ(read_file(dir / "modes"), c.entry_modes);
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(mode_of(dir / "out.zip.fixed.zip"), 0u) << "an output was written";
  }
}

INSTANTIATE_TEST_SUITE_P(Git, GitUnderWine, testing::ValuesIn(kGitRuns), ByLabel());

}  // namespace
