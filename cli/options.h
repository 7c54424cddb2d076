// SPDX-License-Identifier: MIT
// The command line's options, GNU style: anywhere among the archives, short
// (-n) and long (--no-wait) forms, short ones combinable (-nu), long ones
// shortened to any prefix that begins no other (--no), "--" ends them, and a
// lone "-" is an archive's name, standard input. -x, -o and -g take the rest
// of their argument or the next one as their value (-xbin/*, -nx bin/*),
// --exec, --output and --git the text after '=' or the next argument.
// An argument vector without any option is the one-archive run.
#pragma once

#include <cstddef>

#include "cli/path.h"
#include "repair/limits.h"

enum class Command {
  one_archive,  // no option: argv[1] is the archive, or the usage line is shown
  repair,       // options, then archives from argv[first_archive] on
  help,         // -h, --help
  version,      // -V, --version
  usage_error,  // an unknown option, no archive after the options, or a misuse
};

// Options that cannot go together, or with the archives given.
enum class Misuse {
  none,
  output_with_several,           // -o with more than one archive
  output_with_in_place,          // -o and -i
  write_with_check,              // -o or -i with --check, which writes nothing
  in_place_with_standard_input,  // -i and `-`
  standard_input_twice,          // `-` more than once
  output_twice,                  // -o given twice
  json_without_check,            // --json without --check, the only report it shapes
  git_twice,                     // -g given twice
  empty_git_dir,                 // -g '': no folder, which git would take as the current one
};

struct Options {
  Command command = Command::one_archive;
  bool no_wait = false;      // -n, --no-wait: no key prompt and no wait, whatever else asks
  bool wait = false;         // -w, --wait: the key wait, wherever the run is
  bool unix_repair = false;  // -u, --unix: entries found from the central directory
  bool automatic = false;    // -a, --auto: programs told by their content
  bool check = false;        // -c, --check: report what would change, write nothing
  bool json = false;         // --json: --check's report as JSON Lines
  bool in_place = false;     // -i, --in-place: the repaired archive replaces the input
  // -o FILE, --output=FILE, --output FILE: the output's path ("-": standard
  // output), pointing into the argument vector.
  const PathChar* output = nullptr;
  bool output_twice = false;  // a second -o: a misuse
  // -g DIR, --git=DIR, --git DIR: the git work tree whose index gives the
  // modes, pointing into the argument vector.
  const PathChar* git_dir = nullptr;
  bool git_twice = false;
  bool quiet = false;  // -q, --quiet: errors and warnings only
  // -v, --verbose: a repair's record trace in place of its list of changes
  bool verbose = false;
  // -x PATTERN, --exec=PATTERN, --exec PATTERN: in the order given, each
  // pointing into the argument vector. A fixed array, so that the program
  // needs nothing of the C++ runtime library: pattern_count counts them
  // all, those past kMaxPatterns too, which the driver refuses.
  const PathChar* patterns[kMaxPatterns] = {};
  size_t pattern_count = 0;
  int first_archive = 1;
  // For usage_error: the argument holding the first unknown option, or
  // nullptr when no archive follows the options. bad_at is 0 for a long
  // option (the whole argument), else the index of the unknown letter.
  const PathChar* bad_option = nullptr;
  int bad_at = 0;
  // The bad long option shortens several (long_options_named).
  bool ambiguous = false;
  // The bad option is a known one that lacks its pattern, or its file name.
  bool missing_pattern = false;
  bool missing_output = false;
  bool missing_git_dir = false;
  // For usage_error without a bad option: what does not go together.
  Misuse misuse = Misuse::none;
};

// The long options that `arg`, "--WORD" or "--WORD=VALUE", names, each
// without its "--", the first `capacity` of them into `words`: the one whose
// word WORD is, else each whose word begins with WORD, in the parser's
// order. Returns their count: 1 for the option named or shortened, more
// where WORD is ambiguous, 0 where it names none or is empty.
size_t long_options_named(const PathChar* arg, const char** words, size_t capacity);

// Whether an archive or output named `arg` is standard input or output: a
// lone "-" (a file of that name is "./-").
bool is_standard_stream(const PathChar* arg);

// Reads every option of `argv` before any archive is touched, and reorders
// the vector so that the options and their values come first, the archives
// after them from argv[first_archive] on, in the order given.
Options parse_options(int argc, const PathChar** argv);

// Whether the run ends with the key wait. The run without options always
// waits. A run with options never waits with -n; it waits with -w, or
// where its console was opened for it alone (`console_processes` is 1, as
// on Windows when Explorer, a menu or a shortcut starts it), so that its
// window stays until its report is read; a job under a terminal does not.
bool waits_for_key(const Options& options, unsigned console_processes);
