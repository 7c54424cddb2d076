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

// What the -g folder `dir` gave: "dorvane: -g 'DIR': " and `why` (git's own
// message, or one of messages.h), then `path` quoted where given, then the
// usage line where `usage` says so. A line that lacks its line feed gets
// one.
void show_git_problem(std::string_view dir, std::string_view why, const std::string_view* path,
                      bool usage);

// The -x `pattern` that matches nothing, and why.
void show_pattern_error(std::string_view pattern, PatternError error);
