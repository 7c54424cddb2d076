// SPDX-License-Identifier: MIT
// libFuzzer target for the record walk. For every input it checks that the
// walk returns; that it gives the same trace, outcome and image twice; that
// the trace in each NameEscape equals the one a separate, simple reading of
// the records predicts; that the image differs from the input only at bytes
// 38-41 of the central directory file headers the walk passed; and that
// nothing at or beyond the image's length is read or written. The walk
// through windows (walk_window) gives the same trace, outcome and patches
// for every window size tried, each window a buffer of exactly its size.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "repair/walk.h"
#include "tests/trace_string.h"
#include "tests/walk_in_windows.h"

namespace {

// Bytes after the image, poisoned during the walk and checked afterwards.
constexpr size_t kGuard = 4096;
constexpr uint8_t kGuardByte = 0xA5;

struct Run {
  WalkOutcome outcome;
  std::string trace;
  std::vector<uint8_t> image;
  EntryCounts counts;
};

Run walk(const uint8_t* data, size_t size, NameEscape escape) {
  std::vector<uint8_t> buffer(size + kGuard, kGuardByte);
  if (size > 0) memcpy(buffer.data(), data, size);
  Run run;
  // The trace is large (64 KiB of buffer); one per process is enough.
  static Trace trace;
  trace_reset(trace, append_to_string, &run.trace, escape);
  ASAN_POISON_MEMORY_REGION(buffer.data() + size, kGuard);
  run.outcome = walk_records(buffer.data(), size, trace, &run.counts);
  ASAN_UNPOISON_MEMORY_REGION(buffer.data() + size, kGuard);
  trace_flush(trace);
  for (size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != kGuardByte) {
      fprintf(stderr, "byte %zu written, the image holds %zu\n", i, size);
      abort();
    }
  }
  buffer.resize(size);
  run.image = std::move(buffer);
  return run;
}

// What the walk should do, read straight from the record layout.
struct Prediction {
  bool complete = false;
  std::string trace;
  std::string caret_trace;
  std::string c1_trace;               // also the UTF-8 form of C1 controls escaped
  std::vector<uint64_t> directories;  // offsets of central directory file headers
};

Prediction predict(const uint8_t* data, uint64_t size) {
  auto at = [&](uint64_t i) -> uint32_t { return i < size ? data[i] : 0; };
  auto u16 = [&](uint64_t i) { return at(i) | at(i + 1) << 8; };
  auto u32 = [&](uint64_t i) { return u16(i) | static_cast<uint32_t>(u16(i + 2)) << 16; };
  Prediction p;
  auto every = [&](const std::string& text) {
    p.trace += text;
    p.caret_trace += text;
    p.c1_trace += text;
  };
  // Name bytes in caret notation, those past the end of the image as ^@;
  // with `c1` also C2 80 to C2 9F as cat -v shows them: M-B, then M- and the
  // C1 control less its top bit in caret notation.
  auto escaped = [&](uint64_t from, uint64_t present, uint32_t count, bool c1) {
    std::string out;
    for (uint64_t i = from; i < from + present; ++i) {
      if (c1 && data[i] == 0xC2 && i + 1 < from + present && data[i + 1] >= 0x80 &&
          data[i + 1] < 0xA0) {
        out += "M-BM-^";
        out += static_cast<char>(data[++i] - 0x80 + 0x40);
      } else if (data[i] < 0x20 || data[i] == 0x7F) {
        out += '^';
        out += static_cast<char>(data[i] ^ 0x40);
      } else {
        out += static_cast<char>(data[i]);
      }
    }
    for (uint64_t i = present; i < count; ++i) out += "^@";
    return out;
  };
  // Name bytes past the end of the image show as zeros.
  auto name = [&](uint64_t from, uint32_t count) {
    every(" filename:");
    const uint64_t present = from < size ? std::min<uint64_t>(count, size - from) : 0;
    p.trace.append(reinterpret_cast<const char*>(present > 0 ? data + from : data), present);
    p.trace.append(count - present, '\0');
    p.caret_trace += escaped(from, present, count, false);
    p.c1_trace += escaped(from, present, count, true);
    every("\n");
  };
  uint64_t pos = 0;
  while (pos != size) {
    if (at(pos) != 'P') {
      char line[32];
      snprintf(line, sizeof line, " sig %02X,%02X,%02X,%02X\n", at(pos), at(pos + 1), at(pos + 2),
               at(pos + 3));
      every("sig not found\n" + std::string(line));
      return p;
    }
    const uint32_t kind = u16(pos + 2);
    if (kind == 0x0403) {
      every("local header\n");
      name(pos + 30, u16(pos + 26));
      every("\n");
      pos += 30ull + u16(pos + 26) + u16(pos + 28) + u32(pos + 18);
    } else if (kind == 0x0201) {
      every("central directory\n");
      name(pos + 46, u16(pos + 28));
      every("\n");
      p.directories.push_back(pos);
      pos += 46ull + u16(pos + 28) + u16(pos + 30) + u16(pos + 32);
    } else if (kind == 0x0605) {
      every("end  of  central directory\n\n");
      pos += 22ull + u16(pos + 20);
    } else {
      every("unknown header\n");
      return p;
    }
  }
  p.complete = true;
  return p;
}

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Run first = walk(data, size, NameEscape::as_stored);
  const Run second = walk(data, size, NameEscape::as_stored);
  if (first.outcome != second.outcome || first.trace != second.trace || first.image != second.image)
    fail("two walks of the same input differ");

  const Prediction p = predict(data, size);
  const WalkOutcome expected = p.complete ? WalkOutcome::walk_complete : WalkOutcome::walk_broken;
  if (first.outcome != expected) fail("outcome differs from the prediction");
  if (first.trace != p.trace) fail("trace differs from the prediction");
  if (walk(data, size, NameEscape::caret).trace != p.caret_trace)
    fail("caret trace differs from the prediction");
  if (walk(data, size, NameEscape::caret_utf8_c1).trace != p.c1_trace)
    fail("UTF-8 C1 trace differs from the prediction");

  // Only the external attributes of the headers passed may change, and each
  // of those bytes inside the image holds the new value.
  std::vector<uint8_t> patched(data, data + size);
  for (uint64_t d : p.directories) {
    for (uint64_t i = 0; i < 4; ++i) {
      if (d + 38 + i < size) patched[d + 38 + i] = static_cast<uint8_t>(0x81ED0000 >> 8 * i);
    }
  }
  if (first.image != patched) fail("image differs from the input outside the patched fields");
  if (first.counts.changed + first.counts.kept != p.directories.size())
    fail("the counts are not one per directory header passed");

  for (const uint64_t window_size : {uint64_t{0}, uint64_t{1}, uint64_t{29}, uint64_t{46},
                                     uint64_t{77}, uint64_t{4096}, uint64_t{size}}) {
    const WalkedInWindows windowed = walk_in_windows(data, size, window_size);
    if (windowed.stalled) fail("the walk through windows asked for a refill without progress");
    if (windowed.outcome != first.outcome || windowed.trace != first.trace ||
        windowed.image != first.image || windowed.counts.changed != first.counts.changed ||
        windowed.counts.kept != first.counts.kept)
      fail("the walk through windows differs from the walk in memory");
  }
  return 0;
}
