// SPDX-License-Identifier: MIT
// The memory advice on the image, on Windows.
#include "cli/image.h"

// The image is static storage, committed page by page as the read fills it:
// no advice to give.
void prepare_image(uint8_t*, uint64_t, bool) {}
