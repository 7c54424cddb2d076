// SPDX-License-Identifier: MIT
// The repair of the run without options, made in a copy as --unix makes
// its own: the input copied beside the output (inside the kernel where the
// system offers that), the copy walked record by record through a small
// window of positional reads, the attributes of its directory headers
// written back where they lie, and the copy put at the output (save_to).
// Only then, with no temporary file left, is the trace written: the walk's
// own where it fits the trace's buffer, else from a second walk of the
// copy. The archive is never held in memory.
#pragma once

#include <cstdint>

#include "cli/save.h"
#include "repair/central.h"
#include "repair/counts.h"
#include "repair/trace.h"

// The run without options repairs archives of at most this many bytes.
constexpr uint64_t kWalkLimit = 64 * 1024 * 1024;

// What --unix would make of the archive, for the hints on a terminal: of the
// copy as the walk left it (its headers patched up to where it stopped).
struct WalkHints {
  DirectoryCheck would = {};
  uint64_t kept_programs = 0;
};

// Repairs `input` into `output` through `disk`, all or nothing, then traces
// it to `trace` (not flushed) as far as the walk went; `counts` gets the
// directory headers the walk changed and kept. Outcome: as open_input and
// save_to (save.h), too_large with *length the input's length (kWalkLimit +
// 1 for a stream), broken where the walk stops on a record it does not know. Where the output
// cannot be made or filled before the walk, the input is walked where it
// lies for the trace and the outcome it would have had. Where `hints` is
// given it gets the check of the walked archive.
Outcome repair_walk(Disk& disk, Interrupts& interrupts, const PathChar* input,
                    const Destination& output, Trace& trace, uint64_t* length, EntryCounts* counts,
                    WalkHints* hints = nullptr);
