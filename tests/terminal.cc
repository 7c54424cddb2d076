// SPDX-License-Identifier: MIT
#include "tests/terminal.h"

#include <gtest/gtest.h>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"

namespace {

// Wine's console frames its output with its own cursor sequences.
std::string without_wine_cursor(std::string shown) {
  if (!kUnderWine) return shown;
  // Each sequence is erased one find at a time, the search restarting at the beginning after each
  // erase, so a copy formed by joining the pieces around an erased one is removed too.
  for (std::string_view cursor : {"\x1b[?25h", "\x1b[?25l"})
    for (size_t at; (at = shown.find(cursor)) != std::string::npos;) shown.erase(at, cursor.size());
  return shown;
}

// What the terminal showed after the prompt's line and before the
// supervisor's report.
std::string after_prompt(const Pty& pty) {
  // The prompt's line is found by kPromptEnd and then its line end, and each missing step returns
  // a label in place of the text, so a failed comparison tells what was absent.
  size_t from = pty.seen.find(kPromptEnd);
  if (from == std::string::npos) return "(no prompt)";
  from = pty.seen.find('\n', from);
  if (from == std::string::npos) return "(no line end after the prompt)";
  ++from;
  // Without "@@exit=" after the prompt's line, find gives npos and substr takes all the rest of
  // what was seen.
  return without_wine_cursor(pty.seen.substr(from, pty.seen.find("@@exit=", from) - from));
}

// Waits until dorvane on `pty` shows `prompt` and reads its keys raw.
testing::AssertionResult waits_for_a_key(Pty& pty, std::string_view prompt) {
  // The prompt is sought first, so a run that never prompts is reported with the whole terminal
  // and not as a raw-mode failure.
  if (!read_until(pty, prompt, kLimitMs))
    return testing::AssertionFailure() << "no prompt; the terminal showed: " << pty.seen;
  if (!wait_raw_mode(pty, kLimitMs)) return testing::AssertionFailure() << "no raw mode";
  return testing::AssertionSuccess();
}

}  // namespace

std::string on_terminal(std::string_view text) {
  std::string shown(text);
  // A "\r" goes before each "\n"; the step of 2 passes the inserted "\r" and its "\n", so "a\nb\n"
  // becomes "a\r\nb\r\n" and no newline is met twice.
  for (size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2)
    shown.insert(at, "\r");
  return shown;
}

std::vector<KeyCase> key_cases(const std::vector<WaitingRun>& runs) {
  std::vector<KeyCase> cases;
  // Every run is paired with every key in kKeys, runs outermost, giving runs times keys cases.
  for (const WaitingRun& run : runs)
    for (const Key& key : kKeys) cases.push_back({run, key});
  return cases;
}

std::string key_case_name(const testing::TestParamInfo<KeyCase>& info) {
  return case_name(std::string(info.param.key.label) + " after " + info.param.run.input);
}

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.key.label << " after " << c.run.input;
}

void expect_key_ends_the_wait(const KeyCase& c) {
  const WaitingRun& run = c.run;
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({run.input}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(waits_for_a_key(pty, run.shown));
  // No report may come within 300 ms before the key is sent, which catches a run that stops
  // waiting on its own.
  EXPECT_FALSE(read_until(pty, "@@exit=", 300)) << "the wait ended without a key";
  send_keys(pty, c.key.bytes);
  PtyReport report = await_report(pty);
  // Ctrl+C is an ordinary key: the exit code is the one the driver chose.
  EXPECT_EQ(report.exit_code, run.exit_code) << "the terminal showed: " << pty.seen;
  EXPECT_EQ(report.signal, 0);
  EXPECT_TRUE(report.mode_restored);
  EXPECT_EQ(report.left, 0) << "part of the key was left for the shell";
  EXPECT_EQ(after_prompt(pty), "") << "the key was echoed";
  // A fixed output may exist, equal to kEndOnly, only when the run's exit code is 0; any other
  // code must leave none.
  const std::string output = dir / "a.zip.fixed.zip";
  EXPECT_EQ(file_exists(output) ? read_file(output) : "(none)",
            run.exit_code == 0 ? kEndOnly : "(none)");
}

void expect_key_typed_before_the_wait_ends_it() {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  // The key goes out at once, possibly before the prompt is shown, so the wait must still take it
  // once it begins.
  ASSERT_GT(dorvane_pid(pty), 0);
  // Wine's console takes keys only once it reads the terminal.
  if (kUnderWine) {
    ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  }
  send_keys(pty, "k");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_EQ(report.left, 0);
  EXPECT_TRUE(report.mode_restored);
}

std::string expect_prompt_with_output_in_a_file(const char* locale, std::string_view prompt) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty(
      {"a.zip"},
      {.cwd = dir.path, .locale = locale, .stdin_path = "", .stdout_path = dir / "out.txt"});
  EXPECT_TRUE(waits_for_a_key(pty, prompt));
  send_keys(pty, "a");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(report.mode_restored);
  const std::string stored = kEndTrace + kDoneText + kPromptText;
  // Under Wine the stored text has "\r\n" line ends, as on_terminal makes them.
  EXPECT_EQ(read_file(dir / "out.txt"), kUnderWine ? on_terminal(stored) : stored);
  // What lies up to the first "@@" found from offset 2 is dropped, and the text from there to the
  // report is returned for the caller to compare with the prompt it expects.
  const std::string seen = pty.seen.substr(pty.seen.find("@@", 2) + 2);
  return seen.substr(0, seen.find("@@exit="));
}

void expect_end_without_a_key(const NoWait& c) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty(c.args, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_GT(dorvane_pid(pty), 0);
  // A wait would take this key and end; without one it stays unread.
  send_keys(pty, "k");
  const bool ended = read_until(pty, "@@exit=", kLimitMs);
  if (!ended) send_keys(pty, "a");  // lets a wait go before the test fails
  EXPECT_TRUE(ended) << "waited for a key; the terminal showed: " << pty.seen;
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, c.exit_code);
  EXPECT_TRUE(report.mode_restored);
  // The one "k" sent must still be unread when the run ends.
  EXPECT_EQ(report.left, 1) << "a key was taken from the terminal";
  EXPECT_EQ(pty.seen.find(kPromptEnd), std::string::npos) << pty.seen;
}

void expect_control_bytes_in_caret_notation(std::string_view prompt, std::string_view shown,
                                            std::string_view raw) {
  Workdir dir;
  ASSERT_TRUE(make_control_name_zip(dir.path, "a.zip"));
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(waits_for_a_key(pty, prompt));
  send_keys(pty, "a");
  PtyReport report = await_report(pty);
  EXPECT_EQ(report.exit_code, 0) << "the terminal showed: " << pty.seen;
  // On the terminal the caret form must appear and the raw control bytes never.
  EXPECT_NE(pty.seen.find(shown), std::string::npos) << pty.seen;
  EXPECT_EQ(pty.seen.find(raw), std::string::npos);

  // With no terminal, standard output carries the name's bytes as they are, escape and control
  // bytes included.
  Result redirected = run_dorvane({"a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(redirected.exit_code, 0);
  EXPECT_NE(redirected.out.find(" filename:x\x1b[2J\x01\x7f.txt\n"), std::string::npos);
}
