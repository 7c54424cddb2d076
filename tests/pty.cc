// SPDX-License-Identifier: MIT
#include "tests/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How long the terminal may take to get its mode back after dorvane ended.
constexpr int kModeBackMs = 10 * 1000;

// Waits until the terminal's mode equals `before`, for at most kModeBackMs,
// and leaves the last mode seen in `after`. Under Wine the mode comes back
// only after the run has ended: Wine's server, which put the terminal in raw
// mode for the console, restores it when the console goes, once the console's
// own process has ended too. Examining the terminal before then would count
// the key as unread, see the raw mode as left behind, or hang in a read of
// the drain below that the late restore put back into line mode.
bool mode_comes_back(int tty, const termios& before, termios* after) {
  const long deadline = now_ms() + kModeBackMs;
  while (tcgetattr(tty, after) == 0 && !same_mode(before, *after) && now_ms() < deadline)
    usleep(1000);
  return same_mode(before, *after);
}

// The session leader on the terminal: runs dorvane, then reports.
[[noreturn]] void supervise(const std::vector<std::string>& args, const Launch& launch) {
  int tty = open("/dev/tty", O_RDWR);
  termios before{}, after{};
  tcgetattr(tty, &before);
  int in = launch.stdin_path.empty() ? -1 : open(launch.stdin_path.c_str(), O_RDONLY);
  pid_t pid = fork();
  if (pid == 0) {
    if (!launch.stdout_path.empty()) {
      int out = open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
    }
    exec_dorvane(args, launch, in);
  }
  // A Ctrl+C that the terminal turns into SIGINT is meant for dorvane (Wine's
  // console leaves the terminal's signal keys on): the report must survive it.
  signal(SIGINT, SIG_IGN);
  dprintf(tty, "@@pid=%d@@", static_cast<int>(pid));
  // A failed start reports exit code -1, never a success.
  int status = 0;
  int exit_code = -1, sig = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) decode_status(status, &exit_code, &sig);
  const bool restored = mode_comes_back(tty, before, &after);

  // Count what is left unread on the terminal.
  termios drain = after;
  drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  drain.c_cc[VMIN] = 0;
  drain.c_cc[VTIME] = 1;
  tcsetattr(tty, TCSANOW, &drain);
  int left = 0;
  char c;
  while (read(tty, &c, 1) == 1) ++left;
  long offset = in >= 0 ? lseek(in, 0, SEEK_CUR) : -1;
  dprintf(tty, "@@exit=%d signal=%d restored=%d left=%d stdin=%ld@@", exit_code, sig,
          restored ? 1 : 0, left, offset);
  // Stay until the report has been read, so that none of it is lost.
  drain.c_cc[VMIN] = 1;
  drain.c_cc[VTIME] = 0;
  tcsetattr(tty, TCSANOW, &drain);
  read(tty, &c, 1);
  _exit(0);
}

// Reads until `text` appears at or after `from` in what was seen.
size_t read_until_from(Pty& pty, size_t from, std::string_view text, int ms) {
  const long deadline = now_ms() + ms;
  size_t at;
  while ((at = pty.seen.find(text, from)) == std::string::npos) {
    long remaining = deadline - now_ms();
    if (remaining <= 0 || pty.master < 0) return std::string::npos;
    pollfd p = {pty.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(remaining)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(pty.master, buffer, sizeof buffer);
    if (n <= 0) return std::string::npos;
    pty.seen.append(buffer, static_cast<size_t>(n));
  }
  return at;
}

// The text of a supervisor's marker "@@name=...@@", after the name.
std::string read_marker(Pty& pty, std::string_view name) {
  size_t at = read_until_from(pty, 0, name, kRunLimitMs);
  if (at == std::string::npos) return "";
  size_t end = read_until_from(pty, at + name.size(), "@@", kRunLimitMs);
  if (end == std::string::npos) return "";
  return pty.seen.substr(at + name.size(), end - at - name.size());
}

}  // namespace

Pty start_on_pty(const std::vector<std::string>& args, const Launch& launch) {
  Pty pty;
  pid_t pid = forkpty(&pty.master, nullptr, nullptr, nullptr);
  if (pid == 0) supervise(args, launch);
  if (pid < 0) {
    pty.master = -1;
    return pty;
  }
  pty.supervisor = pid;
  return pty;
}

bool read_until(Pty& pty, std::string_view text, int ms) {
  return read_until_from(pty, 0, text, ms) != std::string::npos;
}

bool wait_raw_mode(Pty& pty, int ms) {
  const long deadline = now_ms() + ms;
  while (pty.master >= 0 && now_ms() < deadline) {
    termios mode;
    if (tcgetattr(pty.master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) return true;
    usleep(2000);
  }
  return false;
}

void send_keys(Pty& pty, std::string_view keys) {
  if (write(pty.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    perror("write to pty");
}

pid_t dorvane_pid(Pty& pty) {
  std::string pid = read_marker(pty, "@@pid=");
  return pid.empty() ? -1 : static_cast<pid_t>(atol(pid.c_str()));
}

PtyReport await_report(Pty& pty) {
  PtyReport report;
  std::string text = read_marker(pty, "@@exit=");
  int restored = 0;
  if (sscanf(text.c_str(), "%d signal=%d restored=%d left=%d stdin=%ld", &report.exit_code,
             &report.signal, &restored, &report.left, &report.stdin_offset) == 5)
    send_keys(pty, "!");  // lets the supervisor go
  report.mode_restored = restored == 1;
  if (pty.master >= 0) close(pty.master);
  pty.master = -1;
  int status = 0;
  if (pty.supervisor > 0) waitpid(pty.supervisor, &status, 0);
  return report;
}
