// SPDX-License-Identifier: MIT
// Runs of the real dorvane binary: in a new session without a terminal, its
// output gathered; under Wine for the Windows build.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Whether the binary under test is the Windows build, run under Wine. Its
// standard output and error are given back as written before the CR LF
// translation.
extern const bool kUnderWine;

// No test run may take longer than this: a hang fails the test.
constexpr int kRunLimitMs = 120 * 1000;

// How a run of dorvane is started: its directory, locale, umask, standard
// input and output, and limits.
struct Launch {
  std::string cwd;
  std::string locale = "C";  // LC_ALL for the run: the machine's own never counts
  // Where not empty, in place of LC_ALL=locale: "NAME=value" each, every
  // other locale variable (LC_ALL, LC_MESSAGES, LC_CTYPE, LANG) unset.
  std::vector<std::string> locale_variables = {};
  mode_t umask = 022;
  std::string stdin_path = "/dev/null";
  bool close_stdout_early = false;  // the reader of stdout goes away at once
  std::string stdout_path = {};     // on a pseudo-terminal: stdout to this file instead
  std::string stdout_file = {};     // run_dorvane: stdout to this file, made or truncated
  long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, as ulimit -f sets it; -1: none
  std::vector<std::string> environment = {};  // "NAME=value" each, set for the run
};

struct Result {
  int exit_code = -1;     // the exit code, or -1 when ended by a signal or never started
  int signal = 0;         // the signal that ended it
  std::string out;        // standard output, byte for byte
  std::string out_bytes;  // standard output as written, before any text-mode translation
  std::string err;        // standard error (sanitizer reports land here)
};

// Runs dorvane with `args` (its own name is added) in a new session, so that
// it has no controlling terminal.
Result run_dorvane(const std::vector<std::string>& args, const Launch& launch);

// Starts dorvane in a new session; returns its pid, or -1 when it could not be
// started. Standard output and error go to /dev/null.
pid_t start_dorvane(const std::vector<std::string>& args, const Launch& launch);
// Sends `sig` to a started dorvane; returns whether it was sent. A pid of -1
// from a failed start is refused: kill(-1) would signal every process.
bool signal_dorvane(pid_t pid, int sig);
// Reaps a started dorvane, killed once it has run for kRunLimitMs (its error
// then says so); a pid of -1 gives a Result of a run that never ran.
Result wait_dorvane(pid_t pid);
// Sends `sig` to a started dorvane and reaps it within 10 seconds, or kills
// it: whether `sig` ended it in time, with *result how it ended.
bool end_dorvane(pid_t pid, int sig, Result* result);

// In a child process: applies `launch`, makes `in` standard input when it is
// not -1, and replaces the process with dorvane. A signal that dumps core
// leaves no core file in the work directory.
[[noreturn]] void exec_dorvane(const std::vector<std::string>& args, const Launch& launch, int in);
// The exit code or terminating signal of a status from waitpid.
void decode_status(int status, int* exit_code, int* signal);
// A monotonic clock in milliseconds, for deadlines.
long now_ms();
