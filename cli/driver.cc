// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/pause.h"
#include "cli/save.h"
#include "cli/unix-repair.h"
#include "cli/utf8.h"
#include "cli/walk-repair.h"
#include "repair/modes.h"
#include "repair/pattern.h"

namespace {

// The trace, written to standard output a buffer at a time.
Trace trace;

void to_output(void*, const char* bytes, size_t count) { output_write(bytes, count); }

// Whether standard output is a terminal or console: only there does a hint
// follow a message, so that redirected output keeps its bytes.
bool show_hints = false;

// The size message with the input's length in decimal in place of %d.
size_t too_large_message(uint64_t length, char* text) {
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + length % 10);
    length /= 10;
  } while (length != 0);
  char* at = std::copy(kTooLargeHead.begin(), kTooLargeHead.end(), text);
  at = std::copy_n(digits + sizeof digits - n, n, at);
  at = std::copy(kTooLargeTail.begin(), kTooLargeTail.end(), at);
  return static_cast<size_t>(at - text);
}

// The trace so far, then the message: the end of one archive's run.
int report(std::string_view message, int exit_code) {
  trace_flush(trace);
  output_message(message);
  return exit_code;
}

// The key wait, unless the options ask for none; then the end of the process.
[[noreturn]] void finish(int exit_code, bool wait) {
  if (wait) wait_for_key();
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

// Repairs the archive by its record walk: the trace, the message, and on a
// terminal the hints. Data descriptors, ZIP64, a stub in front: the walk
// cannot step over them, the central directory can. Where the walk broke,
// the hint names --unix where it would change an entry; where it would keep
// every one, -a where that would give programs their execute bit. The check
// reads the copy as the walk left it: a directory header it patched reads as
// 0755, and its program is not counted. After a repair, extractors ignore
// the mode of an entry whose host is MS-DOS: --unix marks it as made on Unix.
int repair_image(const PathChar* input, const PathChar* output) {
  uint64_t length = 0;
  WalkHints hints;
  const Outcome outcome = repair_walk(input, output, trace, &length, show_hints ? &hints : nullptr);
  const int code = report(outcome, length);
  if (!show_hints) return code;
  if (outcome == Outcome::broken) {
    if (hints.would.complete && hints.would.changed > 0)
      output_message(kHintUnixRepairs);
    else if (hints.kept_programs > 0)
      output_message(kHintAutoRepairs);
  } else if (outcome == Outcome::done && hints.would.complete && hints.would.changed_msdos > 0) {
    output_message(kHintMsdosHost);
  }
  return code;
}

// The repair of --unix or the rules, and its message. On a terminal, after
// --unix kept programs without an execute bit, a hint names -a.
int repair_in_copy(const PathChar* input, const PathChar* output, const Rules& rules) {
  uint64_t kept_programs = 0;
  const int code =
      report(repair_unix(input, output, rules, trace, show_hints ? &kept_programs : nullptr));
  if (code == 0 && kept_programs > 0) output_message(kHintAuto);
  return code;
}

// --check of one archive: the entries that would change and their count, or
// the message of why it cannot be read. Returns 0 when nothing would
// change, 1 when something would, 2 when the archive cannot be read.
int check_one(const PathChar* input, const Rules& rules) {
  uint64_t changed = 0;
  const Outcome outcome = check_archive(input, rules, trace, &changed);
  if (outcome != Outcome::done) {
    report(outcome);
    return 2;
  }
  trace_flush(trace);
  return changed > 0 ? 1 : 0;
}

// Repairs one archive, as the only one or one of several: its trace and its
// message. Returns the exit code of a run on it alone, 0 or 1 (with
// --check, 0, 1 or 2).
int repair_archive(const PathChar* input, const Options& options, const Rules& rules) {
  if (options.check) return check_one(input, rules);
  const size_t input_len = std::char_traits<PathChar>::length(input);
  if (input_len > kInputPathMax) return report(kNameTooLong, 1);

  PathChar output[kOutputPathCapacity];
  PathChar* suffix = std::copy_n(input, input_len, output);
  *std::copy(kOutputSuffix.begin(), kOutputSuffix.end(), suffix) = 0;

  if (options.unix_repair || has_rules(rules)) return repair_in_copy(input, output, rules);
  return repair_image(input, output);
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
// point at.
std::string_view pattern_views[kMaxPatterns];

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
      const std::string_view why = error == PatternError::empty ? kPatternEmpty
                                   : error == PatternError::trailing_backslash
                                       ? kPatternTrailingBackslash
                                       : kPatternUnclosedSet;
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
  return true;
}

// What was wrong, the usage and where help is, on standard error.
void show_usage_error(const Options& options) {
  if (options.missing_pattern) {
    char line[kMissingPattern.size() + kShownOptionMax + 8];
    error_write(line, option_line(kMissingPattern, options, line));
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

}  // namespace

void run_driver(int argc, PathChar** argv) {
  // First: output_open() readies the standard streams for everything below.
  const OutputKind out = output_open();
  // Names go out as stored to a file or pipe, escaped on a terminal; in
  // UTF-8, C2 80 to C2 9F are C1 controls too, in any other set they are text.
  const NameEscape escape = !out.terminal ? NameEscape::as_stored
                            : out.utf8    ? NameEscape::caret_utf8_c1
                                          : NameEscape::caret;
  trace_reset(trace, to_output, nullptr, escape);
  show_hints = out.terminal;

  const Options options = parse_options(argc, argv);
  switch (options.command) {
    case Command::one_archive:
      if (argc != 2) finish(report(kUsage, 0), true);
      finish(repair_archive(argv[1], options, Rules{}), true);
    case Command::help:
      print(kOptionUsage);
      print(kHelp);
      finish(0, false);
    case Command::version:
      print(kVersion);
      finish(0, false);
    case Command::usage_error:
      show_usage_error(options);
      finish(2, !options.no_wait);
    case Command::repair:
      break;
  }
  Rules rules;
  if (!take_patterns(options, &rules)) {
    error_write(kOptionUsage.data(), kOptionUsage.size());
    error_write(kTryHelp.data(), kTryHelp.size());
    finish(2, !options.no_wait);
  }
  // Each archive in turn as if it were alone; one wait at the end. The
  // status is the worst of the archives' (--check's 2 above its 1).
  int exit_code = 0;
  for (int i = options.first_archive; i < argc; ++i)
    exit_code = std::max(exit_code, repair_archive(argv[i], options, rules));
  finish(exit_code, !options.no_wait);
}
