// SPDX-License-Identifier: MIT
// What the command line may ask of the rules, apart from how they work: the
// option parser takes at most this many -x patterns.
#pragma once

#include <cstddef>

// An entry's decision keeps its pattern's index in 12 bits (repair/modes.h).
constexpr size_t kMaxPatterns = 4096;
