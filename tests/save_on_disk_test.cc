// SPDX-License-Identifier: MIT
// The save over the system's files and signals: the primitives that only the
// repair in a copy uses (the copy inside the kernel, reads and writes at
// offsets, the replace), a named pipe as the input, and signals held while
// the temporary file exists. The policy over the fake is cli/save_test.cc's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cli/save.h"
#include "tests/copy_and_patch.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

// A new directory for one test, removed with all it holds.
class SystemDirectory : public testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("dorvane-files-test-" + std::to_string(getpid()) + "-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string contents(const std::filesystem::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(bytes).str();
  }
  void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::set<std::filesystem::path> names() {
    std::set<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      found.insert(entry.path().filename());
    return found;
  }
};

// Copied (inside the kernel where offered), read and patched at offsets, put
// in place: with an output already there and without, over several steps.
TEST_F(SystemDirectory, RepairInCopy) {
  const std::string input = repeated(2 * kCopyStep + 77);
  write(dir / "in.zip", input);
  std::string want = input;
  want.replace(kPatchAt, kPatch.size(), kPatch);
  for (bool output_exists : {false, true}) {
    SCOPED_TRACE(output_exists ? "over an output" : "no output");
    if (output_exists) write(dir / "out.zip", "the output of an earlier run");
    Patcher patcher{.fake = nullptr, .verdict = Outcome::done};
    EXPECT_EQ(repair_in_copy(system_disk(), system_interrupts(), (dir / "in.zip").c_str(),
                             (dir / "out.zip").c_str(), patch_copy, &patcher),
              Outcome::done);
    EXPECT_TRUE(patcher.seen == input) << "the copy differs from the input";
    EXPECT_TRUE(contents(dir / "out.zip") == want) << "the output is not the input as patched";
    EXPECT_EQ(names(), (std::set<std::filesystem::path>{"in.zip", "out.zip"}));
  }
}

// Refused by the patch step: no temporary file, the output as it was.
TEST_F(SystemDirectory, RepairInCopyRefused) {
  write(dir / "in.zip", repeated(1000));
  write(dir / "out.zip", "the output of an earlier run");
  Patcher patcher{.fake = nullptr, .verdict = Outcome::broken};
  EXPECT_EQ(repair_in_copy(system_disk(), system_interrupts(), (dir / "in.zip").c_str(),
                           (dir / "out.zip").c_str(), patch_copy, &patcher),
            Outcome::broken);
  EXPECT_EQ(contents(dir / "out.zip"), "the output of an earlier run");
  EXPECT_EQ(names(), (std::set<std::filesystem::path>{"in.zip", "out.zip"}));
}

#ifndef _WIN32
// A named pipe has no length: read to its end, in the pieces a pipe gives.
TEST_F(SystemDirectory, RepairInCopyOfAPipe) {
  const std::string input = repeated(kCopyStep + 77);
  ASSERT_EQ(mkfifo((dir / "in.zip").c_str(), 0600), 0);
  std::thread writer([&] { write(dir / "in.zip", input); });
  Patcher patcher{.fake = nullptr, .verdict = Outcome::done};
  const Outcome status =
      repair_in_copy(system_disk(), system_interrupts(), (dir / "in.zip").c_str(),
                     (dir / "out.zip").c_str(), patch_copy, &patcher);
  writer.join();
  EXPECT_EQ(status, Outcome::done);
  std::string want = input;
  want.replace(kPatchAt, kPatch.size(), kPatch);
  EXPECT_TRUE(contents(dir / "out.zip") == want) << "the output is not the input as patched";
}

volatile sig_atomic_t terminations = 0;

// SIGTERM caught rather than fatal for a test's length, and SIGPIPE ignored.
class SystemSignals : public SystemDirectory {
 protected:
  struct sigaction saved_term, saved_pipe;
  void SetUp() override {
    SystemDirectory::SetUp();
    terminations = 0;
    struct sigaction count = {};
    count.sa_handler = [](int) { terminations = terminations + 1; };
    sigaction(SIGTERM, &count, &saved_term);
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    sigaction(SIGTERM, &saved_term, nullptr);
    signal(SIGPIPE, SIG_DFL);
    SystemDirectory::TearDown();
  }
};

// A signal that arrives while the temporary file exists ends the copy of a
// long stream: the file is removed, then the signal is delivered.
TEST_F(SystemSignals, AHeldSignalEndsTheCopy) {
  ASSERT_EQ(mkfifo((dir / "in.zip").c_str(), 0600), 0);
  const pthread_t copier = pthread_self();
  std::atomic<bool> returned = false;
  std::thread writer([&] {
    const int fd = open((dir / "in.zip").c_str(), O_WRONLY);
    // Once the temporary file exists, the signal is held.
    while (names().size() < 2 && !returned)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pthread_kill(copier, SIGTERM);
    // 64 MiB at most, to its end should the copy not give up.
    const std::string piece = repeated(65536);
    for (int i = 0; i < 1024 && ::write(fd, piece.data(), piece.size()) > 0; ++i) {
    }
    close(fd);
  });
  Patcher patcher{.fake = nullptr, .verdict = Outcome::done};
  const Outcome status =
      repair_in_copy(system_disk(), system_interrupts(), (dir / "in.zip").c_str(),
                     (dir / "out.zip").c_str(), patch_copy, &patcher);
  const int delivered = terminations;
  returned = true;
  writer.join();
  EXPECT_EQ(status, Outcome::interrupted);
  EXPECT_EQ(delivered, 1) << "the signal was not delivered at the release";
  EXPECT_EQ(patcher.calls, 0);
  EXPECT_EQ(names(), std::set<std::filesystem::path>{"in.zip"});
}

// A signal blocked and pending before the run stays so after it: it does not
// end the copy.
TEST_F(SystemSignals, ASignalBlockedBeforeDoesNotEndTheCopy) {
  write(dir / "in.zip", repeated(2 * kCopyStep));
  sigset_t term, saved;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &saved);
  raise(SIGTERM);
  Patcher patcher{.fake = nullptr, .verdict = Outcome::done};
  const Outcome status =
      repair_in_copy(system_disk(), system_interrupts(), (dir / "in.zip").c_str(),
                     (dir / "out.zip").c_str(), patch_copy, &patcher);
  const int delivered = terminations;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  EXPECT_EQ(status, Outcome::done);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(terminations, 1);
}
#endif

}  // namespace
