// SPDX-License-Identifier: MIT
// Signals that end the real dorvane binary before, during and after the save
// of its output, in the run without options and with --unix: the old output
// or the complete new one, never a temporary file; and signals ignored from
// the start, which change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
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

// Where a run is when the signal comes: it is made to wait there, its input
// a pipe that the test writes and its standard output a pipe that nobody
// reads, so that each moment is met by one run and one signal.
enum class Moment {
  before_the_save,  // opening its input, a named pipe with no writer yet
  during_the_save,  // its temporary file made, reading more input
  after_the_save,   // its output in place, writing a trace the pipe cannot hold
};

const char* moment_name(Moment moment) {
  switch (moment) {
    case Moment::before_the_save:
      return "before the save";
    case Moment::during_the_save:
      return "during the save";
    case Moment::after_the_save:
      return "after the save";
  }
  return "";
}

bool temp_file_in(const Workdir& dir) {
  for (const std::string& name : list_dir(dir.path))
    if (name.rfind(".dorvane-", 0) == 0) return true;
  return false;
}

// Waits until `reached` holds, for as long as a run may take.
template <class Condition>
bool wait_until(Condition reached) {
  const long deadline = now_ms() + kRunLimitMs;
  while (!reached())
    if (now_ms() > deadline)
      return false;
    else
      usleep(200);
  return true;
}

// An archive whose trace, in either run, is far longer than the smallest
// pipe holds: 3,000 entries made on MS-DOS, which both runs change.
const std::string& many_entries() {
  static const std::string bytes = [] {
    std::vector<Entry> entries;
    for (int i = 0; i < 3000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%05d.txt", i);
      entries.push_back({.name = name, .made_by = kMadeByDos, .attributes = 0x20, .data = "x"});
    }
    return make_archive(entries).bytes;
  }();
  return bytes;
}

// Writes what it can of `bytes` to `fd`; a reader that went away ends it.
void feed(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A run of dorvane over an older output a.zip.fixed.zip, its input a pipe
// the test writes: on Linux the named pipe a.zip, under Wine standard input
// with -o naming the output. `ignored` are ignored from before the start, as
// nohup or a script's background job leaves them.
struct PipedRun {
  pid_t pid = -1;
  int input = -1;   // the write end of the input, once open
  int output = -1;  // the read end of standard output
};

PipedRun start_piped(const Workdir& dir, bool unix_repair, const std::vector<int>& ignored = {}) {
  PipedRun run;
  write_file(dir / "a.zip.fixed.zip", "old");
  std::vector<std::string> args;
  int in[2] = {-1, -1};
  if (kUnderWine) {
    args = {unix_repair ? "-nu" : "-n", "-o", "a.zip.fixed.zip", "-"};
    if (pipe2(in, O_CLOEXEC) != 0) return run;
  } else {
    args =
        unix_repair ? std::vector<std::string>{"-nu", "a.zip"} : std::vector<std::string>{"a.zip"};
    if (mkfifo((dir / "a.zip").c_str(), 0600) != 0) return run;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  run.pid = fork();
  if (run.pid == 0) {
    setsid();
    for (int sig : ignored) signal(sig, SIG_IGN);
    dup2(out[1], STDOUT_FILENO);
    exec_dorvane(args, {.cwd = dir.path}, in[0]);
  }
  close(out[1]);
  run.output = out[0];
  if (in[0] >= 0) close(in[0]);
  run.input = in[1];
  return run;
}

// Opens the input of `run` for writing: on Linux this waits until the run
// opens the named pipe to read it.
void open_input(const Workdir& dir, PipedRun& run) {
  if (run.input < 0) run.input = open((dir / "a.zip").c_str(), O_WRONLY | O_CLOEXEC);
}

// Reaps `run` and closes what the test held of its pipes.
Result end_piped(PipedRun& run) {
  if (run.input >= 0) close(run.input);
  const Result result = wait_dorvane(run.pid);
  close(run.output);
  return result;
}

// The files a run leaves: its input, a named pipe on Linux, and the output.
std::vector<std::string> left_files() {
  return kUnderWine ? std::vector<std::string>{"a.zip.fixed.zip"}
                    : std::vector<std::string>{"a.zip", "a.zip.fixed.zip"};
}

struct Interrupt {
  int sig;
  bool unix_repair;  // the run with --unix, whose temporary file is the copy it marks
};

void PrintTo(const Interrupt& i, std::ostream* os) {
  *os << signal_name(i.sig) << (i.unix_repair ? " with --unix" : "");
}

class SignalDuringTheSave : public testing::TestWithParam<Interrupt> {
 protected:
  // Writes to a pipe whose reader has ended fail rather than end the test.
  void SetUp() override { saved_pipe_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, saved_pipe_); }

 private:
  sighandler_t saved_pipe_ = SIG_DFL;
};

// A signal leaves either the old output or the complete new one, and never
// a temporary file: before the save it ends the run at once; during it, the
// run gives up its copy, removes the temporary file and only then ends by
// the signal; once the output is in place, the run ends with it there.
TEST_P(SignalDuringTheSave, LeavesTheOldOrTheCompleteOutput) {
  const auto [sig, unix_repair] = GetParam();
  const std::string& input = many_entries();
  const std::string repaired = unix_repair ? predict_unix(input).repaired : predict(input).repaired;
  for (Moment moment : {Moment::before_the_save, Moment::during_the_save, Moment::after_the_save}) {
    SCOPED_TRACE(moment_name(moment));
    // Under Wine the input is standard input, read only once the save has
    // begun: no run waits before it.
    if (kUnderWine && moment == Moment::before_the_save) continue;
    Workdir dir;
    PipedRun run = start_piped(dir, unix_repair);
    ASSERT_GT(run.pid, 0) << "dorvane could not be started";
    if (moment == Moment::before_the_save) {
      signal_dorvane(run.pid, sig);
    } else {
      open_input(dir, run);
      ASSERT_GE(run.input, 0);
      if (moment == Moment::during_the_save) {
        // The first entries, then the signal once the temporary file is
        // there: the run has it pending as it reads the rest.
        feed(run.input, std::string_view(input).substr(0, 1000));
        EXPECT_TRUE(wait_until([&] { return temp_file_in(dir); })) << "no temporary file";
        signal_dorvane(run.pid, sig);
        feed(run.input, std::string_view(input).substr(1000));
      } else {
        feed(run.input, input);
        close(run.input);
        run.input = -1;
        EXPECT_TRUE(wait_until([&] { return read_file(dir / "a.zip.fixed.zip") != "old"; }))
            << "the output was never put in place";
        signal_dorvane(run.pid, sig);
      }
    }
    const Result r = end_piped(run);
    EXPECT_EQ(list_dir(dir.path), left_files());
    const std::string output = read_file(dir / "a.zip.fixed.zip");
    EXPECT_TRUE(ended_by(r, sig)) << "exit code " << r.exit_code << ", signal " << r.signal << " "
                                  << r.err;
    if (moment == Moment::after_the_save || (kUnderWine && output != "old")) {
      // Under Wine, Ctrl+C reaches the run some time after the signal: the
      // copy may have ended first.
      EXPECT_TRUE(same_bytes(output, repaired));
    } else {
      EXPECT_EQ(output, "old");
    }
  }
}

// Signals that were ignored when the run started have no effect, also while
// the temporary file exists: the output is complete.
TEST(Unix, SignalsIgnoredBeforeTheStartHaveNoEffect) {
  if (kUnderWine) GTEST_SKIP() << "Wine keeps these signals for itself";
  const std::string& input = many_entries();
  Workdir dir;
  PipedRun run = start_piped(dir, true, {SIGHUP, SIGINT});
  ASSERT_GT(run.pid, 0) << "dorvane could not be started";
  open_input(dir, run);
  ASSERT_GE(run.input, 0);
  feed(run.input, std::string_view(input).substr(0, 1000));
  EXPECT_TRUE(wait_until([&] { return temp_file_in(dir); })) << "no temporary file";
  signal_dorvane(run.pid, SIGHUP);
  signal_dorvane(run.pid, SIGINT);
  feed(run.input, std::string_view(input).substr(1000));
  close(run.input);
  run.input = -1;
  // The trace, once the output is in place.
  char buffer[4096];
  while (read(run.output, buffer, sizeof buffer) > 0) {
  }
  const Result r = end_piped(run);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "a.zip.fixed.zip"), predict_unix(input).repaired));
  EXPECT_EQ(list_dir(dir.path), left_files());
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
