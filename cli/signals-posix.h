// SPDX-License-Identifier: MIT
// The signals that end the process and that dorvane holds or catches for a
// while: during the save (interrupts-posix.cc), so that no temporary file is left
// behind, and during the key wait (pause-posix.cc), so that the terminal gets
// its mode back first.
#pragma once

#include <signal.h>
#include <stdlib.h>

// Every signal is an end signal but these. SIGKILL and SIGSTOP cannot be
// held or caught. SIGSEGV, SIGBUS, SIGFPE and SIGILL report a fault of the
// process itself, and what a held one does is undefined. The stop signals
// stop the process rather than end it, so job control keeps working; the
// rest are ignored by default.
constexpr int kNotEndSignals[] = {
    SIGKILL,  SIGSTOP, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
    SIGTSTP,  SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGURG,
#ifdef SIGWINCH
    SIGWINCH,
#endif
#ifdef SIGINFO
    SIGINFO,
#endif
};

// The end signals: every one whose default action ends the process and that
// can be held, from SIGHUP and SIGTERM to SIGUSR1, SIGALRM, SIGXCPU and the
// real-time signals.
inline sigset_t end_signal_set() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : kNotEndSignals) sigdelset(&set, sig);
  return set;
}

// Checks a call that puts back a signal mask or action read a moment before.
// It cannot fail; if it ever did, the process would go on with its signals in
// a state nobody chose, so it ends at once.
inline void restored(int result) {
  if (result != 0) abort();
}
