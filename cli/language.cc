// SPDX-License-Identifier: MIT
#include "cli/language.h"

#include <initializer_list>
#include <string_view>

namespace {

// The first variable that is set and not empty, or "".
const char* first_set(std::initializer_list<const char*> values) {
  for (const char* value : values)
    if (value != nullptr && *value != '\0') return value;
  return "";
}

// The names of the character sets that spell Japanese, lower case and
// without punctuation, as glibc, the BSDs and macOS spell them.
struct Named {
  std::string_view name;
  Charset charset;
};
constexpr Named kNamed[] = {
    {"utf8", Charset::utf8},
    {"sjis", Charset::shift_jis},
    {"shiftjis", Charset::shift_jis},
    {"cp932", Charset::shift_jis},
    {"windows31j", Charset::shift_jis},
    {"mskanji", Charset::shift_jis},
    {"eucjp", Charset::euc_jp},
    {"ujis", Charset::euc_jp},
};

// Longer than any name above: a codeset past it is none of them.
constexpr size_t kNameMax = 16;

}  // namespace

Charset charset_of_locale(const char* name) {
  const std::string_view locale = name;
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return Charset::ascii;
  // Without substr(), which would bring in the C++ runtime library for its
  // exception: the codeset runs from after the dot to an '@' or the end.
  const size_t at = locale.find('@', dot + 1);
  const std::string_view codeset(locale.data() + dot + 1,
                                 (at == std::string_view::npos ? locale.size() : at) - dot - 1);
  char folded[kNameMax];
  size_t used = 0;
  for (const char c : codeset) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) continue;
    if (used == kNameMax) return Charset::ascii;
    folded[used++] = letter ? static_cast<char>(c | 0x20) : c;
  }
  for (const Named& named : kNamed)
    if (named.name == std::string_view(folded, used)) return named.charset;
  return Charset::ascii;
}

// Whether the locale names the Japanese language: "ja" alone or before its
// territory, codeset or modifier ("ja_JP", "ja.UTF-8", "ja@x"), not a
// language whose code merely begins with it ("jav_ID").
bool is_japanese(std::string_view locale) {
  if (!locale.starts_with("ja")) return false;
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

Locale choose_locale(const LocaleVariables& v) {
  const std::string_view messages = first_set({v.lc_all, v.lc_messages, v.lang});
  const Charset charset = charset_of_locale(first_set({v.lc_all, v.lc_ctype, v.lang}));
  if (is_japanese(messages) && charset != Charset::ascii) return {Language::japanese, charset};
  return {Language::english, charset};
}
