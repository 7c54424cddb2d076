// SPDX-License-Identifier: MIT
// The console messages, stored as Shift_JIS (code page 932) bytes and written
// exactly as stored: they read correctly on a console whose output code page
// is 932. The Japanese text is given in the comment above each one.
#pragma once

#include <array>
#include <string_view>

#include "cli/outcome.h"

constexpr std::string_view kUsage = "Usage: dorvane filename\n";
// input cannot be opened: "Error: ファイルが見つかりません"
constexpr std::string_view kNotFound =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82"
    "\xF1\n";
// fewer bytes could be read than the input holds: "Error: ファイルを読み込めません"
constexpr std::string_view kReadFailed =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82"
    "\xF1\n";
// input over the 64 MiB the run without options takes: "Error: ファイルが大き過ぎです (%d)"
constexpr std::string_view kTooLarge =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x89\xDF\x82\xAC\x82\xC5\x82\xB7 "
    "(%d)\n";
// the output path would not fit: "Error: ファイル名が長過ぎます"
constexpr std::string_view kNameTooLong =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xAA\x92\xB7\x89\xDF\x82\xAC\x82\xDC\x82\xB7\n";
// the record walk broke: "Error: zipファイルが異常です (処理を中断しました)"
constexpr std::string_view kBroken =
    "Error: zip\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7 "
    "(\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD)\n";
// the repaired archive could not be saved: "Error: 出力ファイルを書き込めません"
constexpr std::string_view kWriteFailed =
    "Error: "
    "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82"
    "\xDC\x82\xB9\x82\xF1\n";
// no memory for the central directory (--unix): "Error: メモリが足りません"
constexpr std::string_view kOutOfMemory =
    "Error: "
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
    "\n";
// the repaired archive was written: "終了しました"
constexpr std::string_view kDone = "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";
// shown before the key wait: "[ 何かキーを押して下さい ]"
constexpr std::string_view kKeyPrompt =
    "[ \x89\xBD\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2 "
    "]\n";
// After a default run on a terminal, where the walk broke on an archive that
// --unix repairs: "ヒント: --unix を付けると、この zip を修復できます"
constexpr std::string_view kHintUnixRepairs =
    "\x83q\x83\x93\x83g: --unix \x82\xF0\x95t\x82\xAF\x82\xE9\x82\xC6\x81"
    "A\x82\xB1\x82\xCC zip \x82\xF0\x8F"
    "C\x95\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB7\n";
// After a default run on a terminal, where the walk broke on an archive that
// --unix would leave as it is but -a repairs (programs recorded without an
// execute bit): "ヒント: -a を付けると、この zip を修復できます"
constexpr std::string_view kHintAutoRepairs =
    "\x83q\x83\x93\x83g: -a \x82\xF0\x95t\x82\xAF\x82\xE9\x82\xC6\x81"
    "A\x82\xB1\x82\xCC zip \x82\xF0\x8F"
    "C\x95\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB7\n";
// After a default run on a terminal that repaired entries whose host is
// MS-DOS, whose modes extractors ignore: "ヒント: Windows 等で作られた zip です。
// 展開ツールに権限を反映させるには --unix を付けて下さい"
constexpr std::string_view kHintMsdosHost =
    "\x83q\x83\x93\x83g: Windows \x93\x99\x82\xC5\x8D\xEC\x82\xE7\x82\xEA\x82\xBD zip "
    "\x82\xC5\x82\xB7\x81"
    "B\x93W\x8AJ\x83"
    "c\x81[\x83\x8B\x82\xC9\x8C\xA0\x8C\xC0\x82\xF0\x94\xBD\x89"
    "f\x82\xB3\x82\xB9\x82\xE9\x82\xC9\x82\xCD --unix \x82\xF0\x95t\x82\xAF\x82\xC4\x89\xBA"
    "\x82\xB3\x82\xA2\n";

// After a --unix run on a terminal that kept entries whose content is a
// program but whose recorded mode has no execute bit: "ヒント: 実行ビットの
// ないプログラムを保ちました。-a を付けると 0755 にできます"
constexpr std::string_view kHintAuto =
    "\x83q\x83\x93\x83g: \x8E\xC0\x8Ds\x83r\x83"
    "b\x83g\x82\xCC\x82\xC8\x82\xA2\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x95\xDB\x82\xBF\x82"
    "\xDC\x82\xB5\x82\xBD\x81"
    "B-a \x82\xF0\x95t\x82\xAF\x82\xE9\x82\xC6 0755 \x82\xC9\x82\xC5\x82\xAB\x82\xDC\x82\xB7\n";

// The size message with the input's length in decimal in place of %d.
constexpr std::string_view kTooLargeHead = kTooLarge.substr(0, kTooLarge.find("%d"));
constexpr std::string_view kTooLargeTail = kTooLarge.substr(kTooLarge.find("%d") + 2);

// The message of each outcome, in the order of Outcome. A run stopped by an
// interrupt ends as the interrupt takes effect; should it not, the output
// was not written. kTooLarge's %d is the input's length.
constexpr std::array<std::string_view, kOutcomeCount> kOutcomeMessages = {
    kDone,         // done
    kNotFound,     // not_found
    kReadFailed,   // read_failed
    kTooLarge,     // too_large
    kWriteFailed,  // write_failed
    kWriteFailed,  // interrupted
    kBroken,       // broken
    kOutOfMemory,  // out_of_memory
    kWriteFailed,  // not_regular: in place, which the run without options never is
    kBroken,       // signed_zip: of the central directory, which it never reads
};

// The texts of the options, in English (ASCII) and written as they are. The
// version comes from the build (project() in CMakeLists.txt).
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
    "                  With -x or -a every entry gets a mode from the central\n"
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
    "  -q, --quiet     no trace, heading, summary or hint: errors only, and the\n"
    "                  exit status\n"
    "  -h, --help      show this help and end\n"
    "  -V, --version   show the version and the license and end\n"
    "  --              end the options: every argument after it is an ARCHIVE\n"
    "\n"
    "Each ARCHIVE is repaired in turn: its trace, then a summary line naming it,\n"
    "where the copy went and how many entries changed and were kept, on\n"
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
// Options that do not go together, in the order of Misuse (options.h).
constexpr std::array<std::string_view, 8> kMisuseMessages = {
    "",
    "dorvane: -o takes one archive only\n",
    "dorvane: -o and -i do not go together\n",
    "dorvane: --check writes nothing: it takes neither -o nor -i\n",
    "dorvane: standard input ('-') cannot be repaired in place (-i)\n",
    "dorvane: standard input ('-') is given more than once\n",
    "dorvane: -o is given more than once\n",
    "dorvane: --json goes with --check only\n",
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
constexpr std::string_view kTryHelp = "Try 'dorvane --help' for more information.\n";
