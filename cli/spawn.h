// SPDX-License-Identifier: MIT
// The one child process dorvane runs: `git -C DIR ls-files --stage -z`, the
// index of -g (repair/git-index.h). The platform layer (spawn-posix.cc,
// spawn-win32.cc) starts it with no shell in between, its standard input
// the null device, its standard output and error each through a pipe read
// to the end, and without GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE, so
// that DIR alone decides which repository answers. `git` is the one on the
// PATH: on Windows git.exe is searched in the PATH's absolute folders only,
// never in the current folder or dorvane's own.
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

enum class GitRun {
  done,       // git ran and exited with 0
  not_found,  // no git on the PATH
  failed,     // git exited with another status, or was ended by a signal
  no_memory,
  system_error,  // a pipe, the process or a read failed
};

// Runs git for the index of `dir`: its standard output in `listing`, its
// standard error in `message`, whatever the outcome (both freed by the
// caller with free_bytes).
GitRun run_git_listing(const PathChar* dir, ChildBytes* listing, ChildBytes* message);
