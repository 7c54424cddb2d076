// SPDX-License-Identifier: MIT
// The command-line driver: parses the arguments, plans the run (the
// destination of each archive, the rules, the voice), repairs each archive
// and reports it, and ends with the exit status.
#pragma once

#include "cli/disk.h"

// Runs the command on the argument vector and ends the process with exit code
// 0 (every archive repaired, or usage, help or version shown), 1 (an archive
// not repaired) or 2 (a usage error in the options). Every way out prints its
// message and then waits for a key, except with -n and after help or version.
[[noreturn]] void run_driver(int argc, PathChar** argv);
