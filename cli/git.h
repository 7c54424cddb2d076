// SPDX-License-Identifier: MIT
// The index of -g: git asked whether DIR lies in a work tree and for its
// index (cli/spawn.h), the listing read (repair/git-index.h), and what went
// wrong said as an error of its own, before any archive is touched.
#pragma once

#include "cli/path.h"
#include "repair/git-index.h"
#include "repair/trace.h"

// Reads the index of the git work tree `dir` into `index`, which the run
// keeps to its end: false, with the error on standard error naming DIR and
// why, where git is not found, fails (its own message, each line escaped as
// `escape` says), finds no work tree at DIR (a bare repository, a folder
// inside the git folder, which names the work tree to give instead), or
// gives a listing that cannot be read. Paths in conflict (stages 1 to 3)
// are named in a warning each.
bool load_git_index(const PathChar* dir, GitIndex* index, NameEscape escape);
