// SPDX-License-Identifier: MIT
// The texts of every run, in every language: one row per text, one column
// per language, UTF-8 in the source. Japanese is written in three
// character sets; its Shift_JIS and EUC-JP are made from the UTF-8 here, at
// compile time, through the table of the characters the texts use (a
// character missing from it fails the build). The run without options
// writes the Shift_JIS as stored, with "Error: " before its errors.
//
// %1 to %4 stand for the arguments of a text, in the order the code gives
// them; a language places them where its grammar wants them. After a count,
// {ONE|MANY} is ONE where that count is 1, else MANY ("%2 file{|s}").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/language.h"
#include "cli/outcome.h"

enum class Text {
  done,               // the run without options' message of a repair
  not_found,          // the message of each failing Outcome
  read_failed,        //
  too_large,          // %1 the input's length
  name_too_long,      // the output's path would not fit
  broken,             //
  write_failed,       //
  out_of_memory,      //
  signed_zip,         //
  heading,            // %1 the archive: the line before its trace, with several
  repaired,           // %1 the archive, %2 the output, %3 changed, %4 kept
  checked,            // --check: %1 the archive, %2 would change, %3 entries
  renamed,            // after either: %1 the archive, %2 names whose '\' become '/'
  index_counts,       // -g: %1 the archive, %2 files the index gave a mode, %3 not
  pattern_unmatched,  // %1 a pattern of -x that matches no file of the archive
  folder_not_synced,  // -i: the folder of the replaced archive; the reason follows
  // -g, where the index names no file of the archive: no cause seen, or %1
  // the folder that begins the archive's names, or that holds them in the index
  index_unmatched,
  index_unmatched_archive_folder,
  index_unmatched_index_folder,
  hint_auto_repairs,  // after a walk that broke where -a would repair
  hint_unserved,      // after a walk of entries it cannot serve, which -a can
  hint_auto,          // after --unix kept programs without an execute bit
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
    "done\n",
    "file not found\n",
    "cannot read the file\n",
    "file too large (%1 bytes)\n",
    "file name too long\n",
    "not a zip archive this repair takes (stopped)\n",
    "cannot write the output file\n",
    "out of memory\n",
    "signed: a change would break its signature\n",
    "archive: %1\n",
    "%1: repaired into %2 (changed: %3, kept: %4)\n",
    "%1: %2 of %3 entries would change\n",
    "%1: %2 name{|s}: '\\' made '/'\n",
    "%1: the git index gave the mode of %2 file{|s}; %3 file{ took|s took} another rule\n",
    "pattern '%1' matches no file\n",
    "warning: the archive is replaced, but this folder could not be synced to the disk\n",
    "the git index of -g names none of its files\n",
    "the git index of -g names none of its files: their names begin with '%1/', likely the "
    "folder -g names itself\n",
    "the git index of -g names none of its files: it holds them under '%1/', a folder inside the "
    "one -g names\n",
    "hint: -a can repair this zip\n",
    "hint: this zip holds directories, links or entries made on Windows or the like, which "
    "this run cannot repair; -a can\n",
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
    "終了しました\n",
    "ファイルが見つかりません\n",
    "ファイルを読み込めません\n",
    "ファイルが大き過ぎです (%1)\n",
    "ファイル名が長過ぎます\n",
    "zipファイルが異常です (処理を中断しました)\n",
    "出力ファイルを書き込めません\n",
    "メモリが足りません\n",
    "署名されています: 変更すると署名が壊れます\n",
    "アーカイブ: %1\n",
    "%1: %2 に修復しました (変更 %3 件、そのまま %4 件)\n",
    "%1: %3 件中 %2 件のエントリが変わります\n",
    "%1: '\\' を '/' とする名前 %2 件\n",
    "%1: git のインデックスでモードを決めたファイル %2 件、他の規則で決めたファイル %3 件\n",
    "パターン '%1' に合うファイルがありません\n",
    "警告: アーカイブは置き換えましたが、このフォルダーをディスクに同期できません\n",
    "-g の git のインデックスにこのアーカイブのファイルがありません\n",
    "-g の git のインデックスにこのアーカイブのファイルがありません: 名前が '%1/' "
    "で始まります。-g に指定したフォルダーそのものと思われます\n",
    "-g の git のインデックスにこのアーカイブのファイルがありません: インデックスでは '%1/' "
    "の下にあります。-g に指定したフォルダーの中のフォルダーです\n",
    "ヒント: -a を付けると、この zip を修復できます\n",
    "ヒント: この zip にはディレクトリ、リンク、Windows 等で作られたエントリがあり、この処理では"
    "修復できません。-a を付けて下さい\n",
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

// The text of each outcome, in the order of Outcome.
constexpr std::array<Text, kOutcomeCount> kOutcomeTexts = {
    Text::done,           // done
    Text::not_found,      // not_found
    Text::read_failed,    // read_failed
    Text::too_large,      // too_large
    Text::write_failed,   // write_failed
    Text::write_failed,   // interrupted: the output was not written
    Text::broken,         // broken
    Text::out_of_memory,  // out_of_memory
    Text::not_regular,    // not_regular: in place, which the run without options never is
    Text::signed_zip,     // signed_zip
};

// The run without options' errors begin with this.
constexpr std::string_view kErrorPrefix = "Error: ";

// Each character of the Japanese texts beyond ASCII, in the order of its
// code point (the last line: those of -g's warnings), with its Shift_JIS
// code. EUC-JP has the same JIS X 0208 row and cell, each with its top bit
// set.
struct Kanji {
  char32_t code;
  uint16_t shift_jis;
};
constexpr Kanji kKanji[] = {
    {U'、', 0x8141}, {U'。', 0x8142}, {U'あ', 0x82A0}, {U'い', 0x82A2}, {U'う', 0x82A4},
    {U'え', 0x82A6}, {U'か', 0x82A9}, {U'が', 0x82AA}, {U'き', 0x82AB}, {U'ぎ', 0x82AC},
    {U'け', 0x82AF}, {U'こ', 0x82B1}, {U'さ', 0x82B3}, {U'し', 0x82B5}, {U'す', 0x82B7},
    {U'せ', 0x82B9}, {U'そ', 0x82BB}, {U'た', 0x82BD}, {U'だ', 0x82BE}, {U'ち', 0x82BF},
    {U'つ', 0x82C2}, {U'て', 0x82C4}, {U'で', 0x82C5}, {U'と', 0x82C6}, {U'な', 0x82C8},
    {U'に', 0x82C9}, {U'の', 0x82CC}, {U'は', 0x82CD}, {U'ま', 0x82DC}, {U'み', 0x82DD},
    {U'め', 0x82DF}, {U'ら', 0x82E7}, {U'り', 0x82E8}, {U'る', 0x82E9}, {U'れ', 0x82EA},
    {U'わ', 0x82ED}, {U'を', 0x82F0}, {U'ん', 0x82F1}, {U'ァ', 0x8340}, {U'ア', 0x8341},
    {U'ィ', 0x8342}, {U'イ', 0x8343}, {U'エ', 0x8347}, {U'ォ', 0x8348}, {U'カ', 0x834A},
    {U'キ', 0x834C}, {U'ク', 0x834E}, {U'グ', 0x834F}, {U'ス', 0x8358}, {U'タ', 0x835E},
    {U'ダ', 0x835F}, {U'ッ', 0x8362}, {U'ツ', 0x8363}, {U'デ', 0x8366}, {U'ト', 0x8367},
    {U'パ', 0x8370}, {U'ヒ', 0x8371}, {U'ビ', 0x8372}, {U'フ', 0x8374}, {U'ブ', 0x8375},
    {U'プ', 0x8376}, {U'ム', 0x8380}, {U'メ', 0x8381}, {U'モ', 0x8382}, {U'ラ', 0x8389},
    {U'リ', 0x838A}, {U'ル', 0x838B}, {U'ロ', 0x838D}, {U'ン', 0x8393}, {U'ー', 0x815B},
    {U'下', 0x89BA}, {U'中', 0x9286}, {U'了', 0x97B9}, {U'付', 0x9574}, {U'件', 0x8C8F},
    {U'何', 0x89BD}, {U'作', 0x8DEC}, {U'保', 0x95DB}, {U'修', 0x8F43}, {U'入', 0x93FC},
    {U'処', 0x8F88}, {U'出', 0x8F6F}, {U'前', 0x914F}, {U'力', 0x97CD}, {U'反', 0x94BD},
    {U'合', 0x8D87}, {U'同', 0x93AF}, {U'名', 0x96BC}, {U'告', 0x8D90}, {U'壊', 0x89F3},
    {U'変', 0x95CF}, {U'大', 0x91E5}, {U'実', 0x8EC0}, {U'展', 0x9357}, {U'常', 0x8FED},
    {U'復', 0x959C}, {U'押', 0x899F}, {U'換', 0x8AB7}, {U'断', 0x9266}, {U'映', 0x8966},
    {U'更', 0x8D58}, {U'書', 0x8F91}, {U'期', 0x8AFA}, {U'業', 0x8BC6}, {U'標', 0x9557},
    {U'権', 0x8CA0}, {U'準', 0x8F80}, {U'理', 0x979D}, {U'用', 0x9770}, {U'異', 0x88D9},
    {U'等', 0x9399}, {U'終', 0x8F49}, {U'置', 0x9275}, {U'署', 0x8F90}, {U'行', 0x8D73},
    {U'見', 0x8CA9}, {U'読', 0x93C7}, {U'警', 0x8C78}, {U'足', 0x91AB}, {U'込', 0x8D9E},
    {U'通', 0x92CA}, {U'過', 0x89DF}, {U'長', 0x92B7}, {U'開', 0x8A4A}, {U'限', 0x8CC0},
    {U'も', 0x82E0}, {U'始', 0x8E6E}, {U'定', 0x92E8}, {U'思', 0x8E76}, {U'指', 0x8E77},
    {U'ド', 0x8368}, {U'レ', 0x838C}, {U'他', 0x91BC}, {U'則', 0x91A5}, {U'決', 0x8C88},
    {U'規', 0x8B4B},
};

// Called where a text holds a character that kKanji lacks: no constant
// expression can call it, so the build stops there.
void character_missing_from_kKanji();

// The two bytes of `code` in `charset` (Shift_JIS or EUC-JP), high byte
// first.
constexpr uint16_t jis_bytes(char32_t code, Charset charset) {
  for (const Kanji& kanji : kKanji) {
    if (kanji.code != code) continue;
    if (charset == Charset::shift_jis) return kanji.shift_jis;
    // Two JIS rows a lead byte (81-9F, then E0-EF); the trail byte tells
    // the row of the two and the cell, 7F being no trail byte.
    const int lead = kanji.shift_jis >> 8;
    int trail = kanji.shift_jis & 0xFF;
    int row = (lead <= 0x9F ? lead - 0x71 : lead - 0xB1) * 2 + 1;
    if (trail > 0x7F) --trail;
    const int cell = trail >= 0x9E ? (++row, trail - 0x7D) : trail - 0x1F;
    return static_cast<uint16_t>((row | 0x80) << 8 | (cell | 0x80));
  }
  character_missing_from_kKanji();
  return 0;
}

// Writes `utf8` in `charset` to `out` (nullptr: counts only); returns the
// length. ASCII stays; every other character takes two bytes.
constexpr size_t encode(std::string_view utf8, Charset charset, char* out) {
  size_t used = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1) {
      if (out != nullptr) out[used] = utf8[i];
      ++used;
      ++i;
      continue;
    }
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
      code = code << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    const uint16_t bytes = jis_bytes(code, charset);
    if (out != nullptr) {
      out[used] = static_cast<char>(bytes >> 8);
      out[used + 1] = static_cast<char>(bytes & 0xFF);
    }
    used += 2;
    i += length;
  }
  return used;
}

// A column of texts written in one character set: its bytes one after
// another, and where each text begins.
template <size_t Size>
struct EncodedColumn {
  std::array<char, Size> bytes;
  std::array<size_t, kTextCount + 1> start;

  constexpr std::string_view operator[](size_t text) const {
    return std::string_view(bytes.data() + start[text], start[text + 1] - start[text]);
  }
};

constexpr size_t encoded_size(const TextColumn& column, Charset charset) {
  size_t size = 0;
  for (const std::string_view text : column) size += encode(text, charset, nullptr);
  return size;
}

template <size_t Size>
constexpr EncodedColumn<Size> encode_column(const TextColumn& column, Charset charset) {
  EncodedColumn<Size> encoded = {};
  for (size_t i = 0; i < kTextCount; ++i)
    encoded.start[i + 1] =
        encoded.start[i] + encode(column[i], charset, encoded.bytes.data() + encoded.start[i]);
  return encoded;
}

constexpr auto kJapaneseShiftJis =
    encode_column<encoded_size(kJapanese, Charset::shift_jis)>(kJapanese, Charset::shift_jis);
constexpr auto kJapaneseEucJp =
    encode_column<encoded_size(kJapanese, Charset::euc_jp)>(kJapanese, Charset::euc_jp);

// `text` in the language and character set of `locale`; Japanese in a set
// that cannot spell it is English.
constexpr std::string_view text_in(Text text, Locale locale) {
  const auto at = static_cast<size_t>(text);
  if (locale.language != Language::japanese) return kEnglish[at];
  switch (locale.charset) {
    case Charset::shift_jis:
      return kJapaneseShiftJis[at];
    case Charset::euc_jp:
      return kJapaneseEucJp[at];
    case Charset::utf8:
      return kJapanese[at];
    case Charset::ascii:
      break;
  }
  return kEnglish[at];
}
