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
// README.md, "Which run an archive needs". The walk leaves "version made by"
// as it is: its rule set is repair/entry.h's every_header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "repair/counts.h"
#include "repair/trace.h"
#include "repair/zip.h"

// How a walk ended. The run keeps its output only after walk_complete.
enum class WalkOutcome {
  // Every record was recognised and they tile the image: each central
  // directory file header has the attributes kProgramAttributes (repair/zip.h).
  walk_complete,
  // A record did not start with 'P', or its kind bytes named none of the
  // three records: the walk stopped there, some headers perhaps patched.
  walk_broken,
};

// Walks image[0, length): reads at or beyond `length` yield zero and writes
// there are dropped, so `image` needs to hold only `length` bytes. Patches the
// image in place and writes the trace to `trace` (not flushed). Where
// `counts` is given, it gets the central directory file headers whose
// attributes the walk changed and those that had kProgramAttributes already.
WalkOutcome walk_records(uint8_t* image, uint64_t length, Trace& trace,
                         EntryCounts* counts = nullptr);

// The same walk over an archive that is not held whole: the caller hands it
// the archive a window at a time, each refilled at the record the walk stops
// on. Over the same bytes it gives the trace, the outcome and the patches of
// walk_records, whatever the windows. A WalkCursor is where such a walk
// stands between two windows.
struct WalkCursor {
  uint64_t length = 0;  // of the archive
  uint64_t at = 0;      // the record under examination, from 0
  // At refill: the bytes from `at` that the window must hold (the record's
  // fixed part and name), at most those up to the end of the archive.
  size_t need = 0;
  // Bytes [marked_from, marked_to) of the last window hold every byte that
  // its walk patched; the range is empty where none was.
  uint64_t marked_from = 0;
  uint64_t marked_to = 0;
};

// The longest head a record can ask a window to hold: a central directory
// file header's fixed part and the longest name.
constexpr size_t kLongestHead = kDirectoryHeaderLen + kMax16;

enum class WindowStop {
  complete,  // as walk_complete
  broken,    // as walk_broken
  // The record at walk.at does not lie whole in the window: walk again over
  // a window that starts there and holds at least walk.need bytes.
  refill,
};

// Told of each central directory file header whose attributes a walk over
// windows changes: its offset in the archive and the host and attributes it
// had. What a run with options lists of the walk, after the save.
struct WalkChanges {
  void (*changed)(void* context, uint64_t at, uint8_t host, uint32_t attributes);
  void* context;
};

// Walks the records from walk.at that lie whole in `window`, the archive's
// bytes [start, start + count) (walk.at at or after start; count the bytes
// to the end of the archive or fewer), patching them in the window and
// tracing to `trace` unless it is null (not flushed), counting as
// walk_records does where `counts` is given, telling `changes` of each
// header it changes where given.
WindowStop walk_window(WalkCursor& walk, uint8_t* window, uint64_t start, uint64_t count,
                       Trace* trace, EntryCounts* counts = nullptr,
                       const WalkChanges* changes = nullptr);
