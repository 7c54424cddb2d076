// SPDX-License-Identifier: MIT
// The key wait, with dorvane on a pseudo-terminal that is its controlling
// terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/pty.h"
#include "tests/terminal.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

constexpr std::string_view kEmptyTrace = "end  of  central directory\n\n";

const std::vector<WaitingRun> kWaitingRuns = {
    {"missing.zip", on_terminal(kNotFoundText + kPromptText), 1},
    {"a.zip", on_terminal(kEmptyTrace + kDoneText + kPromptText), 0}};

TEST_P(EachKey, EndsTheWaitWholeAndUnseen) { expect_key_ends_the_wait(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pause, EachKey, testing::ValuesIn(key_cases(kWaitingRuns)), key_case_name);

TEST(Pause, SuccessfulRunWaitsToo) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, on_terminal(kEmptyTrace + kDoneText + kPromptText), kLimitMs));
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  // Still waiting: nothing reported yet.
  EXPECT_FALSE(read_until(pty, "@@exit=", 300));
  send_keys(pty, "q");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(report.mode_restored);
  EXPECT_EQ(read_file(dir / "a.zip.fixed.zip"), kEndOnly);
}

// Standard input redirected from a file neither ends the wait nor is read.
TEST(Pause, RedirectedInputIsNotTheConsole) {
  Workdir dir;
  write_file(dir / "keys.txt", "y\ny\ny\n");
  Pty pty = start_on_pty({"missing.zip"}, {.cwd = dir.path, .stdin_path = dir / "keys.txt"});
  ASSERT_TRUE(read_until(pty, on_terminal(kPromptText), kLimitMs));
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  EXPECT_FALSE(read_until(pty, "@@exit=", 300)) << "the wait ended without a key";
  send_keys(pty, " ");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_EQ(report.stdin_offset, 0);
  EXPECT_TRUE(report.mode_restored);
}

// A key typed while the archive was processed is kept and ends the wait.
TEST(Pause, KeyTypedBeforeTheWait) { expect_key_typed_before_the_wait_ends_it(); }

class SignalDuringTheWait : public testing::TestWithParam<int> {};

// A signal whose default action ends the process ends it during the wait
// too, but only after the terminal has its mode back.
TEST_P(SignalDuringTheWait, RestoresTheTerminal) {
  const int sig = GetParam();
  Workdir dir;
  Pty pty = start_on_pty({"missing.zip"}, {.cwd = dir.path, .stdin_path = ""});
  pid_t pid = dorvane_pid(pty);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  ASSERT_TRUE(signal_dorvane(pid, sig));
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.signal, sig);
  EXPECT_TRUE(report.mode_restored);
}

INSTANTIATE_TEST_SUITE_P(Pause, SignalDuringTheWait,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU),
                         [](const testing::TestParamInfo<int>& info) {
                           return case_name("SIG"s + sigabbrev_np(info.param));
                         });

struct Shown {
  const char* label;
  const char* locale;
  const char* input;
  std::string text;                       // on the terminal, before the terminal's CR LF
  std::vector<std::string> options = {};  // before the input
};

const std::string kBrokenTrace = kEmptyTrace + "sig not found\n sig 21,00,00,00\n";

// The trace of c1.zip, whose one entry's name holds CSI as a C1 control in
// UTF-8 (C2 9B), with the name as shown.
std::string c1_trace(const std::string& name) {
  return "local header\n filename:" + name + "\n\ncentral directory\n filename:" + name + "\n\n" +
         std::string(kEmptyTrace);
}

// One entry, "a.sh", whose host is MS-DOS; and the same behind a stub, which
// the walk cannot step over and --unix can.
std::string msdos_zip() {
  return make_archive({{.name = "a.sh", .attributes = 0x20, .data = "x"}}).bytes;
}

const std::string kMsdosTrace =
    "local header\n filename:a.sh\n\ncentral directory\n filename:a.sh\n\n" +
    std::string(kEmptyTrace);

const Shown kShown[] = {
    {"repaired, UTF-8", "C.UTF-8", "a.zip", kEmptyTrace + kDoneUtf8 + kPromptUtf8},
    {"missing, UTF-8", "C.UTF-8", "missing.zip", kNotFoundUtf8 + kPromptUtf8},
    {"broken, UTF-8", "C.UTF-8", "broken.zip", kBrokenTrace + kBrokenUtf8 + kPromptUtf8},
    {"repaired, C locale", "C", "a.zip", kEmptyTrace + kDoneText + kPromptText},
    {"broken, C locale", "C", "broken.zip", kBrokenTrace + kBrokenText + kPromptText},
    {"C1 control in a name, UTF-8", "C.UTF-8", "c1.zip",
     c1_trace("xM-BM-^[J.txt") + kDoneUtf8 + kPromptUtf8},
    {"C1 control in a name, C locale", "C", "c1.zip",
     c1_trace("x\xc2\x9bJ.txt") + kDoneText + kPromptText},
    {"hint after a repair of MS-DOS entries, UTF-8", "C.UTF-8", "msdos.zip",
     kMsdosTrace + kDoneUtf8 + kHintMsdosHostUtf8 + kPromptUtf8},
    {"hint after a walk that --unix would pass, UTF-8", "C.UTF-8", "stub.zip",
     "sig not found\n sig 23,21,50,4B\n" + kBrokenUtf8 + kHintUnixRepairsUtf8 + kPromptUtf8},
    // --unix needs no hint, and shows names as the walk does.
    {"--unix, MS-DOS entries behind a stub, UTF-8",
     "C.UTF-8",
     "stub.zip",
     "central directory\n filename:a.sh\n mode:100755 set\n\n" + kEmptyTrace + kDoneUtf8 +
         kPromptUtf8,
     {"--unix"}},
    {"--unix keeps a script without its execute bit: a hint names -a, UTF-8",
     "C.UTF-8",
     "kept.zip",
     "central directory\n filename:run.sh\n mode:100644 kept\n\n" + kEmptyTrace + kDoneUtf8 +
         kHintAutoUtf8 + kPromptUtf8,
     {"-u"}},
    {"--unix, a C1 control in a name, UTF-8",
     "C.UTF-8",
     "c1.zip",
     "central directory\n filename:xM-BM-^[J.txt\n mode:000600 kept\n\n" + kEmptyTrace + kDoneUtf8 +
         kPromptUtf8,
     {"-u"}},
};

class MessagesInTheTerminalsCharacterSet : public testing::TestWithParam<Shown> {};

// Messages reach the terminal in its locale's character set; the trace stays
// as it is, but for C1 controls in names on a UTF-8 terminal.
TEST_P(MessagesInTheTerminalsCharacterSet, OnTheTerminal) {
  const Shown& c = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  write_file(dir / "broken.zip", kEndOnly + "!");
  write_file(dir / "msdos.zip", msdos_zip());
  write_file(dir / "stub.zip", "#!" + msdos_zip());
  write_file(dir / "kept.zip",
             make_archive({{"run.sh", kMadeByUnix, 0x81A40000, "#!/bin/sh\n"}}).bytes);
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

INSTANTIATE_TEST_SUITE_P(Pause, MessagesInTheTerminalsCharacterSet, testing::ValuesIn(kShown),
                         ByLabel());

// Standard output in a file, the terminal still the controlling one: the file
// gets the bytes as stored.
TEST(Pause, MessagesRedirectedFromTheTerminalStayAsStored) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty(
      {"a.zip"},
      {.cwd = dir.path, .locale = "C.UTF-8", .stdin_path = "", .stdout_path = dir / "out.txt"});
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send_keys(pty, "a");
  EXPECT_EQ(await_report(pty).exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.txt"), kEmptyTrace + kDoneText + kPromptText);
}

struct PromptOnTheTerminal {
  const char* label;
  const char* locale;
  std::string_view prompt;  // as the terminal shows it
};

const PromptOnTheTerminal kPromptsOnTheTerminal[] = {
    {"UTF-8", "C.UTF-8", kPromptUtf8},
    {"C locale", "C", kPromptText},
};

class RedirectedOutput : public testing::TestWithParam<PromptOnTheTerminal> {};

// Standard output in a file: the terminal, where the key is awaited, shows
// the prompt and nothing else, before the key; the file keeps its bytes.
TEST_P(RedirectedOutput, ShowsThePromptOnTheTerminal) {
  const std::string prompt = on_terminal(GetParam().prompt);
  EXPECT_EQ(expect_prompt_with_output_in_a_file(GetParam().locale, prompt), prompt);
}

INSTANTIATE_TEST_SUITE_P(Pause, RedirectedOutput, testing::ValuesIn(kPromptsOnTheTerminal),
                         ByLabel());

// On a terminal, these runs end by themselves.
TEST_P(EndsWithoutAKey, OnATerminal) { expect_end_without_a_key(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pause, EndsWithoutAKey, testing::ValuesIn(kNoWaits), ByLabel());

// Names are shown on a terminal with control bytes in caret notation, so a
// crafted name cannot drive it; redirected output keeps them as stored.
TEST(Pause, ControlBytesInNamesOnATerminal) {
  expect_control_bytes_in_caret_notation(on_terminal(kPromptText), " filename:x^[[2J^A^?.txt\r\n",
                                         "\x1b");
}

}  // namespace
