// SPDX-License-Identifier: MIT
// The repair of -u, --unix: finds the entries from the central directory, as
// extractors do, and marks those that record no Unix mode so that every
// extractor applies one. Made in a copy of the input, whatever its size; the
// driver prints the message of the outcome.
#pragma once

#include "cli/files.h"
#include "repair/trace.h"

// Copies `input` beside `output`, marks the copy's central directory entries
// that record no Unix mode, tracing each to `trace` (not flushed), and puts
// the copy at `output`.
RepairStatus repair_unix(const PathChar* input, const PathChar* output, Trace& trace);
