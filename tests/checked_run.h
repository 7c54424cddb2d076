// SPDX-License-Identifier: MIT
// A whole run of dorvane on one archive, checked against the independent
// prediction of what it prints and writes: without options and with --unix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// What separate runs on several archives printed and wrote.
struct RunsAlone {
  std::vector<std::string> outs;     // each run's standard output
  std::vector<std::string> errs;     // each run's standard error
  std::vector<std::string> outputs;  // each archive's output file, or "(none)"
};

// Runs dorvane with `options`, which hold -n, on each of `names` in `dir`
// alone, and removes the output files after reading them.
RunsAlone run_each_alone(const Workdir& dir, const std::vector<std::string>& options,
                         const std::vector<std::string>& names);

// Runs dorvane with `options` on all of `names` in `dir` at once: on
// standard output each archive's heading and what its run alone printed
// (no key prompt: nothing asks for one); on standard error what the runs alone printed there; exit
// code 1 (some archive failed); the same output files, which are then
// removed.
void expect_together_as_alone(const Workdir& dir, const std::vector<std::string>& options,
                              const std::vector<std::string>& names, const RunsAlone& alone);
