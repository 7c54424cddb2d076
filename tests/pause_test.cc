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

const std::vector<WaitingRun> kWaitingRuns = {
    {"missing.zip", on_terminal(kNotFoundText + kPromptText), 1},
    {"a.zip", on_terminal(kEndTrace + kDoneText + kPromptText), 0}};

TEST_P(EachKey, EndsTheWaitWholeAndUnseen) { expect_key_ends_the_wait(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pause, EachKey, testing::ValuesIn(key_cases(kWaitingRuns)), key_case_name);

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

// Standard output carrying the archive (-o -, in a file here): the trace,
// the message and one prompt that -w asks for go to the terminal, standard
// error, which answers the wait; the file holds the archive alone.
TEST(Pause, ArchiveOnStandardOutputWaitsOnTheTerminal) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"-w", "-o", "-", "a.zip"}, {.cwd = dir.path, .stdout_path = dir / "out"});
  const std::string shown = on_terminal(
      "a.zip: repaired into standard output (changed: 0, kept: 0)\n" + std::string(kPromptEnglish));
  ASSERT_TRUE(read_until(pty, shown, kLimitMs)) << pty.seen;
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send_keys(pty, " ");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(report.mode_restored);
  EXPECT_EQ(pty.seen.find(on_terminal(kPromptEnglish)), pty.seen.rfind(on_terminal(kPromptEnglish)))
      << "the prompt was shown twice";
  EXPECT_EQ(read_file(dir / "out"), kEndOnly);
}

// --check with -w and its summary in a pipe: the prompt is on the terminal,
// where the key is awaited, and never among the lines the pipe reads.
TEST(Pause, PromptOfAnOptionRunNeverInRedirectedOutput) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"-w", "--check", "a.zip"}, {.cwd = dir.path, .stdout_path = dir / "out"});
  ASSERT_TRUE(read_until(pty, on_terminal(kPromptEnglish), kLimitMs)) << pty.seen;
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send_keys(pty, " ");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(report.mode_restored);
  EXPECT_EQ(read_file(dir / "out"), "a.zip: 0 of 0 entries would change\n");
}

// On a terminal, these runs end by themselves.
TEST_P(EndsWithoutAKey, OnATerminal) { expect_end_without_a_key(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pause, EndsWithoutAKey, testing::ValuesIn(kNoWaits), ByLabel());
INSTANTIATE_TEST_SUITE_P(OptionRuns, EndsWithoutAKey, testing::ValuesIn(kOptionRunsWithoutWait),
                         ByLabel());

}  // namespace
