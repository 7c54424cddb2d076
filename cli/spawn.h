// SPDX-License-Identifier: MIT
// The child processes dorvane runs, for -g: `git -C DIR rev-parse ...`,
// which tells whether DIR lies in a work tree, then `git -C DIR ls-files
// --stage -z`, its index (repair/git-index.h). The platform layer
// (spawn-posix.cc, spawn-win32.cc) starts git with no shell in between, its
// standard input the null device, its standard output and error each
// through a pipe read to the end, and without any of kGitLocalVariables,
// so that DIR alone decides which repository answers. `git` is the one on
// the PATH: on Windows git.exe is searched in the PATH's absolute folders
// only, never in the current folder or dorvane's own. git does not outlive
// dorvane: on POSIX an end signal (SIGINT, SIGTERM, SIGHUP...) that comes
// while git runs ends git, and its process group, before it ends dorvane;
// on Windows git runs in a job object that ends it when dorvane ends.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "cli/path.h"

// Bytes read from a pipe, grown with the C library's allocator.
struct ChildBytes {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;
};

// Appends `count` bytes: false where memory runs out.
inline bool append_bytes(ChildBytes& to, const char* bytes, size_t count) {
  if (to.capacity - to.length < count) {
    size_t capacity = to.capacity < 4096 ? 4096 : to.capacity;
    while (capacity - to.length < count) capacity *= 2;
    char* grown = static_cast<char*>(realloc(to.data, capacity));
    if (grown == nullptr) return false;
    to.data = grown;
    to.capacity = capacity;
  }
  memcpy(to.data + to.length, bytes, count);
  to.length += count;
  return true;
}

inline void free_bytes(ChildBytes& bytes) {
  free(bytes.data);
  bytes = ChildBytes{};
}

// What `git rev-parse --local-env-vars` lists (git 2.39; the end-to-end
// test of -g checks the installed git's list against it): the variables
// that point git at another repository, index, object store or
// configuration than DIR's. Names compare without case on Windows.
constexpr const char* kGitLocalVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

// What git is asked about DIR.
enum class GitAsk {
  // `rev-parse --is-inside-work-tree --is-bare-repository
  // --is-inside-git-dir --absolute-git-dir`: four lines, "true" or "false"
  // each but the last, the git folder's absolute path.
  work_tree,
  listing,  // `ls-files --stage -z`: the index
};

enum class GitRun {
  done,       // git ran and exited with 0
  not_found,  // no git on the PATH
  failed,     // git exited with another status, or was ended by a signal
  no_memory,
  system_error,  // a pipe, the process or a read failed; or git was ended by
                 // an end signal, which ends dorvane as soon as it is let through
};

// Runs git with `ask` about `dir`: its standard output in `answer`, its
// standard error in `message`, whatever the outcome (both freed by the
// caller with free_bytes).
GitRun run_git(const PathChar* dir, GitAsk ask, ChildBytes* answer, ChildBytes* message);
