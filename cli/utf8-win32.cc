// SPDX-License-Identifier: MIT
#include <stdlib.h>
#include <windows.h>

#include "cli/utf8.h"

// UTF-16 from wmain, once per argument. An unpaired surrogate becomes
// U+FFFD, which no stored name holds where a valid one stood.
std::string_view argument_utf8(const PathChar* argument) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  // Held until the process ends, as the argument it comes from.
  auto* text = static_cast<char*>(malloc(static_cast<size_t>(length)));
  if (text == nullptr) return {};
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, text, length, nullptr, nullptr);
  return std::string_view(text, static_cast<size_t>(length) - 1);  // without its zero
}
