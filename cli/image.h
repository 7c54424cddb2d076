// SPDX-License-Identifier: MIT
// The archive image: the whole input held in memory at once, in one buffer
// of fixed capacity, with the length loaded into it. The walk reads and
// patches it in place; the save writes its loaded bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole input is held in one image of this size.
constexpr uint64_t kImageCapacity = 64 * 1024 * 1024;

// A transparent huge page on Linux (x86-64, and arm64 with 4 KiB pages).
constexpr size_t kHugePage = 2 * 1024 * 1024;

// Alignment of the image: one huge page, so that on Linux a large archive is
// read into huge pages from its first byte (disk-posix.cc); other POSIX
// systems get the same alignment, which costs them nothing in static storage.
// Windows commits the image page by page and needs only its own page size.
#ifdef _WIN32
constexpr size_t kImageAlignment = 4096;
#else
constexpr size_t kImageAlignment = kHugePage;
#endif

struct alignas(kImageAlignment) ArchiveImage {
  uint8_t bytes[kImageCapacity];
  uint64_t length;  // bytes loaded, at most kImageCapacity
};

// Advice to the platform on the image before `count` bytes are read into it;
// `populate` when they will all be written (a regular file), not for a
// stream (disk-posix.cc; nothing on Windows).
void prepare_image(uint8_t* image, uint64_t count, bool populate);
