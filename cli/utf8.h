// SPDX-License-Identifier: MIT
// Command-line text in UTF-8, the encoding archive names are matched in: as
// it is on POSIX, converted from UTF-16 on Windows (utf8-posix.cc,
// utf8-win32.cc).
#pragma once

#include <string>

#include "cli/disk.h"

std::string argument_utf8(const PathChar* argument);
