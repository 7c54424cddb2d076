// SPDX-License-Identifier: MIT
// How a name reaches the trace in each NameEscape: as stored, with control
// bytes in caret notation, and with the UTF-8 form of C1 controls escaped too.
#include "repair/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/trace_string.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// One name, with the text each of the three escapes should make of it; the label names the case in
// the test list.
struct Shown {
  const char* label;
  std::string name;  // the bytes present
  uint64_t missing;  // zero bytes past the end of the archive
  std::string as_stored;
  std::string caret;
  std::string caret_utf8_c1;
};

// Trace holds a 64 KiB buffer, so one static object serves every call; trace_reset points it at
// `out` and empties it each time, so no text of an earlier case carries over.
std::string traced(const Shown& c, NameEscape escape) {
  std::string out;
  static Trace trace;
  trace_reset(trace, append_to_string, &out, escape);
  trace_name(trace, reinterpret_cast<const uint8_t*>(c.name.data()), c.name.size(), c.missing);
  // Without the flush the name would still sit in the buffer and `out` would stay empty.
  trace_flush(trace);
  return out;
}

class NameInTheTrace : public testing::TestWithParam<Shown> {};

TEST_P(NameInTheTrace, ShownAsItsEscapeSays) {
  const Shown& c = GetParam();
  EXPECT_EQ(traced(c, NameEscape::as_stored), c.as_stored);
  EXPECT_EQ(traced(c, NameEscape::caret), c.caret);
  EXPECT_EQ(traced(c, NameEscape::caret_utf8_c1), c.caret_utf8_c1);
}

// Worked cases: C2 9B becomes M-BM-^[ only in caret_utf8_c1; C2 A0 lies above 9F and stays; in C2
// C2 9B only the second pair is C1; a 9B with no C2 before it, and the Shift_JIS bytes, stay in
// every mode; missing bytes show as ^@ in both caret modes, so a C2 before them is not taken as
// C1.
INSTANTIATE_TEST_SUITE_P(
    Trace, NameInTheTrace,
    testing::Values(
        Shown{"plain text", "dir/a.txt", 0, "dir/a.txt", "dir/a.txt", "dir/a.txt"},
        Shown{"C0 controls and DEL", "a\x1b[2J\x07\x7f\x00\x1f"s, 0, "a\x1b[2J\x07\x7f\x00\x1f"s,
              "a^[[2J^G^?^@^_", "a^[[2J^G^?^@^_"},
        Shown{"CSI as C1 in UTF-8", "a\xc2\x9bJ", 0, "a\xc2\x9bJ", "a\xc2\x9bJ", "aM-BM-^[J"},
        Shown{"first and last C1", "\xc2\x80\xc2\x9f", 0, "\xc2\x80\xc2\x9f", "\xc2\x80\xc2\x9f",
              "M-BM-^@M-BM-^_"},
        Shown{"no-break space is not C1", "\xc2\xa0", 0, "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        Shown{"lead byte before C1", "\xc2\xc2\x9b", 0, "\xc2\xc2\x9b", "\xc2\xc2\x9b",
              "\xc2M-BM-^["},
        Shown{"lone lead byte at the end", "x\xc2", 0, "x\xc2", "x\xc2", "x\xc2"},
        Shown{"lead byte before missing bytes", "x\xc2", 2, "x\xc2\0\0"s, "x\xc2^@^@", "x\xc2^@^@"},
        Shown{"CSI alone", "\x9bJ", 0, "\x9bJ", "\x9bJ", "\x9bJ"},
        Shown{"Shift_JIS text", "\x83\x74\x83\x40\x83\x43\x83\x8b", 0,
              "\x83\x74\x83\x40\x83\x43\x83\x8b", "\x83\x74\x83\x40\x83\x43\x83\x8b",
              "\x83\x74\x83\x40\x83\x43\x83\x8b"},
        Shown{"name wholly missing", "", 3, "\0\0\0"s, "^@^@^@", "^@^@^@"}),
    ByLabel());

}  // namespace
