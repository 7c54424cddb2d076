// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "cli/git.h"
#include "cli/language.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/pause.h"
#include "cli/report.h"
#include "cli/save.h"
#include "cli/unix-repair.h"
#include "cli/usage.h"
#include "cli/utf8.h"
#include "cli/walk-repair.h"
#include "repair/json.h"
#include "repair/modes.h"
#include "repair/pattern.h"

namespace {

// The trace, written to the messages' stream a buffer at a time.
Trace trace;

void to_output(void*, const char* bytes, size_t count) { output_write(bytes, count); }

// What the run does with each archive, settled before the first.
struct Plan {
  Voice voice;
  Rules rules;
  bool json = false;     // --check --json: its report as JSON Lines
  bool verbose = false;  // -v: a repair's record trace, not its list of changes
};

// The key wait where the run has one (waits_for_key), then the end of the
// process. A run with options whose standard output failed says so on
// standard error and fails: its report was lost.
[[noreturn]] void finish(const Options& options, const Voice& voice, int exit_code) {
  if (!voice.plain) {
    const char* lost = standard_output_failure();
    if (lost != nullptr) {
      error_write(kStandardOutputFailed.data(), kStandardOutputFailed.size());
      error_write(": ", 2);
      error_write(lost, std::char_traits<char>::length(lost));
      error_write("\n", 1);
      exit_code = std::max(exit_code, options.check ? 2 : 1);
    }
  }
  // A run with options shows the prompt on a terminal only, never in a
  // redirected stream.
  if (waits_for_key(options, console_process_count()))
    wait_for_key(text_in(Text::key_prompt, voice.locale), text_in(Text::key_prompt, voice.terminal),
                 !voice.plain);
  std::exit(exit_code);
}

// The end of a run on `input` (kStandardInput: standard input) that failed
// with `outcome`: the trace so far and the error; exit code 1. The size
// message gets the input's `length`.
int fail(const Voice& voice, const PathChar* input, Outcome outcome, uint64_t length = 0) {
  trace_flush(trace);
  report_failure(voice, input, outcome, last_failure(), length);
  return 1;
}

// The end of a repair of `input` into `output`: the trace, then the
// completion message or the summary with the `counts`; exit code 0.
int succeed(const Voice& voice, const PathChar* input, const PathChar* output,
            const EntryCounts& counts) {
  trace_flush(trace);
  report_repaired(voice, input, output, counts);
  if (unsynced_folder().path != nullptr) report_unsynced(voice, unsynced_folder());
  return 0;
}

// The name that the messages of a run on `output` give its output: nullptr,
// standard output, for standard output.
const PathChar* output_name(const Destination& output) {
  return output.target == Target::standard_output ? nullptr : output.path;
}

// Repairs the archive at `input` (kStandardInput: standard input) by its
// record walk: the trace (in a run with options, the entries it changed but
// with -v), the message, and on a terminal the hints, which go by the
// archive as it was before the walk. Data descriptors, ZIP64, a stub in
// front: the walk cannot step over them, -a can; where the walk broke on an
// archive whose directory -a reads and would change, the hint names -a,
// after the error where that went. After a repair, where the archive holds
// entries the walk cannot serve (a host other than Unix, whose modes
// extractors ignore; directories and links, which it makes 0755 files), the
// hint names -a too.
int repair_by_walk(const Voice& voice, const PathChar* input, const Destination& output,
                   WalkReport report) {
  uint64_t length = 0;
  EntryCounts counts;
  WalkHints hints;
  const Stream errors = error_stream(voice);
  const bool want_hints = hints_shown(voice, errors) || hints_shown(voice, Stream::out);
  const Outcome outcome = repair_walk(system_disk(), system_interrupts(), input, output, trace,
                                      &length, &counts, want_hints ? &hints : nullptr, report);
  if (outcome != Outcome::done) {
    fail(voice, input, outcome, length);
    if (outcome == Outcome::broken && hints.readable && hints.auto_changes > 0)
      report_hint(voice, errors, Text::hint_auto_repairs);
    return 1;
  }
  succeed(voice, input, output_name(output), counts);
  if (hints.readable && hints.unserved > 0) report_hint(voice, Stream::out, Text::hint_unserved);
  return 0;
}

// Readies `rules` to learn which of its patterns match a file of the next
// archive.
void clear_matches(const Rules& rules) {
  if (rules.matched != nullptr) std::fill_n(rules.matched, rules.patterns.size(), false);
}

// Warns of each pattern of `rules` that matched no file of the archive
// `name`, and of a git index that names none (`counts`), even with -q: a
// mistyped one would otherwise change nothing unseen.
void warn_unmatched(const Voice& voice, const PathChar* name, const Rules& rules,
                    const EntryCounts& counts) {
  if (rules.matched != nullptr)
    for (size_t i = 0; i < rules.patterns.size(); ++i)
      if (!rules.matched[i]) report_unmatched(voice, name, rules.patterns[i]);
  if (rules.index != nullptr) report_index_miss(voice, name, counts);
}

// The repair of --unix or the rules of the archive at `input`
// (kStandardInput: standard input): the entries it changed (with -v, its
// trace), and its summary; with -g, the files whose mode the git index
// gave. On a terminal, after --unix kept programs without an execute bit, a
// hint names -a.
int repair_in_copy(const Plan& plan, const PathChar* input, const Destination& output) {
  uint64_t kept_programs = 0;
  EntryCounts counts;
  clear_matches(plan.rules);
  const Outcome outcome = repair_unix(
      system_disk(), system_interrupts(), input, output, plan.rules, trace,
      hints_shown(plan.voice, Stream::out) ? &kept_programs : nullptr, &counts, !plan.verbose);
  if (outcome != Outcome::done) return fail(plan.voice, input, outcome);
  succeed(plan.voice, input, output_name(output), counts);
  if (plan.rules.index != nullptr) report_indexed(plan.voice, input, counts);
  if (kept_programs > 0) report_hint(plan.voice, Stream::out, Text::hint_auto);
  warn_unmatched(plan.voice, input, plan.rules, counts);
  return 0;
}

// The error of a failed outcome in --check --json's summary, in the order
// of Outcome.
constexpr std::array<std::string_view, kOutcomeCount> kOutcomeWords = {
    "",       "not_found",     "read_failed", "too_large", "write_failed", "interrupted",
    "broken", "out_of_memory", "not_regular", "signed",
};

// The summary line of --check --json for the archive `name`: its counts and
// outcome, or the error where `outcome` is a failure; with -g (`indexed`),
// the counts of the files the git index named and did not.
void json_summary(std::string_view name, Outcome outcome, const EntryCounts& counts, bool indexed) {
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
    if (indexed) {
      json_count_field(trace, "indexed", counts.indexed);
      trace_text(trace, ",");
      json_count_field(trace, "not_indexed", counts.not_indexed);
      trace_text(trace, ",");
    }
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
int check_one(const Plan& plan, const PathChar* input) {
  EntryCounts counts;
  clear_matches(plan.rules);
  // In JSON, standard input is named as on the command line.
  const std::string_view json_name = input == kStandardInput ? "-" : argument_utf8(input);
  const Outcome outcome = check_archive(system_disk(), system_interrupts(), input, plan.rules,
                                        trace, &counts, plan.json ? &json_name : nullptr);
  if (outcome != Outcome::done) {
    fail(plan.voice, input, outcome);
    if (plan.json) json_summary(json_name, outcome, counts, false);
    return 2;
  }
  trace_flush(trace);
  if (plan.json) {
    json_summary(json_name, outcome, counts, plan.rules.index != nullptr);
  } else if (!plan.voice.quiet) {
    report_checked(plan.voice, input, counts);
    if (plan.rules.index != nullptr) report_indexed(plan.voice, input, counts);
  }
  warn_unmatched(plan.voice, input, plan.rules, counts);
  return counts.changed > 0 ? 1 : 0;
}

// The destination of the archive at `input` (kStandardInput: standard
// input): -i's input itself, -o's file or standard output, standard output
// for standard input, else the path beside the input, made in `beside`; a
// file of nullptr path where that would not fit: in kOutputPathCapacity
// units for the run without options, in any the system takes for a run with
// options. A file's save never writes the input.
Destination destination_of(const Options& options, const PathChar* input,
                           PathChar (&beside)[kPathCapacity]) {
  if (options.in_place) return {Target::in_place, input};
  if (options.output != nullptr)
    return is_standard_stream(options.output) ? Destination{Target::standard_output}
                                              : Destination{Target::file, options.output, input};
  if (input == kStandardInput) return {Target::standard_output};
  const size_t capacity =
      options.command == Command::one_archive ? kOutputPathCapacity : kPathCapacity;
  return {Target::file, path_beside(input, beside, capacity) ? beside : nullptr, input};
}

// The archive `argument` as its repair reads it: with options, `-` is
// standard input.
const PathChar* source_of(const Options& options, const PathChar* argument) {
  const bool from_stdin = options.command == Command::repair && is_standard_stream(argument);
  return from_stdin ? kStandardInput : argument;
}

// Repairs one archive, as the only one or one of several: its trace and its
// message. Returns the exit code of a run on it alone, 0 or 1 (with
// --check, 0, 1 or 2).
int repair_archive(const PathChar* argument, const Options& options, const Plan& plan) {
  const PathChar* input = source_of(options, argument);
  if (options.check) return check_one(plan, input);
  static PathChar beside[kPathCapacity];
  const Destination to = destination_of(options, input, beside);
  if (to.path == nullptr && to.target == Target::file) {
    trace_flush(trace);
    report_error(plan.voice, input, Text::name_too_long);
    return 1;
  }
  if (options.unix_repair || has_rules(plan.rules)) return repair_in_copy(plan, input, to);
  // The run without options traces its records; a run with options lists
  // the entries it changed, or with -v traces them as the other does.
  const bool records = plan.voice.plain || plan.verbose;
  return repair_by_walk(plan.voice, input, to, records ? WalkReport::records : WalkReport::changes);
}

// The patterns of -x in UTF-8, held for the whole run, which the rules
// point at, and which of them matched a file of the archive at hand.
std::string_view pattern_views[kMaxPatterns];
// The index of -g, read once for the run.
GitIndex git_index;
bool pattern_matched[kMaxPatterns];

// Converts and checks the patterns of `options`: false, with the reason on
// standard error, for a pattern that matches nothing or too many patterns.
bool take_patterns(const Options& options, Rules* rules) {
  if (options.pattern_count > kMaxPatterns) {
    show_usage_error(kTooManyPatterns);
    return false;
  }
  for (size_t i = 0; i < options.pattern_count; ++i) {
    const std::string_view text = argument_utf8(options.patterns[i]);
    const PatternError error = check_pattern(text);
    if (error != PatternError::none) {
      show_pattern_error(text, error);
      return false;
    }
    pattern_views[i] = text;
  }
  rules->patterns = std::span<const std::string_view>(pattern_views, options.pattern_count);
  rules->automatic = options.automatic;
  if (options.pattern_count > 0) rules->matched = pattern_matched;
  return true;
}

void print(std::string_view text) { output_write(text.data(), text.size()); }

// The voice of the run of `options`: the run without options speaks
// Japanese, as stored in Shift_JIS but on a terminal, which gets its own
// character set where that can spell it; a run with options speaks the
// reader's language.
Voice choose_voice(const Options& options) {
  const Locale user = user_locale();
  // The lines of --check and of a repair's list of changes are read by
  // programs too: their names are escaped wherever they go (-v's trace
  // keeps them as the trace of the run without options does).
  if (options.command != Command::one_archive)
    return {.locale = user,
            .terminal = user,
            .quiet = options.quiet,
            .escape_always = options.check || !options.verbose};
  const Charset terminal = user.charset == Charset::ascii ? Charset::shift_jis : user.charset;
  const Charset stream = is_terminal(Stream::out) ? terminal : Charset::shift_jis;
  return {.plain = true,
          .locale = {Language::japanese, stream},
          .terminal = {Language::japanese, terminal}};
}

// Where -o names the one archive itself, the run would replace its input
// through the temporary file: that is -i's to do.
bool output_is_input(const Options& options, int argc, PathChar** argv) {
  if (options.output == nullptr || options.first_archive != argc - 1) return false;
  const PathChar* input = source_of(options, argv[options.first_archive]);
  static PathChar beside[kPathCapacity];
  return is_input(system_disk(), destination_of(options, input, beside), input);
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

// Whether the run's product goes to standard output: the JSON of --check
// --json, or an archive.
bool needs_stdout(const Options& options, int argc, PathChar** argv) {
  return (options.check && options.json) || writes_stdout(options, argc, argv);
}

}  // namespace

void run_driver(int argc, PathChar** argv) {
  // First: output_open() readies the standard streams for everything below.
  OutputKind messages = output_open();

  // The options are read, and the archives put after them, before any
  // archive is touched.
  const Options options = parse_options(argc, const_cast<const PathChar**>(argv));
  Plan plan;
  plan.voice = choose_voice(options);
  switch (options.command) {
    case Command::one_archive:
      if (argc != 2) {
        print(kUsage);
        finish(options, plan.voice, 0);
      }
      break;
    case Command::help:
      print(kOptionUsage);
      print(kHelp);
      finish(options, plan.voice, 0);
    case Command::version:
      print(kVersion);
      finish(options, plan.voice, 0);
    case Command::usage_error:
      show_usage_error(options);
      finish(options, plan.voice, 2);
    case Command::repair:
      if (!take_patterns(options, &plan.rules)) finish(options, plan.voice, 2);
      // Closed at the start, standard output is the null device: what the
      // run makes for it would be lost, so the run refuses before anything
      // is read.
      if (standard_output_closed() && needs_stdout(options, argc, argv)) {
        show_usage_error(options.check ? kReportToClosedOutput : kArchiveToClosedOutput);
        finish(options, plan.voice, 2);
      }
      if (options.git_dir != nullptr) {
        if (!load_git_index(options.git_dir, &git_index,
                            name_escape(is_terminal(Stream::err),
                                        plan.voice.locale.charset == Charset::utf8, options.check)))
          finish(options, plan.voice, 2);
        plan.rules.index = &git_index;
      }
      if (output_is_input(options, argc, argv)) {
        show_usage_error(kOutputIsInput);
        finish(options, plan.voice, 2);
      }
      // Where standard output carries an archive, the trace, summaries and
      // hints go to standard error; a terminal gets no archive, as
      // compressors refuse one.
      if (writes_stdout(options, argc, argv)) {
        if (messages.terminal) {
          show_usage_error(kArchiveToTerminal);
          finish(options, plan.voice, 2);
        }
        messages = messages_to_error();
      }
      break;
  }
  plan.json = options.json;
  plan.verbose = options.verbose;

  // The trace's names as the messages' stream shows them; --check's report
  // and a repair's list of changes are read by programs: a name with a line
  // feed in it must not split its line, wherever it goes. -q: the trace goes
  // nowhere; --json's lines are what a program asked for, and stay.
  if (options.quiet && !options.json)
    trace_reset(trace, nullptr, nullptr, NameEscape::as_stored);
  else
    trace_reset(trace, to_output, nullptr,
                name_escape(messages.terminal, messages.utf8, plan.voice.escape_always));

  // Each archive in turn as if it were alone; one wait at the end. With
  // several, a heading names each before its trace (not in JSON, whose lines
  // each name their archive). The status is the worst of the archives'
  // (--check's 2 above its 1).
  const bool headings = argc - options.first_archive > 1 && !options.quiet && !options.json;
  int exit_code = 0;
  for (int i = options.first_archive; i < argc; ++i) {
    if (headings)
      report_heading(plan.voice, is_standard_stream(argv[i]) ? kStandardInput : argv[i]);
    exit_code = std::max(exit_code, repair_archive(argv[i], options, plan));
  }
  finish(options, plan.voice, exit_code);
}
