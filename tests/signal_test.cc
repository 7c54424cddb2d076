// SPDX-License-Identifier: MIT
// Signals that end the real dorvane binary while it saves its output, in the
// run without options and with --unix: the old output or the complete new
// one, never a temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using namespace std::string_literals;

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
  // once the output is in place or the copy removed. Should the run be over before
  // the file is seen or the signal sent, it is repeated.
  bool held = false;
  for (int attempt = 0; attempt < 10 && !held; ++attempt) {
    SCOPED_TRACE("signal once the temporary file exists");
    const SignalledRun run = run_signalled(dir, args, sig, std::nullopt, repaired);
    if (!run.in_save || !ended_by(run.result, sig)) continue;
    held = true;
    // Both runs stop their copy at the signal, which then takes effect once
    // the copy is removed: an archive of any size ends promptly, the old
    // output kept; a signal after the copy waits for the output in place.
    ++(run.replaced ? replaced : old);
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

// Standard output a pipe that nobody reads, the trace far longer than the
// pipe holds: the trace is written only once the output is in place, so the
// run that blocks on it holds no temporary file, and TERM ends it there
// with nothing left behind.
TEST(Command, TraceOnlyOnceTheOutputIsInPlace) {
  if (kUnderWine) GTEST_SKIP() << "SIGTERM ends a Windows program outright";
  Workdir dir;
  const std::string entries = "[(\"%05d\"%i,3,0o100644<<16,b\"\") for i in range(60000)]";
  ASSERT_EQ(shell(dir.path, python_zip(entries, false, true) + " && mv out.zip a.zip"), 0);
  const Expected expected = predict(read_file(dir / "a.zip"));
  ASSERT_TRUE(expected.completes);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(out[1], STDOUT_FILENO);
    exec_dorvane({"a.zip"}, {.cwd = dir.path}, -1);
  }
  close(out[1]);
  ASSERT_GT(pid, 0);
  const long deadline = now_ms() + kRunLimitMs;
  while (!file_exists(dir / "a.zip.fixed.zip") && now_ms() < deadline) usleep(200);
  // The trace has filled the pipe by now, and waits for a reader.
  usleep(300 * 1000);
  Result r;
  EXPECT_TRUE(end_dorvane(pid, SIGTERM, &r)) << "TERM did not end the run";
  close(out[0]);
  EXPECT_EQ(r.signal, SIGTERM) << "the run was not blocked on its trace";
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.zip", "a.zip.fixed.zip"}));
  EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), expected.repaired));
}

}  // namespace
