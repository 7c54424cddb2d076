// SPDX-License-Identifier: MIT
// The signals that end the process and that dorvane holds or catches for a
// while: during the save (files-posix.cc), so that no temporary file is left
// behind, and during the key wait (pause-posix.cc), so that the terminal gets
// its mode back first.
#pragma once

#include <signal.h>

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The set of them, for sigprocmask.
inline sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  return set;
}
