// SPDX-License-Identifier: MIT
// The index of a git work tree as -g reads it: the output of
// `git ls-files --stage -z`, one record per index entry,
//   MODE ' ' OBJECT ' ' STAGE '\t' PATH '\0'
// MODE six octal digits (100644, 100755, 120000, 160000), OBJECT the
// object's name in hexadecimal (40 or 64 digits), STAGE 0 to 3. The NUL
// ends each path, so that no byte of a name (a space, a tab, a newline) can
// break a record. Stage 0 is the index's entry; stages 1 to 3 are those of a
// path in conflict, which the index records no mode for: they are collected
// for a warning and not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The modes of files in the index; a link is 0120000, a submodule 0160000.
constexpr uint32_t kIndexProgram = 0100755;
constexpr uint32_t kIndexPlain = 0100644;

struct IndexPath {
  std::string_view path;
  uint32_t mode;  // as recorded: 0100755, 0100644, 0120000, 0160000
};

// The paths point into the listing read, which must outlive the index. Both
// arrays are one allocation of the C library (the program links no C++
// runtime), freed by free_git_index.
struct GitIndex {
  IndexPath* paths = nullptr;  // stage 0, sorted by path, byte by byte
  size_t count = 0;
  std::string_view* conflicts = nullptr;  // each path at stage 1 to 3, once, in listing order
  size_t conflict_count = 0;
};

enum class IndexRead {
  read,
  malformed,  // a field of the wrong length or alphabet, an empty path, no NUL
              // at the end, a path at stage 0 twice
  no_memory,
};

// Reads `listing` into `index`, which holds nothing yet; where it is not
// read, nothing is held.
IndexRead read_git_index(std::string_view listing, GitIndex* index);

void free_git_index(GitIndex* index);

// The mode the index records at stage 0 for `path`, byte for byte; 0 where
// it has none.
uint32_t index_mode(const GitIndex& index, std::string_view path);

inline std::span<const std::string_view> index_conflicts(const GitIndex& index) {
  return {index.conflicts, index.conflict_count};
}
