// SPDX-License-Identifier: MIT
#include <windows.h>

#include "cli/language.h"

// The user's UI language; the text is UTF-8, which a console gets as UTF-16
// through WriteConsoleW and a file or pipe as it is.
Locale user_locale() {
  const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
  return {japanese ? Language::japanese : Language::english, Charset::utf8};
}
