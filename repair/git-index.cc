// SPDX-License-Identifier: MIT
#include "repair/git-index.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kModeDigits = 6;
constexpr size_t kShortObject = 40;  // SHA-1
constexpr size_t kLongObject = 64;   // SHA-256

// Lower case only, so an object name in capitals is refused as malformed.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Reads one record from the start of `rest` and moves past it.
bool read_record(std::string_view& rest, IndexPath* entry, int* stage) {
  // The six digits and the space must be present before any is indexed; a lone NUL, of size 1,
  // fails here.
  if (rest.size() < kModeDigits + 1) return false;
  uint32_t mode = 0;
  for (size_t i = 0; i < kModeDigits; ++i) {
    if (rest[i] < '0' || rest[i] > '7') return false;
    // Three bits a digit: "100755" builds up to 0100755.
    mode = mode << 3 | static_cast<uint32_t>(rest[i] - '0');
  }
  if (rest[kModeDigits] != ' ') return false;
  rest.remove_prefix(kModeDigits + 1);
  const size_t object = rest.find(' ');
  // Where no space follows, npos matches neither length and the record is refused.
  if (object != kShortObject && object != kLongObject) return false;
  if (!std::all_of(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(object), is_hex))
    return false;
  rest.remove_prefix(object + 1);
  if (rest.size() < 2 || rest[0] < '0' || rest[0] > '3' || rest[1] != '\t') return false;
  *stage = rest[0] - '0';
  rest.remove_prefix(2);
  const size_t end = rest.find('\0');
  // The first NUL ends the path, so a path never holds one and each record read uses exactly one
  // NUL of the listing.
  if (end == 0 || end == std::string_view::npos) return false;
  *entry = IndexPath{rest.substr(0, end), mode};
  rest.remove_prefix(end + 1);
  return true;
}

bool path_less(const IndexPath& a, const IndexPath& b) { return a.path < b.path; }

IndexRead fail(GitIndex* index, IndexRead why) {
  free_git_index(index);
  return why;
}

}  // namespace

IndexRead read_git_index(std::string_view listing, GitIndex* index) {
  // Every record ends in the one NUL of its path: room for all of them.
  const size_t records = static_cast<size_t>(std::count(listing.begin(), listing.end(), '\0'));
  // An empty listing allocates nothing and leaves `paths` null, as does one with no NUL, which the
  // loop below then refuses.
  if (records > 0) {
    // Both arrays share one block: `records` stage-0 slots, then `records` conflict slots, since
    // neither array gets more than one element per record; three NULs give room for three of each.
    void* room = malloc(records * (sizeof(IndexPath) + sizeof(std::string_view)));
    if (room == nullptr) return IndexRead::no_memory;
    index->paths = static_cast<IndexPath*>(room);
    index->conflicts = reinterpret_cast<std::string_view*>(index->paths + records);
  }
  while (!listing.empty()) {
    IndexPath entry{};
    int stage = 0;
    if (!read_record(listing, &entry, &stage)) return fail(index, IndexRead::malformed);
    // Stage 0 fills `paths`. A conflicting path is named once for a run of its stages in a row,
    // since only the last conflict kept is compared.
    if (stage == 0)
      index->paths[index->count++] = entry;
    else if (index->conflict_count == 0 ||
             index->conflicts[index->conflict_count - 1] != entry.path)
      index->conflicts[index->conflict_count++] = entry.path;
  }
  // git lists by path already; sorted here once so that the lookup does not
  // rely on its order.
  IndexPath* end = index->paths + index->count;
  std::sort(index->paths, end, path_less);
  const auto same = [](const IndexPath& a, const IndexPath& b) { return a.path == b.path; };
  // After sorting, a path listed at stage 0 twice sits next to itself, and the whole read is
  // refused.
  if (std::adjacent_find(index->paths, end, same) != end) return fail(index, IndexRead::malformed);
  return IndexRead::read;
}

void free_git_index(GitIndex* index) {
  free(index->paths);
  *index = GitIndex{};
}

uint32_t index_mode(const GitIndex& index, std::string_view path) {
  const IndexPath* end = index.paths + index.count;
  // Binary search by path alone; the key's mode of 0 plays no part in `path_less`.
  const IndexPath* at = std::lower_bound(static_cast<const IndexPath*>(index.paths), end,
                                         IndexPath{path, 0}, path_less);
  return at != end && at->path == path ? at->mode : 0;
}
