// SPDX-License-Identifier: MIT
#include "cli/options.h"

namespace {

// What the options asked for, as they are read.
struct Flags {
  bool help = false;
  bool version = false;
  bool no_wait = false;
  bool unix_repair = false;
  bool automatic = false;
  bool check = false;
  bool quiet = false;
};

struct Known {
  char letter;
  const char* word;  // the long form, without its "--"
  bool Flags::*flag;
};

constexpr Known kKnown[] = {
    {'a', "auto", &Flags::automatic},  {'c', "check", &Flags::check},
    {'h', "help", &Flags::help},       {'n', "no-wait", &Flags::no_wait},
    {'q', "quiet", &Flags::quiet},     {'u', "unix", &Flags::unix_repair},
    {'V', "version", &Flags::version},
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

// The option that takes a pattern.
constexpr PathChar kExecLetter = 'x';
constexpr char kExecWord[] = "exec";

// The text after "exec=" in `word`, or nullptr where `word` is not that.
const PathChar* exec_value(const PathChar* word) {
  for (const char* w = kExecWord; *w != '\0'; ++w, ++word)
    if (*word != static_cast<PathChar>(*w)) return nullptr;
  return *word == '=' ? word + 1 : nullptr;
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

}  // namespace

Options parse_options(int argc, const PathChar* const* argv) {
  Options options;
  if (argc < 2 || argv[1][0] != '-' || argv[1][1] == 0) return options;

  Flags flags;
  int i = 1;
  for (; i < argc; ++i) {
    const PathChar* arg = argv[i];
    if (arg[0] != '-' || arg[1] == 0) break;
    if (is(arg, "--")) {
      ++i;
      break;
    }
    if (arg[1] == '-') {
      if (const PathChar* value = exec_value(arg + 2)) {
        add_pattern(options, value);
      } else if (is(arg + 2, kExecWord)) {
        if (i + 1 < argc) {
          add_pattern(options, argv[++i]);
        } else if (options.bad_option == nullptr) {
          note_unknown(options, arg, 0);
          options.missing_pattern = true;
        }
      } else if (!set_long(flags, arg + 2)) {
        note_unknown(options, arg, 0);
      }
      continue;
    }
    for (int at = 1; arg[at] != 0; ++at) {
      if (arg[at] != kExecLetter) {
        if (!set_short(flags, arg[at])) note_unknown(options, arg, at);
        continue;
      }
      // The rest of the argument, or else the next one, is the pattern.
      if (arg[at + 1] != 0) {
        add_pattern(options, arg + at + 1);
      } else if (i + 1 < argc) {
        add_pattern(options, argv[++i]);
      } else if (options.bad_option == nullptr) {
        note_unknown(options, arg, at);
        options.missing_pattern = true;
      }
      break;
    }
  }
  options.first_archive = i;
  options.no_wait = flags.no_wait;
  options.unix_repair = flags.unix_repair;
  options.automatic = flags.automatic;
  options.check = flags.check;
  options.quiet = flags.quiet;

  // A usage error outranks help and version, which need no archive.
  if (options.bad_option != nullptr)
    options.command = Command::usage_error;
  else if (flags.help)
    options.command = Command::help;
  else if (flags.version)
    options.command = Command::version;
  else if (i == argc)
    options.command = Command::usage_error;
  else
    options.command = Command::repair;
  return options;
}
