// SPDX-License-Identifier: MIT
#include "cli/file-io.h"

#include <algorithm>

bool write_all(FileWriter& writer, File file, const void* bytes, uint64_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    // Each call asks for at most max_transfer() bytes, and a short write just loops for the rest:
    // 3 GiB at the default 1 GiB cap takes three calls.
    const int64_t n = writer.write(file, from, std::min(count, writer.max_transfer()));
    // A write of zero bytes fails too, or a writer that accepts nothing would keep this loop going
    // forever.
    if (n <= 0) return false;
    from += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}
