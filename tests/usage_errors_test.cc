// SPDX-License-Identifier: MIT
// The usage errors of the real dorvane binary: one row for each way the
// command line is refused, each with its own message. Which argument vectors
// parse to which error is the parser's to tell (cli/options_test.cc); here,
// what a whole run makes of each: the message byte for byte on standard
// error, exit code 2, nothing read or written, and no key wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

struct UsageError {
  const char* label;
  std::vector<std::string> args;  // in a directory holding a.zip alone
  std::string problem;            // the first line on standard error
  // Standard output is a terminal, and standard input a.zip: the run is on
  // a pseudo-terminal.
  bool on_terminal = false;
};

// What follows the line naming the problem of every usage error.
const std::string kUsageTail =
    "Usage: dorvane [OPTION]... [--] ARCHIVE...\n"
    "Try 'dorvane --help' for more information.\n";

// -x 4097 times: one pattern more than a run takes.
std::vector<std::string> too_many_patterns() {
  std::vector<std::string> args(4097, "-xp");
  args.push_back("a.zip");
  return args;
}

const UsageError kUsageErrors[] = {
    // An unknown option: a letter named alone, a long option whole, cut
    // after 64 characters, anything but printable ASCII as '?'.
    {"an unknown letter in a group", {"-nzu", "a.zip"}, "dorvane: unknown option '-z'\n"},
    {"an unknown long option", {"--bogus", "a.zip"}, "dorvane: unknown option '--bogus'\n"},
    {"an unknown option of more than 64 characters",
     {"--" + std::string(70, 'o')},
     "dorvane: unknown option '--" + std::string(62, 'o') + "...'\n"},
    {"an unknown option with a control byte",
     {"--a\x1b[2J", "a.zip"},
     "dorvane: unknown option '--a?[2J'\n"},
    // A long option shortened to a prefix of several, named with them.
    {"an ambiguous long option",
     {"--ver", "a.zip"},
     "dorvane: option '--ver' is ambiguous: it may be --verbose or --version\n"},
    {"an ambiguous long option with a value",
     {"-n", "--v=x", "a.zip"},
     "dorvane: option '--v=x' is ambiguous: it may be --verbose or --version\n"},
    // A word that only begins with an option's name is unknown.
    {"a word that begins with --output",
     {"--outputs=x.zip", "a.zip"},
     "dorvane: unknown option '--outputs=x.zip'\n"},
    {"a value to a shortened option that takes none",
     {"--no-w=1", "a.zip"},
     "dorvane: unknown option '--no-w=1'\n"},
    {"no archive", {"-n"}, "dorvane: no archive given\n"},
    // An option without its value, named as given.
    {"-x without its pattern", {"-n", "-x"}, "dorvane: a pattern must follow '-x'\n"},
    {"--exec without its pattern", {"-n", "--exec"}, "dorvane: a pattern must follow '--exec'\n"},
    {"-o without its file", {"-no"}, "dorvane: a file name must follow '-o'\n"},
    {"--outp without its file", {"-n", "--outp"}, "dorvane: a file name must follow '--outp'\n"},
    {"--git without its folder", {"-n", "--git"}, "dorvane: a folder must follow '--git'\n"},
    // Options that do not go together, or with the archives given.
    {"-o with two archives",
     {"-o", "out.zip", "a.zip", "a.zip"},
     "dorvane: -o takes one archive only\n"},
    {"-o and -i", {"-ni", "-o", "out.zip", "a.zip"}, "dorvane: -o and -i do not go together\n"},
    {"--check with -o",
     {"-c", "-o", "out.zip", "a.zip"},
     "dorvane: --check writes nothing: it takes neither -o nor -i\n"},
    {"-i with standard input",
     {"-ni", "-"},
     "dorvane: standard input ('-') cannot be repaired in place (-i)\n"},
    {"standard input twice",
     {"-nu", "-", "-"},
     "dorvane: standard input ('-') is given more than once\n"},
    {"-o twice", {"-o", "x.zip", "-o", "-", "a.zip"}, "dorvane: -o is given more than once\n"},
    {"--json without --check", {"--json", "a.zip"}, "dorvane: --json goes with --check only\n"},
    {"-g twice", {"-g", "a", "-g", "b", "a.zip"}, "dorvane: -g is given more than once\n"},
    {"-g with an empty folder",
     {"-n", "-g", "", "a.zip"},
     "dorvane: -g is given an empty folder name\n"},
    // Patterns: too many, or one that matches nothing, shown as an unknown
    // option is.
    {"more than 4096 patterns", too_many_patterns(), "dorvane: more than 4096 patterns\n"},
    {"an empty pattern", {"-n", "--exec=", "a.zip"}, "dorvane: invalid pattern '': it is empty\n"},
    {"a trailing backslash",
     {"-n", "--exec=run\\", "a.zip"},
     "dorvane: invalid pattern 'run\\': it ends in a '\\' that escapes nothing\n"},
    {"an unclosed set",
     {"-n", "-x", "bin/[ab", "a.zip"},
     "dorvane: invalid pattern 'bin/[ab': a '[' has no ']' in its segment\n"},
    {"a range with its ends reversed",
     {"-n", "-x", "[z-a]", "a.zip"},
     "dorvane: invalid pattern '[z-a]': a range in '[...]' has its ends reversed\n"},
    {"the second pattern",
     {"-n", "-x", "ok", "-x", "/", "a.zip"},
     "dorvane: invalid pattern '/': it is empty\n"},
    {"a pattern of more than 64 characters with a control byte",
     {"-n", "-x", "[\x1b" + std::string(70, 'a'), "a.zip"},
     "dorvane: invalid pattern '[?" + std::string(62, 'a') +
         "...': a '[' has no ']' in its segment\n"},
    // The destination.
    {"-o naming the archive by another path",
     {"-nu", "--output=./a.zip", "a.zip"},
     "dorvane: the output is the archive itself; use -i to repair it in place\n"},
    {"-o - onto a terminal",
     {"-n", "-o", "-", "a.zip"},
     "dorvane: standard output is a terminal: the archive would be written onto it; "
     "redirect it or use -o FILE\n",
     true},
    {"standard input onto a terminal",
     {"-nu", "-"},
     "dorvane: standard output is a terminal: the archive would be written onto it; "
     "redirect it or use -o FILE\n",
     true},
};

// What the terminal showed of the run: the supervisor's markers taken out.
std::string shown_by_run(const std::string& seen) {
  std::string text = seen.substr(0, seen.find("@@exit="));
  const size_t pid = text.find("@@pid=");
  if (pid != std::string::npos) text.erase(pid, text.find("@@", pid + 6) + 2 - pid);
  return text;
}

class UsageErrors : public testing::TestWithParam<UsageError> {};

TEST_P(UsageErrors, NameTheProblemAndTouchNothing) {
  const UsageError& c = GetParam();
  Workdir dir;
  const std::string archive = make_archive({{"ok", kMadeByDos, 0x20, "x"}}).bytes;
  write_file(dir / "a.zip", archive);
  if (c.on_terminal) {
    // Wine's console holds a run with options that is alone on it until a key.
    if (kUnderWine) GTEST_SKIP() << "Wine's console waits for a key after a run with options";
    Pty pty = start_on_pty(c.args, {.cwd = dir.path, .stdin_path = dir / "a.zip"});
    const PtyReport report = await_report(pty);
    EXPECT_EQ(report.exit_code, 2);
    EXPECT_EQ(report.stdin_offset, 0) << "standard input was read";
    EXPECT_EQ(shown_by_run(pty.seen), on_terminal(c.problem + kUsageTail));
  } else {
    const Result r = run_dorvane(c.args, {.cwd = dir.path, .stdin_path = dir / "a.zip"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.problem + kUsageTail);
    EXPECT_EQ(r.out, "") << "a prompt or a trace";
  }
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.zip"});
  EXPECT_EQ(read_file(dir / "a.zip"), archive);
}

INSTANTIATE_TEST_SUITE_P(Command, UsageErrors, testing::ValuesIn(kUsageErrors), ByLabel());

// -o that leads to the archive itself, through links or as a hard link, is
// refused as -o naming it is: the archive is never written.
TEST(Command, OutputThatIsTheArchiveByALink) {
  if (kUnderWine) GTEST_SKIP() << "the links are made by POSIX calls";
  const std::string archive = make_archive({{"ok", kMadeByDos, 0x20, "x"}}).bytes;
  const struct {
    const char* label;
    const char* prepare;
  } rows[] = {
      {"a link", "ln -s a.zip out.zip"},
      {"a link to a link", "ln -s a.zip mid.zip && ln -s mid.zip out.zip"},
      {"a hard link", "ln a.zip out.zip"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Workdir dir;
    write_file(dir / "a.zip", archive);
    ASSERT_EQ(shell(dir.path, row.prepare), 0);
    const std::vector<std::string> files = list_dir(dir.path);
    for (const char* options : {"-n", "-nu"}) {
      SCOPED_TRACE(options);
      const Result r = run_dorvane({options, "-o", "out.zip", "a.zip"}, {.cwd = dir.path});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, "dorvane: the output is the archive itself; use -i to repair it in place\n" +
                           kUsageTail);
      EXPECT_EQ(list_dir(dir.path), files);
      EXPECT_EQ(read_file(dir / "a.zip"), archive);
    }
  }
}

// Standard output closed when the run starts: where the archive or
// --json's report would go there, the run is refused before it reads its
// input, and no scratch file is left; a run that writes only messages
// there goes on as before, its messages lost on the null device.
TEST(Command, ClosedStandardOutputWhereTheProductGoes) {
  if (kUnderWine) GTEST_SKIP() << "no Windows file takes a standard handle's place";
  Workdir dir, tmp;
  const std::string archive = make_archive({{"ok", kMadeByDos, 0x20, "x"}}).bytes;
  write_file(dir / "a.zip", archive);
  const std::string archive_lost =
      "dorvane: standard output is closed: the archive would be lost; redirect it or use -o "
      "FILE\n" +
      kUsageTail;
  const std::string report_lost =
      "dorvane: standard output is closed: the report of --json would be lost\n" + kUsageTail;
  const struct {
    const char* label;
    std::vector<std::string> args;  // standard input is a.zip
    int exit_code;
    std::string err;
    std::vector<std::string> files;  // in the directory after
  } rows[] = {
      {"-o -", {"-n", "-o", "-", "a.zip"}, 2, archive_lost, {"a.zip"}},
      {"standard input to standard output", {"-nu", "-"}, 2, archive_lost, {"a.zip"}},
      {"-o - of standard input", {"-nqx", "*", "-o-", "-"}, 2, archive_lost, {"a.zip"}},
      {"--check --json", {"-nc", "--json", "a.zip"}, 2, report_lost, {"a.zip"}},
      {"--check --json of standard input", {"-nc", "--json", "-"}, 2, report_lost, {"a.zip"}},
      // Messages alone.
      {"beside the archive", {"-n", "a.zip"}, 0, "", {"a.zip", "a.zip.fixed.zip"}},
      {"standard input to -o", {"-n", "-o", "out.zip", "-"}, 0, "", {"a.zip", "out.zip"}},
      {"--check", {"-nc", "a.zip"}, 1, "", {"a.zip"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const int in = open((dir / "a.zip").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0 || dup2(err, STDERR_FILENO) != STDERR_FILENO) _exit(126);
      close(STDOUT_FILENO);
      exec_dorvane(row.args, {.cwd = dir.path, .environment = {"TMPDIR=" + tmp.path}}, in);
    }
    const Result r = wait_dorvane(pid);
    EXPECT_EQ(r.exit_code, row.exit_code);
    EXPECT_EQ(read_file(dir / "err"), row.err);
    if (row.exit_code == 2) {
      EXPECT_EQ(lseek(in, 0, SEEK_CUR), 0) << "standard input was read";
    }
    close(in);
    unlink((dir / "err").c_str());
    EXPECT_EQ(list_dir(dir.path), row.files);
    EXPECT_EQ(list_dir(tmp.path), std::vector<std::string>{}) << "a scratch file was left";
    EXPECT_EQ(read_file(dir / "a.zip"), archive);
    for (const char* made : {"a.zip.fixed.zip", "out.zip"}) unlink((dir / made).c_str());
  }
}

}  // namespace
