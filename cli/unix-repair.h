// SPDX-License-Identifier: MIT
// The repair of -u, --unix: finds the entries from the central directory, as
// extractors do, and marks those that record no Unix mode so that every
// extractor applies one. Made in a copy of the input, whatever its size; the
// driver prints the message of the outcome.
#pragma once

#include <cstdint>

#include "cli/files.h"
#include "repair/central.h"
#include "repair/trace.h"

// Copies `input` beside `output`, marks the copy's central directory entries
// that record no Unix mode and puts the copy at `output`; then traces the
// entries that passed their checks to `trace` (not flushed). Outcome: as
// open_input and save_with (files.h), broken where the directory is refused,
// out_of_memory where it cannot be held.
Outcome repair_unix(const PathChar* input, const PathChar* output, Trace& trace);

// What --unix makes of the archive of `length` bytes at `bytes`: its check,
// not complete where no directory is found. Nothing is traced or changed.
DirectoryCheck unix_check(const uint8_t* bytes, uint64_t length);
