// SPDX-License-Identifier: MIT
#include "cli/usage.h"

#include <algorithm>

#include "cli/messages.h"
#include "cli/output.h"

namespace {

static_assert(kMisuseMessages.size() == static_cast<size_t>(Misuse::empty_git_dir) + 1);
static_assert(kPatternErrors.size() == static_cast<size_t>(PatternError::reversed_range) + 1);

// An unknown option is shown this long at most.
constexpr size_t kShownOptionMax = 64;

// The bad option, quoted: "-z" for a short one, the whole argument for a
// long one. Only printable ASCII is shown as it is, the rest as '?': the
// line is the same in every locale and code page.
char* shown_option(const Options& options, char* at) {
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
  return at;
}

// `head`, then the bad option, a whole line.
size_t option_line(std::string_view head, const Options& options, char* line) {
  char* at = shown_option(options, std::copy(head.begin(), head.end(), line));
  *at++ = '\n';
  return static_cast<size_t>(at - line);
}

// The long options an ambiguous one may be, at most this many named.
constexpr size_t kShownCandidatesMax = 16;

// "dorvane: option '--ver' is ambiguous: it may be --verbose or --version".
void show_ambiguous(const Options& options) {
  const char* words[kShownCandidatesMax];
  const size_t count = std::min(long_options_named(options.bad_option, words, kShownCandidatesMax),
                                kShownCandidatesMax);
  char line[kAmbiguousOption.size() + kShownOptionMax + kAmbiguousMayBe.size() + 8 +
            kShownCandidatesMax * (kShownOptionMax + 6) + 1];
  char* at = std::copy(kAmbiguousOption.begin(), kAmbiguousOption.end(), line);
  at = std::copy(kAmbiguousMayBe.begin(), kAmbiguousMayBe.end(), shown_option(options, at));
  for (size_t i = 0; i < count; ++i) {
    const std::string_view before = i == 0 ? "--" : i + 1 < count ? ", --" : " or --";
    const std::string_view word = words[i];
    at = std::copy(before.begin(), before.end(), at);
    at = std::copy_n(word.begin(), std::min(word.size(), kShownOptionMax), at);
  }
  *at++ = '\n';
  error_write(line, static_cast<size_t>(at - line));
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

void show(std::string_view text) { error_write(text.data(), text.size()); }

// The line of a -g problem, built whole and written at once.
Trace problem;

void to_error(void*, const char* bytes, size_t count) { error_write(bytes, count); }

// Appends `text`, lines of git's or paths, escaped as names are, but for the
// line feeds between its lines.
void trace_escaped_lines(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view part = text.substr(0, end);
    trace_name(problem, reinterpret_cast<const uint8_t*>(part.data()), part.size(), 0);
    if (end == std::string_view::npos) break;
    trace_text(problem, "\n");
    text.remove_prefix(end + 1);
  }
}

// The usage line and where help is, after what was wrong.
void show_usage() {
  show(kOptionUsage);
  show(kTryHelp);
}

}  // namespace

void show_usage_error(const Options& options) {
  if (options.missing_pattern || options.missing_output || options.missing_git_dir) {
    const std::string_view head = options.missing_pattern   ? kMissingPattern
                                  : options.missing_git_dir ? kMissingGitDir
                                                            : kMissingOutput;
    char line[kMissingOutput.size() + kShownOptionMax + 8];
    error_write(line, option_line(head, options, line));
  } else if (options.misuse != Misuse::none) {
    show(kMisuseMessages[static_cast<size_t>(options.misuse)]);
  } else if (options.ambiguous) {
    show_ambiguous(options);
  } else if (options.bad_option != nullptr) {
    char line[kUnknownOption.size() + kShownOptionMax + 8];
    error_write(line, option_line(kUnknownOption, options, line));
  } else {
    show(kNoArchive);
  }
  show_usage();
}

void show_usage_error(std::string_view why) {
  show(why);
  show_usage();
}

void show_git_problem(std::string_view dir, std::string_view why, std::string_view detail,
                      bool quote, NameEscape escape) {
  trace_reset(problem, to_error, nullptr, escape);
  char head[kGitHead.size() + kShownOptionMax + 8];
  char* at = quoted(dir, std::copy(kGitHead.begin(), kGitHead.end(), head));
  at = std::copy_n(": ", 2, at);
  trace_text(problem, std::string_view(head, static_cast<size_t>(at - head)));
  if (!why.empty() && why.back() == '\n') why.remove_suffix(1);
  trace_escaped_lines(why);
  if (quote) trace_text(problem, "'");
  trace_escaped_lines(detail);
  trace_text(problem, quote ? "'\n" : "\n");
  trace_flush(problem);
}

void show_pattern_error(std::string_view pattern, PatternError error) {
  char line[kBadPattern.size() + kShownOptionMax + 8];
  char* at = quoted(pattern, std::copy(kBadPattern.begin(), kBadPattern.end(), line));
  error_write(line, static_cast<size_t>(at - line));
  show(kPatternErrors[static_cast<size_t>(error)]);
  show_usage();
}
