// SPDX-License-Identifier: MIT
// Writes the decisions of a directory's notes into its bytes, entry by
// entry, as the repair writes them into its copy: for tests and fuzzers,
// which then compare the archive with what they predict.
#pragma once

#include <cstdint>

#include "repair/modes.h"

// `bytes` holds a complete, checked directory as read, `notes` its
// decide_directory notes.
inline void apply_notes(uint8_t* bytes, const Directory& directory, const EntryNote* notes) {
  for (uint64_t at = 0, i = 0; at != directory.size; ++i) {
    const uint64_t length = entry_length(bytes + at);
    apply(bytes + at, decision_of(bytes + at, notes[i]));
    at += length;
  }
}
