// SPDX-License-Identifier: MIT
// The Windows interrupts: console control events, held while the save's
// temporary file exists.
#include <windows.h>

#include "cli/interrupts.h"

namespace {

// Not signalled while a temporary file exists; signalled once it has been
// moved into place or removed. A console control event waits for it.
HANDLE saved_event = nullptr;

// Set by a console control event that waits for the release.
volatile LONG event_waiting = 0;

// Ctrl+C, Ctrl+Break or a closing console while a temporary file exists: the
// process ends only once the file has been moved into place or removed.
BOOL WINAPI hold_until_saved(DWORD) {
  InterlockedExchange(&event_waiting, 1);
  WaitForSingleObject(saved_event, INFINITE);
  return FALSE;  // the next handler, by default the one that ends the process
}

class Win32Interrupts final : public Interrupts {
 public:
  bool hold() override {
    saved_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (saved_event == nullptr) return false;
    event_waiting = 0;
    if (SetConsoleCtrlHandler(hold_until_saved, TRUE)) return true;
    CloseHandle(saved_event);
    saved_event = nullptr;
    return false;
  }

  void release() override {
    // In this order: a handler that is waiting holds the handler list, so
    // the removal waits for it; once removed, no handler waits on the event
    // any more and it can be closed.
    SetEvent(saved_event);
    SetConsoleCtrlHandler(hold_until_saved, FALSE);
    CloseHandle(saved_event);
    saved_event = nullptr;
  }

  bool waiting() override { return event_waiting != 0; }

  uint64_t process_id() override { return GetCurrentProcessId(); }
};

Win32Interrupts win32_interrupts;

}  // namespace

Interrupts& system_interrupts() { return win32_interrupts; }
