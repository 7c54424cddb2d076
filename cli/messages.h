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
    "Writes a copy of each ZIP ARCHIVE beside it as ARCHIVE.fixed.zip, each entry\n"
    "given the mode it needs and marked as made on Unix, so that extractors apply\n"
    "it. For most archives, whatever made them: dorvane -n -a ARCHIVE.\n"
    "\n"
    "With -x, -a or -g, every entry gets a mode: directories 0755, links kept,\n"
    "programs 0755, every other file 0644; the manual page (man dorvane) gives\n"
    "the order of the rules. With none of -u, -x, -a, -g and -c, the records are\n"
    "walked from the first byte and every entry becomes a regular file of mode\n"
    "0755, directories and links included. Without any option, dorvane takes\n"
    "exactly one ARCHIVE, repairs it so, prints a trace and a Japanese message,\n"
    "and waits for a key.\n"
    "\n"
    "  -a, --auto      entries whose content starts with '#!', an ELF or a\n"
    "                  Mach-O header are programs\n"
    "  -x, --exec=PATTERN\n"
    "                  entries whose name matches PATTERN are programs; as in\n"
    "                  .gitignore: '*', '?', '[...]' within a segment, '**'\n"
    "                  across; without '/', the last segment at any depth; the\n"
    "                  last PATTERN that matches decides, and one that starts\n"
    "                  with '!' is negated; one that matches no file is named\n"
    "                  on standard error\n"
    "  -g, --git=DIR   the modes that the index of the git work tree DIR records\n"
    "                  (100755, 100644), DIR being the archive's root; DIR is\n"
    "                  a folder of a work tree, not a bare repository or the\n"
    "                  git folder\n"
    "  -u, --unix      keep the mode an entry records; make every other entry a\n"
    "                  Unix file or directory of mode 0755\n"
    "  -c, --check     write nothing: list the entries that would change, with\n"
    "                  the reason; exit 0 if none would, 1 if some would\n"
    "      --json      with --check: the list and counts as JSON Lines, one\n"
    "                  object per entry and per archive, for programs\n"
    "  -o, --output=FILE\n"
    "                  write the repaired archive to FILE (one ARCHIVE only);\n"
    "                  '-o -' writes it to standard output, made whole first,\n"
    "                  and the messages to standard error\n"
    "  -i, --in-place  replace each ARCHIVE with its repaired copy, all or\n"
    "                  nothing and synced to the disk, keeping its mode, owner\n"
    "                  and group\n"
    "  -q, --quiet     print errors and warnings only\n"
    "  -v, --verbose   print the trace of every record read, not the list\n"
    "  -w, --wait      wait for a key before ending, with the key prompt\n"
    "  -n, --no-wait   never wait for a key (outranks -w)\n"
    "  -h, --help      show this help and end\n"
    "  -V, --version   show the version and the license and end\n"
    "  --              end the options: every argument after it is an ARCHIVE\n"
    "\n"
    "Each ARCHIVE is repaired in turn: a line for each entry whose bytes change,\n"
    "as --check lists it with the reason in parentheses, then a summary line\n"
    "naming where the copy went and how many entries changed and were kept, on\n"
    "standard output; with several, a heading line names each first. An ARCHIVE\n"
    "that fails is named on standard error: 'dorvane: ARCHIVE: MESSAGE'. These\n"
    "texts are in Japanese where the first of LC_ALL, LC_MESSAGES and LANG that is\n"
    "set is 'ja' or begins with 'ja_', 'ja.' or 'ja@' (on Windows, the UI\n"
    "language) and the character set can spell it, else in English; this help,\n"
    "usage errors and --version are always English. Options may stand anywhere\n"
    "before '--', and a long option may be shortened to a prefix that names it\n"
    "alone. dorvane waits for a key at the end only with -w, or on Windows where\n"
    "its console window was opened for it alone (started from Explorer). An\n"
    "ARCHIVE named '-' is standard input, repaired to standard output unless -o\n"
    "names a file; a file named '-' is './-'.\n"
    "\n"
    "Examples: dorvane -n -x bootstrap -a bundle.zip\n"
    "          dorvane -n --check -g src -a bundle.zip\n"
    "\n"
    "Exit status: 0 when every ARCHIVE was repaired, 1 when one could not be,\n"
    "2 for a usage error or a -g folder that gives no index; with --check, 0\n"
    "when no entry would change, 1 when some would, 2 for a usage error, a -g\n"
    "folder that gives no index or an ARCHIVE that cannot be read.\n";
// The version comes from the build (project() in CMakeLists.txt).
constexpr std::string_view kVersion =
    "dorvane " DORVANE_VERSION
    "\n"
    "Copyright (c) 2026 The dorvane authors\n"
    "MIT License: free to use, copy, modify and distribute under the terms of\n"
    "the LICENSE file that comes with it. There is NO WARRANTY.\n";
// The first line of a usage error, before the unknown option or the reason.
constexpr std::string_view kUnknownOption = "dorvane: unknown option ";
// A long option shortened to a prefix of several: the option as given
// between the two, then the options it may be ("--verbose or --version").
constexpr std::string_view kAmbiguousOption = "dorvane: option ";
constexpr std::string_view kAmbiguousMayBe = " is ambiguous: it may be ";
constexpr std::string_view kNoArchive = "dorvane: no archive given\n";
// -x or --exec last, without its pattern: the option follows.
constexpr std::string_view kMissingPattern = "dorvane: a pattern must follow ";
// -o or --output last, without its file name: the option follows.
constexpr std::string_view kMissingOutput = "dorvane: a file name must follow ";
// -g or --git last, without its folder: the option follows.
constexpr std::string_view kMissingGitDir = "dorvane: a folder must follow ";
// Options that do not go together, in the order of Misuse (options.h).
constexpr std::array<std::string_view, 10> kMisuseMessages = {
    "",
    "dorvane: -o takes one archive only\n",
    "dorvane: -o and -i do not go together\n",
    "dorvane: --check writes nothing: it takes neither -o nor -i\n",
    "dorvane: standard input ('-') cannot be repaired in place (-i)\n",
    "dorvane: standard input ('-') is given more than once\n",
    "dorvane: -o is given more than once\n",
    "dorvane: --json goes with --check only\n",
    "dorvane: -g is given more than once\n",
    "dorvane: -g is given an empty folder name\n",
};
// The repaired archive would go to standard output, and that is a terminal.
constexpr std::string_view kArchiveToTerminal =
    "dorvane: standard output is a terminal: the archive would be written onto it; "
    "redirect it or use -o FILE\n";
// Standard output was closed when the run started, and the archive or
// --json's report would go there.
constexpr std::string_view kArchiveToClosedOutput =
    "dorvane: standard output is closed: the archive would be lost; "
    "redirect it or use -o FILE\n";
constexpr std::string_view kReportToClosedOutput =
    "dorvane: standard output is closed: the report of --json would be lost\n";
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
// -g's errors and warning, after "dorvane: -g 'DIR': "; a path that follows
// is quoted.
constexpr std::string_view kGitHead = "dorvane: -g ";
constexpr std::string_view kGitNotFound = "git was not found on the PATH\n";
constexpr std::string_view kGitNotRun = "git could not be run\n";
constexpr std::string_view kGitNoMemory = "out of memory for git's listing of the index\n";
constexpr std::string_view kGitUnreadable = "git's listing of the index cannot be read\n";
constexpr std::string_view kGitBare = "a bare repository, which has no work tree\n";
constexpr std::string_view kGitNoWorkTree = "not in a git work tree\n";
// A folder inside the git folder: the work tree to give instead follows, or,
// where git keeps that folder apart from its work tree, the git folder.
constexpr std::string_view kGitInGitFolder =
    "a folder inside the git folder, not in the work tree; give the work tree: ";
constexpr std::string_view kGitInOtherGitFolder =
    "a folder inside a git folder, not in a work tree: ";
constexpr std::string_view kGitConflict =
    "warning: in conflict in the index, left to the other rules: ";
constexpr std::string_view kTryHelp = "Try 'dorvane --help' for more information.\n";
