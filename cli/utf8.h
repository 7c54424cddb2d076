// SPDX-License-Identifier: MIT
// Command-line text in UTF-8, the encoding archive names are matched in: as
// it is on POSIX, converted from UTF-16 on Windows (utf8-posix.cc,
// utf8-win32.cc).
#pragma once

#include <string_view>

#include "cli/path.h"

// The text lives as long as the process: the argument itself on POSIX, a
// copy made once on Windows.
std::string_view argument_utf8(const PathChar* argument);
