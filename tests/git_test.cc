// SPDX-License-Identifier: MIT
// The real dorvane binary with -g, run without a terminal: a git work tree
// made at test time (its index, not its files, records which are programs),
// an archive of it with the host of MS-DOS, and the modes that extractors
// then give; --check -g; the errors of a folder that is no work tree and of
// a PATH without git; the environment git gets, a git that hangs, git's
// message on a terminal; the warning of an index that names no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/process.h"
#include "tests/pty.h"
#include "tests/terminal.h"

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

// A folder that gives no index: an error naming it and why, git's own
// message or one of dorvane's, before any archive is touched; no usage
// lines follow it but for -g ''.
struct GitError {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> environment;  // '@' for the test's directory
  std::string first_line;                // '@' for the test's directory, as git resolves it
  bool whole = false;                    // first_line is all of standard error
  bool usage = false;                    // a usage error: the usage lines follow
  std::string cwd = ".";                 // the run's folder in the test's directory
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
     "dorvane: -g 'repo': git was not found on the PATH\n",
     true},
    {"GIT_DIR and the like do not decide",
     {"-n", "-g", "plain", "out.zip"},
     {"GIT_DIR=@/repo/.git", "GIT_WORK_TREE=@/repo", "GIT_INDEX_FILE=@/repo/.git/index"},
     "dorvane: -g 'plain': fatal: not a git repository"},
    {"a bare repository",
     {"-n", "-g", "bare.git", "out.zip"},
     {},
     "dorvane: -g 'bare.git': a bare repository, which has no work tree\n",
     true},
    {"a repository with core.bare=true",
     {"-nc", "-g", "flagged", "out.zip"},
     {},
     "dorvane: -g 'flagged': a bare repository, which has no work tree\n",
     true},
    {"the git folder",
     {"-n", "-g", "repo/.git", "out.zip"},
     {},
     "dorvane: -g 'repo/.git': a folder inside the git folder, not in the work tree; give the "
     "work tree: '@/repo'\n",
     true},
    {"a folder inside the git folder",
     {"-n", "-g", "repo/.git/refs", "out.zip"},
     {},
     "dorvane: -g 'repo/.git/refs': a folder inside the git folder, not in the work tree; give "
     "the work tree: '@/repo'\n",
     true},
    {"an empty folder name inside a work tree",
     {"-n", "-g", "", "../out.zip"},
     {},
     "dorvane: -g is given an empty folder name\n",
     false,
     true,
     "repo"},
};

class GitErrors : public testing::TestWithParam<GitError> {};

TEST_P(GitErrors, AreNamedBeforeAnyArchive) {
  const GitError& c = GetParam();
  ASSERT_TRUE(installed("git"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  ASSERT_EQ(shell(dir.path,
                  "mkdir plain && git init -q --bare bare.git && git init -q flagged && "
                  "git -C flagged config core.bare true"),
            0);
  char* resolved = realpath(dir.path.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string real_dir = resolved;
  free(resolved);
  const auto placed = [](std::string text, const std::string& at) {
    if (const size_t i = text.find('@'); i != std::string::npos) text.replace(i, 1, at);
    return text;
  };
  std::vector<std::string> environment;
  for (const std::string& variable : c.environment)
    environment.push_back(placed(variable, dir.path));
  const Result r = run_dorvane(c.args, {.cwd = dir / c.cwd, .environment = environment});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  const std::string first_line = placed(c.first_line, real_dir);
  if (c.whole && !c.usage)
    EXPECT_EQ(r.err, first_line);
  else
    EXPECT_TRUE(r.err.starts_with(first_line)) << r.err;
  EXPECT_EQ(r.err.ends_with("Usage: dorvane [OPTION]... [--] ARCHIVE...\n"
                            "Try 'dorvane --help' for more information.\n"),
            c.usage)
      << r.err;
  EXPECT_EQ(mode_of(dir / "out.zip.fixed.zip"), 0u) << "an output was written";
}

INSTANTIATE_TEST_SUITE_P(Git, GitErrors, testing::ValuesIn(kGitErrors), ByLabel());

// A stand-in `git` first on the PATH of a run: a shell script of `body`, in
// stand-in/ of `dir`. Returns the PATH variable to run with.
std::string stand_in_git(const Workdir& dir, const std::string& body) {
  const std::string folder = dir / "stand-in";
  EXPECT_EQ(shell(dir.path, "mkdir -p stand-in"), 0);
  write_file(folder + "/git", "#!/bin/sh\n" + body);
  EXPECT_EQ(chmod((folder + "/git").c_str(), 0755), 0);
  const char* path = getenv("PATH");
  return "PATH=" + folder + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

// The path of the installed git.
std::string real_git(const Workdir& dir) {
  EXPECT_EQ(shell(dir.path, "command -v git > real-git"), 0);
  std::string path = read_file(dir / "real-git");
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// Every variable that the installed git names as one that points it at
// another repository (`git rev-parse --local-env-vars`), set to a folder
// that is none, is cleared from git's environment: the run is as if none
// were set. GIT_COMMON_DIR and GIT_OBJECT_DIRECTORY alone fail it where
// they reach git.
TEST(Git, VariablesThatPointElsewhereAreCleared) {
  ASSERT_TRUE(installed("git"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  ASSERT_EQ(shell(dir.path, "mkdir plain && git rev-parse --local-env-vars > local-vars"), 0);
  const std::string git = real_git(dir);
  const std::string path =
      stand_in_git(dir, "env >> '" + dir / "seen" + "'\nexec '" + git + "' \"$@\"\n");
  std::vector<std::string> names;
  const std::string listed = read_file(dir / "local-vars");
  for (size_t at = 0; at < listed.size();) {
    const size_t end = listed.find('\n', at);
    if (end > at) names.push_back(listed.substr(at, end - at));
    at = end == std::string::npos ? listed.size() : end + 1;
  }
  ASSERT_FALSE(names.empty());
  for (const std::vector<std::string>& set :
       {std::vector<std::string>{"GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY"}, names}) {
    SCOPED_TRACE(set.size());
    std::vector<std::string> environment = {path};
    for (const std::string& name : set) environment.push_back(name + "=" + dir / "plain");
    const Result r =
        run_dorvane({"-nv", "-g", "repo", "out.zip"}, {.cwd = dir.path, .environment = environment});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(has(r.out, "filename:run.sh\n mode:100755 set (git)\n")) << r.out;
    const std::string seen = read_file(dir / "seen");
    EXPECT_TRUE(has(seen, "PATH=")) << "the stand-in did not run";
    for (const std::string& name : names) EXPECT_FALSE(has("\n" + seen, "\n" + name + "=")) << name;
    ASSERT_EQ(shell(dir.path, "rm -f seen out.zip.fixed.zip"), 0);
  }
}

// Whether the process `pid` is gone: no such process, or one that has
// ended and waits to be reaped by whoever adopted it.
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] == 'Z';
}

// A git that hangs, and an end signal to dorvane meanwhile: git, and what it
// started, end before dorvane does, by the same signal.
class GitHangs : public testing::TestWithParam<int> {};

TEST_P(GitHangs, AndEndsWithDorvane) {
  const int sig = GetParam();
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  const std::string pids = dir / "pids";
  const std::string path =
      stand_in_git(dir, "sleep 300 &\necho $! > '" + pids + ".part'\necho $$ >> '" + pids +
                            ".part'\nmv '" + pids + ".part' '" + pids + "'\nwait\n");
  const pid_t run =
      start_dorvane({"-n", "-g", "repo", "out.zip"}, {.cwd = dir.path, .environment = {path}});
  ASSERT_NE(run, -1);
  const long deadline = now_ms() + kRunLimitMs;
  while (!file_exists(pids) && now_ms() < deadline) usleep(10 * 1000);
  std::vector<pid_t> git;
  const std::string listed = read_file(pids);
  for (size_t at = 0; at < listed.size();) {
    const size_t end = listed.find('\n', at);
    git.push_back(static_cast<pid_t>(std::stol(listed.substr(at, end - at))));
    at = end == std::string::npos ? listed.size() : end + 1;
  }
  ASSERT_EQ(git.size(), 2u) << listed;
  Result r;
  EXPECT_TRUE(end_dorvane(run, sig, &r)) << "dorvane did not end";
  EXPECT_EQ(r.signal, sig) << r.exit_code;
  for (const pid_t pid : git) {
    // What git started was adopted by another process when git ended:
    // that one reaps it in its own time.
    const long reaped_by = now_ms() + 10 * 1000;
    while (!gone(pid) && now_ms() < reaped_by) usleep(10 * 1000);
    EXPECT_TRUE(gone(pid)) << pid << " outlived dorvane";
    if (!gone(pid)) kill(pid, SIGKILL);
  }
  EXPECT_EQ(mode_of(dir / "out.zip.fixed.zip"), 0u) << "an output was written";
}

INSTANTIATE_TEST_SUITE_P(Git, GitHangs, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// git's own message holds DIR's bytes: on a terminal, control bytes are
// shown as names are, never sent. git 2.39 turns C0 controls into '?'
// itself but sends the C1 control CSI (C2 9B in UTF-8) as it is; a git that
// turns nothing (the stand-in) sends ESC too.
struct EscapeCase {
  const char* label;
  bool stand_in;
  std::string dir;
  std::string shown;  // what the terminal shows after the head
};

const EscapeCase kEscapes[] = {
    {"git's own message", false,
     "x\xC2\x9B"
     "2J",
     "dorvane: -g 'x??2J': fatal: cannot change to 'xM-BM-^[2J': No such file or directory\n"},
    {"a git that escapes nothing", true, "x\x1b[2J",
     "dorvane: -g 'x?[2J': fatal: cannot change to 'x^[[2J'\nsecond line\n"},
};

class GitMessages : public testing::TestWithParam<EscapeCase> {};

TEST_P(GitMessages, AreEscapedOnATerminal) {
  const EscapeCase& c = GetParam();
  ASSERT_TRUE(installed("git"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  std::vector<std::string> environment;
  if (c.stand_in)
    environment.push_back(stand_in_git(
        dir, "printf \"fatal: cannot change to '%s'\\nsecond line\\n\" \"$2\" >&2\nexit 128\n"));
  Pty pty = start_on_pty({"-n", "-g", c.dir, "out.zip"},
                         {.cwd = dir.path, .locale = "C.UTF-8", .environment = environment});
  const PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 2);
  EXPECT_TRUE(has(pty.seen, on_terminal(c.shown))) << pty.seen;
  EXPECT_FALSE(has(pty.seen, "\x1b[2J")) << "a control sequence reached the terminal";
  EXPECT_FALSE(has(pty.seen, "\xC2\x9B")) << "a control sequence reached the terminal";
}

INSTANTIATE_TEST_SUITE_P(Git, GitMessages, testing::ValuesIn(kEscapes), ByLabel());

// An archive whose names the index does not hold: a warning on standard
// error, even with -q, with the cause the names suggest; none where the
// index names a file, whichever rule gave it its mode.
struct IndexMatch {
  const char* label;
  std::string entries;  // python_zip's list
  std::vector<std::string> args;
  std::string warning;  // after "dorvane: out.zip: "; "" for none
  int exit_code = 0;
};

const IndexMatch kIndexMatches[] = {
    {"made from the folder above -g's",
     "[(\"lib\\\\helper.py\",0,0x20,b\"x\")]",
     {"-nq", "-g", "repo/lib", "out.zip"},
     "the git index of -g names none of its files: their names begin with 'lib/', likely the "
     "folder -g names itself\n"},
    {"made from a folder inside -g's",
     "[(\"helper.py\",0,0x20,b\"x\"),(\"docs/\",0,0x10,b\"\")]",
     {"-nq", "-g", "repo", "out.zip"},
     "the git index of -g names none of its files: it holds them under 'lib/', a folder inside "
     "the one -g names\n"},
    {"with --check",
     "[(\"helper.py\",0,0x20,b\"x\")]",
     {"-ncq", "-g", "repo", "out.zip"},
     "the git index of -g names none of its files: it holds them under 'lib/', a folder inside "
     "the one -g names\n",
     1},
    {"names the index lacks",
     "[(\"elsewhere.txt\",0,0x20,b\"x\")]",
     {"-nq", "-g", "repo", "out.zip"},
     "the git index of -g names none of its files\n"},
    {"the right folder",
     "[(\"helper.py\",0,0x20,b\"x\")]",
     {"-nq", "-g", "repo/lib", "out.zip"},
     ""},
    {"a file the index names, given its mode by a pattern",
     "[(\"run.sh\",0,0x20,b\"x\"),(\"other\",0,0x20,b\"x\")]",
     {"-nq", "-x", "*", "-g", "repo", "out.zip"},
     ""},
    {"directories only", "[(\"lib/\",0,0x10,b\"\")]", {"-nq", "-g", "repo/lib", "out.zip"}, ""},
};

class IndexMatches : public testing::TestWithParam<IndexMatch> {};

TEST_P(IndexMatches, OrAWarningSaysWhy) {
  const IndexMatch& c = GetParam();
  ASSERT_TRUE(installed("git"));
  ASSERT_TRUE(installed("python3"));
  Workdir dir;
  ASSERT_TRUE(make_repository(dir));
  ASSERT_EQ(shell(dir.path, "rm out.zip && " + python_zip(c.entries, false)), 0);
  const Result r = run_dorvane(c.args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.warning.empty() ? "" : "dorvane: out.zip: " + c.warning);
}

INSTANTIATE_TEST_SUITE_P(Git, IndexMatches, testing::ValuesIn(kIndexMatches), ByLabel());

}  // namespace
