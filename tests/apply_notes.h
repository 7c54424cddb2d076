// SPDX-License-Identifier: MIT
// Writes the decisions of a directory's notes into its bytes, entry by
// entry, as the repair writes them into its copy: for tests and fuzzers,
// which then compare the archive with what they predict.
#pragma once

#include <cstdint>

#include "repair/le.h"
#include "repair/modes.h"

// `bytes` holds a complete, checked directory as read, `notes` its
// decide_directory notes. Where `archive` (of `length` bytes) is given, a
// converted name is written into the entry's local header there too, as
// the repair writes it: before the directory.
inline void apply_notes(uint8_t* bytes, const Directory& directory, const EntryNote* notes,
                        uint8_t* archive = nullptr, uint64_t length = 0) {
  for (uint64_t at = 0, i = 0; at != directory.size; ++i) {
    const uint64_t entry_len = entry_length(bytes + at);
    const Decision decision = decision_of(bytes + at, notes[i]);
    DirectoryEntry entry;
    read_entry(bytes + at, entry_len, &entry);
    const uint64_t local = entry.local_offset + directory.shift;
    if (archive != nullptr && decision.changes && decision.name == NameChange::converted &&
        local < length && length - local >= kLocalHeaderLen &&
        length - local - kLocalHeaderLen >= uint64_t{le16(archive + local + kLocalNameLen)} +
                                                le16(archive + local + kLocalExtraLen))
      apply_local(archive + local, decision);
    apply(bytes + at, decision);
    at += entry_len;
  }
}
