// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <algorithm>

namespace {

// What the options asked for, as they are read.
struct Flags {
  bool help = false;
  bool version = false;
  bool no_wait = false;
  bool wait = false;
  bool unix_repair = false;
  bool automatic = false;
  bool check = false;
  bool json = false;
  bool in_place = false;
  bool quiet = false;
  bool verbose = false;
};

struct Known {
  char letter;       // '\0' for an option without a short form
  const char* word;  // the long form, without its "--"
  bool Flags::*flag;
};

constexpr Known kKnown[] = {
    {'a', "auto", &Flags::automatic},   {'c', "check", &Flags::check},
    {'h', "help", &Flags::help},        {'i', "in-place", &Flags::in_place},
    {'n', "no-wait", &Flags::no_wait},  {'q', "quiet", &Flags::quiet},
    {'u', "unix", &Flags::unix_repair}, {'V', "version", &Flags::version},
    {'v', "verbose", &Flags::verbose},  {'w', "wait", &Flags::wait},
    {'\0', "json", &Flags::json},
};

// Whether `arg` is exactly the ASCII text `word`, whatever its character type.
bool is(const PathChar* arg, const char* word) {
  for (; *word != '\0'; ++arg, ++word)
    if (*arg != static_cast<PathChar>(*word)) return false;
  return *arg == 0;
}

bool set_long(Flags& flags, const PathChar* word) {
  for (const Known& known : kKnown)
    if (is(word, known.word)) return flags.*known.flag = true;
  return false;
}

bool set_short(Flags& flags, PathChar letter) {
  for (const Known& known : kKnown)
    if (letter == static_cast<PathChar>(known.letter)) return flags.*known.flag = true;
  return false;
}

// Whether `word` begins with the ASCII text `prefix`: the rest of it, or
// nullptr.
const PathChar* after(const PathChar* word, const char* prefix) {
  for (; *prefix != '\0'; ++word, ++prefix)
    if (*word != static_cast<PathChar>(*prefix)) return nullptr;
  return word;
}

// Keeps the first unknown option only; the options after it are still read,
// so that -n counts wherever it stands.
void note_unknown(Options& options, const PathChar* arg, int at) {
  if (options.bad_option != nullptr) return;
  options.bad_option = arg;
  options.bad_at = at;
}

void add_pattern(Options& options, const PathChar* pattern) {
  if (options.pattern_count < kMaxPatterns) options.patterns[options.pattern_count] = pattern;
  ++options.pattern_count;
}

// A second -o is refused rather than one of the two silently dropped.
void set_output(Options& options, const PathChar* path) {
  if (options.output != nullptr) options.output_twice = true;
  options.output = path;
}

void set_git_dir(Options& options, const PathChar* dir) {
  if (options.git_dir != nullptr) options.git_twice = true;
  options.git_dir = dir;
}

// The options that take a value: how each keeps it, and what notes its
// absence.
struct Valued {
  char letter;
  const char* word;  // the long form, without its "--"
  void (*take)(Options&, const PathChar*);
  bool Options::*missing;
};

constexpr Valued kValued[] = {
    {'x', "exec", add_pattern, &Options::missing_pattern},
    {'o', "output", set_output, &Options::missing_output},
    {'g', "git", set_git_dir, &Options::missing_git_dir},
};

// The value of `valued` from argv[i + 1], moving i past it; where there is
// none, the option is noted as the bad one (`arg` at `at`) that lacks it.
void take_next(Options& options, const Valued& valued, int argc, const PathChar* const* argv,
               int& i, int at) {
  if (i + 1 < argc) {
    valued.take(options, argv[++i]);
  } else if (options.bad_option == nullptr) {
    note_unknown(options, argv[i], at);
    options.*valued.missing = true;
  }
}

// A long option with a value: "--WORD=VALUE", or "--WORD" and the next
// argument. False where `arg` is no such option.
bool take_long(Options& options, int argc, const PathChar* const* argv, int& i) {
  for (const Valued& valued : kValued) {
    const PathChar* rest = after(argv[i] + 2, valued.word);
    if (rest == nullptr) continue;
    if (*rest == '=') {
      valued.take(options, rest + 1);
      return true;
    }
    if (*rest != 0) continue;
    take_next(options, valued, argc, argv, i, 0);
    return true;
  }
  return false;
}

const Valued* valued_of(PathChar letter) {
  for (const Valued& valued : kValued)
    if (letter == static_cast<PathChar>(valued.letter)) return &valued;
  return nullptr;
}

// What of -o, -i and the archives from argv[first] on does not go together.
Misuse misuse_of(const Options& options, int first, int argc, const PathChar* const* argv) {
  int standard_inputs = 0;
  for (int i = first; i < argc; ++i) standard_inputs += is_standard_stream(argv[i]) ? 1 : 0;
  if (options.output_twice) return Misuse::output_twice;
  if (options.git_twice) return Misuse::git_twice;
  if (options.output != nullptr && options.in_place) return Misuse::output_with_in_place;
  if (options.check && (options.output != nullptr || options.in_place))
    return Misuse::write_with_check;
  if (options.json && !options.check) return Misuse::json_without_check;
  if (options.output != nullptr && argc - first > 1) return Misuse::output_with_several;
  if (options.in_place && standard_inputs > 0) return Misuse::in_place_with_standard_input;
  if (standard_inputs > 1) return Misuse::standard_input_twice;
  return Misuse::none;
}

// Whether any argument is an option ("--" among them): a lone "-" is not.
bool has_option(int argc, const PathChar* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] != 0) return true;
  return false;
}

}  // namespace

Options parse_options(int argc, const PathChar** argv) {
  Options options;
  if (!has_option(argc, argv)) return options;

  // argv[1, end) holds the options read so far and their values,
  // argv[end, i) the archives met among them, in their order: each option
  // met after an archive is rotated in front of them, so that the archives
  // end up last, as GNU tools order them.
  Flags flags;
  int end = 1;
  for (int i = 1; i < argc; ++i) {
    const PathChar* arg = argv[i];
    if (arg[0] != '-' || arg[1] == 0) continue;  // an archive
    const int from = i;
    if (is(arg, "--")) {
      std::rotate(argv + end, argv + from, argv + from + 1);
      ++end;
      break;  // the rest are archives
    }
    if (arg[1] == '-') {
      if (!take_long(options, argc, argv, i) && !set_long(flags, arg + 2))
        note_unknown(options, arg, 0);
    } else {
      for (int at = 1; arg[at] != 0; ++at) {
        const Valued* valued = valued_of(arg[at]);
        if (valued == nullptr) {
          if (!set_short(flags, arg[at])) note_unknown(options, arg, at);
          continue;
        }
        // The rest of the argument, or else the next one, is the value.
        if (arg[at + 1] != 0)
          valued->take(options, arg + at + 1);
        else
          take_next(options, *valued, argc, argv, i, at);
        break;
      }
    }
    std::rotate(argv + end, argv + from, argv + i + 1);
    end += i + 1 - from;
  }
  options.first_archive = end;
  options.no_wait = flags.no_wait;
  options.wait = flags.wait;
  options.unix_repair = flags.unix_repair;
  options.automatic = flags.automatic;
  options.check = flags.check;
  options.json = flags.json;
  options.in_place = flags.in_place;
  options.quiet = flags.quiet;
  options.verbose = flags.verbose;

  // A usage error outranks help and version, which need no archive.
  if (options.bad_option != nullptr)
    options.command = Command::usage_error;
  else if (flags.help)
    options.command = Command::help;
  else if (flags.version)
    options.command = Command::version;
  else if (end == argc || (options.misuse = misuse_of(options, end, argc, argv)) != Misuse::none)
    options.command = Command::usage_error;
  else
    options.command = Command::repair;
  return options;
}

bool is_standard_stream(const PathChar* arg) { return arg[0] == '-' && arg[1] == 0; }

bool waits_for_key(const Options& options, unsigned console_processes) {
  if (options.command == Command::one_archive) return true;
  if (options.no_wait) return false;
  return options.wait || console_processes == 1;
}
