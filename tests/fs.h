// SPDX-License-Identifier: MIT
// Files and directories the tests make, read and look at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);  // without following a final link
// The mode of `path` (type and permissions), without following a final
// link; 0 where there is none.
unsigned mode_of(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);  // sorted, no . and ..

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
struct Workdir {
  Workdir();
  ~Workdir();
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command in `cwd`; returns its exit status (-1 when it did not
// exit normally).
int shell(const std::string& cwd, const std::string& command);
bool have_command(const std::string& name);
// Fails the test when a tool it needs is missing.
testing::AssertionResult installed(const char* command);
