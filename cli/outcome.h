// SPDX-License-Identifier: MIT
// How the repair of one archive ends. The file layer (save.h) speaks of
// files, the repairs add what they make of the archive; the driver shows the
// text of each (kOutcomeTexts, texts.h).
#pragma once

#include <cstddef>

enum class Outcome {
  done,           // the output is in place
  not_found,      // the input is missing, a directory, or not readable
  read_failed,    // fewer bytes could be read than the input holds
  too_large,      // more than the run without options takes (64 MiB)
  write_failed,   // the output could not be made, filled or put in place
  interrupted,    // a held signal or console event stopped the save first
  broken,         // not an archive the repair takes
  out_of_memory,  // no memory for what the repair must hold
  not_regular,    // in place: the input is no regular file, and is left as it is
  signed_zip,     // a signature covers the central directory: left whole
};

constexpr size_t kOutcomeCount = static_cast<size_t>(Outcome::signed_zip) + 1;
