// SPDX-License-Identifier: MIT
// What a terminal shows of a run, with dorvane on a pseudo-terminal that is
// its controlling terminal: messages in the terminal's character set, names
// with their control bytes escaped, and the hints that name -a.
#include "tests/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/pty.h"

namespace {

using ::PrintTo;

struct Shown {
  const char* label;
  const char* locale;
  const char* input;
  std::string text;                       // on the terminal, before the terminal's CR LF
  std::vector<std::string> options = {};  // before the input
};

const std::string kBrokenTrace = kEndTrace + "sig not found\n sig 21,00,00,00\n";

// The trace of c1.zip, whose one entry's name holds CSI as a C1 control in
// UTF-8 (C2 9B), with the name as shown.
std::string c1_trace(const std::string& name) {
  return "local header\n filename:" + name + "\n\ncentral directory\n filename:" + name + "\n\n" +
         std::string(kEndTrace);
}

// One entry, "a.sh", whose host is MS-DOS; and the same behind a stub, which
// the walk cannot step over and --unix can.
std::string msdos_zip() {
  return make_archive({{.name = "a.sh", .attributes = 0x20, .data = "x"}}).bytes;
}

const std::string kMsdosTrace =
    "local header\n filename:a.sh\n\ncentral directory\n filename:a.sh\n\n" +
    std::string(kEndTrace);

const Shown kShown[] = {
    {"repaired, UTF-8", "C.UTF-8", "a.zip", kEndTrace + kDoneUtf8 + kPromptUtf8},
    {"missing, UTF-8", "C.UTF-8", "missing.zip", kNotFoundUtf8 + kPromptUtf8},
    {"broken, UTF-8", "C.UTF-8", "broken.zip", kBrokenTrace + kBrokenUtf8 + kPromptUtf8},
    {"repaired, C locale", "C", "a.zip", kEndTrace + kDoneText + kPromptText},
    {"broken, C locale", "C", "broken.zip", kBrokenTrace + kBrokenText + kPromptText},
    {"C1 control in a name, UTF-8", "C.UTF-8", "c1.zip",
     c1_trace("xM-BM-^[J.txt") + kDoneUtf8 + kPromptUtf8},
    {"C1 control in a name, C locale", "C", "c1.zip",
     c1_trace("x\xc2\x9bJ.txt") + kDoneText + kPromptText},
    {"hint after a repair of MS-DOS entries, UTF-8", "C.UTF-8", "msdos.zip",
     kMsdosTrace + kDoneUtf8 + kHintUnservedUtf8 + kPromptUtf8},
    {"hint after a repair of a directory, UTF-8", "C.UTF-8", "dir.zip",
     "local header\n filename:d/\n\ncentral directory\n filename:d/\n\n" + kEndTrace + kDoneUtf8 +
         kHintUnservedUtf8 + kPromptUtf8},
    {"hint after a repair of a link, UTF-8", "C.UTF-8", "link.zip",
     "local header\n filename:l\n\ncentral directory\n filename:l\n\n" + kEndTrace + kDoneUtf8 +
         kHintUnservedUtf8 + kPromptUtf8},
    {"no hint after a repair of Unix files, UTF-8", "C.UTF-8", "kept.zip",
     "local header\n filename:run.sh\n\ncentral directory\n filename:run.sh\n\n" + kEndTrace +
         kDoneUtf8 + kPromptUtf8},
    {"hint after a walk that -a would pass, MS-DOS entries, UTF-8", "C.UTF-8", "stub.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kHintAutoRepairsUtf8 + kPromptUtf8},
    {"hint after a walk that -a would pass, a program kept, UTF-8", "C.UTF-8", "stub-kept.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kHintAutoRepairsUtf8 + kPromptUtf8},
    {"no hint after a walk that neither would change, UTF-8", "C.UTF-8", "stub-text.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kPromptUtf8},
    // An entry -a would mark, in a directory it refuses: no hint names it.
    {"no hint after a walk that -a would refuse too, UTF-8", "C.UTF-8", "stub-refused.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kPromptUtf8},
    // A signed package, which -a refuses to change: no hint names it.
    {"no hint after a walk on a signed package, UTF-8", "C.UTF-8", "stub-signed.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kPromptUtf8},
    // --unix needs no hint, and lists the entries it changed. With options
    // the texts are the reader's: English here, but for "ja"; -w asks for
    // the prompt.
    {"--unix, MS-DOS entries behind a stub, UTF-8",
     "C.UTF-8",
     "stub.zip",
     "------ -> 100755  a.sh (unix)\n" + repaired_line("stub.zip", 1, 0) + kPromptEnglish,
     {"--unix", "--wait"}},
    {"--unix keeps a script without its execute bit: a hint names -a, UTF-8",
     "C.UTF-8",
     "kept.zip",
     repaired_line("kept.zip", 0, 1) +
         "hint: programs without an execute bit were kept; -a makes them 0755\n" + kPromptEnglish,
     {"-wu"}},
    {"the same in Japanese",
     "ja_JP.UTF-8",
     "kept.zip",
     "kept.zip: kept.zip.fixed.zip に修復しました (変更 0 件、そのまま 1 件)\n" + kHintAutoUtf8 +
         kPromptUtf8,
     {"-wu"}},
    {"-v, --unix, a C1 control in a name, UTF-8",
     "C.UTF-8",
     "c1.zip",
     "central directory\n filename:xM-BM-^[J.txt\n mode:000600 kept\n\n" + kEndTrace +
         repaired_line("c1.zip", 0, 1) + kPromptEnglish,
     {"-wuv"}},
    {"a walk with options lists a C1 control in a name escaped, UTF-8",
     "C.UTF-8",
     "c1.zip",
     "000600 -> 100755  xM-BM-^[J.txt (walk)\n" + repaired_line("c1.zip", 1, 0) + kPromptEnglish,
     {"-w", "--"}},
    {"the name of a missing archive escaped in its error",
     "C.UTF-8",
     "x\x1b[2J.zip",
     error_line("x^[[2J.zip", kNotFoundEnglish) + kPromptEnglish,
     {"-wu"}},
    // A C1 control (CSI, C2 9B in UTF-8) in the archive's name: escaped in
    // the error and the summary as in the trace, where a UTF-8 terminal
    // would obey it.
    {"a C1 control in the name of a missing archive, escaped in its error, UTF-8",
     "C.UTF-8",
     "x\u009b2J.zip",
     error_line("xM-BM-^[2J.zip", kNotFoundEnglish) + kPromptEnglish,
     {"-wu"}},
    {"a C1 control in the name of an archive, escaped in its summary, UTF-8",
     "C.UTF-8",
     "y\u009b2J.zip",
     repaired_line("yM-BM-^[2J.zip", 0, 0) + kPromptEnglish,
     {"-wu"}},
    {"a hint after the error where the walk broke, in Japanese",
     "ja_JP.UTF-8",
     "stub.zip",
     "dorvane: stub.zip: zipファイルが異常です (処理を中断しました)\n" + kHintAutoRepairsUtf8 +
         kPromptUtf8,
     {"-w", "--"}},
};

class WhatTheTerminalShows : public testing::TestWithParam<Shown> {};

// Messages reach the terminal in its locale's character set; the trace stays
// as it is, but for C1 controls in names on a UTF-8 terminal; a hint follows
// where the other run would serve better.
TEST_P(WhatTheTerminalShows, OfARun) {
  const Shown& c = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  write_file(dir / "broken.zip", kEndOnly + "!");
  write_file(dir / "msdos.zip", msdos_zip());
  write_file(dir / "dir.zip", make_archive({{"d/", kMadeByUnix, 0x41ED0010}}).bytes);
  write_file(dir / "link.zip", make_archive({{"l", kMadeByUnix, 0xA1FF0000, "x"}}).bytes);
  write_file(dir / "stub.zip", "#!" + msdos_zip());
  write_file(dir / "kept.zip",
             make_archive({{"run.sh", kMadeByUnix, 0x81A40000, "#!/bin/sh\n"}}).bytes);
  write_file(dir / "stub-kept.zip", "#!" + read_file(dir / "kept.zip"));
  write_file(dir / "stub-text.zip",
             "#!" + make_archive({{"a.txt", kMadeByUnix, 0x81A40000, "text\n"}}).bytes);
  // Its end record states two entries where the directory holds one.
  HandMade refused = make_archive({{.name = "a.sh", .attributes = 0x20, .data = "x"}});
  set16(refused.bytes, refused.end_at + 8, 2);
  set16(refused.bytes, refused.end_at + 10, 2);
  write_file(dir / "stub-refused.zip", "#!" + refused.bytes);
  write_file(dir / "stub-signed.zip",
             "#!" + make_archive({{.name = "a.sh", .attributes = 0x20, .data = "x"},
                                  {.name = ".signature.p7s", .attributes = 0x20, .data = "0"}})
                        .bytes);
  write_file(dir / "y\u009b2J.zip", kEndOnly);
  ASSERT_TRUE(make_one_entry_zip(dir.path, "c1.zip", "x\\u009bJ.txt"));
  std::vector<std::string> args = c.options;
  args.push_back(c.input);
  Pty pty = start_on_pty(args, {.cwd = dir.path, .locale = c.locale, .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, "@@pid=", kLimitMs));
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send_keys(pty, "a");
  await_report(pty);
  const std::string seen = pty.seen.substr(pty.seen.find("@@", 2) + 2);
  EXPECT_EQ(seen.substr(0, seen.find("@@exit=")), on_terminal(c.text));
}

INSTANTIATE_TEST_SUITE_P(Terminal, WhatTheTerminalShows, testing::ValuesIn(kShown), ByLabel());

// Names are shown on a terminal with control bytes in caret notation, so a
// crafted name cannot drive it; redirected output keeps them as stored.
TEST(Terminal, ControlBytesInNamesInCaretNotation) {
  expect_control_bytes_in_caret_notation(on_terminal(kPromptText), " filename:x^[[2J^A^?.txt\r\n",
                                         "\x1b");
}

}  // namespace
