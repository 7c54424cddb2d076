// The key wait, with dorvane on a pseudo-terminal that is its controlling
// terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/harness.h"

namespace {

constexpr int kLimitMs = 30 * 1000;

// The terminal turns each line feed of the output into CR LF.
std::string on_terminal(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
    text.insert(at, "\r");
  return text;
}

// What the terminal showed between the prompt and the supervisor's report.
std::string after_prompt(const Pty& pty) {
  const std::string prompt = on_terminal(kPromptText);
  size_t from = pty.seen.find(prompt);
  if (from == std::string::npos) return "(no prompt)";
  from += prompt.size();
  return pty.seen.substr(from, pty.seen.find("@@exit=", from) - from);
}

TEST(Pause, EachKeyEndsTheWaitWholeAndUnseen) {
  const struct {
    const char* label;
    std::string keys;
  } cases[] = {
      {"a letter", "a"},          {"Enter", "\r"},
      {"Ctrl+C", "\x03"},         {"Escape", "\x1b"},
      {"an arrow key", "\x1b[A"}, {"F1", "\x1bOP"},
      {"F5", "\x1b[15~"},         {"Ctrl+Shift+arrow", "\x1b[1;6D"},
      {"Alt+x", "\x1bx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    Pty pty = start_on_pty({"missing.zip"}, {.cwd = dir.path, .stdin_path = ""});
    ASSERT_TRUE(read_until(pty, on_terminal(kNotFoundText + kPromptText), kLimitMs));
    ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
    send(pty, c.keys);
    PtyReport report = finish(pty);
    // Ctrl+C is an ordinary key: the exit code is the one the driver chose.
    EXPECT_EQ(report.exit_code, 1);
    EXPECT_EQ(report.signal, 0);
    EXPECT_TRUE(report.mode_restored);
    EXPECT_EQ(report.left, 0) << "part of the key was left for the shell";
    EXPECT_EQ(after_prompt(pty), "") << "the key was echoed";
  }
}

TEST(Pause, SuccessfulRunWaitsToo) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(read_until(
      pty, on_terminal("end  of  central directory\n\n" + kDoneText + kPromptText), kLimitMs));
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  // Still waiting: nothing reported yet.
  EXPECT_FALSE(read_until(pty, "@@exit=", 300));
  send(pty, "q");
  PtyReport report = finish(pty);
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
  send(pty, " ");
  PtyReport report = finish(pty);
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_EQ(report.stdin_offset, 0);
  EXPECT_TRUE(report.mode_restored);
}

// A key typed while the archive was processed is kept and ends the wait.
TEST(Pause, KeyTypedBeforeTheWait) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_GT(dorvane_pid(pty), 0);
  send(pty, "k");
  PtyReport report = finish(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_EQ(report.left, 0);
  EXPECT_TRUE(report.mode_restored);
}

// A termination signal during the wait ends the process, but only after the
// terminal has its mode back.
TEST(Pause, SignalDuringTheWaitRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Workdir dir;
    Pty pty = start_on_pty({"missing.zip"}, {.cwd = dir.path, .stdin_path = ""});
    pid_t pid = dorvane_pid(pty);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
    kill(pid, sig);
    PtyReport report = finish(pty);
    EXPECT_EQ(report.signal, sig);
    EXPECT_TRUE(report.mode_restored);
  }
}

// Messages reach the terminal in its locale's character set; the trace and
// anything not written to the terminal stay as they are.
TEST(Pause, MessagesInTheTerminalsCharacterSet) {
  const std::string broken = "end  of  central directory\n\nsig not found\n sig 21,00,00,00\n";
  const struct {
    const char* label;
    const char* locale;
    const char* input;
    std::string shown;  // on the terminal, before the terminal's CR LF
  } cases[] = {
      {"repaired, UTF-8", "C.UTF-8", "a.zip",
       "end  of  central directory\n\n" + kDoneUtf8 + kPromptUtf8},
      {"missing, UTF-8", "C.UTF-8", "missing.zip", kNotFoundUtf8 + kPromptUtf8},
      {"broken, UTF-8", "C.UTF-8", "broken.zip", broken + kBrokenUtf8 + kPromptUtf8},
      {"repaired, C locale", "C", "a.zip",
       "end  of  central directory\n\n" + kDoneText + kPromptText},
      {"broken, C locale", "C", "broken.zip", broken + kBrokenText + kPromptText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "a.zip", kEndOnly);
    write_file(dir / "broken.zip", kEndOnly + "!");
    Pty pty = start_on_pty({c.input}, {.cwd = dir.path, .locale = c.locale, .stdin_path = ""});
    ASSERT_TRUE(read_until(pty, "@@pid=", kLimitMs));
    ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
    send(pty, "a");
    finish(pty);
    const std::string seen = pty.seen.substr(pty.seen.find("@@", 2) + 2);
    EXPECT_EQ(seen.substr(0, seen.find("@@exit=")), on_terminal(c.shown));
  }

  // Standard output in a file, the terminal still the controlling one: the
  // file gets the bytes as stored.
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty(
      {"a.zip"},
      {.cwd = dir.path, .locale = "C.UTF-8", .stdin_path = "", .stdout_path = dir / "out.txt"});
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send(pty, "a");
  EXPECT_EQ(finish(pty).exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.txt"), "end  of  central directory\n\n" + kDoneText + kPromptText);
}

// Names are shown on a terminal with control bytes in caret notation, so a
// crafted name cannot drive it; redirected output keeps them as stored.
TEST(Pause, ControlBytesInNamesOnATerminal) {
  Workdir dir;
  ASSERT_TRUE(make_control_name_zip(dir.path, "a.zip"));
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, on_terminal(kPromptText), kLimitMs));
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));
  send(pty, "a");
  PtyReport report = finish(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_NE(pty.seen.find(" filename:x^[[2J^A^?.txt\r\n"), std::string::npos) << pty.seen;
  EXPECT_EQ(pty.seen.find('\x1b'), std::string::npos);

  Result redirected = run_dorvane({"a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(redirected.exit_code, 0);
  EXPECT_NE(redirected.out.find(" filename:x\x1b[2J\x01\x7f.txt\n"), std::string::npos);
}

}  // namespace
