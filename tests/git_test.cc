// SPDX-License-Identifier: MIT
// The real dorvane binary with -g, run without a terminal: a git work tree
// made at test time (its index, not its files, records which are programs),
// an archive of it with the host of MS-DOS, and the modes that extractors
// then give; --check -g; the errors of a folder that is no work tree and of
// a PATH without git.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/process.h"

namespace {

using ::PrintTo;

// repo/ in `dir`, with core.fileMode=false and no file on disk executable:
// a script without "#!" and an ELF program marked +x in the index alone, a
// helper module with "#!" that is no program, names with a space and beyond
// ASCII, tools/build (0644 in the index), a file the index lacks, and
// out.zip of all of it as Windows zippers write it (host MS-DOS, no mode).
bool make_repository(const Workdir& dir) {
  return shell(dir.path,
               "git init -q repo && cd repo && git config core.fileMode false && "
               "mkdir -p lib bin tools '\xE6\x97\xA5\xE6\x9C\xAC' && "
               "printf 'echo run\\n' > run.sh && "
               "printf '#!/usr/bin/env python3\\n' > lib/helper.py && "
               "printf '\\177ELF\\002\\001\\001\\000' > bin/prog && "
               "printf 'echo tool\\n' > 'my tool' && "
               "printf 'echo jp\\n' > '\xE6\x97\xA5\xE6\x9C\xAC/run' && "
               "printf 'echo build\\n' > tools/build && "
               "printf 'read me\\n' > readme.txt && "
               "git add . && chmod -R a-x,u+rwX,go+rX . && "
               "git update-index --chmod=+x run.sh bin/prog 'my tool' "
               "'\xE6\x97\xA5\xE6\x9C\xAC/run' && "
               "printf '#!/bin/sh\\n' > notes.sh && cd .. && "
               "python3 -c 'import os,zipfile\n"
               "z=zipfile.ZipFile(\"out.zip\",\"w\",zipfile.ZIP_DEFLATED)\n"
               "for d,ds,fs in sorted(os.walk(\"repo\")):\n"
               " for n in sorted(ds+fs):\n"
               "  p=os.path.join(d,n)\n"
               "  if \".git\" in p.split(os.sep): continue\n"
               "  i=zipfile.ZipInfo.from_file(p,os.path.relpath(p,\"repo\"))\n"
               "  i.create_system=0; i.external_attr=0x10 if i.is_dir() else 0x20\n"
               "  z.writestr(i,b\"\" if i.is_dir() else open(p,\"rb\").read())\n'") == 0;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `dorvane -n -g repo -x tools/* -a`: the index's modes, the pattern over
// the index, the content for the file the index lacks; whichever extractor
// reads the output. -a alone guesses both ways wrong where the index does
// not; -g alone leaves the file outside the index at the default.
TEST(Git, TheIndexGivesTheModes) {
  ASSERT_TRUE(installed("git"));
  ASSERT_TRUE(installed("python3"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  keep_as_seed(read_file(dir / "out.zip"));

  const Result alone = run_dorvane({"-nv", "-a", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  EXPECT_TRUE(has(alone.out, "filename:run.sh\n mode:100644 set (default)\n")) << alone.out;
  EXPECT_TRUE(has(alone.out, "filename:lib/helper.py\n mode:100755 set (content)\n"));

  const Result only_git = run_dorvane({"-nv", "--git=repo", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(only_git.exit_code, 0) << only_git.err;
  EXPECT_TRUE(has(only_git.out, "filename:notes.sh\n mode:100644 set (default)\n")) << only_git.out;
  EXPECT_TRUE(has(only_git.out, "filename:run.sh\n mode:100755 set (git)\n"));

  const Result r =
      run_dorvane({"-nv", "-g", "repo", "-x", "tools/*", "-a", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* line : {"filename:run.sh\n mode:100755 set (git)\n",
                           "filename:lib/helper.py\n mode:100644 set (git)\n",
                           "filename:tools/build\n mode:100755 set (pattern 1)\n",
                           "filename:notes.sh\n mode:100755 set (content)\n",
                           "filename:lib/\n mode:040755 set (directory)\n"})
    EXPECT_TRUE(has(r.out, line)) << line << r.out;

  for (const Extractor& e : kExtractors) {
    if (!have_command(e.label)) {
      ADD_FAILURE() << e.label << " is missing";
      continue;
    }
    SCOPED_TRACE(e.label);
    ASSERT_EQ(shell(dir.path, std::string("rm -rf x && umask 022 && ") + e.extract), 0);
    for (const char* program : {"x/run.sh", "x/bin/prog", "x/my tool",
                                "x/\xE6\x97\xA5\xE6\x9C\xAC/run", "x/tools/build", "x/notes.sh"})
      EXPECT_EQ(mode_of(dir / program), S_IFREG | 0755u) << program;
    for (const char* file : {"x/lib/helper.py", "x/readme.txt"})
      EXPECT_EQ(mode_of(dir / file), S_IFREG | 0644u) << file;
    EXPECT_EQ(mode_of(dir / "x/lib"), S_IFDIR | 0755u);
  }
}

// --check -g: 1 on the archive as zipped, 0 on its repair, each with the
// counts of the files the index named and did not, in text and in JSON.
TEST(Git, CheckAgainstTheIndex) {
  ASSERT_TRUE(installed("git"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  const Result repaired = run_dorvane({"-n", "-g", "repo", "-a", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(repaired.exit_code, 0);
  EXPECT_TRUE(has(repaired.out, "------ -> 100755  run.sh (git)\n")) << repaired.out;
  EXPECT_TRUE(has(repaired.out,
                  "\nout.zip: the git index gave the mode of 7 files; 1 file took another rule\n"))
      << repaired.out;

  const Result wrong = run_dorvane({"-nc", "-g", "repo", "out.zip"}, {.cwd = dir.path});
  EXPECT_EQ(wrong.exit_code, 1) << wrong.err;
  EXPECT_TRUE(has(wrong.out, "------ -> 100755  run.sh (git)\n")) << wrong.out;
  EXPECT_TRUE(has(wrong.out,
                  "\nout.zip: the git index gave the mode of 7 files; 1 file took another rule\n"))
      << wrong.out;

  const Result right =
      run_dorvane({"-nc", "-g", "repo", "-a", "out.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(right.exit_code, 0) << right.out << right.err;
  EXPECT_TRUE(has(right.out, "out.zip.fixed.zip: 0 of ")) << right.out;
  EXPECT_TRUE(has(right.out,
                  "out.zip.fixed.zip: the git index gave the mode of 7 files; 1 file took another "
                  "rule\n"));

  const Result json =
      run_dorvane({"-nc", "--json", "-g", "repo", "-a", "out.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_TRUE(has(json.out, "\"indexed\":7,\"not_indexed\":1,\"outcome\":\"unchanged\"}"))
      << json.out;

  // A folder of the work tree is the root of an archive made from it.
  ASSERT_EQ(shell(dir.path, "cd repo/lib && zip -q ../../lib.zip helper.py"), 0);
  const Result sub = run_dorvane({"-nv", "-g", "repo/lib", "lib.zip"}, {.cwd = dir.path});
  EXPECT_TRUE(has(sub.out, "filename:helper.py\n mode:100644 kept (git)\n")) << sub.out;
}

// A folder that gives no index: a usage error naming it and git's own
// message, before any archive is touched.
struct GitError {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> environment;  // '@' for the test's directory
  std::string first_line;
};

const GitError kGitErrors[] = {
    {"no work tree",
     {"-n", "-g", "plain", "out.zip"},
     {},
     "dorvane: -g 'plain': fatal: not a git repository"},
    {"no such folder",
     {"-n", "-g", "missing", "-a", "out.zip"},
     {},
     "dorvane: -g 'missing': fatal: cannot change to 'missing'"},
    {"no git on the PATH",
     {"-nc", "-g", "repo", "out.zip"},
     {"PATH=/nonexistent"},
     "dorvane: -g 'repo': git was not found on the PATH\n"},
    {"GIT_DIR and the like do not decide",
     {"-n", "-g", "plain", "out.zip"},
     {"GIT_DIR=@/repo/.git", "GIT_WORK_TREE=@/repo", "GIT_INDEX_FILE=@/repo/.git/index"},
     "dorvane: -g 'plain': fatal: not a git repository"},
};

class GitErrors : public testing::TestWithParam<GitError> {};

TEST_P(GitErrors, AreUsageErrors) {
  const GitError& c = GetParam();
  ASSERT_TRUE(installed("git"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  ASSERT_EQ(shell(dir.path, "mkdir plain"), 0);
  std::vector<std::string> environment = c.environment;
  for (std::string& variable : environment)
    if (const size_t at = variable.find('@'); at != std::string::npos)
      variable.replace(at, 1, dir.path);
  const Result r = run_dorvane(c.args, {.cwd = dir.path, .environment = environment});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(c.first_line)) << r.err;
  EXPECT_TRUE(
      r.err.ends_with("Usage: dorvane [OPTION]... [--] ARCHIVE...\n"
                      "Try 'dorvane --help' for more information.\n"))
      << r.err;
  EXPECT_EQ(mode_of(dir / "out.zip.fixed.zip"), 0u) << "an output was written";
}

INSTANTIATE_TEST_SUITE_P(Git, GitErrors, testing::ValuesIn(kGitErrors), ByLabel());

}  // namespace
