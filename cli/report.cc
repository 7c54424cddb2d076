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

// An argument of a text: a name from the command line, a pattern or a
// count.
struct Arg {
  const PathChar* name;
  uint64_t count;
  std::string_view text = {};  // where not empty, in place of both
};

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

// Appends `text` in the reader's language with %1, %2, ... replaced by `args`,
// then writes the line.
void say(Text text, std::initializer_list<Arg> args) {
  char buffer[kTextCapacity];
  const std::string_view said = text_in(text, locale, buffer);
  size_t from = 0;
  for (size_t at = 0; at + 1 < said.size(); ++at) {
    const size_t index = static_cast<size_t>(said[at + 1] - '1');
    if (said[at] != '%' || index >= args.size()) continue;
    trace_text(line, std::string_view(said.data() + from, at - from));
    const Arg& arg = args.begin()[index];
    if (!arg.text.empty())
      put_text(arg.text);
    else if (arg.name != nullptr)
      put_name(arg.name);
    else
      trace_count(line, arg.count);
    from = ++at + 1;
  }
  trace_text(line, std::string_view(said.data() + from, said.size() - from));
  trace_flush(line);
}

}  // namespace

void report_in(Locale chosen) { locale = chosen; }

void report_escaping(bool always) { escape_always = always; }

void report_error(const PathChar* archive, Text text, uint64_t length) {
  start_line(Stream::err);
  trace_text(line, "dorvane: ");
  put_name(archive);
  trace_text(line, ": ");
  say(text, {{nullptr, length}});
}

void report_unmatched(const PathChar* archive, std::string_view pattern) {
  start_line(Stream::err);
  trace_text(line, "dorvane: ");
  put_name(archive);
  trace_text(line, ": ");
  say(Text::pattern_unmatched, {{nullptr, 0, pattern}});
}

void report_heading(Stream stream, const PathChar* archive) {
  start_line(stream);
  say(Text::heading, {{archive, 0}});
}

void report_repaired(Stream stream, const PathChar* archive, const PathChar* output,
                     const EntryCounts& counts) {
  start_line(stream);
  say(Text::repaired,
      {{archive, 0}, {output, 0}, {nullptr, counts.changed}, {nullptr, counts.kept}});
}

void report_checked(Stream stream, const PathChar* archive, const EntryCounts& counts) {
  start_line(stream);
  say(Text::checked,
      {{archive, 0}, {nullptr, counts.changed}, {nullptr, counts.changed + counts.kept}});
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
