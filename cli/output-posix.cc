// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include "cli/disk.h"
#include "cli/output.h"

namespace {

// The message text from Shift_JIS (code page 932) into the terminal's
// character set, or none when the messages go out as stored.
iconv_t to_terminal = reinterpret_cast<iconv_t>(-1);
bool conversion_opened = false;

// Where the messages and the trace go (standard output, or standard error
// while standard output carries an archive), and whether that is a
// terminal: only then are messages converted.
int message_fd = STDOUT_FILENO;
bool message_terminal = false;
// Whether standard error is a terminal: only then are names escaped and
// hints shown in errors.
bool stderr_terminal = false;

// The first failed write on standard output: its errno, 0 while none failed.
int stdout_error = 0;

// Writes to `fd`, noting a failure on standard output: a run that cannot
// deliver its report says so at its end.
void write_noted(int fd, const char* bytes, size_t count) {
  if (!write_all(fd, bytes, count) && fd == STDOUT_FILENO && stdout_error == 0)
    stdout_error = errno != 0 ? errno : EIO;
}

// The longest message, converted: room for three bytes a character and more.
constexpr size_t kConvertedCapacity = 512;

// Names under which the locale reports the stored character set itself.
constexpr const char* kStoredCharsets[] = {"SHIFT_JIS", "SHIFT-JIS",   "SJIS",
                                           "CP932",     "WINDOWS-31J", "MS_KANJI"};

bool is_stored_charset(const char* codeset) {
  for (const char* name : kStoredCharsets)
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

// Whether the terminal's character set is UTF-8, where C1 controls in
// names are escaped too.
bool terminal_utf8 = false;

bool is_utf8(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// The terminal's character set comes from the locale (LC_ALL, LC_CTYPE,
// LANG), read once. ASCII (the C locale) cannot spell the messages, and the
// stored set needs no conversion: both keep the bytes as stored.
void open_conversion() {
  if (conversion_opened) return;
  conversion_opened = true;
  if (setlocale(LC_CTYPE, "") == nullptr) return;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0') return;
  terminal_utf8 = is_utf8(codeset);
  if (is_stored_charset(codeset) || strcmp(codeset, "ANSI_X3.4-1968") == 0) return;
  to_terminal = iconv_open(codeset, "CP932");
}

// Converts the whole message or nothing; returns the converted length, or 0.
size_t convert(std::string_view message, char* out, size_t capacity) {
  char* in = const_cast<char*>(message.data());
  size_t in_left = message.size();
  char* at = out;
  size_t out_left = capacity;
  iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_terminal, &in, &in_left, &at, &out_left) == static_cast<size_t>(-1)) return 0;
  // A stateful set (ISO-2022-JP) returns to its initial shift state.
  if (iconv(to_terminal, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1)) return 0;
  return capacity - out_left;
}

// Writes the message to `fd` converted, or as stored where it cannot be.
void write_converted(int fd, std::string_view message) {
  char converted[kConvertedCapacity];
  size_t length = 0;
  if (to_terminal != reinterpret_cast<iconv_t>(-1))
    length = convert(message, converted, sizeof converted);
  if (length > 0)
    write_noted(fd, converted, length);
  else
    write_noted(fd, message.data(), message.size());
}

// Sends the messages to `fd`, in the terminal's character set if it is one.
OutputKind messages_on(int fd) {
  message_fd = fd;
  message_terminal = isatty(fd) == 1;
  if (!message_terminal) return {false, false};
  open_conversion();
  return {true, terminal_utf8};
}

}  // namespace

OutputKind output_open() {
  // A standard stream closed by whoever started the run would be the lowest
  // free descriptor, and the next file opened would take its place: the
  // input as standard input, the copy of --unix as standard output, where
  // the trace would be written into it. On the null device each stays taken.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, `fd` itself, or another
    // one, which dup2() then puts in place. EMFILE says that no descriptor
    // there is to be had, for the files of the run either: valgrind keeps
    // descriptor 2 for its own messages and refuses it to the program. Any
    // other failure leaves the run unable to keep its files apart from its
    // output.
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0 && errno == EMFILE) continue;
    if (null < 0) abort();
    if (null != fd && (dup2(null, fd) != fd || close(null) != 0)) abort();
  }
  // A reader that goes away (dorvane a.zip | head) must not end the run
  // before the archive is saved: writes to it just fail.
  signal(SIGPIPE, SIG_IGN);
  stderr_terminal = isatty(STDERR_FILENO) == 1;
  return messages_on(STDOUT_FILENO);
}

OutputKind messages_to_error() { return messages_on(STDERR_FILENO); }

void output_write(const char* bytes, size_t count) { write_noted(message_fd, bytes, count); }

void error_write(const char* bytes, size_t count) { write_all(STDERR_FILENO, bytes, count); }

void output_message(std::string_view message) {
  if (message_terminal)
    write_converted(message_fd, message);
  else
    output_write(message.data(), message.size());
}

bool is_terminal(Stream stream) {
  return stream == Stream::out ? message_terminal : stderr_terminal;
}

void text_write(Stream stream, const char* bytes, size_t count) {
  write_noted(stream == Stream::out ? message_fd : STDERR_FILENO, bytes, count);
}

const char* standard_output_failure() {
  return stdout_error == 0 ? nullptr : system_reason(stdout_error);
}

// The locale's messages and character set, taken once: strerror() speaks
// the reader's language where the system has it installed.
const char* system_reason(int error) {
  static bool localized = false;
  if (!localized) {
    localized = true;
    setlocale(LC_MESSAGES, "");
    setlocale(LC_CTYPE, "");
  }
  return strerror(error);
}

void show_on_console(std::string_view message, TextForm form) {
  // The messages' stream is the controlling terminal when it has this
  // session's foreground process group (tcgetsid would tell too, but its
  // ioctl is one that valgrind cannot follow).
  if (tcgetpgrp(message_fd) != -1) return;
  // The controlling terminal, which the key wait reads.
  const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  if (form == TextForm::own) {
    write_all(terminal, message.data(), message.size());
  } else {
    open_conversion();
    write_converted(terminal, message);
  }
  close(terminal);
}
