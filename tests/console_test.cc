// The Windows build on Wine's console: Wine turns a pseudo-terminal, the
// controlling terminal and standard input of the wine command, into a console
// whose input is key events and whose output goes back to the terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

constexpr int kLimitMs = 30 * 1000;

// Wine's console writes the text converted from the console's code page,
// framed by its own cursor sequences; the prompt ends in " ]".
constexpr std::string_view kPromptEnd = " ]";

// What the terminal showed after the prompt and before the supervisor's
// report, without Wine's cursor sequences.
std::string after_prompt(const Pty& pty) {
  size_t from = pty.seen.find(kPromptEnd);
  if (from == std::string::npos) return "(no prompt)";
  from = pty.seen.find('\n', from);
  if (from == std::string::npos) return "(no line end after the prompt)";
  std::string shown = pty.seen.substr(from + 1, pty.seen.find("@@exit=", from) - from - 1);
  for (std::string_view cursor : {"\x1b[?25h", "\x1b[?25l"})
    for (size_t at; (at = shown.find(cursor)) != std::string::npos;) shown.erase(at, cursor.size());
  return shown;
}

TEST(Console, EachKeyEndsTheWaitUnseen) {
  const struct {
    const char* label;
    std::string keys;
  } keys[] = {
      // Not Escape alone: Wine's console holds a lone ESC from the terminal
      // as the start of a sequence, and no key event comes of it.
      {"a letter", "x"},
      {"Enter", "\r"},
      {"Ctrl+C", "\x03"},
      {"an arrow key", "\x1b[A"},
      {"F1", "\x1bOP"},
      {"F5", "\x1b[15~"},
      {"Ctrl+Shift+arrow", "\x1b[1;6D"},
      {"Alt+x", "\x1bx"},
  };
  // The exit code is the one the driver chose, whatever the key.
  const struct {
    const char* input;
    int exit_code;
  } runs[] = {{"missing.zip", 1}, {"a.zip", 0}};
  for (const auto& run : runs) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(k.label) + " after " + run.input);
      Workdir dir;
      write_file(dir / "a.zip", kEndOnly);
      Pty pty = start_on_pty({run.input}, {.cwd = dir.path, .stdin_path = ""});
      ASSERT_TRUE(read_until(pty, kPromptEnd, kLimitMs)) << pty.seen;
      EXPECT_FALSE(read_until(pty, "@@exit=", 300)) << "the wait ended without a key";
      send(pty, k.keys);
      PtyReport report = finish(pty);
      EXPECT_EQ(report.exit_code, run.exit_code);
      EXPECT_EQ(report.signal, 0);
      EXPECT_TRUE(report.mode_restored);
      EXPECT_EQ(report.left, 0) << "part of the key was left for the shell";
      EXPECT_EQ(after_prompt(pty), "") << "the key was echoed";
      EXPECT_EQ(exists(dir / "a.zip.fixed.zip"), run.exit_code == 0);
    }
  }
}

// A key typed while the archive was processed is kept and ends the wait.
TEST(Console, KeyTypedBeforeTheWait) {
  Workdir dir;
  write_file(dir / "a.zip", kEndOnly);
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_GT(dorvane_pid(pty), 0);
  ASSERT_TRUE(wait_raw_mode(pty, kLimitMs));  // Wine's console reads the terminal
  send(pty, "k");
  PtyReport report = finish(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_EQ(report.left, 0);
  EXPECT_TRUE(report.mode_restored);
}

// Messages are shown as their Japanese text whatever the console's code
// page: here Wine's console on a UTF-8 terminal.
TEST(Console, MessagesInTheTerminalsCharacterSet) {
  const struct {
    const char* input;
    std::string message;
    int exit_code;
  } runs[] = {{"a.zip", kDoneUtf8, 0}, {"missing.zip", kNotFoundUtf8, 1}};
  auto line = [](const std::string& text) { return text.substr(0, text.size() - 1); };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.input);
    Workdir dir;
    write_file(dir / "a.zip", kEndOnly);
    Pty pty = start_on_pty({run.input}, {.cwd = dir.path, .locale = "C.UTF-8", .stdin_path = ""});
    ASSERT_TRUE(read_until(pty, line(kPromptUtf8), kLimitMs)) << pty.seen;
    send(pty, "x");
    EXPECT_EQ(finish(pty).exit_code, run.exit_code);
    EXPECT_NE(pty.seen.find(line(run.message)), std::string::npos) << pty.seen;
  }
}

// Names on the console get control bytes in caret notation, so a crafted
// name cannot drive the terminal behind it; redirected output keeps them.
TEST(Console, ControlBytesInNames) {
  Workdir dir;
  ASSERT_TRUE(make_control_name_zip(dir.path, "a.zip"));
  Pty pty = start_on_pty({"a.zip"}, {.cwd = dir.path, .stdin_path = ""});
  ASSERT_TRUE(read_until(pty, kPromptEnd, kLimitMs));
  send(pty, "a");
  PtyReport report = finish(pty);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_NE(pty.seen.find(" filename:x^[[2J^A^?.txt"), std::string::npos) << pty.seen;
  EXPECT_EQ(pty.seen.find("\x1b[2J"), std::string::npos);

  Result redirected = run_dorvane({"a.zip"}, {.cwd = dir.path});
  EXPECT_EQ(redirected.exit_code, 0);
  EXPECT_NE(redirected.out.find(" filename:x\x1b[2J\x01\x7f.txt\n"), std::string::npos);
}

}  // namespace
