// SPDX-License-Identifier: MIT
// The language and character set chosen from the locale variables, and the
// table of texts in each of them.
#include "cli/language.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "cli/texts.h"
#include "tests/case_name.h"

namespace {

using ::PrintTo;

// One case for choose_locale: the variables it is given, and the language and character set it
// must pick; `label` goes to ByLabel to name the case.
struct Choice {
  const char* label;
  LocaleVariables variables;
  Language language;
  Charset charset;
};

constexpr Language en = Language::english;
constexpr Language ja = Language::japanese;

// Traced through the code, "ja_JP" has no dot, so its set is ascii and the Japanese falls back to
// English; "utf8utf8utf8utf8utf8" folds to 20 characters, passes kNameMax (16), and is ascii
// before any table lookup.
const Choice kChoices[] = {
    {"nothing set", {}, en, Charset::ascii},
    {"C", {.lc_all = "C"}, en, Charset::ascii},
    {"POSIX", {.lang = "POSIX"}, en, Charset::ascii},
    {"English in UTF-8", {.lang = "en_US.UTF-8"}, en, Charset::utf8},
    {"Japanese in UTF-8", {.lang = "ja_JP.UTF-8"}, ja, Charset::utf8},
    {"utf8 spelt otherwise", {.lang = "ja_JP.utf8"}, ja, Charset::utf8},
    {"a modifier after the codeset", {.lang = "ja_JP.UTF-8@cjknarrow"}, ja, Charset::utf8},
    {"Shift_JIS", {.lang = "ja_JP.SJIS"}, ja, Charset::shift_jis},
    {"Shift_JIS spelt otherwise", {.lang = "ja_JP.Shift_JIS"}, ja, Charset::shift_jis},
    {"CP932", {.lang = "ja_JP.cp932"}, ja, Charset::shift_jis},
    {"EUC-JP", {.lang = "ja_JP.eucJP"}, ja, Charset::euc_jp},
    {"EUC-JP spelt otherwise", {.lang = "ja_JP.EUC-JP"}, ja, Charset::euc_jp},
    {"Japanese without a codeset", {.lang = "ja_JP"}, en, Charset::ascii},
    {"Japanese in a set without it", {.lang = "ja_JP.ISO-8859-1"}, en, Charset::ascii},
    {"a long unknown codeset", {.lang = "ja_JP.utf8utf8utf8utf8utf8"}, en, Charset::ascii},
    {"LC_ALL over the others",
     {.lc_all = "C", .lc_messages = "ja_JP.UTF-8", .lang = "ja_JP.UTF-8"},
     en,
     Charset::ascii},
    {"LC_ALL empty counts as unset", {.lc_all = "", .lang = "ja_JP.UTF-8"}, ja, Charset::utf8},
    {"LC_MESSAGES over LANG for the language",
     {.lc_messages = "ja_JP.UTF-8", .lang = "en_US.UTF-8"},
     ja,
     Charset::utf8},
    {"LC_CTYPE over LANG for the set",
     {.lc_ctype = "ja_JP.SJIS", .lang = "ja_JP.UTF-8"},
     ja,
     Charset::shift_jis},
    {"Japanese asked, the set ASCII",
     {.lc_messages = "ja_JP.UTF-8", .lc_ctype = "C"},
     en,
     Charset::ascii},
    {"LC_CTYPE not for the language", {.lc_ctype = "ja_JP.UTF-8"}, en, Charset::utf8},
    {"a language code that begins with ja", {.lang = "jav_ID.UTF-8"}, en, Charset::utf8},
    {"ja alone for the language",
     {.lc_messages = "ja", .lc_ctype = "en_US.UTF-8"},
     ja,
     Charset::utf8},
    {"ja with a modifier", {.lc_messages = "ja@x", .lang = "C.UTF-8"}, ja, Charset::utf8},
};

// Parameterized over kChoices, so FromTheVariables runs once for each case.
class Choices : public testing::TestWithParam<Choice> {};

TEST_P(Choices, FromTheVariables) {
  const Choice& c = GetParam();
  // choose_locale reads only the struct it is given, so these cases need neither the environment
  // nor any installed locale.
  const Locale locale = choose_locale(c.variables);
  EXPECT_EQ(locale.language, c.language);
  EXPECT_EQ(locale.charset, c.charset);
}

INSTANTIATE_TEST_SUITE_P(Language, Choices, testing::ValuesIn(kChoices), ByLabel());

// `utf8` converted by the C library's iconv into `charset`.
std::string converted(const std::string& utf8, const char* charset) {
  // Where iconv_open fails, the result is a marker string that no text equals, so the comparison
  // fails and names the missing conversion.
  iconv_t to = iconv_open(charset, "UTF-8");
  if (to == reinterpret_cast<iconv_t>(-1)) return "(no conversion to " + std::string(charset) + ")";
  // Four output bytes for each input byte gives one iconv call room for the whole string; too
  // little room would make iconv return -1 and give the not-convertible marker.
  std::string out(4 * utf8.size(), '\0');
  // iconv takes a non-const char** for its input; the const_cast only meets that signature.
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* at = out.data();
  size_t out_left = out.size();
  // iconv moves `in` and `at` forward and lowers `in_left` and `out_left` as it converts; -1 means
  // it stopped short of the end.
  const size_t r = iconv(to, &in, &in_left, &at, &out_left);
  iconv_close(to);
  if (r == static_cast<size_t>(-1)) return "(not convertible)";
  // `out_left` is the unused tail: 12 UTF-8 bytes give a 48-byte buffer, and with 8 bytes written
  // `out_left` is 40, so `out` shrinks to 8.
  out.resize(out.size() - out_left);
  return out;
}

// Every text of every language is a line with the same arguments; the
// Japanese one in Shift_JIS and in EUC-JP is the UTF-8 one converted.
TEST(Texts, EveryLanguageAndSet) {
  // kEnglish and kJapanese are read at the same index i, so entry i of each must be the same Text.
  for (size_t i = 0; i < kTextCount; ++i) {
    SCOPED_TRACE(i);
    const std::string_view english = kEnglish[i];
    const std::string_view japanese = kJapanese[i];
    // ASSERT rather than EXPECT: the first text without its final line feed ends the whole test.
    ASSERT_TRUE(english.ends_with('\n'));
    ASSERT_TRUE(japanese.ends_with('\n'));
    // Each of %1 to %4 must be present in both texts or absent from both; where it stands and how
    // often it occurs are not compared.
    for (const char* arg : {"%1", "%2", "%3", "%4"})
      EXPECT_EQ(english.find(arg) == english.npos, japanese.find(arg) == japanese.npos) << arg;
    // The English text may hold only printable ASCII and line feeds, since it is also what the
    // ascii set shows.
    for (const char c : english) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n');

    const auto text = static_cast<Text>(i);
    // The UTF-8 Japanese comes back unchanged, Shift_JIS must match iconv's CP932 output and
    // EUC-JP its EUC-JP output byte for byte, and Japanese asked in ascii gets the English.
    EXPECT_EQ(text_in(text, {ja, Charset::utf8}), japanese);
    EXPECT_EQ(text_in(text, {ja, Charset::shift_jis}), converted(std::string(japanese), "CP932"));
    EXPECT_EQ(text_in(text, {ja, Charset::euc_jp}), converted(std::string(japanese), "EUC-JP"));
    EXPECT_EQ(text_in(text, {en, Charset::utf8}), english);
    EXPECT_EQ(text_in(text, {ja, Charset::ascii}), english);
  }
}

// The run without options writes these Shift_JIS bytes, made from the
// UTF-8 texts, byte for byte as it always has.
struct Stored {
  // Which text the pinned bytes belong to.
  Text text;
  // The exact bytes expected, written out rather than made by iconv.
  std::string_view shift_jis;
};

const Stored kStored[] = {
    // 終了しました
    {Text::done, "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n"},
    // ファイルが見つかりません
    {Text::not_found,
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
     "\x82\xF1\n"},
    // ファイルを読み込めません
    {Text::read_failed,
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
     "\x82\xF1\n"},
    // ファイルが大き過ぎです (%1)
    {Text::too_large,
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x89\xDF\x82\xAC\x82\xC5\x82\xB7 "
     "(%1)\n"},
    // ファイル名が長過ぎます
    {Text::name_too_long,
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xAA\x92\xB7\x89\xDF\x82\xAC\x82\xDC\x82\xB7\n"},
    // zipファイルが異常です (処理を中断しました)
    {Text::broken,
     "zip\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7 "
     "(\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD)\n"},
    // 出力ファイルを書き込めません
    {Text::write_failed,
     "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF"
     "\x82\xDC\x82\xB9\x82\xF1\n"},
    // メモリが足りません
    {Text::out_of_memory,
     "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n"},
    // [ 何かキーを押して下さい ]
    {Text::key_prompt,
     "[ \x89\xBD\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2 "
     "]\n"},
    // ヒント: -a を付けると、この zip を修復できます
    {Text::hint_auto_repairs,
     "\x83q\x83\x93\x83g: -a \x82\xF0\x95t\x82\xAF\x82\xE9\x82\xC6\x81"
     "A\x82\xB1\x82\xCC zip \x82\xF0\x8F"
     "C\x95\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB7\n"},
    // ヒント: この zip にはディレクトリ、リンク、Windows 等で作られたエントリがあり、
    // この処理では修復できません。-a を付けて下さい
    {Text::hint_unserved,
     "\x83q\x83\x93\x83g: \x82\xB1\x82\xCC zip \x82\xC9\x82\xCD\x83"
     "f\x83"
     "B\x83\x8C\x83N\x83g\x83\x8A\x81"
     "A\x83\x8A\x83\x93\x83N\x81"
     "AWindows "
     "\x93\x99\x82\xC5\x8D\xEC\x82\xE7\x82\xEA\x82\xBD\x83G\x83\x93\x83g\x83\x8A\x82\xAA\x82\xA0"
     "\x82\xE8\x81"
     "A\x82\xB1\x82\xCC\x8F\x88\x97\x9D\x82\xC5\x82\xCD\x8F"
     "C\x95\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81"
     "B-a \x82\xF0\x95t\x82\xAF\x82\xC4\x89\xBA\x82\xB3\x82\xA2\n"},
};

// Holds text_in's Shift_JIS to the pinned bytes, so a change to the UTF-8 source or to how the
// Shift_JIS is made fails here even where iconv agrees with it.
TEST(Texts, TheRunWithoutOptionsKeepsItsShiftJis) {
  for (const Stored& c : kStored) {
    SCOPED_TRACE(static_cast<int>(c.text));
    EXPECT_EQ(text_in(c.text, {ja, Charset::shift_jis}), c.shift_jis);
  }
}

}  // namespace
