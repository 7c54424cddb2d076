// SPDX-License-Identifier: MIT
// The messages of a run with options, in the reader's language and
// character set (texts.h, language.h): errors on standard error as
// "dorvane: NAME: MESSAGE", headings and summaries on the stream the driver
// names, hints only where that stream is a terminal. NAME is the archive as
// given on the command line, escaped on a terminal as the trace's names are
// (with --check, everywhere); a name that is nullptr is standard input (an
// archive) or standard output (an output), named as such in the reader's
// language.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/path.h"
#include "cli/language.h"
#include "cli/outcome.h"
#include "cli/output.h"
#include "cli/texts.h"
#include "repair/counts.h"

// The language and character set of every text after it. English in ASCII
// until it is called.
void report_in(Locale locale);

// Names escaped in every line, wherever it goes, as on a terminal (C0
// controls and DEL at least): --check's lines are read by programs, one
// entry or archive a line.
void report_escaping(bool always);

// "dorvane: NAME: " and the text, on standard error, the system's `reason`
// after it where given: "dorvane: NAME: TEXT: REASON". NAME is `name`, or
// the text `unnamed` where `name` is nullptr. The size message gets
// `length`.
void report_error(const PathChar* name, Text text, uint64_t length = 0,
                  const char* reason = nullptr, Text unnamed = Text::standard_input);

// The warning that the -x `pattern` (not empty) matches no file of
// `archive`, on standard error.
void report_unmatched(const PathChar* archive, std::string_view pattern);

// The line that names `archive` before its trace, with several.
void report_heading(Stream stream, const PathChar* archive);

// The summary of a repair: the archive, where the repaired copy went, and
// how many entries changed and were kept.
void report_repaired(Stream stream, const PathChar* archive, const PathChar* output,
                     const EntryCounts& counts);

// The summary of --check: how many entries of the archive would change, of
// how many.
void report_checked(Stream stream, const PathChar* archive, const EntryCounts& counts);

// A hint, shown only where `stream` is a terminal: output that is
// redirected keeps its lines.
void report_hint(Stream stream, Text hint);

// The key prompt, in the form that wait_for_key() takes as TextForm::own.
std::string_view report_key_prompt();
