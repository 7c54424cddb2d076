// SPDX-License-Identifier: MIT
// The real dorvane binary with --unix, run in a new session without a
// terminal, on archives made by hand and on several archives at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Archives --unix refuses: the trace of the entries that passed, as they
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
    Result r = run_dorvane({"-nu", "in.zip"}, {.cwd = dir.path});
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

bool temp_file_in(const Workdir& dir) {
  for (const std::string& name : list_dir(dir.path))
    if (name.rfind(".dorvane-", 0) == 0) return true;
  return false;
}

// Starts `dorvane -nu a.zip` in `dir` in a new session, with `ignored`
// ignored from before the exec, as nohup or a non-interactive shell's
// background job leaves them, and standard output to `out`.
pid_t start_unix_run(const Workdir& dir, const std::vector<int>& ignored, int out) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    for (int sig : ignored) signal(sig, SIG_IGN);
    dup2(out, STDOUT_FILENO);
    exec_dorvane({"-nu", "a.zip"}, {.cwd = dir.path}, -1);
  }
  return pid;
}

// Signals that were ignored when the run started have no effect, also while
// the copy is made: the output is complete. Each attempt sends them once the
// temporary file exists; one that comes too late is repeated.
TEST(Unix, SignalsIgnoredBeforeTheStartHaveNoEffect) {
  if (kUnderWine) GTEST_SKIP() << "Wine keeps these signals for itself";
  Workdir dir;
  const std::string repaired =
      predict_unix(read_file(make_stored(dir, "a.zip", 64L * 1024 * 1024))).repaired;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool during_copy = false;
  for (int attempt = 0; attempt < 10 && !during_copy; ++attempt) {
    unlink((dir / "a.zip.fixed.zip").c_str());
    const pid_t pid = start_unix_run(dir, {SIGHUP, SIGINT}, null);
    ASSERT_GT(pid, 0);
    const long deadline = now_ms() + kRunLimitMs;
    while (!(during_copy = temp_file_in(dir)) && !file_exists(dir / "a.zip.fixed.zip") &&
           now_ms() < deadline)
      usleep(200);
    signal_dorvane(pid, SIGHUP);
    signal_dorvane(pid, SIGINT);
    const Result r = wait_dorvane(pid);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), repaired));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
  }
  close(null);
  EXPECT_TRUE(during_copy) << "the temporary file was never seen";
}

// Standard output a pipe that nobody reads, the trace far longer than the
// pipe holds: TERM still ends the run, and no temporary file is left.
TEST(Unix, TermEndsARunWhoseOutputNobodyReads) {
  if (kUnderWine) GTEST_SKIP() << "SIGTERM ends a Windows program outright";
  Workdir dir;
  ASSERT_EQ(shell(dir.path, python_zip("[(\"%05d\"%i,0,0,b\"\") for i in range(70000)]", false) +
                                " && mv out.zip a.zip"),
            0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = start_unix_run(dir, {}, out[1]);
  close(out[1]);
  ASSERT_GT(pid, 0);
  // Once the run has made its temporary file or its output, and its trace
  // has filled the pipe.
  long deadline = now_ms() + kRunLimitMs;
  while (!temp_file_in(dir) && !file_exists(dir / "a.zip.fixed.zip") && now_ms() < deadline)
    usleep(200);
  usleep(300 * 1000);
  signal_dorvane(pid, SIGTERM);
  int status = 0;
  pid_t reaped = 0;
  deadline = now_ms() + 10 * 1000;
  while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(1000);
  const bool ended = reaped == pid;
  if (!ended) {
    signal_dorvane(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  EXPECT_TRUE(ended) << "TERM did not end the run";
  EXPECT_FALSE(temp_file_in(dir)) << "a temporary file was left";
}

}  // namespace
