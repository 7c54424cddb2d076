// SPDX-License-Identifier: MIT
// The reader's language and character set, chosen from the user's
// settings: the pure choice here (language.cc), the reading of the
// environment or the UI language in language-posix.cc and
// language-win32.cc. A run with options speaks in both; the run without
// options, always Japanese, takes the character set for a terminal, where
// that set can spell Japanese.
#pragma once

enum class Language { english, japanese };

// The character sets the messages are written in. ASCII is any set that can
// spell English only; the others can spell Japanese too.
enum class Charset { ascii, utf8, shift_jis, euc_jp };

struct Locale {
  Language language;
  Charset charset;
};

// The values of the POSIX locale variables, nullptr where unset.
struct LocaleVariables {
  const char* lc_all = nullptr;
  const char* lc_messages = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
};

// The character set named by a locale's codeset, the part after '.' and
// before '@' ("ja_JP.UTF-8@cjknarrow"), compared without case or
// punctuation: ascii for a locale without one ("C", "POSIX") or one that
// cannot spell Japanese.
Charset charset_of_locale(const char* name);

// Japanese where the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty is "ja" alone or followed by '_', '.' or '@', else English; the character set from the
// first set and non-empty of LC_ALL, LC_CTYPE, LANG. No installed locale is needed. Japanese that
// the set cannot spell becomes English.
Locale choose_locale(const LocaleVariables& variables);

// The locale of this process: from its environment on POSIX; on Windows
// the user's UI language, in UTF-8 (a console gets it as UTF-16).
Locale user_locale();
