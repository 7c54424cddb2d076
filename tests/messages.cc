// SPDX-License-Identifier: MIT
#include "tests/messages.h"

#include <sstream>

// Parsing stops at the first token that is not hexadecimal, dropping it and everything after it.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  std::istringstream in{std::string(hex)};
  unsigned value;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

namespace {

// "Error: " and a Shift_JIS text, ended by a line feed.
std::string error(std::string_view shift_jis) { return "Error: " + from_hex(shift_jis) + "\n"; }

}  // namespace

// Each error text below is built by error(): "Error: ", the hex bytes, then a line feed; kDoneText
// and kPromptText instead carry their own final 0A in the hex.
const std::string kUsageText = "Usage: dorvane filename\n";
// ファイルが見つかりません
const std::string kNotFoundText =
    error("83 74 83 40 83 43 83 8B 82 AA 8C A9 82 C2 82 A9 82 E8 82 DC 82 B9 82 F1");
// ファイルを読み込めません
const std::string kReadFailedText =
    error("83 74 83 40 83 43 83 8B 82 F0 93 C7 82 DD 8D 9E 82 DF 82 DC 82 B9 82 F1");
// ファイル名が長過ぎます
const std::string kNameTooLongText =
    error("83 74 83 40 83 43 83 8B 96 BC 82 AA 92 B7 89 DF 82 AC 82 DC 82 B7");
// zipファイルが異常です (処理を中断しました)
const std::string kBrokenText = error(
    "7A 69 70 83 74 83 40 83 43 83 8B 82 AA 88 D9 8F ED 82 C5 82 B7 20 28 8F 88 97 9D 82 F0 92 "
    "86 92 66 82 B5 82 DC 82 B5 82 BD 29");
// 出力ファイルを書き込めません
const std::string kWriteFailedText =
    error("8F 6F 97 CD 83 74 83 40 83 43 83 8B 82 F0 8F 91 82 AB 8D 9E 82 DF 82 DC 82 B9 82 F1");
// 終了しました
const std::string kDoneText = from_hex("8F 49 97 B9 82 B5 82 DC 82 B5 82 BD 0A");
// [ 何かキーを押して下さい ]
const std::string kPromptText =
    from_hex("5B 20 89 BD 82 A9 83 4C 81 5B 82 F0 89 9F 82 B5 82 C4 89 BA 82 B3 82 A2 20 5D 0A");

// The hex head ends just before the number, so too_large_text("70000") gives "Error: ", that head,
// "70000" and then ")" with a line feed.
std::string too_large_text(const std::string& length) {
  // "Error: ファイルが大き過ぎです (%d)\n" with the length in place of %d.
  return "Error: " +
         from_hex("83 74 83 40 83 43 83 8B 82 AA 91 E5 82 AB 89 DF 82 AC 82 C5 82 B7 20 28") +
         length + ")\n";
}

// Plain literals take the compiler's execution character set, so these hold UTF-8 bytes only when
// that set is UTF-8.
const std::string kNotFoundUtf8 = "Error: ファイルが見つかりません\n";
const std::string kBrokenUtf8 = "Error: zipファイルが異常です (処理を中断しました)\n";
const std::string kDoneUtf8 = "終了しました\n";
const std::string kPromptUtf8 = "[ 何かキーを押して下さい ]\n";
