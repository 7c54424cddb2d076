// SPDX-License-Identifier: MIT
// What a run on an archive should print and write, predicted from the
// archive's end record and central directory rather than by walking it.
#pragma once

#include <string>

struct Expected {
  bool completes = false;
  bool predictable = true;  // false: the run breaks somewhere this cannot foresee
  std::string trace;
  std::string repaired;  // the output file, when the run completes
};

Expected predict(const std::string& zip);
