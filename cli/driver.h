// SPDX-License-Identifier: MIT
// The command-line driver: checks the arguments, loads each archive, has the
// walk trace and patch it, saves the repaired copy and reports the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/save.h"

// The output path is the input path with this appended.
constexpr std::string_view kOutputSuffix = ".fixed.zip";

// Room for the output path, its terminating NUL included: input paths of up
// to 245 characters (bytes; UTF-16 code units on Windows).
constexpr size_t kOutputPathCapacity = 256;
constexpr size_t kInputPathMax = kOutputPathCapacity - kOutputSuffix.size() - 1;

// Runs the command on the argument vector and ends the process with exit code
// 0 (every archive repaired, or usage, help or version shown), 1 (an archive
// not repaired) or 2 (a usage error in the options). Every way out prints its
// message and then waits for a key, except with -n and after help or version.
[[noreturn]] void run_driver(int argc, PathChar** argv);
