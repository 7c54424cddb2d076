// SPDX-License-Identifier: MIT
// The walk through windows over an archive in memory, as the run without
// options walks its copy: each window a buffer of exactly its size, refilled
// at the record the walk stops on, its patched bytes written back. For tests
// and fuzzers, which compare it with walk_records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "repair/walk.h"
#include "tests/trace_string.h"

struct WalkedInWindows {
  WalkOutcome outcome = WalkOutcome::walk_broken;
  std::string trace;
  std::vector<uint8_t> image;  // the bytes as written back
  EntryCounts counts;
  bool stalled = false;  // a refill without progress
};

// Windows of `window_size` bytes, or more where a record's head asks for it.
inline WalkedInWindows walk_in_windows(const uint8_t* data, size_t size, uint64_t window_size,
                                       NameEscape escape = NameEscape::as_stored) {
  WalkedInWindows run;
  run.image.assign(data, data + size);
  static Trace trace;
  trace_reset(trace, append_to_string, &run.trace, escape);
  WalkCursor w{.length = size};
  for (;;) {
    const uint64_t start = std::min<uint64_t>(w.at, size);
    const uint64_t count =
        std::min<uint64_t>(std::max<uint64_t>(window_size, w.need), size - start);
    const auto from = run.image.begin() + static_cast<ptrdiff_t>(start);
    std::vector<uint8_t> window(from, from + static_cast<ptrdiff_t>(count));
    const uint64_t at = w.at;
    const WindowStop stop = walk_window(w, window.data(), start, count, &trace, &run.counts);
    if (w.marked_from <= w.marked_to && w.marked_to <= count)
      std::copy(window.begin() + static_cast<ptrdiff_t>(w.marked_from),
                window.begin() + static_cast<ptrdiff_t>(w.marked_to),
                from + static_cast<ptrdiff_t>(w.marked_from));
    if (stop != WindowStop::refill) {
      run.outcome =
          stop == WindowStop::complete ? WalkOutcome::walk_complete : WalkOutcome::walk_broken;
      break;
    }
    // A refill moves on, or asks for more than the window held.
    if (w.at == at && w.need <= count) {
      run.stalled = true;
      break;
    }
  }
  trace_flush(trace);
  return run;
}
