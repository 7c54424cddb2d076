// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/pause.h"
#include "cli/report.h"
#include "cli/save.h"
#include "cli/unix-repair.h"
#include "cli/utf8.h"
#include "cli/walk-repair.h"
#include "repair/json.h"
#include "repair/modes.h"
#include "repair/pattern.h"

namespace {

// The trace, written to standard output a buffer at a time.
Trace trace;

void to_output(void*, const char* bytes, size_t count) { output_write(bytes, count); }

// Whether standard output is a terminal or console: only there does a hint
// follow a message, so that redirected output keeps its bytes.
bool show_hints = false;

// A run with options speaks the reader's language (report.h): errors on
// standard error, summaries on standard output. The run without options
// keeps its Shift_JIS messages on standard output.
bool own_voice = false;
// -q: no trace, heading, summary or hint.
bool quiet = false;

// The size message with the input's length in decimal in place of %d.
size_t too_large_message(uint64_t length, char* text) {
  char digits[20];
  const std::string_view shown = decimal(length, digits);
  char* at = std::copy(kTooLargeHead.begin(), kTooLargeHead.end(), text);
  at = std::copy(shown.begin(), shown.end(), at);
  at = std::copy(kTooLargeTail.begin(), kTooLargeTail.end(), at);
  return static_cast<size_t>(at - text);
}

// The trace so far, then the message: the end of one archive's run.
int report(std::string_view message, int exit_code) {
  trace_flush(trace);
  output_message(message);
  return exit_code;
}

// The key wait where the run has one (waits_for_key), then the end of the
// process. A run with options whose standard output failed says so on
// standard error and fails: its report was lost.
[[noreturn]] void finish(const Options& options, int exit_code) {
  if (own_voice) {
    const char* lost = standard_output_failure();
    if (lost != nullptr) {
      error_write(kStandardOutputFailed.data(), kStandardOutputFailed.size());
      error_write(": ", 2);
      error_write(lost, std::char_traits<char>::length(lost));
      error_write("\n", 1);
      exit_code = std::max(exit_code, options.check ? 2 : 1);
    }
  }
  if (waits_for_key(options, console_process_count())) {
    if (own_voice)
      wait_for_key(report_key_prompt(), TextForm::own, true);
    else
      wait_for_key();
  }
  std::exit(exit_code);
}

// The message of `outcome`, then its exit code: 0 when done, else 1. The
// size message gets the input's `length`.
int report(Outcome outcome, uint64_t length = 0) {
  const std::string_view message = kOutcomeMessages[static_cast<size_t>(outcome)];
  const int exit_code = outcome == Outcome::done ? 0 : 1;
  if (outcome != Outcome::too_large) return report(message, exit_code);
  char text[kTooLarge.size() + 20];
  return report(std::string_view(text, too_large_message(length, text)), exit_code);
}

// The end of a run on `input` (kStandardInput: standard input) that failed
// with `outcome`: the trace so far and the message; exit code 1. With
// options the message names what could not be read or written (the input,
// the output, the scratch folder, standard output) and the system's reason
// where it gave one.
int fail(const PathChar* input, Outcome outcome, uint64_t length = 0) {
  if (!own_voice) return report(outcome, length);
  trace_flush(trace);
  const Failure& failed = last_failure();
  const char* reason = failed.error != 0 ? system_reason(failed.error) : nullptr;
  const bool writing = outcome == Outcome::write_failed || outcome == Outcome::interrupted;
  if (writing && failed.place == Place::scratch) {
    report_error(failed.path, Text::scratch_failed, 0, reason, Text::scratch_folder);
  } else if (writing) {
    const PathChar* name = failed.place == Place::standard_output ? nullptr : failed.path;
    report_error(name, reason != nullptr ? Text::cannot_write : Text::write_failed, 0, reason,
                 failed.place == Place::input ? Text::standard_input : Text::standard_output);
  } else if ((outcome == Outcome::not_found || outcome == Outcome::read_failed) &&
             failed.place == Place::input && reason != nullptr) {
    report_error(input, outcome == Outcome::not_found ? Text::cannot_open : Text::cannot_read, 0,
                 reason);
  } else {
    report_error(input, kOutcomeTexts[static_cast<size_t>(outcome)], length);
  }
  return 1;
}

// The end of a repair of `input` into `output`: the trace, then the
// completion message or the summary with the `counts`; exit code 0.
int succeed(const PathChar* input, const PathChar* output, const EntryCounts& counts) {
  if (!own_voice) return report(Outcome::done);
  trace_flush(trace);
  if (!quiet) report_repaired(Stream::out, input, output, counts);
  return 0;
}

// Whether a hint after a message on `stream` (standard output in the run
// without options) is shown: only on a terminal, and not with -q.
bool hints_on(Stream stream) {
  if (!own_voice) return show_hints;
  return !quiet && is_terminal(stream);
}

// Shows `hint` on `stream`, once hints_on(stream) said yes.
void hint(Stream stream, Text text) {
  if (own_voice)
    report_hint(stream, text);
  else
    output_message(kJapaneseShiftJis[static_cast<size_t>(text)]);
}

// The name that the messages of a run on `output` give its output: nullptr,
// standard output, for standard output.
const PathChar* output_name(const Destination& output) {
  return output.target == Target::standard_output ? nullptr : output.path;
}

// Repairs the archive at `input` (kStandardInput: standard input) by its
// record walk: the trace, the message, and on a terminal the hints. Data
// descriptors, ZIP64, a stub in front: the walk cannot step over them, the
// central directory can. Where the walk broke, the hint names --unix where
// it would change an entry; where it would keep every one, -a where that
// would give programs their execute bit; it follows the error where that
// went. The check reads the copy as the walk left it: a directory header it
// patched reads as 0755, and its program is not counted. After a repair,
// extractors ignore the mode of an entry whose host is MS-DOS: --unix marks
// it as made on Unix.
int repair_by_walk(const PathChar* input, const Destination& output) {
  uint64_t length = 0;
  EntryCounts counts;
  WalkHints hints;
  const bool want_hints = hints_on(Stream::err) || hints_on(Stream::out);
  const Outcome outcome = repair_walk(system_disk(), system_interrupts(), input, output, trace,
                                      &length, &counts, want_hints ? &hints : nullptr);
  if (outcome != Outcome::done) {
    fail(input, outcome, length);
    if (outcome == Outcome::broken && hints_on(Stream::err)) {
      if (hints.would.complete && hints.would.changed > 0)
        hint(Stream::err, Text::hint_unix_repairs);
      else if (hints.kept_programs > 0)
        hint(Stream::err, Text::hint_auto_repairs);
    }
    return 1;
  }
  succeed(input, output_name(output), counts);
  if (hints_on(Stream::out) && hints.would.complete && hints.would.changed_msdos > 0)
    hint(Stream::out, Text::hint_msdos_host);
  return 0;
}

// Readies `rules` to learn which of its patterns match a file of the next
// archive.
void clear_matches(const Rules& rules) {
  if (rules.matched != nullptr) std::fill_n(rules.matched, rules.patterns.size(), false);
}

// Warns of each pattern of `rules` that matched no file of the archive
// `name`, even with -q: a mistyped one would otherwise change nothing
// unseen.
void warn_unmatched(const PathChar* name, const Rules& rules) {
  if (rules.matched == nullptr) return;
  for (size_t i = 0; i < rules.patterns.size(); ++i)
    if (!rules.matched[i]) report_unmatched(name, rules.patterns[i]);
}

// The repair of --unix or the rules of the archive at `input`
// (kStandardInput: standard input), and its message. On a terminal, after
// --unix kept programs without an execute bit, a hint names -a.
int repair_in_copy(const PathChar* input, const Destination& output, const Rules& rules) {
  uint64_t kept_programs = 0;
  EntryCounts counts;
  clear_matches(rules);
  const Outcome outcome =
      repair_unix(system_disk(), system_interrupts(), input, output, rules, trace,
                  hints_on(Stream::out) ? &kept_programs : nullptr, &counts);
  if (outcome != Outcome::done) return fail(input, outcome);
  succeed(input, output_name(output), counts);
  if (kept_programs > 0) hint(Stream::out, Text::hint_auto);
  warn_unmatched(input, rules);
  return 0;
}

// --check --json: its report as JSON Lines on standard output.
bool json = false;

// The error of a failed outcome in --check --json's summary, in the order
// of Outcome.
constexpr std::array<std::string_view, kOutcomeCount> kOutcomeWords = {
    "",       "not_found",     "read_failed", "too_large", "write_failed", "interrupted",
    "broken", "out_of_memory",
};

// The summary line of --check --json for the archive `name`: its counts and
// outcome, or the error where `outcome` is a failure.
void json_summary(std::string_view name, Outcome outcome, const EntryCounts& counts) {
  trace_text(trace, "{\"type\":\"summary\",");
  json_name_field(trace, "archive", name);
  trace_text(trace, ",");
  if (outcome == Outcome::done) {
    json_count_field(trace, "changed", counts.changed);
    trace_text(trace, ",");
    json_count_field(trace, "entries", counts.changed + counts.kept);
    trace_text(trace, ",");
    json_count_field(trace, "renamed", counts.renamed);
    trace_text(trace, ",");
    json_word_field(trace, "outcome", counts.changed > 0 ? "would_change" : "unchanged");
  } else {
    json_word_field(trace, "outcome", "failed");
    trace_text(trace, ",");
    json_word_field(trace, "error", kOutcomeWords[static_cast<size_t>(outcome)]);
  }
  trace_text(trace, "}\n");
  trace_flush(trace);
}

// --check of the archive at `input` (kStandardInput: standard input): the
// entries that would change and their count, or
// the message of why it cannot be read. Returns 0 when nothing would
// change, 1 when something would, 2 when the archive cannot be read.
int check_one(const PathChar* input, const Rules& rules) {
  EntryCounts counts;
  clear_matches(rules);
  // In JSON, standard input is named as on the command line.
  const std::string_view json_name = input == kStandardInput ? "-" : argument_utf8(input);
  const Outcome outcome = check_archive(system_disk(), system_interrupts(), input, rules, trace,
                                        &counts, json ? &json_name : nullptr);
  if (outcome != Outcome::done) {
    fail(input, outcome);
    if (json) json_summary(json_name, outcome, counts);
    return 2;
  }
  trace_flush(trace);
  if (json)
    json_summary(json_name, outcome, counts);
  else if (!quiet)
    report_checked(Stream::out, input, counts);
  warn_unmatched(input, rules);
  return counts.changed > 0 ? 1 : 0;
}

// Repairs one archive, as the only one or one of several: its trace and its
// message. Returns the exit code of a run on it alone, 0 or 1 (with
// --check, 0, 1 or 2). With options, `-` is standard input, whose repair
// goes to standard output unless -o names a file.
int repair_archive(const PathChar* input, const Options& options, const Rules& rules) {
  const bool from_stdin = options.command == Command::repair && is_standard_stream(input);
  const PathChar* source = from_stdin ? kStandardInput : input;
  if (options.check) return check_one(source, rules);

  PathChar output[kOutputPathCapacity];
  Destination to{Target::file, output};
  if (options.in_place) {
    to = {Target::in_place, input};
  } else if (options.output != nullptr) {
    to = is_standard_stream(options.output) ? Destination{Target::standard_output}
                                            : Destination{Target::file, options.output};
  } else if (from_stdin) {
    to = {Target::standard_output};
  } else {
    const size_t input_len = std::char_traits<PathChar>::length(input);
    if (input_len > kInputPathMax) {
      if (!own_voice) return report(kNameTooLong, 1);
      report_error(input, Text::name_too_long);
      return 1;
    }
    PathChar* suffix = std::copy_n(input, input_len, output);
    *std::copy(kOutputSuffix.begin(), kOutputSuffix.end(), suffix) = 0;
  }

  if (options.unix_repair || has_rules(rules)) return repair_in_copy(source, to, rules);
  return repair_by_walk(source, to);
}

// An unknown option is shown this long at most.
constexpr size_t kShownOptionMax = 64;

// `head`, then the bad option: "-z" for a short one, the whole
// argument for a long one. Only printable ASCII is shown as it is, the rest
// as '?': the line is the same in every locale and code page.
size_t option_line(std::string_view head, const Options& options, char* line) {
  char* at = std::copy(head.begin(), head.end(), line);
  *at++ = '\'';
  const PathChar* shown = options.bad_option;
  size_t count = 1;
  if (options.bad_at == 0) {
    count = std::char_traits<PathChar>::length(shown);
  } else {
    *at++ = '-';
    shown += options.bad_at;
  }
  for (size_t i = 0; i < std::min(count, kShownOptionMax); ++i)
    *at++ = shown[i] >= 0x20 && shown[i] < 0x7F ? static_cast<char>(shown[i]) : '?';
  if (count > kShownOptionMax) at = std::copy_n("...", 3, at);
  *at++ = '\'';
  *at++ = '\n';
  return static_cast<size_t>(at - line);
}

// Appends `text` as shown in a usage error, quoted: printable ASCII as it
// is, any other byte as '?', cut after kShownOptionMax bytes.
char* quoted(std::string_view text, char* at) {
  *at++ = '\'';
  for (size_t i = 0; i < std::min(text.size(), kShownOptionMax); ++i)
    *at++ = text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
  if (text.size() > kShownOptionMax) at = std::copy_n("...", 3, at);
  *at++ = '\'';
  return at;
}

// The patterns of -x in UTF-8, held for the whole run, which the rules
// point at, and which of them matched a file of the archive at hand.
std::string_view pattern_views[kMaxPatterns];
bool pattern_matched[kMaxPatterns];

// Converts and checks the patterns of `options`: false, with the reason on
// standard error, for a pattern that matches nothing or too many patterns.
bool take_patterns(const Options& options, Rules* rules) {
  if (options.pattern_count > kMaxPatterns) {
    error_write(kTooManyPatterns.data(), kTooManyPatterns.size());
    return false;
  }
  for (size_t i = 0; i < options.pattern_count; ++i) {
    const std::string_view text = argument_utf8(options.patterns[i]);
    const PatternError error = check_pattern(text);
    if (error != PatternError::none) {
      const std::string_view why = kPatternErrors[static_cast<size_t>(error)];
      char line[kBadPattern.size() + kShownOptionMax + 8];
      char* at = quoted(text, std::copy(kBadPattern.begin(), kBadPattern.end(), line));
      error_write(line, static_cast<size_t>(at - line));
      error_write(why.data(), why.size());
      return false;
    }
    pattern_views[i] = text;
  }
  rules->patterns = std::span<const std::string_view>(pattern_views, options.pattern_count);
  rules->automatic = options.automatic;
  if (options.pattern_count > 0) rules->matched = pattern_matched;
  return true;
}

// What was wrong, the usage and where help is, on standard error.
void show_usage_error(const Options& options) {
  if (options.missing_pattern || options.missing_output) {
    const std::string_view head = options.missing_pattern ? kMissingPattern : kMissingOutput;
    char line[kMissingOutput.size() + kShownOptionMax + 8];
    error_write(line, option_line(head, options, line));
  } else if (options.misuse != Misuse::none) {
    const std::string_view why = kMisuseMessages[static_cast<size_t>(options.misuse)];
    error_write(why.data(), why.size());
  } else if (options.bad_option != nullptr) {
    char line[kUnknownOption.size() + kShownOptionMax + 8];
    error_write(line, option_line(kUnknownOption, options, line));
  } else {
    error_write(kNoArchive.data(), kNoArchive.size());
  }
  error_write(kOptionUsage.data(), kOptionUsage.size());
  error_write(kTryHelp.data(), kTryHelp.size());
}

void print(std::string_view text) { output_write(text.data(), text.size()); }

// Names go out as stored to a file or pipe, escaped on a terminal; in
// UTF-8, C2 80 to C2 9F are C1 controls too, in any other set they are text.
NameEscape escape_for(const OutputKind& out) {
  return !out.terminal ? NameEscape::as_stored
         : out.utf8    ? NameEscape::caret_utf8_c1
                       : NameEscape::caret;
}

// Where -o names the one archive itself, the run would replace its input
// through the temporary file: that is -i's to do.
bool output_is_input(const Options& options, int argc, PathChar** argv) {
  const PathChar* input = argv[options.first_archive];
  return options.output != nullptr && options.first_archive == argc - 1 &&
         !is_standard_stream(options.output) && !is_standard_stream(input) &&
         system_disk().same_file(input, options.output);
}

// Whether standard output carries an archive: that of -o -, or of `-`
// without -o.
bool writes_stdout(const Options& options, int argc, PathChar** argv) {
  if (options.check || options.in_place) return false;
  if (options.output != nullptr) return is_standard_stream(options.output);
  for (int i = options.first_archive; i < argc; ++i)
    if (is_standard_stream(argv[i])) return true;
  return false;
}

static_assert(kMisuseMessages.size() == static_cast<size_t>(Misuse::json_without_check) + 1);
static_assert(kPatternErrors.size() == static_cast<size_t>(PatternError::reversed_range) + 1);

}  // namespace

void run_driver(int argc, PathChar** argv) {
  // First: output_open() readies the standard streams for everything below.
  const OutputKind out = output_open();
  trace_reset(trace, to_output, nullptr, escape_for(out));
  show_hints = out.terminal;

  // The options are read, and the archives put after them, before any
  // archive is touched.
  const Options options = parse_options(argc, const_cast<const PathChar**>(argv));
  if (options.command != Command::one_archive) {
    own_voice = true;
    report_in(user_locale());
  }
  switch (options.command) {
    case Command::one_archive:
      if (argc != 2) finish(options, report(kUsage, 0));
      finish(options, repair_archive(argv[1], options, Rules{}));
    case Command::help:
      print(kOptionUsage);
      print(kHelp);
      finish(options, 0);
    case Command::version:
      print(kVersion);
      finish(options, 0);
    case Command::usage_error:
      show_usage_error(options);
      finish(options, 2);
    case Command::repair:
      break;
  }
  Rules rules;
  if (!take_patterns(options, &rules)) {
    error_write(kOptionUsage.data(), kOptionUsage.size());
    error_write(kTryHelp.data(), kTryHelp.size());
    finish(options, 2);
  }
  if (output_is_input(options, argc, argv)) {
    error_write(kOutputIsInput.data(), kOutputIsInput.size());
    error_write(kOptionUsage.data(), kOptionUsage.size());
    error_write(kTryHelp.data(), kTryHelp.size());
    finish(options, 2);
  }
  // Where standard output carries an archive, the trace, summaries and
  // hints go to standard error; a terminal gets no archive, as compressors
  // refuse one.
  if (writes_stdout(options, argc, argv)) {
    if (out.terminal) {
      error_write(kArchiveToTerminal.data(), kArchiveToTerminal.size());
      error_write(kOptionUsage.data(), kOptionUsage.size());
      error_write(kTryHelp.data(), kTryHelp.size());
      finish(options, 2);
    }
    const OutputKind err = messages_to_error();
    trace_reset(trace, to_output, nullptr, escape_for(err));
    show_hints = err.terminal;
  }
  // --check's report is read by programs: a name with a line feed in it
  // must not split its line, wherever it goes.
  if (options.check) {
    report_escaping(true);
    if (!out.terminal) trace_reset(trace, to_output, nullptr, NameEscape::caret);
  }
  // -q: the trace goes nowhere; --json's lines are what a program asked for,
  // and stay.
  json = options.json;
  quiet = options.quiet;
  if (quiet && !json) trace_reset(trace, nullptr, nullptr, NameEscape::as_stored);
  // Each archive in turn as if it were alone; one wait at the end. With
  // several, a heading names each before its trace (not in JSON, whose lines
  // each name their archive). The status is the worst of the archives'
  // (--check's 2 above its 1).
  const bool headings = argc - options.first_archive > 1 && !quiet && !json;
  int exit_code = 0;
  for (int i = options.first_archive; i < argc; ++i) {
    if (headings)
      report_heading(Stream::out, is_standard_stream(argv[i]) ? kStandardInput : argv[i]);
    exit_code = std::max(exit_code, repair_archive(argv[i], options, rules));
  }
  finish(options, exit_code);
}
