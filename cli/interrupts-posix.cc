// SPDX-License-Identifier: MIT
// The POSIX interrupts: the end signals, held while the save's temporary
// file exists.
#include <signal.h>
#include <unistd.h>

#include "cli/interrupts.h"
#include "cli/signals-posix.h"

namespace {

class PosixInterrupts final : public Interrupts {
 public:
  // The end signals are blocked, not caught: one that arrives is delivered
  // as the mask is restored, once the temporary file has been moved into
  // place or removed. SIGXFSZ is ignored instead: over a file size limit
  // (ulimit -f) the write then fails with EFBIG and the save is undone and
  // reported, where the signal would end the process in the middle of it.
  // Whatever fails here is undone, and the save fails with it.
  bool hold() override {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, &saved_xfsz_) != 0) return false;
    held_ = end_signal_set();
    sigdelset(&held_, SIGXFSZ);
    // A signal ignored at the start (nohup, a background job of a script)
    // or by dorvane itself (SIGPIPE) has no effect, held or not; held, it
    // would stay pending and stop the copy as if it were to end the run.
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction action;
      if (sigismember(&held_, sig) == 1 && sigaction(sig, nullptr, &action) == 0 &&
          action.sa_handler == SIG_IGN)
        sigdelset(&held_, sig);
    }
    if (sigprocmask(SIG_BLOCK, &held_, &saved_mask_) == 0) return true;
    restored(sigaction(SIGXFSZ, &saved_xfsz_, nullptr));
    return false;
  }

  void release() override {
    restored(sigprocmask(SIG_SETMASK, &saved_mask_, nullptr));
    restored(sigaction(SIGXFSZ, &saved_xfsz_, nullptr));
  }

  // A held signal is pending until the release delivers it; one that was
  // blocked before the hold stays pending after it, and does not count.
  bool waiting() override {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return false;
    for (int sig = 1; sig < NSIG; ++sig)
      if (sigismember(&held_, sig) == 1 && sigismember(&saved_mask_, sig) == 0 &&
          sigismember(&waiting, sig) == 1)
        return true;
    return false;
  }

  uint64_t process_id() override { return static_cast<uint64_t>(getpid()); }

 private:
  sigset_t held_;
  sigset_t saved_mask_;
  struct sigaction saved_xfsz_;
};

PosixInterrupts posix_interrupts;

}  // namespace

Interrupts& system_interrupts() { return posix_interrupts; }
