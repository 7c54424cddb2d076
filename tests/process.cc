// SPDX-License-Identifier: MIT
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifdef DORVANE_WINE
// Set when the build defines DORVANE_WINE, which is used as the path of the Wine loader.
const bool kUnderWine = true;
#else
const bool kUnderWine = false;
#endif

namespace {

#ifdef DORVANE_WINE
// The Windows build runs under Wine, in one prefix that the tests share, and
// writes each line feed of its standard output as CR LF.
void prepare_launch(std::vector<std::string>& words) {
  setenv("WINEPREFIX", DORVANE_WINEPREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  // The loader becomes the path that execv runs, with the binary as its first argument.
  words.insert(words.begin(), DORVANE_WINE);
}

// Gives back the text as written before the translation; a line feed that
// came without its CR is marked, so that no comparison can pass.
std::string from_text_mode(const std::string& out) {
  // Drops the CR of each CR LF pair and marks a lone LF; a lone CR stays. For example, "a\r\nb\n"
  // gives "a\nb[LF without CR]\n".
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) text += "[LF without CR]";
    text += out[i];
  }
  return text;
}
#else
void prepare_launch(std::vector<std::string>&) {}
std::string from_text_mode(const std::string& out) { return out; }
#endif

// Reads standard output and error of a run until both close or the run
// limit passes; returns whether they closed in time.
bool gather(int out, int err, Result& result) {
  // Polls in 100 ms steps, so the deadline is checked even while the run is silent. A timeout or
  // an interrupted poll just loops.
  const long deadline = now_ms() + kRunLimitMs;
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && now_ms() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  return now_ms() < deadline;
}

}  // namespace

// Runs in the forked child. A failed setup step exits with 126 and a failed execv with 127, which
// the parent sees as exit codes.
void exec_dorvane(const std::vector<std::string>& args, const Launch& launch, int in) {
  std::vector<std::string> words{DORVANE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  prepare_launch(words);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
  umask(launch.umask);
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (launch.file_size_limit >= 0) {
    const rlim_t limit = static_cast<rlim_t>(launch.file_size_limit);
    const rlimit file_size = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) _exit(126);
  }
  const auto set_variable = [](const std::string& variable) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    const size_t eq = variable.find('=');
    setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
  };
  // When locale_variables is given, all four locale variables are cleared and only the listed ones
  // are set. The environment list comes last and overrides both.
  setenv("LC_ALL", launch.locale.c_str(), 1);
  if (!launch.locale_variables.empty()) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"}) unsetenv(name);
    for (const std::string& variable : launch.locale_variables) set_variable(variable);
  }
  for (const std::string& variable : launch.environment) set_variable(variable);
  if (in >= 0) dup2(in, STDIN_FILENO);
  execv(argv[0], argv.data());
  _exit(127);
}

// Each output is written only in its own case, so callers keep their defaults for the other.
void decode_status(int status, int* exit_code, int* signal) {
  if (WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) *signal = WTERMSIG(status);
}

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Uses a monotonic clock, so changes to the wall clock do not move deadlines.
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

Result run_dorvane(const std::vector<std::string>& args, const Launch& launch) {
  Result result;
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of dorvane; dup2 puts copies on descriptors 1 and 2 without
  // that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal.
    setsid();
    dup2(out[1], STDOUT_FILENO);
    if (!launch.stdout_file.empty())
      dup2(open(launch.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // open gives -1 on failure, which leaves the inherited standard input in place.
    exec_dorvane(args, launch, open(launch.stdin_path.c_str(), O_RDONLY));
  }
  // The child must hold the only write ends, or the reads would never see end of file.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    result.err = "fork failed";
    return result;
  }
  // The reader is gone before dorvane writes, so its writes meet a pipe with no reader.
  if (launch.close_stdout_early) {
    close(out[0]);
    out[0] = -1;
  }
  const bool in_time = gather(out[0], err[0], result);
  // Killed at the deadline so that the wait below returns at once.
  if (!in_time) signal_dorvane(pid, SIGKILL);
  Result ended = wait_dorvane(pid);
  ended.out_bytes = result.out;
  ended.out = from_text_mode(result.out);
  ended.err = from_text_mode(result.err);
  return ended;
}

pid_t start_dorvane(const std::vector<std::string>& args, const Launch& launch) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    exec_dorvane(args, launch, open(launch.stdin_path.c_str(), O_RDONLY));
  }
  return pid < 0 ? -1 : pid;
}

bool signal_dorvane(pid_t pid, int sig) { return pid > 0 && kill(pid, sig) == 0; }

Result wait_dorvane(pid_t pid) {
  Result result;
  if (pid <= 0) return result;  // waitpid(-1) would reap any child
  // A run that outlasts the limit is killed, so that its hang fails the test
  // at once and says so.
  const long deadline = now_ms() + kRunLimitMs;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(1000);
  // If it is still running, it is killed and reaped, so the status shows SIGKILL and err reads
  // "did not end within 120 s: killed".
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.err = "did not end within " + std::to_string(kRunLimitMs / 1000) + " s: killed";
  }
  decode_status(status, &result.exit_code, &result.signal);
  return result;
}

bool end_dorvane(pid_t pid, int sig, Result* result) {
  // When the signal cannot be sent, *result is left as it was.
  if (!signal_dorvane(pid, sig)) return false;
  int status = 0;
  pid_t reaped = 0;
  const long deadline = now_ms() + 10 * 1000;
  while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(1000);
  // A waitpid error also counts as not ended.
  const bool ended = reaped == pid;
  if (!ended) {
    signal_dorvane(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  decode_status(status, &result->exit_code, &result->signal);
  return ended;
}
