// SPDX-License-Identifier: MIT
// The index of -g: git asked for it (cli/spawn.h), its listing read
// (repair/git-index.h), and what went wrong said as a usage error, before
// any archive is touched.
#pragma once

#include "cli/path.h"
#include "repair/git-index.h"

// Reads the index of the git work tree `dir` into `index`, which the run
// keeps to its end: false, with the usage error on standard error naming
// DIR and git's own message, where git is not found, fails, or gives a
// listing that cannot be read. Paths in conflict (stages 1 to 3) are named
// in a warning each.
bool load_git_index(const PathChar* dir, GitIndex* index);
