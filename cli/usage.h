// SPDX-License-Identifier: MIT
// The usage errors of the command line, on standard error and in English
// (messages.h): what was wrong, then the usage line and where help is.
#pragma once

#include <string_view>

#include "cli/options.h"
#include "repair/pattern.h"
#include "repair/trace.h"

// The error of `options`, whose command is Command::usage_error.
void show_usage_error(const Options& options);

// `why`, a whole line.
void show_usage_error(std::string_view why);

// What the -g folder `dir` gave, on standard error: "dorvane: -g 'DIR': "
// (DIR as in a usage error), `why` (messages.h or git's own message), then
// `detail` (a path), quoted where `quote` says so; `why` and `detail`
// escaped as names are (`escape`), but for the line feeds between git's
// lines. No usage line follows: this is no usage error.
void show_git_problem(std::string_view dir, std::string_view why, std::string_view detail,
                      bool quote, NameEscape escape);

// The -x `pattern` that matches nothing, and why.
void show_pattern_error(std::string_view pattern, PatternError error);
