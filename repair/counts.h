// SPDX-License-Identifier: MIT
// What a repair did to the entries of an archive, for its summary line.
#pragma once

#include <cstdint>
#include <string_view>

// With -g, where the index names no file of an archive that holds files:
// what the names suggest.
enum class IndexMiss : uint8_t {
  none,            // the index names a file of it, or it holds none
  unexplained,     // nothing the names tell
  archive_folder,  // its names begin with a folder, without which the index names them
  index_folder,    // the index holds its names under a folder
};

struct EntryCounts {
  uint64_t changed = 0;  // entries whose bytes the repair changes
  uint64_t kept = 0;     // entries it leaves as they were
  uint64_t renamed = 0;  // of the changed, entries whose '\' become '/'
  // With -g: the files (neither directories nor links) whose mode the git
  // index gave, and those it did not (a pattern's, the content's or the
  // default).
  uint64_t indexed = 0;
  uint64_t not_indexed = 0;
  IndexMiss index_miss = IndexMiss::none;
  // The folder of archive_folder or index_folder, valid until the next
  // archive's.
  std::string_view miss_folder = {};
};
