// SPDX-License-Identifier: MIT
// The standard streams of a run. The messages' stream, standard output (or
// standard error while standard output carries an archive), takes the
// trace, the texts of the run without options and the headings, summaries
// and hints of a run with options; standard error takes the usage errors
// and the errors of a run with options; the terminal itself shows the key
// prompt where the messages' stream goes elsewhere. Texts arrive in the
// character set their voice chose (report.h); a Windows console gets them
// from UTF-8 as UTF-16. Platform variants: output-posix.cc, output-win32.cc.
#pragma once

#include <cstddef>
#include <string_view>

// What the messages' stream is: the driver shows the trace's names by it.
struct OutputKind {
  bool terminal;  // a terminal or console, rather than a file or pipe
  bool utf8;      // a terminal that reads the trace's bytes as UTF-8
};

// Readies the standard streams for the run: a closed one is opened on the
// null device, so that no file of the run takes its place; a reader that
// goes away no longer ends the process. Called once, first of all.
OutputKind output_open();

// Whether standard output was closed (POSIX) or missing (Windows) when the
// run started: output_open() put the null device in its place.
bool standard_output_closed();

// From now on, the messages' stream is standard error: standard output
// then carries a repaired archive alone. Returns what standard error is.
OutputKind messages_to_error();

// Writes the bytes to the messages' stream as they are (plus the platform's
// line-end convention): the trace, and the texts that are ASCII everywhere.
// A failed write drops the text: the run goes on to save the archive.
void output_write(const char* bytes, size_t count);

// Writes the bytes to standard error as output_write does to the messages'
// stream: for usage errors, which scripts should see apart from the trace.
void error_write(const char* bytes, size_t count);

// The messages' stream, and standard error.
enum class Stream { out, err };

// Whether `stream` is a terminal or console: names are escaped there and
// hints shown. Known once output_open() has run.
bool is_terminal(Stream stream);

// Writes a text to `stream` as it is, plus the platform's line ends; a
// Windows console gets it from UTF-8 as UTF-16.
void text_write(Stream stream, const char* bytes, size_t count);

// Shows `text` on the terminal or console itself, unless the messages'
// stream is that terminal already: the key prompt of a run whose messages
// are redirected. As text_write() writes it.
void show_on_console(std::string_view text);

// The system's reason for the first write on standard output that failed
// (a full disk, a reader gone), or nullptr where none failed: a run with
// options that could not deliver its report says so and fails.
const char* standard_output_failure();

// The system's words for its error code `error` (errno on POSIX, a Windows
// error code there), in the reader's language as the system has it and the
// character set of a run with options' texts, without a final period or
// line end. Valid until the next call.
const char* system_reason(int error);
