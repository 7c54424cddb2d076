// SPDX-License-Identifier: MIT
// Standard output, the channel for every message, the trace and the key
// prompt; standard error for usage errors; the terminal itself for the key
// prompt when standard output goes elsewhere. Platform variants:
// output-posix.cc, output-win32.cc.
#pragma once

#include <cstddef>
#include <string_view>

// What standard output is: the driver shows names and hints by it.
struct OutputKind {
  bool terminal;  // a terminal or console, rather than a file or pipe
  bool utf8;      // a terminal whose character set is UTF-8
};

// Readies the standard streams for the run: a closed one is opened on the
// null device, so that no file of the run takes its place; a reader that
// goes away no longer ends the process; a terminal gets its character set
// for the messages. Called once, first of all.
OutputKind output_open();

// From now on, what output_write and output_message write goes to standard
// error instead, converted where that is a terminal: standard output then
// carries a repaired archive alone. Returns what standard error is.
OutputKind messages_to_error();

// Writes the bytes as they are (plus the platform's line-end convention).
// A failed write drops the text: the run goes on to save the archive.
void output_write(const char* bytes, size_t count);

// Writes one of the fixed messages, stored as Shift_JIS. Redirected output
// gets the bytes as stored. A terminal or console gets the text in its own
// character set, so that its user can read it; where that set cannot spell
// the text, or the conversion fails, the bytes go out as stored.
void output_message(std::string_view message);

// Writes the bytes to standard error as output_write does to standard output:
// for usage errors, which scripts should see apart from the trace.
void error_write(const char* bytes, size_t count);

// How a fixed message reaches the terminal: the run without options' is
// stored as Shift_JIS (output_message); a run with options has its texts
// in the character set of the user's locale already (cli/language.h), UTF-8
// on Windows.
enum class TextForm { stored, own };

// Shows one of the fixed messages on the terminal or console itself, unless
// the messages' stream is that terminal already: the key prompt of a run
// whose output is redirected.
void show_on_console(std::string_view message, TextForm form = TextForm::stored);

// The streams of a run with options: `out` for the trace and the summaries
// (standard output, or standard error after messages_to_error()), `err`,
// standard error, for the errors.
enum class Stream { out, err };

// Whether `stream` is a terminal or console: names are escaped there and
// hints shown. Known once output_open() has run.
bool is_terminal(Stream stream);

// Writes text of a run with options to `stream` as it is, plus the
// platform's line ends; a Windows console gets it from UTF-8 as UTF-16.
void text_write(Stream stream, const char* bytes, size_t count);

// The system's reason for the first write on standard output that failed
// (a full disk, a reader gone), or nullptr where none failed: a run with
// options that could not deliver its report says so and fails.
const char* standard_output_failure();

// The system's words for its error code `error` (errno on POSIX, a Windows
// error code there), in the reader's language as the system has it and the
// character set of a run with options' texts, without a final period or
// line end. Valid until the next call.
const char* system_reason(int error);

// Writes a fixed message to the messages' stream in its form.
inline void output_message(std::string_view message, TextForm form) {
  if (form == TextForm::own)
    text_write(Stream::out, message.data(), message.size());
  else
    output_message(message);
}
