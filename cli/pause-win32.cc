// SPDX-License-Identifier: MIT
#include <windows.h>

#include "cli/output.h"
#include "cli/pause.h"

namespace {

// The console's input (CONIN$), where the key is read.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

// Keys that end nothing when pressed alone: modifiers, locks, system keys.
bool is_lone_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

// Function, cursor and editing keys: they yield no character.
bool is_extended(const KEY_EVENT_RECORD& key) {
  const WORD vk = key.wVirtualKeyCode;
  if (vk >= VK_F1 && vk <= VK_F24) return true;
  if (vk >= VK_PRIOR && vk <= VK_DOWN) return true;  // Page Up/Down, End, Home, arrows
  if (vk == VK_INSERT || vk == VK_DELETE) return true;
  return (key.dwControlKeyState & (ENHANCED_KEY | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
}

bool ends_wait(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  if (!key.bKeyDown || is_lone_modifier(key.wVirtualKeyCode)) return false;
  return key.uChar.UnicodeChar != 0 || is_extended(key);
}

// Set when Ctrl+C or Ctrl+Break comes as a control event rather than as a key
// event: Ctrl+Break always does, and so does Ctrl+C where the console turns
// it into a signal whatever the input mode (Wine's console on a terminal).
HANDLE control_key = nullptr;

// During the wait, Ctrl+C and Ctrl+Break are keys like any other. A closing
// console ends the process: the console gets its input mode back first.
BOOL WINAPI on_control(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    SetEvent(control_key);
    return TRUE;
  }
  SetConsoleMode(console_input, saved_mode);
  return FALSE;
}

// Reads input events one at a time until one ends the wait. A failed wait or
// read ends it too.
void read_key() {
  const HANDLE sources[] = {console_input, control_key};
  for (;;) {
    if (WaitForMultipleObjects(2, sources, FALSE, INFINITE) != WAIT_OBJECT_0) return;
    INPUT_RECORD event;
    DWORD count = 0;
    if (!ReadConsoleInputW(console_input, &event, 1, &count) || count != 1) return;
    if (ends_wait(event)) return;
  }
}

// No line input, no echo, and Ctrl+C an ordinary key. Events queued while
// the archive was processed stay: a key among them ends the wait at once.
void wait_raw() {
  const DWORD raw = saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                     ENABLE_PROCESSED_INPUT);
  SetConsoleCtrlHandler(on_control, TRUE);
  if (SetConsoleMode(console_input, raw)) {
    read_key();
    SetConsoleMode(console_input, saved_mode);
  }
  SetConsoleCtrlHandler(on_control, FALSE);
}

}  // namespace

void wait_for_key(std::string_view prompt, std::string_view on_console, bool only_with_console) {
  if (!only_with_console) text_write(Stream::out, prompt.data(), prompt.size());
  // The console's input device, never standard input.
  console_input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console_input == INVALID_HANDLE_VALUE) return;
  if (only_with_console && is_terminal(Stream::out))
    text_write(Stream::out, prompt.data(), prompt.size());
  // A prompt that went into a file or a pipe is shown where the key is awaited.
  show_on_console(on_console);
  control_key = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (control_key != nullptr && GetConsoleMode(console_input, &saved_mode)) wait_raw();
  if (control_key != nullptr) CloseHandle(control_key);
  CloseHandle(console_input);
}

unsigned console_process_count() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2);
}
