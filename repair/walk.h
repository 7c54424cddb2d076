// SPDX-License-Identifier: MIT
// The record walk: steps through an archive image record by record, using
// only the lengths each record states, traces every record (its format:
// man/dorvane.1, TRACE) and sets the external file attributes of every
// central directory file header.
//
// The records are those of the ZIP application note (PKWARE's APPNOTE.TXT):
// local file header (4.3.7), central directory file header (4.3.12), end of
// central directory record (4.3.16). The records "tile" the image when each
// one starts where the one before it ends, the first at offset 0 and the
// last ending at exactly the image's length: no gap, no overlap, nothing
// left over.
//
// Extractors honour the repaired bits only where the entry's "version made
// by" names Unix (its upper byte 3, APPNOTE 4.4.2): Info-ZIP's unzip, bsdtar
// and 7-Zip take the upper 16 bits of the attributes as a Unix mode for such
// entries and ignore them for MS-DOS ones (upper byte 0, as `jar` writes);
// README.md, "Which extractors honour the repaired bits". The walk leaves
// "version made by" as it is.
#pragma once

#include <cstdint>

#include "repair/counts.h"
#include "repair/trace.h"

// How a walk ended. The driver saves the image only after walk_complete.
enum class WalkOutcome {
  // Every record was recognised and they tile the image: each central
  // directory file header has the attributes kMarkedFile (repair/zip.h).
  walk_complete,
  // A record did not start with 'P', or its kind bytes named none of the
  // three records: the walk stopped there, some headers perhaps patched.
  walk_broken,
};

// Walks image[0, length): reads at or beyond `length` yield zero and writes
// there are dropped, so `image` needs to hold only `length` bytes. Patches the
// image in place and writes the trace to `trace` (not flushed). Where
// `counts` is given, it gets the central directory file headers whose
// attributes the walk changed and those that had kMarkedFile already.
WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace,
                         EntryCounts* counts = nullptr);
