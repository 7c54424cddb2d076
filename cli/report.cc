// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include <initializer_list>

#include "cli/utf8.h"
#include "repair/trace.h"

namespace {

Locale locale = {Language::english, Charset::ascii};
// --check: names escaped wherever the line goes (report_escaping).
bool escape_always = false;

// One line at a time: built here, then written to its stream at once, so
// that a console gets it in one piece.
Trace line;

void to_stream(void* context, const char* bytes, size_t count) {
  text_write(*static_cast<const Stream*>(context), bytes, count);
}

// An argument of a text: a name from the command line, a text that names
// what has none, a count, or a pattern.
struct Arg {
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
void start_line(Stream stream) {
  static Stream to;
  to = stream;
  NameEscape escape = escape_always ? NameEscape::caret : NameEscape::as_stored;
  if (is_terminal(stream))
    escape = locale.charset == Charset::utf8 ? NameEscape::caret_utf8_c1 : NameEscape::caret;
  trace_reset(line, to_stream, &to, escape);
}

void put_text(std::string_view text) {
  trace_name(line, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
}

void put_name(const PathChar* name) { put_text(argument_utf8(name)); }

// Appends `text` in the reader's language, without its line end.
void put_text(Text text) {
  char buffer[kTextCapacity];
  std::string_view said = text_in(text, locale, buffer);
  if (!said.empty() && said.back() == '\n') said.remove_suffix(1);
  trace_text(line, said);
}

// Appends `text` in the reader's language with %1, %2, ... replaced by `args`,
// then `reason` after ": " where given, then writes the line.
void say(Text text, std::initializer_list<Arg> args, const char* reason = nullptr) {
  char buffer[kTextCapacity];
  std::string_view said = text_in(text, locale, buffer);
  if (reason != nullptr && !said.empty() && said.back() == '\n') said.remove_suffix(1);
  size_t from = 0;
  for (size_t at = 0; at + 1 < said.size(); ++at) {
    const size_t index = static_cast<size_t>(said[at + 1] - '1');
    if (said[at] != '%' || index >= args.size()) continue;
    trace_text(line, std::string_view(said.data() + from, at - from));
    const Arg& arg = args.begin()[index];
    if (!arg.pattern.empty())
      put_text(arg.pattern);
    else if (arg.is_count)
      trace_count(line, arg.count);
    else if (arg.name != nullptr)
      put_name(arg.name);
    else
      put_text(arg.unnamed);
    from = ++at + 1;
  }
  trace_text(line, std::string_view(said.data() + from, said.size() - from));
  if (reason != nullptr) {
    trace_text(line, ": ");
    trace_text(line, reason);
    trace_text(line, "\n");
  }
  trace_flush(line);
}

}  // namespace

void report_in(Locale chosen) { locale = chosen; }

void report_escaping(bool always) { escape_always = always; }

void report_error(const PathChar* name, Text text, uint64_t length, const char* reason,
                  Text unnamed) {
  start_line(Stream::err);
  trace_text(line, "dorvane: ");
  if (name != nullptr)
    put_name(name);
  else
    put_text(unnamed);
  trace_text(line, ": ");
  say(text, {counted(length)}, reason);
}

void report_unmatched(const PathChar* archive, std::string_view pattern) {
  start_line(Stream::err);
  trace_text(line, "dorvane: ");
  if (archive != nullptr)
    put_name(archive);
  else
    put_text(Text::standard_input);
  trace_text(line, ": ");
  say(Text::pattern_unmatched, {pattern_arg(pattern)});
}

void report_heading(Stream stream, const PathChar* archive) {
  start_line(stream);
  say(Text::heading, {named(archive)});
}

// The line after a summary where names take '/' for '\'.
void report_renamed(Stream stream, const PathChar* archive, const EntryCounts& counts) {
  if (counts.renamed == 0) return;
  start_line(stream);
  say(Text::renamed, {named(archive), counted(counts.renamed)});
}

void report_repaired(Stream stream, const PathChar* archive, const PathChar* output,
                     const EntryCounts& counts) {
  start_line(stream);
  say(Text::repaired, {named(archive), named(output, Text::standard_output),
                       counted(counts.changed), counted(counts.kept)});
  report_renamed(stream, archive, counts);
}

void report_checked(Stream stream, const PathChar* archive, const EntryCounts& counts) {
  start_line(stream);
  say(Text::checked,
      {named(archive), counted(counts.changed), counted(counts.changed + counts.kept)});
  report_renamed(stream, archive, counts);
}

void report_hint(Stream stream, Text hint) {
  if (!is_terminal(stream)) return;
  start_line(stream);
  say(hint, {});
}

std::string_view report_key_prompt() {
  // The prompt outlives the call: EUC-JP is made in this buffer.
  static char buffer[kTextCapacity];
  return text_in(Text::key_prompt, locale, buffer);
}
