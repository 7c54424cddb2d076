// SPDX-License-Identifier: MIT
#include "cli/unix-repair.h"

// The seam for the --unix repair, which is not built yet: until it is, every
// archive is refused as one the repair cannot read, and nothing is written.
UnixRepairStatus repair_unix(const PathChar*, const PathChar*, Trace&) {
  return UnixRepairStatus::broken;
}
