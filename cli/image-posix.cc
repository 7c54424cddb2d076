// SPDX-License-Identifier: MIT
// The memory advice on the image, on POSIX systems.
#include <sys/mman.h>

#include "cli/image.h"

// Transparent huge pages: the kernel fills the image 2 MiB at a time, which
// saves thousands of page faults and TLB misses on a large archive; copying
// into small pages measured four times slower. An input of at least one huge
// page gets huge pages up to its end, at most 2 MiB more than it needs; a
// smaller one keeps small pages, so that it costs only the memory it needs.
// The pages are made in one call before the read rather than a fault each;
// a stream of unknown length gets the advice only.
//
// Both are Linux calls (MADV_HUGEPAGE since 2.6.38, MADV_POPULATE_WRITE since
// 5.14). Elsewhere, or where the kernel does not take the advice, the image
// gets small pages, one fault each as the read fills it: the same result,
// a large archive read some times slower.
void prepare_image([[maybe_unused]] uint8_t* image, [[maybe_unused]] uint64_t count,
                   [[maybe_unused]] bool populate) {
#ifdef MADV_HUGEPAGE
  if (count >= kHugePage)
    madvise(image, (count + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (populate && count > 0) madvise(image, count, MADV_POPULATE_WRITE);
#endif
}
