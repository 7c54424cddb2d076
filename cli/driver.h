// SPDX-License-Identifier: MIT
// The command-line driver: checks the argument, loads the archive, has the
// walk trace and patch it, saves the repaired copy and reports the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/files.h"

// The output path is the input path with this appended.
constexpr std::string_view kOutputSuffix = ".fixed.zip";

// Room for the output path, its terminating NUL included: input paths of up
// to 245 characters (bytes; UTF-16 code units on Windows).
constexpr size_t kOutputPathCapacity = 256;
constexpr size_t kInputPathMax = kOutputPathCapacity - kOutputSuffix.size() - 1;

// Runs the command on the argument vector and ends the process with exit code
// 0 (archive repaired, or usage shown) or 1. Every way out prints its message
// and then waits for a key.
[[noreturn]] void run_driver(int argc, PathChar** argv);
