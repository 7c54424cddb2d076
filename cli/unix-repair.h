// SPDX-License-Identifier: MIT
// The repair of -u, --unix: finds the entries from the central directory, as
// extractors do, and marks those that record no Unix mode so that every
// extractor applies it. The driver prints the message of the outcome.
#pragma once

#include "cli/files.h"
#include "repair/trace.h"

enum class UnixRepairStatus {
  repaired,      // the output is written
  not_found,     // the input cannot be opened
  read_failed,   // the input could not be read in full
  broken,        // no archive the repair can read; nothing is written
  write_failed,  // the output could not be written; nothing is changed
};

// Repairs the archive at `input` into a new file at `output`, tracing each
// entry to `trace` (not flushed).
UnixRepairStatus repair_unix(const PathChar* input, const PathChar* output, Trace& trace);
