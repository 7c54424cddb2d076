// SPDX-License-Identifier: MIT
// The texts dorvane prints, byte for byte: as stored (Shift_JIS) and as a
// terminal or console in UTF-8 shows them. They are constants, so that tables
// of cases in any file can hold them from static initialisation on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts joined as a run prints them, one after another: std::string has no +
// for std::string_view before C++26.
inline std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a).append(b);
}

// The trace of the end of central directory record: all of an empty
// archive's.
constexpr std::string_view kEndTrace = "end  of  central directory\n\n";

// The texts as stored, written to a file or pipe unchanged; each Shift_JIS
// text is given above it.
constexpr std::string_view kUsageText = "Usage: dorvane filename\n";
// Error: ファイルが見つかりません
constexpr std::string_view kNotFoundText =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
    "\x82\xF1"
    "\n";
// Error: ファイルを読み込めません
constexpr std::string_view kReadFailedText =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1"
    "\n";
// Error: ファイル名が長過ぎます
constexpr std::string_view kNameTooLongText =
    "Error: "
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xAA\x92\xB7\x89\xDF\x82\xAC\x82\xDC\x82\xB7"
    "\n";
// Error: zipファイルが異常です (処理を中断しました)
constexpr std::string_view kBrokenText =
    "Error: "
    "\x7A\x69\x70\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7\x20"
    "\x28\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x29"
    "\n";
// Error: 出力ファイルを書き込めません
constexpr std::string_view kWriteFailedText =
    "Error: "
    "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF"
    "\x82\xDC\x82\xB9\x82\xF1"
    "\n";
// 終了しました
constexpr std::string_view kDoneText =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD"
    "\n";
// [ 何かキーを押して下さい ]
constexpr std::string_view kPromptText =
    "\x5B\x20\x89\xBD\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3"
    "\x82\xA2\x20\x5D"
    "\n";

// Error: ファイルが大き過ぎです (%d), `length` in place of %d.
inline std::string too_large_text(std::string_view length) {
  constexpr std::string_view kHead =
      "Error: "
      "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x89\xDF\x82\xAC\x82\xC5\x82\xB7"
      " (";
  return kHead + length + ")\n";
}

// The same texts as a terminal or console in UTF-8 shows them.
constexpr std::string_view kNotFoundUtf8 = "Error: ファイルが見つかりません\n";
constexpr std::string_view kBrokenUtf8 = "Error: zipファイルが異常です (処理を中断しました)\n";
constexpr std::string_view kDoneUtf8 = "終了しました\n";
constexpr std::string_view kPromptUtf8 = "[ 何かキーを押して下さい ]\n";

// The hints that follow a message on a terminal, in UTF-8: where -a would
// repair an archive the walk refused, where --unix kept programs without an
// execute bit, and where the walk repaired entries it cannot serve
// (directories, links, a host other than Unix).
constexpr std::string_view kHintAutoRepairsUtf8 =
    "ヒント: -a を付けると、この zip を修復できます\n";
constexpr std::string_view kHintAutoUtf8 =
    "ヒント: 実行ビットのないプログラムを保ちました。-a を付けると 0755 にできます\n";
constexpr std::string_view kHintUnservedUtf8 =
    "ヒント: この zip にはディレクトリ、リンク、Windows 等で作られたエントリがあり、この処理では"
    "修復できません。-a を付けて下さい\n";

// The texts of a run with options in English, as the tests' own locale
// (LC_ALL=C) gives them: errors on standard error naming the archive, a
// heading before each archive's trace where several are given, a summary
// after it.
constexpr std::string_view kPromptEnglish = "[ Press any key ]\n";
constexpr std::string_view kNotFoundEnglish = "file not found\n";
constexpr std::string_view kBrokenEnglish = "not a zip archive this repair takes (stopped)\n";

inline std::string error_line(std::string_view name, std::string_view message) {
  return "dorvane: " + std::string(name) + ": " + std::string(message);
}
inline std::string heading_line(std::string_view name) {
  return "archive: " + std::string(name) + "\n";
}
inline std::string repaired_line(std::string_view name, uint64_t changed, uint64_t kept) {
  return std::string(name) + ": repaired into " + std::string(name) +
         ".fixed.zip (changed: " + std::to_string(changed) + ", kept: " + std::to_string(kept) +
         ")\n";
}
inline std::string checked_line(std::string_view name, uint64_t changed, uint64_t entries) {
  return std::string(name) + ": " + std::to_string(changed) + " of " + std::to_string(entries) +
         " entries would change\n";
}
