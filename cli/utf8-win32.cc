// SPDX-License-Identifier: MIT
#include <windows.h>

#include "cli/utf8.h"

// UTF-16 from wmain, once per argument. An unpaired surrogate becomes
// U+FFFD, which no stored name holds where a valid one stood.
std::string argument_utf8(const PathChar* argument) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}
