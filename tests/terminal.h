// SPDX-License-Identifier: MIT
// What the tests of dorvane on a terminal share between the Linux build on a
// pseudo-terminal (pause_test.cc) and the Windows build on Wine's console
// (console_test.cc): the keys that end the key wait, how a run on the
// terminal is checked, and what the terminal showed.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty.h"

// The text with each line feed as CR LF: as a terminal shows the output, and
// as the Windows build writes it.
std::string on_terminal(std::string_view text);

// How long a test waits for what the terminal should show.
constexpr int kLimitMs = 30 * 1000;

// The prompt's line ends in " ]" and a line end: on Linux in the bytes
// stored, under Wine as converted from the console's code page.
constexpr char kPromptEnd[] = " ]";

// A key as the terminal sends it: each in kKeys ends the key wait.
struct Key {
  const char* label;
  const char* bytes;
};

inline const std::vector<Key> kKeys = {
    {"a letter", "a"},
    {"Enter", "\r"},
    {"Ctrl+C", "\x03"},
#ifndef DORVANE_WINE
    // Not under Wine: Wine's console holds a lone ESC from the terminal as the
    // start of a sequence, and no key event comes of it.
    {"Escape", "\x1b"},
#endif
    {"an arrow key", "\x1b[A"},
    {"F1", "\x1bOP"},
    {"F5", "\x1b[15~"},
    {"Ctrl+Shift+arrow", "\x1b[1;6D"},
    {"Alt+x", "\x1bx"},
};

// A run that ends in the key wait: its input, what the terminal shows once
// the prompt is complete (all of it on Linux, the prompt's end under Wine)
// and the exit code the driver chooses.
struct WaitingRun {
  const char* input;  // in a directory that holds an empty archive a.zip
  std::string shown;
  int exit_code;
};

// A key pressed in the wait after a run.
struct KeyCase {
  WaitingRun run;
  Key key;
};

// Every key of kKeys after each of `runs`.
std::vector<KeyCase> key_cases(const std::vector<WaitingRun>& runs);
// Names a case "Ctrl_C_after_missing_zip".
std::string key_case_name(const testing::TestParamInfo<KeyCase>& info);
void PrintTo(const KeyCase& c, std::ostream* out);

class EachKey : public testing::TestWithParam<KeyCase> {};

// Runs dorvane on the case's input on a terminal, presses its key once it
// waits, and checks that the key ended the wait whole and unseen: the
// driver's exit code, no signal, the terminal's mode restored, nothing of
// the key left unread or echoed, and the output written, in full, only by a
// successful run.
void expect_key_ends_the_wait(const KeyCase& c);

// Runs dorvane on an empty archive on a terminal and types a key while it
// works: the key is kept, ends the wait, and leaves nothing behind.
void expect_key_typed_before_the_wait_ends_it();

// A run that ends by itself on a terminal, without a prompt or a wait.
struct NoWait {
  const char* label;
  std::vector<std::string> args;  // in a directory holding an empty archive a.zip
  int exit_code;
};

inline const std::vector<NoWait> kNoWaits = {
    {"-n", {"-n", "a.zip"}, 0},
    {"--no-wait on a missing file", {"--no-wait", "missing.zip"}, 1},
    {"-n on several archives", {"-n", "a.zip", "missing.zip"}, 1},
    {"-n with an unknown option", {"-nx", "a.zip"}, 2},
    {"-n with -w", {"-nw", "a.zip"}, 0},
};

// Runs with options, neither -n nor -w among them: on Linux no wait, so that
// a job under a pseudo-terminal ends; on Windows a wait where the console
// holds no other process, as Wine's console on a terminal does.
inline const std::vector<NoWait> kOptionRunsWithoutWait = {
    {"--help", {"--help"}, 0},
    {"--version", {"--version"}, 0},
    {"options", {"-u", "a.zip"}, 0},
    {"--check -q", {"-q", "--check", "a.zip"}, 0},
    {"a usage error", {"-z", "a.zip"}, 2},
    {"an option after the archive", {"a.zip", "-q"}, 0},
};

class EndsWithoutAKey : public testing::TestWithParam<NoWait> {};

// Runs dorvane on a terminal and types a key as it starts: it ends by itself
// with the case's exit code, shows no prompt, and leaves the terminal's mode
// and the key as they were.
void expect_end_without_a_key(const NoWait& c);

// Runs dorvane on an empty archive on a terminal in `locale`, standard output
// in a file: the terminal shows `prompt` before a key is pressed, the key
// ends the run, and the file holds the bytes redirected output always held.
// Returns what the terminal showed between the supervisor's markers.
std::string expect_prompt_with_output_in_a_file(const char* locale, std::string_view prompt);

// Runs dorvane on an archive whose entry name holds control bytes (see
// make_control_name_zip), presses a key once the terminal shows `prompt`:
// the terminal shows `shown`, the name in caret notation, and never `raw`, a
// sequence of those bytes; redirected output keeps the name as stored.
void expect_control_bytes_in_caret_notation(std::string_view prompt, std::string_view shown,
                                            std::string_view raw);
