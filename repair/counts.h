// SPDX-License-Identifier: MIT
// What a repair did to the entries of an archive, for its summary line.
#pragma once

#include <cstdint>

struct EntryCounts {
  uint64_t changed = 0;  // entries whose bytes the repair changes
  uint64_t kept = 0;     // entries it leaves as they were
  uint64_t renamed = 0;  // of the changed, entries whose '\' become '/'
  // With -g: the files (neither directories nor links) whose mode the git
  // index gave, and those it did not (a pattern's, the content's or the
  // default).
  uint64_t indexed = 0;
  uint64_t not_indexed = 0;
};
