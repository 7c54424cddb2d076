// SPDX-License-Identifier: MIT
#include "cli/utf8.h"

// The bytes as the shell passed them: names are matched byte for byte.
std::string_view argument_utf8(const PathChar* argument) { return argument; }
