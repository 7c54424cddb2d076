// SPDX-License-Identifier: MIT
// The texts of the command line itself, in English (ASCII) and written as
// they are, whatever the locale: the usage line of the run without options,
// and the help, the version and the usage errors of the options. What a run
// says of its archives is in texts.h.
#pragma once

#include <array>
#include <string_view>

// The run without options, given no archive or more than one.
constexpr std::string_view kUsage = "Usage: dorvane filename\n";
constexpr std::string_view kOptionUsage = "Usage: dorvane [OPTION]... [--] ARCHIVE...\n";
constexpr std::string_view kHelp =
    "Writes a copy of each ZIP ARCHIVE beside it as ARCHIVE.fixed.zip. Without\n"
    "-u, -x or -a, its records are walked from the first byte and every entry\n"
    "becomes a regular file with mode 0755 (rwxr-xr-x). Without any option,\n"
    "dorvane takes exactly one ARCHIVE.\n"
    "\n"
    "  -u, --unix      find the entries from the central directory and mark each\n"
    "                  one that records no Unix mode as made on Unix with mode\n"
    "                  0755 (a directory as a directory), so that every\n"
    "                  extractor applies it; entries with a mode keep it\n"
    "  -x, --exec=PATTERN\n"
    "                  entries whose name matches PATTERN are programs (0755);\n"
    "                  as in .gitignore: '*', '?', '[...]' within a segment,\n"
    "                  '**' across; without '/', the last segment at any depth;\n"
    "                  the last PATTERN that matches decides, and one that\n"
    "                  starts with '!' (negated) makes it no program by name;\n"
    "                  one that matches no file is named on standard error\n"
    "  -a, --auto      entries whose content starts with '#!', an ELF or a\n"
    "                  Mach-O header are programs too\n"
    "  -g, --git=DIR   the git work tree DIR is the archive's root: an entry\n"
    "                  whose name its index records as 100755 is a program\n"
    "                  (0755), as 100644 a plain file (0644); after -x's\n"
    "                  patterns and before -a; with --check, the summary\n"
    "                  counts the entries the index named and those it did not\n"
    "                  With -x, -a or -g every entry gets a mode from the central\n"
    "                  directory: directories 0755, links kept, programs 0755,\n"
    "                  every other file 0644.\n"
    "  -c, --check     write nothing: list the entries that would change and\n"
    "                  their count; exit 0 if none would, 1 if some would\n"
    "      --json      with --check: the list and counts as JSON Lines, one\n"
    "                  object per entry and per archive, for programs\n"
    "  -o, --output=FILE\n"
    "                  write the repaired archive to FILE (one ARCHIVE only);\n"
    "                  '-o -' writes it to standard output, made whole first,\n"
    "                  and the messages to standard error\n"
    "  -i, --in-place  replace each ARCHIVE with its repaired copy, all or\n"
    "                  nothing, keeping its mode, owner and group\n"
    "  -w, --wait      wait for a key before ending, with the key prompt\n"
    "  -n, --no-wait   never wait for a key (outranks -w)\n"
    "  -q, --quiet     no list, heading, summary or hint: errors and warnings\n"
    "                  only, and the exit status\n"
    "  -v, --verbose   trace every record of the repair in place of the list of\n"
    "                  the entries it changed\n"
    "  -h, --help      show this help and end\n"
    "  -V, --version   show the version and the license and end\n"
    "  --              end the options: every argument after it is an ARCHIVE\n"
    "\n"
    "Each ARCHIVE is repaired in turn: a line for each entry it changed, as\n"
    "--check lists it with the reason in parentheses, then a summary line naming\n"
    "it, where the copy went and how many entries changed and were kept, on\n"
    "standard output; with several, a heading line names each first. An ARCHIVE\n"
    "that fails is named on standard error: 'dorvane: ARCHIVE: MESSAGE'. These\n"
    "texts are in Japanese where the first of LC_ALL, LC_MESSAGES and LANG\n"
    "that is set is 'ja' or begins with 'ja_', 'ja.' or 'ja@' (on Windows, the\n"
    "UI language) and the character set can spell it, else in English; this\n"
    "help, usage errors and --version are always English. Options may stand\n"
    "anywhere before '--'. dorvane waits for a key at the end only with -w, or\n"
    "on Windows where its console window was opened for it alone (started\n"
    "from Explorer). An ARCHIVE named '-' is standard input, repaired to\n"
    "standard output unless -o names a file; a file named '-' is './-'.\n"
    "\n"
    "Example: dorvane -nq -x bootstrap -a bundle.zip\n"
    "\n"
    "Exit status: 0 when every ARCHIVE was repaired, 1 when one could not be,\n"
    "2 for a usage error; with --check, 0 when no entry would change, 1 when\n"
    "some would, 2 for a usage error or an ARCHIVE that cannot be read.\n";
// The version comes from the build (project() in CMakeLists.txt).
constexpr std::string_view kVersion =
    "dorvane " DORVANE_VERSION
    "\n"
    "Copyright (c) 2026 The dorvane authors\n"
    "MIT License: free to use, copy, modify and distribute under the terms of\n"
    "the LICENSE file that comes with it. There is NO WARRANTY.\n";
// The first line of a usage error, before the unknown option or the reason.
constexpr std::string_view kUnknownOption = "dorvane: unknown option ";
constexpr std::string_view kNoArchive = "dorvane: no archive given\n";
// -x or --exec last, without its pattern: the option follows.
constexpr std::string_view kMissingPattern = "dorvane: a pattern must follow ";
// -o or --output last, without its file name: the option follows.
constexpr std::string_view kMissingOutput = "dorvane: a file name must follow ";
// -g or --git last, without its folder: the option follows.
constexpr std::string_view kMissingGitDir = "dorvane: a folder must follow ";
// Options that do not go together, in the order of Misuse (options.h).
constexpr std::array<std::string_view, 9> kMisuseMessages = {
    "",
    "dorvane: -o takes one archive only\n",
    "dorvane: -o and -i do not go together\n",
    "dorvane: --check writes nothing: it takes neither -o nor -i\n",
    "dorvane: standard input ('-') cannot be repaired in place (-i)\n",
    "dorvane: standard input ('-') is given more than once\n",
    "dorvane: -o is given more than once\n",
    "dorvane: --json goes with --check only\n",
    "dorvane: -g is given more than once\n",
};
// The repaired archive would go to standard output, and that is a terminal.
constexpr std::string_view kArchiveToTerminal =
    "dorvane: standard output is a terminal: the archive would be written onto it; "
    "redirect it or use -o FILE\n";
// Standard output could not be written: the reason follows.
constexpr std::string_view kStandardOutputFailed = "dorvane: standard output: cannot write";
// -o names the archive itself.
constexpr std::string_view kOutputIsInput =
    "dorvane: the output is the archive itself; use -i to repair it in place\n";
// A pattern that matches nothing: the pattern, then why.
constexpr std::string_view kBadPattern = "dorvane: invalid pattern ";
// Why, in the order of PatternError (repair/pattern.h).
constexpr std::array<std::string_view, 5> kPatternErrors = {
    "",
    ": it is empty\n",
    ": it ends in a '\\' that escapes nothing\n",
    ": a '[' has no ']' in its segment\n",
    ": a range in '[...]' has its ends reversed\n",
};
constexpr std::string_view kTooManyPatterns = "dorvane: more than 4096 patterns\n";
// -g's errors and warning, after "dorvane: -g 'DIR': ".
constexpr std::string_view kGitHead = "dorvane: -g ";
constexpr std::string_view kGitNotFound = "git was not found on the PATH\n";
constexpr std::string_view kGitNotRun = "git could not be run\n";
constexpr std::string_view kGitNoMemory = "out of memory for git's listing of the index\n";
constexpr std::string_view kGitUnreadable = "git's listing of the index cannot be read\n";
constexpr std::string_view kGitConflict =
    "warning: in conflict in the index, left to the other rules: ";
constexpr std::string_view kTryHelp = "Try 'dorvane --help' for more information.\n";
