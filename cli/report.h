// SPDX-License-Identifier: MIT
// What a run says of each archive, in its voice: the language and character
// set of its texts (texts.h, language.h) and where they go. The run without
// options writes its Japanese texts on the messages' stream, its errors as
// "Error: TEXT", naming nothing; a run with options writes errors on
// standard error as "dorvane: NAME: TEXT", headings and summaries on the
// stream the driver names. Hints follow only where their stream is a
// terminal. NAME is the archive as given on the command line, escaped on a
// terminal as the trace's names are (with --check, everywhere); a name that
// is nullptr is standard input (an archive) or standard output (an output),
// named as such in the reader's language.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/language.h"
#include "cli/outcome.h"
#include "cli/output.h"
#include "cli/path.h"
#include "cli/save.h"
#include "cli/texts.h"
#include "repair/counts.h"
#include "repair/trace.h"

// How a run speaks, chosen once before its first archive.
struct Voice {
  // The run without options: texts on the messages' stream, errors as
  // "Error: TEXT" without a name or the system's reason.
  bool plain = false;
  // The texts' language and character set on the streams, and on the
  // terminal itself, which shows the key prompt where the streams go
  // elsewhere.
  Locale locale = {Language::english, Charset::ascii};
  Locale terminal = {Language::english, Charset::ascii};
  bool quiet = false;          // -q: errors only
  bool escape_always = false;  // --check: names escaped wherever a line goes
};

// How names go out on a stream: as stored to a file or pipe (escaped all
// the same where `always`), escaped on a terminal; in UTF-8, C2 80 to C2 9F
// are C1 controls too, in any other set they are text.
NameEscape name_escape(bool terminal, bool utf8, bool always);

// The stream of the errors in `voice`: the messages' stream in the run
// without options, else standard error.
Stream error_stream(const Voice& voice);

// Whether a hint is shown on `stream`: only on a terminal, and not with -q.
bool hints_shown(const Voice& voice, Stream stream);

// The error line of `text` about `name` (the text `unnamed` where `name` is
// nullptr), the system's `reason` after it where given: "dorvane: NAME:
// TEXT: REASON". The size message gets `length`.
void report_error(const Voice& voice, const PathChar* name, Text text, uint64_t length = 0,
                  const char* reason = nullptr, Text unnamed = Text::standard_input);

// The error line of a repair of `input` (kStandardInput: standard input)
// that ended in the failing `outcome`: a run with options names what could
// not be read or written (`failed`: the input, the output, the scratch
// folder, standard output) and the system's reason where it gave one.
void report_failure(const Voice& voice, const PathChar* input, Outcome outcome,
                    const Failure& failed, uint64_t length);

// The warning that the -x `pattern` (not empty) matches no file of
// `archive`, on standard error.
void report_unmatched(const Voice& voice, const PathChar* archive, std::string_view pattern);

// The warning that the folder of `unsynced` (Place::folder) could not be
// synced after its archive was replaced, with the system's reason, on
// standard error.
void report_unsynced(const Voice& voice, const Failure& unsynced);

// The warning that the git index of -g names no file of `archive`, on
// standard error, with the likely cause that `counts` gives.
void report_index_miss(const Voice& voice, const PathChar* archive, const EntryCounts& counts);

// The line that names `archive` before its trace, with several.
void report_heading(const Voice& voice, const PathChar* archive);

// The end of a repair on the messages' stream: the run without options'
// completion message, else the summary (but with -q) naming the archive,
// where the repaired copy went, and how many entries changed and were kept.
void report_repaired(const Voice& voice, const PathChar* archive, const PathChar* output,
                     const EntryCounts& counts);

// The summary of --check: how many entries of the archive would change, of
// how many; then, where names would have their '\' made '/', how many.
void report_checked(const Voice& voice, const PathChar* archive, const EntryCounts& counts);

// After either summary with -g (but with -q): the files whose mode the git
// index gave, and those another rule gave.
void report_indexed(const Voice& voice, const PathChar* archive, const EntryCounts& counts);

// `hint` on `stream`, where hints_shown() says so.
void report_hint(const Voice& voice, Stream stream, Text hint);
