// SPDX-License-Identifier: MIT
// What a repair did to the entries of an archive, for its summary line.
#pragma once

#include <cstdint>

struct EntryCounts {
  uint64_t changed = 0;  // entries whose bytes the repair changes
  uint64_t kept = 0;     // entries it leaves as they were
  uint64_t renamed = 0;  // of the changed, entries whose '\' become '/'
};
