// SPDX-License-Identifier: MIT
// The texts of a run with options, in every language: one row per text, one
// column per language, UTF-8 in the source. Japanese is also kept in
// Shift_JIS, for terminals and files in that set (EUC-JP is computed from
// it, texts.cc); where the run without options has the same text, that
// run's bytes are the ones used. A language more is a column more.
//
// %1 to %4 stand for the arguments of a text, in the order the code gives
// them; a language places them where its grammar wants them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "cli/language.h"
#include "cli/messages.h"
#include "cli/outcome.h"

enum class Text {
  not_found,          // the message of each failing Outcome
  read_failed,        //
  too_large,          // %1 the input's length
  name_too_long,      // the output's path would not fit
  broken,             //
  write_failed,       //
  out_of_memory,      //
  heading,            // %1 the archive: the line before its trace, with several
  repaired,           // %1 the archive, %2 the output, %3 changed, %4 kept
  checked,            // --check: %1 the archive, %2 would change, %3 entries
  renamed,            // after either: %1 the archive, %2 names whose '\' become '/'
  pattern_unmatched,  // %1 a pattern of -x that matches no file of the archive
  hint_unix_repairs,  // the hints: as in messages.h
  hint_auto_repairs,
  hint_msdos_host,
  hint_auto,
  key_prompt,
  not_regular,      // in place, where the input is no regular file
  cannot_open,      // the failing outcomes where the system gives a reason,
  cannot_read,      // which follows them
  cannot_write,     //
  scratch_failed,   // the folder for scratch files cannot be used
  standard_input,   // names of what has no path, in errors and summaries,
  standard_output,  // used without their line end
  scratch_folder,   // the folder for scratch files where its path is unknown
};
constexpr size_t kTextCount = static_cast<size_t>(Text::scratch_folder) + 1;

using TextColumn = std::array<std::string_view, kTextCount>;

constexpr TextColumn kEnglish = {
    "file not found\n",
    "cannot read the file\n",
    "file too large (%1 bytes)\n",
    "file name too long\n",
    "not a zip archive this repair takes (stopped)\n",
    "cannot write the output file\n",
    "out of memory\n",
    "archive: %1\n",
    "%1: repaired into %2 (changed: %3, kept: %4)\n",
    "%1: %2 of %3 entries would change\n",
    "%1: %2 names take '/' for '\\'\n",
    "pattern '%1' matches no file\n",
    "hint: --unix can repair this zip\n",
    "hint: -a can repair this zip\n",
    "hint: this zip was made on Windows or the like; add --unix for extractors to apply its "
    "modes\n",
    "hint: programs without an execute bit were kept; -a makes them 0755\n",
    "[ Press any key ]\n",
    "not a regular file: -i replaces regular files only\n",
    "cannot open\n",
    "cannot read\n",
    "cannot write\n",
    "cannot make a scratch file in this folder\n",
    "standard input\n",
    "standard output\n",
    "the folder for scratch files\n",
};

constexpr TextColumn kJapanese = {
    "ファイルが見つかりません\n",
    "ファイルを読み込めません\n",
    "ファイルが大き過ぎです (%1)\n",
    "ファイル名が長過ぎます\n",
    "zipファイルが異常です (処理を中断しました)\n",
    "出力ファイルを書き込めません\n",
    "メモリが足りません\n",
    "アーカイブ: %1\n",
    "%1: %2 に修復しました (変更 %3 件、そのまま %4 件)\n",
    "%1: %3 件中 %2 件のエントリが変わります\n",
    "%1: '\\' を '/' とする名前 %2 件\n",
    "パターン '%1' に合うファイルがありません\n",
    "ヒント: --unix を付けると、この zip を修復できます\n",
    "ヒント: -a を付けると、この zip を修復できます\n",
    "ヒント: Windows 等で作られた zip です。展開ツールに権限を反映させるには --unix "
    "を付けて下さい\n",
    "ヒント: 実行ビットのないプログラムを保ちました。-a を付けると 0755 にできます\n",
    "[ 何かキーを押して下さい ]\n",
    "通常のファイルではありません (-i は通常のファイルだけを置き換えます)\n",
    "開けません\n",
    "読み込めません\n",
    "書き込めません\n",
    "このフォルダーに作業用のファイルを作れません\n",
    "標準入力\n",
    "標準出力\n",
    "作業用のフォルダー\n",
};

// The columns, in the order of Language.
constexpr std::array<const TextColumn*, kLanguageCount> kTexts = {&kEnglish, &kJapanese};

// The run without options' messages begin with this; after "dorvane: NAME: "
// it is not repeated.
constexpr std::string_view kErrorPrefix = "Error: ";

// kJapanese in Shift_JIS.
constexpr TextColumn kJapaneseShiftJis = {
    kNotFound.substr(kErrorPrefix.size()),
    kReadFailed.substr(kErrorPrefix.size()),
    "\x83t\x83@\x83"
    "C\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x89\xDF\x82\xAC\x82\xC5\x82\xB7 (%1)\n",
    kNameTooLong.substr(kErrorPrefix.size()),
    kBroken.substr(kErrorPrefix.size()),
    kWriteFailed.substr(kErrorPrefix.size()),
    kOutOfMemory.substr(kErrorPrefix.size()),
    "\x83"
    "A\x81[\x83J\x83"
    "C\x83u: %1\n",
    "%1: %2 \x82\xC9\x8F"
    "C\x95\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD (\x95\xCF\x8DX %3 \x8C\x8F\x81"
    "A\x82\xBB\x82\xCC\x82\xDC\x82\xDC %4 \x8C\x8F)\n",
    "%1: %3 \x8C\x8F\x92\x86 %2 "
    "\x8C\x8F\x82\xCC\x83G\x83\x93\x83g\x83\x8A\x82\xAA\x95\xCF\x82\xED\x82\xE8\x82\xDC\x82\xB7\n",
    "%1: '\\' \x82\xF0 '/' \x82\xC6\x82\xB7\x82\xE9\x96\xBC\x91O %2 \x8C\x8F\n",
    "\x83p\x83\x5E\x81[\x83\x93 '%1' "
    "\x82\xC9\x8D\x87\x82\xA4\x83t\x83@"
    "\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n",
    kHintUnixRepairs,
    kHintAutoRepairs,
    kHintMsdosHost,
    kHintAuto,
    kKeyPrompt,
    "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83"
    "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1 (-i "
    "\x82\xCD\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83"
    "C\x83\x8B\x82\xBE\x82\xAF\x82\xF0\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB7)\n",
    "\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\n",
    "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n",
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n",
    "\x82\xB1\x82\xCC\x83t\x83H\x83\x8B\x83_\x81[\x82\xC9\x8D\xEC\x8B\xC6\x97p\x82\xCC\x83t\x83@"
    "\x83"
    "C\x83\x8B\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n",
    "\x95W\x8F\x80\x93\xFC\x97\xCD\n",
    "\x95W\x8F\x80\x8Fo\x97\xCD\n",
    "\x8D\xEC\x8B\xC6\x97p\x82\xCC\x83t\x83H\x83\x8B\x83_\x81[\n",
};

// The text of a failing outcome; not_found for done, which has none.
constexpr std::array<Text, kOutcomeCount> kOutcomeTexts = {
    Text::not_found,      // done
    Text::not_found,      // not_found
    Text::read_failed,    // read_failed
    Text::too_large,      // too_large
    Text::write_failed,   // write_failed
    Text::write_failed,   // interrupted
    Text::broken,         // broken
    Text::out_of_memory,  // out_of_memory
    Text::not_regular,    // not_regular
};

// The longest text in any set: EUC-JP takes as many bytes as Shift_JIS.
constexpr size_t kTextCapacity = 256;

// `text` in the language and character set of `locale`: a view of the table,
// or of `buffer` where the set is computed (EUC-JP).
std::string_view text_in(Text text, Locale locale, char (&buffer)[kTextCapacity]);

// Shift_JIS into EUC-JP, for the JIS X 0208 characters and ASCII that the
// texts hold: the same character's row and cell, each with its top bit
// set. Returns the length written to `out`, which has room for `in`.
size_t shift_jis_to_euc_jp(std::string_view in, char* out);
