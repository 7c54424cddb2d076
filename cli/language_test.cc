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

struct Choice {
  const char* label;
  LocaleVariables variables;
  Language language;
  Charset charset;
};

constexpr Language en = Language::english;
constexpr Language ja = Language::japanese;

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

class Choices : public testing::TestWithParam<Choice> {};

TEST_P(Choices, FromTheVariables) {
  const Choice& c = GetParam();
  const Locale locale = choose_locale(c.variables);
  EXPECT_EQ(locale.language, c.language);
  EXPECT_EQ(locale.charset, c.charset);
}

INSTANTIATE_TEST_SUITE_P(Language, Choices, testing::ValuesIn(kChoices), ByLabel());

// `utf8` converted by the C library's iconv into `charset`.
std::string converted(const std::string& utf8, const char* charset) {
  iconv_t to = iconv_open(charset, "UTF-8");
  if (to == reinterpret_cast<iconv_t>(-1)) return "(no conversion to " + std::string(charset) + ")";
  std::string out(4 * utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* at = out.data();
  size_t out_left = out.size();
  const size_t r = iconv(to, &in, &in_left, &at, &out_left);
  iconv_close(to);
  if (r == static_cast<size_t>(-1)) return "(not convertible)";
  out.resize(out.size() - out_left);
  return out;
}

// Every text of every language is a line with the same arguments; the
// Japanese one in Shift_JIS and in EUC-JP is the UTF-8 one converted.
TEST(Texts, EveryLanguageAndSet) {
  for (size_t i = 0; i < kTextCount; ++i) {
    SCOPED_TRACE(i);
    const std::string_view english = kEnglish[i];
    const std::string_view japanese = kJapanese[i];
    ASSERT_TRUE(english.ends_with('\n'));
    ASSERT_TRUE(japanese.ends_with('\n'));
    for (const char* arg : {"%1", "%2", "%3", "%4"})
      EXPECT_EQ(english.find(arg) == english.npos, japanese.find(arg) == japanese.npos) << arg;
    for (const char c : english) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n');

    const auto text = static_cast<Text>(i);
    char buffer[kTextCapacity];
    EXPECT_EQ(text_in(text, {ja, Charset::utf8}, buffer), japanese);
    EXPECT_EQ(text_in(text, {ja, Charset::shift_jis}, buffer),
              converted(std::string(japanese), "CP932"));
    EXPECT_EQ(text_in(text, {ja, Charset::euc_jp}, buffer),
              converted(std::string(japanese), "EUC-JP"));
    EXPECT_EQ(text_in(text, {en, Charset::utf8}, buffer), english);
    EXPECT_EQ(text_in(text, {ja, Charset::ascii}, buffer), english);
  }
}

}  // namespace
