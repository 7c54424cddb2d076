// SPDX-License-Identifier: MIT
// A whole run of dorvane on one archive, checked against the independent
// prediction of what it prints and writes: without options and with --unix.
#pragma once

#include <string>

#include "tests/fs.h"
#include "tests/predict.h"

// Runs dorvane on `name` in `dir` and checks everything a run leaves behind:
// stdout byte for byte, the exit code, the output file, the untouched input,
// and that no other file appeared.
void expect_run(const Workdir& dir, const std::string& name, const Expected& expected);

// Runs `dorvane -nu NAME` in `dir` and checks all it leaves: the predicted
// trace and output, the message, the untouched input, and no other file; and
// that Python's zipfile reads the output. Then runs it on its own output,
// which it must leave as it is.
void expect_unix_run(const Workdir& dir, const std::string& name);

// Whether Python's zipfile reads every entry of `name` in `dir` with a good
// CRC.
bool python_reads(const Workdir& dir, const std::string& name);
