// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "cli/disk.h"
#include "cli/language.h"
#include "cli/output.h"

namespace {

// Where the messages and the trace go (standard output, or standard error
// while standard output carries an archive), and whether that is a
// terminal.
int message_fd = STDOUT_FILENO;
bool message_terminal = false;
// Whether standard error is a terminal: only then are names escaped and
// hints shown in errors.
bool stderr_terminal = false;

// The first failed write on standard output: its errno, 0 while none failed.
int stdout_error = 0;

// Whether standard output was closed at the start.
bool stdout_closed = false;

// Writes to `fd`, noting a failure on standard output: a run that cannot
// deliver its report says so at its end.
void write_noted(int fd, const char* bytes, size_t count) {
  if (!write_all(fd, bytes, count) && fd == STDOUT_FILENO && stdout_error == 0)
    stdout_error = errno != 0 ? errno : EIO;
}

// Sends the messages to `fd`. A terminal reads them in the character set of
// the locale variables, as the texts' voice does (language.h).
OutputKind messages_on(int fd) {
  message_fd = fd;
  message_terminal = isatty(fd) == 1;
  return {message_terminal, message_terminal && user_locale().charset == Charset::utf8};
}

}  // namespace

OutputKind output_open() {
  // A standard stream closed by whoever started the run would be the lowest
  // free descriptor, and the next file opened would take its place: the
  // input as standard input, the copy of --unix as standard output, where
  // the trace would be written into it. On the null device each stays taken.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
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

bool standard_output_closed() { return stdout_closed; }

OutputKind messages_to_error() { return messages_on(STDERR_FILENO); }

void output_write(const char* bytes, size_t count) { write_noted(message_fd, bytes, count); }

void error_write(const char* bytes, size_t count) { write_all(STDERR_FILENO, bytes, count); }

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

void show_on_console(std::string_view text) {
  // The messages' stream is the controlling terminal when it has this
  // session's foreground process group (tcgetsid would tell too, but its
  // ioctl is one that valgrind cannot follow).
  if (tcgetpgrp(message_fd) != -1) return;
  // The controlling terminal, which the key wait reads.
  const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  write_all(terminal, text.data(), text.size());
  close(terminal);
}
