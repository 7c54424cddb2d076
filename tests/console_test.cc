// SPDX-License-Identifier: MIT
// The Windows build on Wine's console: Wine turns a pseudo-terminal, the
// controlling terminal and standard input of the wine command, into a console
// whose input is key events and whose output goes back to the terminal.
#include <gtest/gtest.h>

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

using ::PrintTo;

// Wine's console writes the text converted from the console's code page,
// framed by its own cursor sequences: a run is seen to wait once the prompt's
// end shows. The exit code is the one the driver chose, whatever the key.
const std::vector<WaitingRun> kWaitingRuns = {{"missing.zip", kPromptEnd, 1},
                                              {"a.zip", kPromptEnd, 0}};

TEST_P(EachKey, EndsTheWaitUnseen) { expect_key_ends_the_wait(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Console, EachKey, testing::ValuesIn(key_cases(kWaitingRuns)),
                         key_case_name);

// A key typed while the archive was processed is kept and ends the wait.
TEST(Console, KeyTypedBeforeTheWait) { expect_key_typed_before_the_wait_ends_it(); }

struct Shown {
  const char* label;
  const char* input;
  std::string_view message;  // in UTF-8
  int exit_code;
};

const Shown kShown[] = {{"repaired", "a.zip", kDoneUtf8, 0},
                        {"missing", "missing.zip", kNotFoundUtf8, 1}};

class MessagesInTheTerminalsCharacterSet : public testing::TestWithParam<Shown> {};

// Messages are shown as their Japanese text whatever the console's code
// page: here Wine's console on a UTF-8 terminal.
TEST_P(MessagesInTheTerminalsCharacterSet, OnAUtf8Terminal) {
  const Shown& run = GetParam();
  auto line = [](std::string_view text) { return text.substr(0, text.size() - 1); };
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({run.input}, {.cwd = dir.path, .locale = "C.UTF-8", .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, line(kPromptUtf8), kLimitMs)) << pty.seen;
  send_keys(pty, "x");
  EXPECT_EQ(await_report(pty).exit_code, run.exit_code);
  EXPECT_NE(pty.seen.find(line(run.message)), std::string::npos) << pty.seen;
}

INSTANTIATE_TEST_SUITE_P(Console, MessagesInTheTerminalsCharacterSet, testing::ValuesIn(kShown),
                         ByLabel());

// Standard output in a file: the console, where the key is awaited, shows
// the prompt before the key; the file keeps the bytes as stored.
TEST(Console, RedirectedOutputShowsThePromptOnTheConsole) {
  expect_prompt_with_output_in_a_file("C.UTF-8", kPromptUtf8.substr(0, kPromptUtf8.size() - 1));
}

TEST_P(EndsWithoutAKey, OnTheConsole) { expect_end_without_a_key(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Console, EndsWithoutAKey, testing::ValuesIn(kNoWaits), ByLabel());

class WaitsOnItsOwnConsole : public testing::TestWithParam<NoWait> {};

// Wine's console on a terminal holds dorvane alone, as a console that
// Explorer or a shortcut opens does: a run with options waits there for a
// key, and ends with its own exit code once one comes.
TEST_P(WaitsOnItsOwnConsole, UntilAKey) {
  const NoWait& run = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty(run.args, {.cwd = dir.path, .locale = "C.UTF-8", .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, kPromptEnd, kLimitMs)) << pty.seen;
  send_keys(pty, "x");
  EXPECT_EQ(await_report(pty).exit_code, run.exit_code);
}

INSTANTIATE_TEST_SUITE_P(OptionRuns, WaitsOnItsOwnConsole,
                         testing::ValuesIn(kOptionRunsWithoutWait), ByLabel());

// Names on the console get control bytes in caret notation, so a crafted
// name cannot drive the terminal behind it; redirected output keeps them.
TEST(Console, ControlBytesInNames) {
  expect_control_bytes_in_caret_notation(kPromptEnd, " filename:x^[[2J^A^?.txt", "\x1b[2J");
}

}  // namespace
