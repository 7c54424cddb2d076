// SPDX-License-Identifier: MIT
// The usage errors of the command line, on standard error and in English
// (messages.h): what was wrong, then the usage line and where help is.
#pragma once

#include <string_view>

#include "cli/options.h"
#include "repair/pattern.h"

// The error of `options`, whose command is Command::usage_error.
void show_usage_error(const Options& options);

// `why`, a whole line.
void show_usage_error(std::string_view why);

// The -x `pattern` that matches nothing, and why.
void show_pattern_error(std::string_view pattern, PatternError error);
