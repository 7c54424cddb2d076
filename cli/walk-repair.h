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

#include "cli/directory.h"
#include "cli/save.h"
#include "repair/central.h"
#include "repair/counts.h"
#include "repair/trace.h"

// The run without options repairs archives of at most this many bytes.
constexpr uint64_t kWalkLimit = 64 * 1024 * 1024;

// What a walk writes to its trace: the record trace (the run without
// options, and -v), or a line for each entry it changed (a run with
// options), as --check lists one (report_change in repair/modes.h).
enum class WalkReport { records, changes };

// Repairs `input` into `output` through `disk`, all or nothing, then traces
// it to `trace` (not flushed) as far as the walk went; `counts` gets the
// directory headers the walk changed and kept. Outcome: as open_input and
// save_to (save.h), too_large with *length the input's length (kWalkLimit +
// 1 for a stream), broken where the walk stops on a record it does not know. Where the output
// cannot be made or filled before the walk, the input is walked where it
// lies for the trace and the outcome it would have had. Where `hints` is
// given it gets the hints of the archive as it was before the walk. With
// WalkReport::changes, the entries changed are listed once the output is in
// place, and nothing where the run fails; out_of_memory where the list
// cannot be held.
Outcome repair_walk(Disk& disk, Interrupts& interrupts, const PathChar* input,
                    const Destination& output, Trace& trace, uint64_t* length, EntryCounts* counts,
                    WalkHints* hints = nullptr, WalkReport report = WalkReport::records);
