// SPDX-License-Identifier: MIT
// What ends the process from outside (signals on POSIX, console control
// events on Windows), held while the save's temporary file exists, and the
// process id that names that file: interrupts-posix.cc, interrupts-win32.cc,
// and the tests' fake in tests/fake_files.h.
#pragma once

#include <cstdint>

class Interrupts {
 public:
  // From hold to release, the signals or console events that end the process
  // wait; they take effect after the release. Hold fails only where it has
  // to make something first (Windows: an event).
  virtual bool hold() = 0;
  virtual void release() = 0;
  // Whether a held signal or console event is waiting: a long step gives up
  // so that it takes effect at the release rather than after the step.
  virtual bool waiting() = 0;
  virtual uint64_t process_id() = 0;

 protected:
  ~Interrupts() = default;
};

// The platform's own.
Interrupts& system_interrupts();
