// The record walk: steps through an archive image record by record, using
// only the lengths each record states, traces every record and sets the
// external file attributes of every central directory file header.
#pragma once

#include <cstdint>

#include "repair/trace.h"

enum class WalkOutcome {
  walk_complete,  // the records tile the image exactly, from 0 to length
  walk_broken,    // an unrecognised signature or record kind stopped the walk
};

// Regular file, rwxr-xr-x (0100755) in the upper 16 bits, no MS-DOS bits:
// the little-endian value 0x81ED0000.
constexpr uint8_t kUnixFileAttributes[4] = {0x00, 0x00, 0xED, 0x81};

// Walks image[0, length): reads at or beyond `length` yield zero and writes
// there are dropped, so `image` needs to hold only `length` bytes. Patches the
// image in place and writes the trace to `trace` (not flushed).
WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace);
