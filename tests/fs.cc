// SPDX-License-Identifier: MIT
#include "tests/fs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Reads in 64 KiB chunks until read returns 0 or an error; a file that cannot be opened gives the
// same empty string as an empty file.
std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before
  // returning; a failed open is silently ignored.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  // Throws std::filesystem::filesystem_error when `dir` cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Workdir::Workdir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp replaces the six X's in place.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/dorvane-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  // When mkdtemp fails, path stays empty and the destructor removes nothing.
  if (made) path = made;
}

Workdir::~Workdir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

int shell(const std::string& cwd, const std::string& command) {
  // When cd fails, the command never runs and cd's status is returned.
  std::string line = "cd '" + cwd + "' && " + command;
  int status = system(line.c_str());
  // A command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_command(const std::string& name) {
  return shell("/", "command -v '" + name + "' >/dev/null 2>&1") == 0;
}

testing::AssertionResult installed(const char* command) {
  if (have_command(command)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << command << " is not installed (.ci/run installs it)";
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  // Returns 0 when lstat fails, so tests can check that a file was not written.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
