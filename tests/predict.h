// SPDX-License-Identifier: MIT
// What a run on an archive should print and write, predicted from the
// archive's end record and central directory rather than by walking it.
#pragma once

#include <cstdint>
#include <string>

struct Expected {
  bool completes = false;
  bool predictable = true;  // false: the run breaks somewhere this cannot foresee
  std::string trace;
  std::string repaired;  // the output file, when the run completes
  uint64_t changed = 0;  // directory entries whose bytes the run changes
  uint64_t kept = 0;     // and those it leaves as they are
};

Expected predict(const std::string& zip);

// What a run with --unix should print and write: the entries read from the
// central directory where the end records (zip64 ones too) place it, each
// marked or kept by its host and mode. Covers the archives real tools write,
// with or without bytes in front; for anything else, predictable is false.
Expected predict_unix(const std::string& zip);
