// SPDX-License-Identifier: MIT
#include <stdlib.h>

#include "cli/language.h"

// The variables as the process got them: setlocale() is not called, so that
// the choice does not depend on which locales are installed.
Locale user_locale() {
  return choose_locale(
      {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LC_CTYPE"), getenv("LANG")});
}
