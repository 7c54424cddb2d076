// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include <initializer_list>

#include "cli/utf8.h"

namespace {

// One line at a time: built here, then written to its stream at once, so
// that a console gets it in one piece.
Trace line;

// Sink handed to trace_reset: `context` is the Stream that start_line stored, so each flushed
// piece of the line goes to that stream.
void to_stream(void* context, const char* bytes, size_t count) {
  text_write(*static_cast<const Stream*>(context), bytes, count);
}

// An argument of a text: a name from the command line, a text that names
// what has none, a count, or a pattern.
struct Arg {
  // say() uses the first that applies: a non-empty pattern, then a count, then a non-null name,
  // and otherwise the text `unnamed` in the reader's language.
  const PathChar* name = nullptr;
  Text unnamed = Text::standard_input;
  uint64_t count = 0;
  bool is_count = false;
  std::string_view pattern = {};  // where not empty, in place of the others
};

Arg named(const PathChar* name, Text unnamed = Text::standard_input) {
  return {.name = name, .unnamed = unnamed};
}

Arg counted(uint64_t count) { return {.count = count, .is_count = true}; }

Arg pattern_arg(std::string_view pattern) { return {.pattern = pattern}; }

// Starts a line on `stream`. The stream is held for the sink.
void start_line(const Voice& voice, Stream stream) {
  // Static because the trace keeps only its address as the sink's context, and a local would be
  // gone once start_line returns; each call overwrites it, so only one line can be built at a
  // time.
  static Stream to;
  to = stream;
  trace_reset(
      line, to_stream, &to,
      name_escape(is_terminal(stream), voice.locale.charset == Charset::utf8, voice.escape_always));
}

void put_text(std::string_view text) {
  trace_name(line, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
}

void put_name(const PathChar* name) { put_text(argument_utf8(name)); }

// Appends `text` in the voice's language, without its line end.
void put_text(const Voice& voice, Text text) {
  std::string_view said = text_in(text, voice.locale);
  // The line end is dropped so that the text can sit inside a longer line.
  if (!said.empty() && said.back() == '\n') said.remove_suffix(1);
  trace_text(line, said);
}

// Appends `text` in the voice's language with %1, %2, ... replaced by
// `args` and each {ONE|MANY} by the form of the count before it, then
// `reason` after ": " where given, then writes the line.
void say(const Voice& voice, Text text, std::initializer_list<Arg> args,
         const char* reason = nullptr) {
  std::string_view said = text_in(text, voice.locale);
  // The text's own line end is dropped only when a reason follows, because then the reason and the
  // "\n" written after it end the line.
  if (reason != nullptr && !said.empty() && said.back() == '\n') said.remove_suffix(1);
  size_t from = 0;
  uint64_t last_count = 0;
  // Each placeholder is at least two characters long, so a '{' or '%' in the last position stays
  // as text.
  for (size_t at = 0; at + 1 < said.size(); ++at) {
    if (said[at] == '{') {
      const size_t bar = said.find('|', at);
      const size_t end = said.find('}', at);
      // A '{' with no '|' before the next '}' is plain text; it is copied later with the rest.
      if (bar == said.npos || end == said.npos || bar > end) continue;
      // Views built rather than substr(), whose range check would throw: the
      // program needs nothing of the C++ runtime library.
      const char* s = said.data();
      trace_text(line, std::string_view(s + from, at - from));
      // last_count starts at 0, so a {ONE|MANY} before any count takes MANY. For "%1 {file|files}"
      // with count 1 this gives "1 file", and with count 3 it gives "3 files".
      trace_text(line, last_count == 1 ? std::string_view(s + at + 1, bar - at - 1)
                                       : std::string_view(s + bar + 1, end - bar - 1));
      from = end + 1;
      at = end;
      continue;
    }
    // Computed before the '%' test: a character below '1' wraps to a huge size_t and fails the
    // range check. So "%0", "%x" or a digit past the last argument stay as they are.
    const size_t index = static_cast<size_t>(said[at + 1] - '1');
    if (said[at] != '%' || index >= args.size()) continue;
    trace_text(line, std::string_view(said.data() + from, at - from));
    const Arg& arg = args.begin()[index];
    if (!arg.pattern.empty()) {
      put_text(arg.pattern);
    } else if (arg.is_count) {
      trace_count(line, arg.count);
      last_count = arg.count;
    } else if (arg.name != nullptr) {
      put_name(arg.name);
    } else {
      put_text(voice, arg.unnamed);
    }
    // Skips the digit. For "%1" at offset 4, `at` becomes 5 and copying resumes at 6.
    from = ++at + 1;
  }
  // The tail after the last placeholder, including any unmatched brace or '%'.
  trace_text(line, std::string_view(said.data() + from, said.size() - from));
  if (reason != nullptr) {
    trace_text(line, ": ");
    trace_text(line, reason);
    trace_text(line, "\n");
  }
  // The whole line reaches its stream in a single write.
  trace_flush(line);
}

// Starts an error line about `name` on standard error: "dorvane: NAME: ".
void start_error(const Voice& voice, const PathChar* name, Text unnamed) {
  start_line(voice, Stream::err);
  trace_text(line, "dorvane: ");
  if (name != nullptr)
    put_name(name);
  else
    put_text(voice, unnamed);
  trace_text(line, ": ");
}

}  // namespace

NameEscape name_escape(bool terminal, bool utf8, bool always) {
  // A file or pipe gets names as stored, unless --check asks for escapes everywhere; only a UTF-8
  // terminal also escapes the two-byte C1 forms.
  if (!terminal) return always ? NameEscape::caret : NameEscape::as_stored;
  return utf8 ? NameEscape::caret_utf8_c1 : NameEscape::caret;
}

Stream error_stream(const Voice& voice) { return voice.plain ? Stream::out : Stream::err; }

bool hints_shown(const Voice& voice, Stream stream) { return !voice.quiet && is_terminal(stream); }

void report_error(const Voice& voice, const PathChar* name, Text text, uint64_t length,
                  const char* reason, Text unnamed) {
  // The run without options writes to the messages' stream with a fixed prefix, with no name and
  // no reason.
  if (voice.plain) {
    start_line(voice, Stream::out);
    trace_text(line, kErrorPrefix);
    say(voice, text, {counted(length)});
    return;
  }
  start_error(voice, name, unnamed);
  say(voice, text, {counted(length)}, reason);
}

void report_failure(const Voice& voice, const PathChar* input, Outcome outcome,
                    const Failure& failed, uint64_t length) {
  const Text text = kOutcomeTexts[static_cast<size_t>(outcome)];
  // The plain voice ignores `failed`; the failure's place and reason are left out of its message.
  if (voice.plain) return report_error(voice, input, text, length);
  const char* reason = failed.error != 0 ? system_reason(failed.error) : nullptr;
  // An interrupted run counts as a failed write, so it names the output side.
  const bool writing = outcome == Outcome::write_failed || outcome == Outcome::interrupted;
  if (writing && failed.place == Place::scratch) {
    report_error(voice, failed.path, Text::scratch_failed, 0, reason, Text::scratch_folder);
  } else if (writing) {
    // Standard output has no path; a nullptr name makes start_error write the unnamed text
    // instead.
    const PathChar* name = failed.place == Place::standard_output ? nullptr : failed.path;
    // With a system reason the text says it cannot write, otherwise that the write failed. The
    // place decides which unnamed stream stands in for a missing name.
    report_error(voice, name, reason != nullptr ? Text::cannot_write : Text::write_failed, 0,
                 reason,
                 failed.place == Place::input ? Text::standard_input : Text::standard_output);
  } else if ((outcome == Outcome::not_found || outcome == Outcome::read_failed) &&
             failed.place == Place::input && reason != nullptr) {
    // Only an input that could not be opened or read, with a reason from the system, gets these
    // specific texts; every other case uses the outcome's own text and the length.
    report_error(voice, input,
                 outcome == Outcome::not_found ? Text::cannot_open : Text::cannot_read, 0, reason);
  } else {
    report_error(voice, input, text, length);
  }
}

void report_unmatched(const Voice& voice, const PathChar* archive, std::string_view pattern) {
  start_error(voice, archive, Text::standard_input);
  say(voice, Text::pattern_unmatched, {pattern_arg(pattern)});
}

void report_unsynced(const Voice& voice, const Failure& unsynced) {
  report_error(voice, unsynced.path, Text::folder_not_synced, 0,
               unsynced.error != 0 ? system_reason(unsynced.error) : nullptr);
}

void report_index_miss(const Voice& voice, const PathChar* archive, const EntryCounts& counts) {
  if (counts.index_miss == IndexMiss::none) return;
  start_error(voice, archive, Text::standard_input);
  const Text text =
      counts.index_miss == IndexMiss::archive_folder ? Text::index_unmatched_archive_folder
      : counts.index_miss == IndexMiss::index_folder ? Text::index_unmatched_index_folder
                                                     : Text::index_unmatched;
  say(voice, text, {pattern_arg(counts.miss_folder)});
}

void report_heading(const Voice& voice, const PathChar* archive) {
  start_line(voice, Stream::out);
  say(voice, Text::heading, {named(archive)});
}

// The line after a summary where names have their '\' made '/'.
void report_renamed(const Voice& voice, const PathChar* archive, const EntryCounts& counts) {
  // Writes nothing when no name was changed.
  if (counts.renamed == 0) return;
  start_line(voice, Stream::out);
  say(voice, Text::renamed, {named(archive), counted(counts.renamed)});
}

void report_repaired(const Voice& voice, const PathChar* archive, const PathChar* output,
                     const EntryCounts& counts) {
  if (voice.quiet) return;
  start_line(voice, Stream::out);
  // The plain voice writes only its completion text; it adds no summary and no renamed line.
  if (voice.plain) return say(voice, Text::done, {});
  say(voice, Text::repaired,
      {named(archive), named(output, Text::standard_output), counted(counts.changed),
       counted(counts.kept)});
  report_renamed(voice, archive, counts);
}

void report_checked(const Voice& voice, const PathChar* archive, const EntryCounts& counts) {
  start_line(voice, Stream::out);
  // The second count is the total number of entries, changed and kept together.
  say(voice, Text::checked,
      {named(archive), counted(counts.changed), counted(counts.changed + counts.kept)});
  report_renamed(voice, archive, counts);
}

void report_indexed(const Voice& voice, const PathChar* archive, const EntryCounts& counts) {
  if (voice.quiet) return;
  start_line(voice, Stream::out);
  say(voice, Text::index_counts,
      {named(archive), counted(counts.indexed), counted(counts.not_indexed)});
}

void report_hint(const Voice& voice, Stream stream, Text hint) {
  if (!hints_shown(voice, stream)) return;
  start_line(voice, stream);
  say(voice, hint, {});
}
