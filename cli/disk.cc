// SPDX-License-Identifier: MIT
#include "cli/disk.h"

#include <algorithm>

bool write_all(Disk& disk, File file, const void* bytes, uint64_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const int64_t n = disk.write(file, from, std::min(count, disk.max_transfer()));
    if (n <= 0) return false;
    from += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

bool write_all(File file, const void* bytes, uint64_t count) {
  return write_all(system_disk(), file, bytes, count);
}

namespace {

// Moves `count` bytes at `offset` by `move` (a positional read or write), in
// pieces of at most `limit`, until all have moved or a piece does not.
template <typename Byte, typename Move>
bool all_at(uint64_t offset, Byte* bytes, uint64_t count, uint64_t limit, Move move) {
  while (count > 0) {
    const int64_t n = move(offset, bytes, std::min(count, limit));
    if (n <= 0) return false;
    offset += static_cast<uint64_t>(n);
    bytes += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool read_all_at(Disk& disk, File file, uint64_t offset, uint8_t* into, uint64_t count) {
  return all_at(
      offset, into, count, disk.max_transfer(),
      [&](uint64_t at, uint8_t* piece, uint64_t n) { return disk.read_at(file, at, piece, n); });
}

bool write_all_at(Disk& disk, File file, uint64_t offset, const uint8_t* bytes, uint64_t count) {
  return all_at(offset, bytes, count, disk.max_transfer(),
                [&](uint64_t at, const uint8_t* piece, uint64_t n) {
                  return disk.write_at(file, at, piece, n);
                });
}
