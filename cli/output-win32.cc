// SPDX-License-Identifier: MIT
#include <windows.h>

#include "cli/disk.h"
#include "cli/output.h"

namespace {

// Where the messages and the trace go (standard output, or standard error
// while standard output carries an archive), and whether it is a console.
HANDLE out = INVALID_HANDLE_VALUE;
bool console = false;
// Standard error, and whether it is a console.
HANDLE err = INVALID_HANDLE_VALUE;
bool err_console = false;

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The longest message as UTF-16, each line feed with its CR: a line of a
// run with options holds names of up to 32,767 characters.
constexpr int kWideCapacity = 2 * 32768;

// Translated text goes out in pieces of this size.
constexpr size_t kChunk = 4096;

// The first failed write on standard output: its error, 0 while none failed.
DWORD stdout_error = 0;

// Writes to `to`, noting a failure on standard output: a run that cannot
// deliver its report says so at its end.
void write_noted(HANDLE to, const char* bytes, size_t count) {
  if (!write_all(reinterpret_cast<File>(to), bytes, count) && stdout_error == 0 &&
      to == GetStdHandle(STD_OUTPUT_HANDLE)) {
    stdout_error = GetLastError();
    if (stdout_error == 0) stdout_error = ERROR_WRITE_FAULT;
  }
}

// Writes the bytes to `to` in text mode: each line feed goes out as CR LF,
// every other byte as it is.
void write_text(HANDLE to, const char* bytes, size_t count) {
  if (to == nullptr || to == INVALID_HANDLE_VALUE) return;
  char chunk[kChunk];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used + 2 > kChunk) {
      write_noted(to, chunk, used);
      if (stdout_error != 0 && to == GetStdHandle(STD_OUTPUT_HANDLE)) return;
      used = 0;
    }
    if (bytes[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = bytes[i];
  }
  write_noted(to, chunk, used);
}

// Writes the UTF-8 text to the console `to` as UTF-16, which the console
// shows whatever its output code page; the code page itself is left alone.
bool write_console_text(HANDLE to, std::string_view message) {
  static wchar_t wide[kWideCapacity];
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, message.data(),
                                    static_cast<int>(message.size()), wide, kWideCapacity);
  if (n <= 0) return false;
  static wchar_t text[2 * kWideCapacity];
  DWORD used = 0;
  for (int i = 0; i < n; ++i) {
    if (wide[i] == L'\n') text[used++] = L'\r';
    text[used++] = wide[i];
  }
  for (DWORD done = 0; done < used;) {
    DWORD written = 0;
    if (!WriteConsoleW(to, text + done, used - done, &written, nullptr) || written == 0)
      return done > 0;  // a part already shown is not shown twice
    done += written;
  }
  return true;
}

// Sends the messages to the standard handle `which`.
OutputKind messages_on(DWORD which) {
  out = GetStdHandle(which);
  console = is_console(out);
  if (!console) return {false, false};
  // The console reads the trace's bytes in its output code page.
  return {true, GetConsoleOutputCP() == CP_UTF8};
}

}  // namespace

OutputKind output_open() {
  // A standard handle that is missing stays missing: unlike a POSIX
  // descriptor, no file the run opens can take its place, so the trace never
  // reaches one of the run's files.
  err = GetStdHandle(STD_ERROR_HANDLE);
  err_console = is_console(err);
  return messages_on(STD_OUTPUT_HANDLE);
}

bool standard_output_closed() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

OutputKind messages_to_error() { return messages_on(STD_ERROR_HANDLE); }

void output_write(const char* bytes, size_t count) { write_text(out, bytes, count); }

void error_write(const char* bytes, size_t count) {
  write_text(GetStdHandle(STD_ERROR_HANDLE), bytes, count);
}

bool is_terminal(Stream stream) { return stream == Stream::out ? console : err_console; }

void text_write(Stream stream, const char* bytes, size_t count) {
  const HANDLE to = stream == Stream::out ? out : err;
  // A file or pipe gets the bytes as they are: the run without options'
  // Shift_JIS, a run with options' UTF-8.
  if (!is_terminal(stream) || !write_console_text(to, std::string_view(bytes, count)))
    write_text(to, bytes, count);
}

void show_on_console(std::string_view text) {
  if (console) return;
  // The console's screen buffer, whatever standard output is.
  const HANDLE screen =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return;
  write_console_text(screen, text);
  CloseHandle(screen);
}

const char* standard_output_failure() {
  return stdout_error == 0 ? nullptr : system_reason(static_cast<int>(stdout_error));
}

// The system's words, in the user's UI language, as UTF-8 like every text
// of a run with options; the line end and period it adds are cut.
const char* system_reason(int error) {
  static wchar_t wide[512];
  static char text[1536];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(error), 0, wide, 512, nullptr);
  DWORD end = n;
  while (end > 0 && (wide[end - 1] == L'\n' || wide[end - 1] == L'\r' || wide[end - 1] == L'.'))
    --end;
  const int used = end == 0 ? 0
                            : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(end), text,
                                                  sizeof text - 1, nullptr, nullptr);
  if (used <= 0) return "error";
  text[used] = 0;
  return text;
}
