// SPDX-License-Identifier: MIT
// dorvane on a pseudo-terminal. A supervising process, the session leader
// with the terminal as its controlling terminal, runs dorvane and afterwards
// reports what it found on the terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/process.h"

struct Pty {
  pid_t supervisor = -1;  // -1: the supervisor could not be started
  int master = -1;
  std::string seen;  // everything read from the terminal so far
};

struct PtyReport {
  int exit_code = -1;  // -1 also when dorvane could not be started
  int signal = 0;
  bool mode_restored = false;  // terminal mode after the run equals the one before
  int left = -1;               // bytes of input left unread on the terminal
  long stdin_offset = -1;      // offset of standard input after the run
};

Pty start_on_pty(const std::vector<std::string>& args, const Launch& launch);
// Reads until `text` has been seen, for at most `ms` milliseconds.
bool read_until(Pty& pty, std::string_view text, int ms);
// Waits until dorvane has put the terminal in raw mode (echo off).
bool wait_raw_mode(Pty& pty, int ms);
// Types `keys` on the terminal.
void send_keys(Pty& pty, std::string_view keys);
// The pid of dorvane, announced by the supervisor when it starts it; -1 when
// it was not started.
pid_t dorvane_pid(Pty& pty);
// Reads the supervisor's report and reaps it.
PtyReport await_report(Pty& pty);
