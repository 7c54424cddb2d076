// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "cli/output.h"
#include "cli/pause.h"
#include "cli/signals-posix.h"

namespace {

// The bytes of one escape sequence arrive together; a lone ESC is followed by
// nothing within this time.
constexpr long kSequenceGapNs = 50'000'000;
// Parameter and intermediate bytes accepted in one CSI sequence.
constexpr int kMaxSequence = 32;

constexpr int kEscape = 0x1B;

volatile sig_atomic_t caught_signal = 0;

void note_signal(int sig) { caught_signal = sig; }

// Waits until `fd` has input, at most `timeout` (nullptr: without limit), with
// `wait_mask` as the signal mask for the time of the wait, atomically: a
// signal that arrives just before the wait still ends it. Returns as poll()
// does. ppoll() is Linux's (and the BSDs'); elsewhere pselect() does the same
// for a descriptor below FD_SETSIZE (the terminal's, opened early, is), and
// where a system builds pselect() from sigprocmask() and select() a signal in
// between ends the wait only with the next key.
int wait_readable(int fd, const timespec* timeout, const sigset_t* wait_mask) {
#ifdef __linux__
  pollfd ready = {fd, POLLIN, 0};
  return ppoll(&ready, 1, timeout, wait_mask);
#else
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(fd, &ready);
  return pselect(fd + 1, &ready, nullptr, nullptr, timeout, wait_mask);
#endif
}

// Reads one byte from the terminal, waiting without limit or at most
// kSequenceGapNs. Returns -1 for a timeout, end of file, a hangup, an error or
// a caught signal: each of them ends the wait.
int read_byte(int fd, bool within_gap, const sigset_t* wait_mask) {
  const timespec gap = {0, kSequenceGapNs};
  for (;;) {
    int r = wait_readable(fd, within_gap ? &gap : nullptr, wait_mask);
    if (caught_signal != 0) return -1;
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    unsigned char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Consumes one key press: one byte, or one whole escape sequence (ESC [ ...
// final byte, ESC O x, Alt+key as ESC x), so nothing of it is left for the
// shell.
void read_key(int fd, const sigset_t* wait_mask) {
  if (read_byte(fd, false, wait_mask) != kEscape) return;
  int c = read_byte(fd, true, wait_mask);
  if (c == '[') {
    // Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes, then the
    // final byte.
    int count = 0;
    do {
      c = read_byte(fd, true, wait_mask);
    } while (c >= 0x20 && c <= 0x3F && ++count < kMaxSequence);
  } else if (c == 'O') {
    read_byte(fd, true, wait_mask);
  }
}

// No canonical mode, no echo, no signal keys (Ctrl+C arrives as byte 3), no
// flow control.
termios raw_mode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The end signals caught during the wait: those below the real-time range.
// The real-time ones keep their default action, as tools that run a program
// may keep one for themselves (valgrind refuses a handler for the last).
int caught_limit() {
#ifdef SIGRTMIN
  return SIGRTMIN;
#else
  return NSIG;
#endif
}

// Catches each end signal below `limit` that is not ignored, keeping its
// action in previous[sig]. Returns `limit`, or the first signal whose action
// could not be read or changed.
int catch_end_signals(const sigset_t& end, int limit, struct sigaction* previous) {
  struct sigaction catching = {};
  catching.sa_handler = note_signal;
  sigemptyset(&catching.sa_mask);
  for (int sig = 1; sig < limit; ++sig) {
    if (!sigismember(&end, sig)) continue;
    if (sigaction(sig, nullptr, &previous[sig]) != 0) return sig;
    if (previous[sig].sa_handler != SIG_IGN && sigaction(sig, &catching, nullptr) != 0) return sig;
  }
  return limit;
}

// The prompt where the key is awaited: on the messages' stream (a run with
// options only where that is a terminal), and on the terminal too where the
// stream is a file or a pipe.
void show_prompt(std::string_view prompt, std::string_view on_console, bool only_with_console) {
  if (!only_with_console || is_terminal(Stream::out))
    text_write(Stream::out, prompt.data(), prompt.size());
  show_on_console(on_console);
}

// Shows the prompt and waits with the end signals caught rather than fatal,
// so that the terminal mode is restored before they take effect; returns the
// one that arrived, or 0. Where they cannot all be caught it shows the
// prompt and does not wait: one of them would end the process with the
// terminal in raw mode.
int wait_raw(int terminal, const termios& saved, std::string_view prompt,
             std::string_view on_console, bool only_with_console) {
  const sigset_t end = end_signal_set();
  sigset_t outside;
  if (sigprocmask(SIG_BLOCK, &end, &outside) != 0) return 0;
  struct sigaction previous[NSIG];
  const int limit = caught_limit();
  const int caught = catch_end_signals(end, limit, previous);

  // TCSANOW keeps keys typed while the archive was processed: one of them
  // ends the wait at once. Echo is off before the prompt shows, so that a
  // key pressed as soon as it appears is not echoed after it.
  const termios raw = raw_mode(saved);
  if (caught == limit && tcsetattr(terminal, TCSANOW, &raw) == 0) {
    show_prompt(prompt, on_console, only_with_console);
    read_key(terminal, &outside);
    tcsetattr(terminal, TCSANOW, &saved);
  } else {
    show_prompt(prompt, on_console, only_with_console);
  }

  for (int sig = 1; sig < caught; ++sig)
    if (sigismember(&end, sig)) restored(sigaction(sig, &previous[sig], nullptr));
  restored(sigprocmask(SIG_SETMASK, &outside, nullptr));
  return caught_signal;
}

}  // namespace

void wait_for_key(std::string_view prompt, std::string_view on_console, bool only_with_console) {
  // The key comes from the controlling terminal, never from standard input.
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    if (!only_with_console) text_write(Stream::out, prompt.data(), prompt.size());
    return;
  }
  termios saved;
  int sig = 0;
  if (tcgetattr(terminal, &saved) == 0)
    sig = wait_raw(terminal, saved, prompt, on_console, only_with_console);
  else
    show_prompt(prompt, on_console, only_with_console);
  close(terminal);
  // A signal that ended the wait now takes its usual effect.
  if (sig != 0) raise(sig);
}

// A terminal is never opened for one process alone: the shell that started
// the run keeps it.
unsigned console_process_count() { return 0; }
