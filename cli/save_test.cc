// SPDX-License-Identifier: MIT
// The open, copy and save policy of cli/save.cc over an in-memory file system that
// fails on demand: every failure path of the save, without root or a full
// disk. The system's files and signals under the same policy are
// tests/save_on_disk_test.cc's, the whole runs tests/command_test.cc's.
#include "cli/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cli/walk-repair.h"
#include "repair/walk.h"
#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/copy_and_patch.h"
#include "tests/fake_files.h"
#include "tests/trace_string.h"

namespace {

using ::PrintTo;

constexpr uint64_t kNone = ~uint64_t{0};
// The transfer limit the rows run under: below the size of what they read or
// write, so that every row shows the requests split at the limit.
constexpr uint64_t kRowTransfer = 16;

// ---- Save ----

// Writes bytes[0, length) as the file at `path` through save_with.
Outcome save_output(Disk& disk, Interrupts& interrupts, const Destination& to, const uint8_t* bytes,
                    uint64_t length) {
  struct Bytes {
    const uint8_t* bytes;
    uint64_t length;
  } b{bytes, length};
  return save_to(
      disk, interrupts, to,
      [](void* context, Disk& disk, Interrupts&, File file) {
        const Bytes& b = *static_cast<const Bytes*>(context);
        return write_all(disk, file, b.bytes, b.length) ? Outcome::done : Outcome::write_failed;
      },
      &b);
}

// What breaks in a save.
enum class Breaks { none, hold, create, write, close, replace, all_names_taken };

struct SaveCase {
  const char* label;
  Breaks failure;
  bool output_exists;
  uint64_t write_fails_after = 0;  // for Breaks::write
  uint64_t write_piece = ~uint64_t{0};
};

const SaveCase kSaveCases[] = {
    {"saved", Breaks::none, false},
    {"saved_over_existing_output", Breaks::none, true},
    {"saved_in_short_writes", Breaks::none, true, 0, 7},
    {"hold_fails", Breaks::hold, true},
    {"create_fails", Breaks::create, true},
    {"create_fails_no_output", Breaks::create, false},
    {"write_fails_at_once", Breaks::write, true, 0},
    {"write_fails_after_some_bytes", Breaks::write, true, 5},
    {"write_fails_after_short_writes", Breaks::write, true, 20, 3},
    {"write_fails_no_output", Breaks::write, false, 5},
    {"close_fails", Breaks::close, true},
    {"replace_fails", Breaks::replace, true},
    {"replace_fails_no_output", Breaks::replace, false},
    {"all_100_names_taken", Breaks::all_names_taken, true},
};

// The temporary file's name for `attempt` beside "dir/out.zip" in the fake.
Path temp_path(int attempt) {
  return path_of("dir/.dorvane-4321-" + std::to_string(attempt) + ".tmp");
}

class Save : public testing::TestWithParam<SaveCase> {};

TEST_P(Save, Case) {
  const SaveCase& c = GetParam();
  FakeFiles fake;
  const Path output = path_of("dir/out.zip");
  const std::string previous = "the output of an earlier run";
  if (c.output_exists) fake.files[output] = previous;
  // Files of another run, whose names are not to be taken or touched.
  const int taken = c.failure == Breaks::all_names_taken ? 100 : 0;
  for (int attempt = 0; attempt < taken; ++attempt) fake.files[temp_path(attempt)] = "theirs";
  const auto before = fake.files;
  fake.fail_hold = c.failure == Breaks::hold;
  fake.fail_create = c.failure == Breaks::create;
  if (c.failure == Breaks::write) fake.write_fails_after = c.write_fails_after;
  fake.write_piece = c.write_piece;
  fake.transfer_limit = kRowTransfer;
  fake.fail_close = c.failure == Breaks::close;
  fake.fail_replace = c.failure == Breaks::replace;

  const std::string bytes = repeated(64);
  const bool ok =
      save_output(fake, fake, {Target::file, output.c_str()},
                  reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == Outcome::done;

  EXPECT_EQ(ok, c.failure == Breaks::none);
  if (ok) {
    auto after = before;
    after[output] = bytes;
    EXPECT_EQ(fake.files, after) << "the output is not all that changed";
  } else {
    EXPECT_EQ(fake.files, before) << "a failed save changed the file system";
  }
  EXPECT_TRUE(fake.open_files.empty()) << "the temporary file was left open";
  EXPECT_LE(fake.largest_write, kRowTransfer);
  EXPECT_FALSE(fake.created_unheld) << "a temporary file was made with interrupts not held";
  EXPECT_FALSE(fake.temp_outlived_hold) << "a temporary file still existed at the release";
  EXPECT_FALSE(fake.held);
  EXPECT_EQ(fake.releases, fake.holds);
  const bool none_made = c.failure == Breaks::hold || c.failure == Breaks::create ||
                         c.failure == Breaks::all_names_taken;
  EXPECT_EQ(fake.created, none_made ? std::vector<Path>{} : std::vector<Path>{temp_path(0)});
  // A failure names the output, with the system's error where a call failed.
  if (!ok) {
    const Failure& failed = last_failure();
    EXPECT_EQ(failed.place, Place::output);
    EXPECT_EQ(Path(failed.path), output);
    const bool system = c.failure != Breaks::hold && c.failure != Breaks::all_names_taken;
    EXPECT_EQ(failed.error, system ? FakeFiles::kError : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Save, testing::ValuesIn(kSaveCases), ByLabel());

// A length beyond kMaxTransfer: no one write asks for more. The fake fails
// after a few bytes, so a small buffer will do.
TEST(Files, SaveWritesInPiecesOfAtMostTheTransferLimit) {
  FakeFiles fake;
  fake.write_fails_after = 10;
  const uint8_t bytes[16] = {};
  EXPECT_EQ(save_output(fake, fake, {Target::file, path_of("out.zip").c_str()}, bytes,
                        3 * kMaxTransfer + 5),
            Outcome::write_failed);
  EXPECT_EQ(fake.largest_write, kMaxTransfer);
  EXPECT_TRUE(fake.files.empty());
}

TEST(Files, SaveTakesTheFirstFreeName) {
  FakeFiles fake;
  for (int attempt = 0; attempt < 3; ++attempt) fake.files[temp_path(attempt)] = "theirs";
  const auto before = fake.files;
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(
      save_output(fake, fake, {Target::file, path_of("dir/out.zip").c_str()}, bytes, sizeof bytes),
      Outcome::done);
  EXPECT_EQ(fake.created, std::vector<Path>{temp_path(3)});
  for (const auto& [path, contents] : before) EXPECT_EQ(fake.files[path], contents);
}

// The temporary file is made in the output's directory: the part of the
// path up to its last separator.
TEST(Files, TemporaryFileName) {
  struct Row {
    const char* output;
    const char* temp;  // for pid 4321, first attempt
  };
  const Row rows[] = {
      {"out.zip", ".dorvane-4321-0.tmp"},
      {"dir/out.zip", "dir/.dorvane-4321-0.tmp"},
      {"/a/b/out.zip", "/a/b/.dorvane-4321-0.tmp"},
      {"dir/", "dir/.dorvane-4321-0.tmp"},
#ifdef _WIN32
      {"dir\\out.zip", "dir\\.dorvane-4321-0.tmp"},
      {"C:out.zip", "C:.dorvane-4321-0.tmp"},
      {"C:\\dir/sub\\out.zip", "C:\\dir/sub\\.dorvane-4321-0.tmp"},
#else
      // A backslash or colon is part of a POSIX name.
      {"dir\\out.zip", ".dorvane-4321-0.tmp"},
      {"C:out.zip", ".dorvane-4321-0.tmp"},
      {"a/C:\\out.zip", "a/.dorvane-4321-0.tmp"},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    FakeFiles fake;
    const uint8_t bytes[] = {1};
    EXPECT_EQ(
        save_output(fake, fake, {Target::file, path_of(row.output).c_str()}, bytes, sizeof bytes),
        Outcome::done);
    EXPECT_EQ(fake.created, std::vector<Path>{path_of(row.temp)});
  }
}

TEST(Files, TemporaryFileNameWithTheLargestProcessId) {
  FakeFiles fake;
  fake.pid = ~uint64_t{0};
  const uint8_t bytes[] = {1};
  EXPECT_EQ(
      save_output(fake, fake, {Target::file, path_of("out.zip").c_str()}, bytes, sizeof bytes),
      Outcome::done);
  EXPECT_EQ(fake.created, std::vector<Path>{path_of(".dorvane-18446744073709551615-0.tmp")});
}

// A directory too long for the temporary file's name fails the save before
// anything is made: a name fits in any path the system takes.
TEST(Files, SaveFailsWhereTheTemporaryNameDoesNotFit) {
  for (size_t dir_len : {kPathCapacity - 100, kPathCapacity + 100}) {
    SCOPED_TRACE(dir_len);
    FakeFiles fake;
    const Path output = path_of(std::string(dir_len, 'd') + "/out.zip");
    const uint8_t bytes[] = {1};
    const bool ok = save_output(fake, fake, {Target::file, output.c_str()}, bytes, sizeof bytes) ==
                    Outcome::done;
    if (dir_len < kPathCapacity) {
      EXPECT_TRUE(ok);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(fake.created.empty());
      EXPECT_TRUE(fake.files.empty());
    }
    EXPECT_EQ(fake.releases, fake.holds);
  }
}

// ---- Destinations: in place and standard output ----

struct DestinationCase {
  const char* label;
  Target target;
  Outcome want;
  Place place;                                // named by a failure
  uint64_t write_fails_after = ~uint64_t{0};  // bytes a file takes before a write fails
  bool fail_copy_mode = false;
  bool fail_replace = false;
  bool fail_create = false;
  bool no_temp_directory = false;
  uint64_t stdout_fails_after = ~uint64_t{0};
};

// Whatever fails, the input is as it was and no file is left; for standard
// output, nothing reaches it unless the archive was made whole first (a
// reader that goes away part way through the copy out sees its part).
const DestinationCase kDestinationCases[] = {
    {"in_place", Target::in_place, Outcome::done, Place::input},
    {"in_place_write_fails_half_way", Target::in_place, Outcome::write_failed, Place::output, 30},
    {"in_place_mode_not_kept", Target::in_place, Outcome::write_failed, Place::output, ~0u, true},
    {"in_place_replace_fails", Target::in_place, Outcome::write_failed, Place::output, ~0u, false,
     true},
    {"stdout", Target::standard_output, Outcome::done, Place::input},
    {"stdout_scratch_write_fails_half_way", Target::standard_output, Outcome::write_failed,
     Place::scratch, 30},
    {"stdout_scratch_not_made", Target::standard_output, Outcome::write_failed, Place::scratch, ~0u,
     false, false, true},
    {"stdout_no_temp_directory", Target::standard_output, Outcome::write_failed, Place::scratch,
     ~0u, false, false, false, true},
    {"stdout_copy_out_fails", Target::standard_output, Outcome::write_failed,
     Place::standard_output, ~0u, false, false, false, false, 0},
    {"stdout_copy_out_fails_half_way", Target::standard_output, Outcome::write_failed,
     Place::standard_output, ~0u, false, false, false, false, 40},
};

class Destinations : public testing::TestWithParam<DestinationCase> {};

TEST_P(Destinations, Case) {
  const DestinationCase& c = GetParam();
  FakeFiles fake;
  const Path input = path_of("dir/in.zip");
  fake.files[input] = "the input as it was";
  fake.modes[input] = 0640;
  const auto before = fake.files;
  fake.write_fails_after = c.write_fails_after;
  fake.fail_copy_mode = c.fail_copy_mode;
  fake.fail_replace = c.fail_replace;
  fake.fail_create = c.fail_create;
  fake.no_temp_directory = c.no_temp_directory;
  fake.stdout_fails_after = c.stdout_fails_after;
  fake.transfer_limit = kRowTransfer;

  const std::string bytes = repeated(64);
  const Destination to{c.target, c.target == Target::in_place ? input.c_str() : nullptr};
  EXPECT_EQ(
      save_output(fake, fake, to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      c.want);

  auto after = before;
  if (c.want == Outcome::done && c.target == Target::in_place) after[input] = bytes;
  if (c.target == Target::standard_output) {
    const uint64_t out = c.want == Outcome::done         ? bytes.size()
                         : c.stdout_fails_after != kNone ? c.stdout_fails_after
                                                         : 0;
    if (out > 0 || c.stdout_fails_after == 0) after[path_of("<stdout>")] = bytes.substr(0, out);
  }
  EXPECT_EQ(fake.files, after);
  EXPECT_EQ(fake.modes[input], 0640) << "the input's mode was not kept";
  EXPECT_EQ(fake.modes.size(), 1u);
  EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
  EXPECT_FALSE(fake.held);
  EXPECT_EQ(fake.releases, fake.holds);
  for (const Path& made : fake.created)
    EXPECT_EQ(made.substr(0, 4), path_of(c.target == Target::in_place ? "dir/" : "tmp/"));
  // A failure names what failed: the archive in place, the scratch folder
  // (none where it is unknown), standard output; with the system's error
  // where a call failed.
  if (c.want != Outcome::done) {
    const Failure& failed = last_failure();
    EXPECT_EQ(failed.place, c.place);
    const Path named = failed.path == nullptr ? Path() : Path(failed.path);
    EXPECT_EQ(named, c.place == Place::output    ? input
                     : c.no_temp_directory       ? Path()
                     : c.place == Place::scratch ? path_of("tmp/")
                                                 : Path());
    EXPECT_EQ(failed.error, c.no_temp_directory ? 0 : FakeFiles::kError);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Destinations, testing::ValuesIn(kDestinationCases), ByLabel());

// What stands at the path of a file or of the archive in place: links are
// followed to the file they name, which is replaced while they stay, but a
// link that leads to the input ("dir/in.zip") is replaced itself; a loop of
// links fails with the system's reason; a directory fails the save before
// anything is made; a device is written into once the archive is whole in a
// scratch file, and never replaced, and a failed close of it fails the save
// (the archive it took stays); an earlier file keeps its permission
// bits, and in place its whole mode and owner too; a new file gets the
// umask's.
struct AtPathCase {
  const char* label;
  Target target;
  void (*prepare)(FakeFiles& fake);  // what stands at "dir/out.zip" or "dir/in.zip"
  Outcome want;
  const char* written = "";  // the file or device that gets the archive
  int mode = -1;             // of `written` after, where it has one
  int owner = -1;            // of `written` after, where it has one
  bool fail_open_write = false;
  bool nothing_made = false;   // refused before a temporary or scratch file is made
  bool link_replaced = false;  // the link at the path is replaced by the file
  int error = -1;              // the system's error a failure gives, where checked
};

const AtPathCase kAtPathCases[] = {
    {"link", Target::file,
     [](FakeFiles& f) {
       f.put_link("dir/out.zip", "real.zip");
       f.put("dir/real.zip", "old", 0640);
     },
     Outcome::done, "dir/real.zip", 0640},
    {"links_absolute_then_relative", Target::file,
     [](FakeFiles& f) {
       f.put_link("dir/out.zip", "/abs/mid.zip");
       f.put_link("/abs/mid.zip", "x/real.zip");
       f.put("/abs/x/real.zip", "old");
     },
     Outcome::done, "/abs/x/real.zip"},
    {"dangling_link", Target::file, [](FakeFiles& f) { f.put_link("dir/out.zip", "new.zip"); },
     Outcome::done, "dir/new.zip", 0644},
    {"nothing", Target::file, [](FakeFiles&) {}, Outcome::done, "dir/out.zip", 0644},
    {"link_to_the_input", Target::file,
     [](FakeFiles& f) {
       f.put("dir/in.zip", "the input", 0640);
       f.put_link("dir/out.zip", "in.zip");
     },
     Outcome::done, "dir/out.zip", 0640, -1, false, false, true},
    {"links_to_the_input", Target::file,
     [](FakeFiles& f) {
       f.put("dir/in.zip", "the input", 0604);
       f.put_link("dir/out.zip", "mid.zip");
       f.put_link("dir/mid.zip", "in.zip");
     },
     Outcome::done, "dir/out.zip", 0604, -1, false, false, true},
    {"link_loop", Target::file, [](FakeFiles& f) { f.put_link("dir/out.zip", "out.zip"); },
     Outcome::write_failed, "", -1, -1, false, true, false, Disk::kLinkLoopError},
    {"links_in_a_loop", Target::file,
     [](FakeFiles& f) {
       f.put_link("dir/out.zip", "a.zip");
       f.put_link("dir/a.zip", "b.zip");
       f.put_link("dir/b.zip", "a.zip");
     },
     Outcome::write_failed, "", -1, -1, false, true, false, Disk::kLinkLoopError},
    {"directory", Target::file, [](FakeFiles& f) { f.directories.insert(path_of("dir/out.zip")); },
     Outcome::write_failed, "", -1, -1, false, true},
    {"link_to_a_directory", Target::file,
     [](FakeFiles& f) {
       f.put_link("dir/out.zip", "sub");
       f.directories.insert(path_of("dir/sub"));
     },
     Outcome::write_failed, "", -1, -1, false, true},
    {"device", Target::file, [](FakeFiles& f) { f.put_device("dir/out.zip"); }, Outcome::done,
     "dir/out.zip"},
    {"link_to_a_device", Target::file,
     [](FakeFiles& f) {
       f.put_link("dir/out.zip", "/dev/null");
       f.put_device("/dev/null");
     },
     Outcome::done, "/dev/null"},
    {"device_not_opened", Target::file, [](FakeFiles& f) { f.put_device("dir/out.zip"); },
     Outcome::write_failed, "", -1, -1, true},
    // The device took the archive, but its close fails: the save does too.
    {"device_not_closed", Target::file,
     [](FakeFiles& f) {
       f.put_device("dir/out.zip");
       f.fail_close = true;
     },
     Outcome::write_failed, "dir/out.zip", -1, -1, false, false, false, FakeFiles::kError},
    {"earlier_output_keeps_its_permission_bits", Target::file,
     [](FakeFiles& f) {
       f.put("dir/out.zip", "old", 04751);
       f.owners[path_of("dir/out.zip")] = 1234;
     },
     Outcome::done, "dir/out.zip", 0751},
    {"in_place_keeps_the_whole_mode_and_owner", Target::in_place,
     [](FakeFiles& f) {
       f.put("dir/in.zip", "old", 06751);
       f.owners[path_of("dir/in.zip")] = 1234;
     },
     Outcome::done, "dir/in.zip", 06751, 1234},
    {"in_place_through_a_link", Target::in_place,
     [](FakeFiles& f) {
       f.put_link("dir/in.zip", "real.zip");
       f.put("dir/real.zip", "old", 01644);
     },
     Outcome::done, "dir/real.zip", 01644},
    {"in_place_on_a_device", Target::in_place, [](FakeFiles& f) { f.put_device("dir/in.zip"); },
     Outcome::not_regular, "", -1, -1, false, true},
};

class AtThePath : public testing::TestWithParam<AtPathCase> {};

TEST_P(AtThePath, Case) {
  const AtPathCase& c = GetParam();
  FakeFiles fake;
  c.prepare(fake);
  fake.fail_open_write = c.fail_open_write;
  const auto files = fake.files;
  const auto links = fake.links;
  const auto devices = fake.devices;
  const auto directories = fake.directories;
  const Path path = path_of(c.target == Target::in_place ? "dir/in.zip" : "dir/out.zip");
  const Path input = path_of("dir/in.zip");
  const Destination to{c.target, path.c_str(), input.c_str()};

  // In place, what is no regular file is refused before it is opened.
  if (c.want == Outcome::not_regular) {
    Input in;
    EXPECT_EQ(open_input(fake, path.c_str(), to, &in), Outcome::not_regular);
    EXPECT_TRUE(fake.open_files.empty());
  }
  const std::string bytes = repeated(64);
  EXPECT_EQ(
      save_output(fake, fake, to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      c.want);

  auto after = files;
  const Path written = path_of(c.written);
  if (c.want == Outcome::done || devices.count(written) != 0) after[written] = bytes;
  EXPECT_EQ(fake.files, after);
  auto links_after = links;
  if (c.link_replaced) links_after.erase(path);
  EXPECT_EQ(fake.links, links_after) << "a link did not stay, or one to the input did";
  EXPECT_EQ(fake.devices, devices);
  EXPECT_EQ(fake.directories, directories);
  EXPECT_EQ(fake.modes.count(written) != 0 ? fake.modes[written] : -1, c.mode);
  EXPECT_EQ(fake.owners.count(written) != 0 ? fake.owners[written] : -1, c.owner);
  EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
  EXPECT_EQ(fake.releases, fake.holds);
  // Made beside the file it replaces; a device's archive in the scratch
  // folder; nothing where the save fails first.
  const bool device = devices.count(written) != 0 || c.fail_open_write;
  for (const Path& made : fake.created)
    EXPECT_EQ(made.substr(0, made.rfind('/') + 1),
              device ? path_of("tmp/") : written.substr(0, written.rfind('/') + 1));
  if (c.nothing_made) {
    EXPECT_TRUE(fake.created.empty());
  }
  if (c.want != Outcome::done) {
    const Failure& failed = last_failure();
    EXPECT_EQ(failed.place, c.want == Outcome::not_regular ? Place::input : Place::output);
    EXPECT_EQ(Path(failed.path), path);
    if (c.error >= 0) {
      EXPECT_EQ(failed.error, c.error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AtThePath, testing::ValuesIn(kAtPathCases), ByLabel());

// The steps of a save, in order. Every temporary or scratch file is made
// private (0600) and gets its mode only once whole, before it is put in
// place. In place, the copy is synced before it replaces the input, durably,
// and its folder after: a failed sync of the copy fails the save with the
// input as it was; a failed sync of the folder, after the move, leaves the
// save done and names the folder. Other saves replace no input and sync
// nothing.
struct StepsCase {
  const char* label;
  Target target;
  const char* path;  // of the destination; "dir/in.zip" holds the input (0640)
  Outcome want;
  std::vector<std::string> steps;
  int mode = -1;  // of the file at `path` after
  bool fail_sync = false;
  bool fail_sync_directory = false;
  const char* unsynced = nullptr;  // the folder unsynced_folder() names
};

const StepsCase kStepsCases[] = {
    {"new_file",
     Target::file,
     "dir/out.zip",
     Outcome::done,
     {"create dir/.dorvane-4321-0.tmp 0600", "mode dir/.dorvane-4321-0.tmp 0644",
      "close dir/.dorvane-4321-0.tmp", "replace dir/.dorvane-4321-0.tmp dir/out.zip"},
     0644},
    {"over_an_earlier_file",
     Target::file,
     "dir/in.zip",
     Outcome::done,
     {"create dir/.dorvane-4321-0.tmp 0600", "mode dir/.dorvane-4321-0.tmp 0640",
      "close dir/.dorvane-4321-0.tmp", "replace dir/.dorvane-4321-0.tmp dir/in.zip"},
     0640},
    {"in_place",
     Target::in_place,
     "dir/in.zip",
     Outcome::done,
     {"create dir/.dorvane-4321-0.tmp 0600", "mode dir/.dorvane-4321-0.tmp 0640",
      "sync dir/.dorvane-4321-0.tmp", "close dir/.dorvane-4321-0.tmp",
      "replace dir/.dorvane-4321-0.tmp dir/in.zip durable", "sync folder dir/"},
     0640},
    {"in_place_sync_fails",
     Target::in_place,
     "dir/in.zip",
     Outcome::write_failed,
     {"create dir/.dorvane-4321-0.tmp 0600", "mode dir/.dorvane-4321-0.tmp 0640",
      "sync dir/.dorvane-4321-0.tmp failed", "close dir/.dorvane-4321-0.tmp"},
     0640,
     true},
    {"in_place_folder_sync_fails",
     Target::in_place,
     "dir/in.zip",
     Outcome::done,
     {"create dir/.dorvane-4321-0.tmp 0600", "mode dir/.dorvane-4321-0.tmp 0640",
      "sync dir/.dorvane-4321-0.tmp", "close dir/.dorvane-4321-0.tmp",
      "replace dir/.dorvane-4321-0.tmp dir/in.zip durable", "sync folder dir/ failed"},
     0640,
     false,
     true,
     "dir/"},
    {"in_place_in_the_current_folder",
     Target::in_place,
     "in.zip",
     Outcome::done,
     {"create .dorvane-4321-0.tmp 0600", "mode .dorvane-4321-0.tmp 0640",
      "sync .dorvane-4321-0.tmp", "close .dorvane-4321-0.tmp",
      "replace .dorvane-4321-0.tmp in.zip durable", "sync folder ."},
     0640},
    {"standard_output",
     Target::standard_output,
     nullptr,
     Outcome::done,
     {"create tmp/.dorvane-4321-0.tmp 0600", "close tmp/.dorvane-4321-0.tmp"}},
};

class SaveSteps : public testing::TestWithParam<StepsCase> {};

TEST_P(SaveSteps, Case) {
  const StepsCase& c = GetParam();
  FakeFiles fake;
  const Path input = path_of(c.path != nullptr && c.path[0] != 'd' ? "in.zip" : "dir/in.zip");
  fake.put(text_of(input), "the input as it was", 0640);
  fake.fail_sync = c.fail_sync;
  fake.fail_sync_directory = c.fail_sync_directory;
  const auto before = fake.files;
  const Path path = c.path != nullptr ? path_of(c.path) : Path();
  const std::string bytes = repeated(64);
  const Destination to{c.target, c.path != nullptr ? path.c_str() : nullptr};
  EXPECT_EQ(
      save_output(fake, fake, to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      c.want);
  EXPECT_EQ(fake.steps, c.steps);
  auto after = before;
  if (c.want == Outcome::done) after[c.path != nullptr ? path : path_of("<stdout>")] = bytes;
  EXPECT_EQ(fake.files, after) << "a file was left, or a failed save changed one";
  if (c.path != nullptr) {
    EXPECT_EQ(fake.modes.count(path) != 0 ? fake.modes[path] : -1, c.mode);
  }
  EXPECT_TRUE(fake.open_files.empty());
  const Failure& unsynced = unsynced_folder();
  EXPECT_EQ(unsynced.path == nullptr ? Path() : Path(unsynced.path),
            c.unsynced != nullptr ? path_of(c.unsynced) : Path());
  if (c.unsynced != nullptr) {
    EXPECT_EQ(unsynced.place, Place::folder);
    EXPECT_EQ(unsynced.error, FakeFiles::kError);
  }
  if (c.want != Outcome::done) {
    EXPECT_EQ(last_failure().place, Place::output);
    EXPECT_EQ(Path(last_failure().path), path);
    EXPECT_EQ(last_failure().error, FakeFiles::kError);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SaveSteps, testing::ValuesIn(kStepsCases), ByLabel());

// A stream read whole into a scratch file, then read as a file with a
// length; however that fails, no file is left.
TEST(Files, StandardInputIntoAScratchFile) {
  const struct {
    const char* label;
    uint64_t read_error_at;
    uint64_t write_fails_after;
    bool fail_create;
    Outcome want;
    Place place;  // named by a failure
  } rows[] = {
      {"read whole", kNone, kNone, false, Outcome::done, Place::input},
      {"read fails", 40, kNone, false, Outcome::read_failed, Place::input},
      {"scratch write fails", kNone, 40, false, Outcome::write_failed, Place::scratch},
      {"scratch not made", kNone, kNone, true, Outcome::write_failed, Place::scratch},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    FakeFiles fake;
    const std::string bytes = repeated(100);
    fake.files[path_of("<stdin>")] = bytes;
    fake.input_kind = FileKind::stream;
    fake.read_piece = 7;
    fake.transfer_limit = kRowTransfer;
    fake.read_error_at = row.read_error_at;
    fake.write_fails_after = row.write_fails_after;
    fake.fail_create = row.fail_create;
    const auto before = fake.files;

    Input in;
    ASSERT_EQ(open_sized_input(fake, fake, kStandardInput, &in), row.want);
    if (row.want == Outcome::done) {
      EXPECT_TRUE(in.sized);
      EXPECT_EQ(in.length, bytes.size());
      std::string back(bytes.size(), '\0');
      EXPECT_TRUE(
          read_all_at(fake, in.file, 0, reinterpret_cast<uint8_t*>(back.data()), back.size()));
      EXPECT_EQ(back, bytes);
      close_input(fake, in);
    }
    EXPECT_EQ(fake.files, before) << "a scratch file was left";
    EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
    EXPECT_FALSE(fake.held);
    if (row.want != Outcome::done) {
      const Failure& failed = last_failure();
      EXPECT_EQ(failed.place, row.place);
      EXPECT_EQ(failed.path == nullptr ? Path() : Path(failed.path),
                row.place == Place::scratch ? path_of("tmp/") : Path());
      EXPECT_EQ(failed.error, FakeFiles::kError);
    }
  }
}

// ---- Repair in a copy ----

enum class Step { none, hold, create, names_taken, read_at, write_at, close, replace };

// Larger than one step of the copy, and not a multiple of it.
constexpr size_t kLarge = 2 * kCopyStep + 12345;

struct CopyCase {
  const char* name;
  Outcome want;
  size_t size = 100;  // bytes the input holds
  FileKind kind = FileKind::regular;
  bool copy_offered = true;
  uint64_t copy_error_at = kNone;
  uint64_t copy_end_at = kNone;
  uint64_t stated_length = kNone;
  uint64_t read_error_at = kNone;
  uint64_t read_piece = kNone;
  uint64_t write_fails_after = kNone;
  int interrupt_after = -1;
  Step failure = Step::none;
  Outcome verdict = Outcome::done;
};

const CopyCase kCopyCases[] = {
    // Copied and patched.
    {.name = "in_kernel", .want = Outcome::done},
    {.name = "in_kernel_large", .want = Outcome::done, .size = kLarge},
    {.name = "read_and_written", .want = Outcome::done, .copy_offered = false},
    {.name = "read_and_written_large",
     .want = Outcome::done,
     .size = kLarge,
     .copy_offered = false,
     .read_piece = 1000000},
    {.name = "kernel_copy_fails_midway_then_read",
     .want = Outcome::done,
     .size = kLarge,
     .copy_error_at = kCopyStep + 7},
    {.name = "kernel_copy_ends_early_then_read", .want = Outcome::done, .copy_end_at = 40},
    {.name = "empty", .want = Outcome::done, .size = 0},
    {.name = "stream", .want = Outcome::done, .kind = FileKind::stream},
    {.name = "stream_large_in_pieces",
     .want = Outcome::done,
     .size = kLarge,
     .kind = FileKind::stream,
     .read_piece = 999},
    {.name = "stream_empty", .want = Outcome::done, .size = 0, .kind = FileKind::stream},
    // The input.
    {.name = "directory", .want = Outcome::not_found, .kind = FileKind::unusable},
    {.name = "disk_file_without_length", .want = Outcome::read_failed, .kind = FileKind::unsized},
    {.name = "shorter_than_stated", .want = Outcome::read_failed, .stated_length = 200},
    {.name = "shorter_than_stated_no_kernel_copy",
     .want = Outcome::read_failed,
     .copy_offered = false,
     .stated_length = 200},
    {.name = "longer_than_stated_copies_the_stated_length",
     .want = Outcome::done,
     .stated_length = 60},
    {.name = "read_error", .want = Outcome::read_failed, .read_error_at = 50},
    {.name = "read_error_large",
     .want = Outcome::read_failed,
     .size = kLarge,
     .read_error_at = kCopyStep + 1},
    {.name = "read_error_no_kernel_copy",
     .want = Outcome::read_failed,
     .copy_offered = false,
     .read_error_at = 50},
    {.name = "stream_read_error",
     .want = Outcome::read_failed,
     .kind = FileKind::stream,
     .read_error_at = 50},
    // The copy.
    {.name = "hold_fails", .want = Outcome::write_failed, .failure = Step::hold},
    {.name = "create_fails", .want = Outcome::write_failed, .failure = Step::create},
    {.name = "all_100_names_taken", .want = Outcome::write_failed, .failure = Step::names_taken},
    {.name = "disk_full", .want = Outcome::write_failed, .write_fails_after = 50},
    {.name = "disk_full_at_once", .want = Outcome::write_failed, .write_fails_after = 0},
    {.name = "disk_full_no_kernel_copy",
     .want = Outcome::write_failed,
     .copy_offered = false,
     .write_fails_after = 50},
    {.name = "stream_disk_full",
     .want = Outcome::write_failed,
     .kind = FileKind::stream,
     .write_fails_after = 50},
    {.name = "interrupted_at_once", .want = Outcome::interrupted, .interrupt_after = 0},
    {.name = "interrupted_midway",
     .want = Outcome::interrupted,
     .size = kLarge,
     .interrupt_after = 1},
    {.name = "stream_interrupted_midway",
     .want = Outcome::interrupted,
     .size = kLarge,
     .kind = FileKind::stream,
     .interrupt_after = 1},
    // The patch step and what follows.
    {.name = "broken", .want = Outcome::broken, .verdict = Outcome::broken},
    {.name = "broken_stream",
     .want = Outcome::broken,
     .kind = FileKind::stream,
     .verdict = Outcome::broken},
    {.name = "copy_unreadable", .want = Outcome::read_failed, .failure = Step::read_at},
    {.name = "copy_unwritable", .want = Outcome::write_failed, .failure = Step::write_at},
    {.name = "close_fails", .want = Outcome::write_failed, .failure = Step::close},
    {.name = "close_fails_when_broken",
     .want = Outcome::broken,
     .failure = Step::close,
     .verdict = Outcome::broken},
    {.name = "replace_fails", .want = Outcome::write_failed, .failure = Step::replace},
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class Copy : public testing::TestWithParam<std::tuple<CopyCase, bool>> {};

TEST_P(Copy, Case) {
  const auto& [c, output_exists] = GetParam();
  FakeFiles fake;
  const Path input = path_of("in.zip");
  const Path output = path_of("dir/out.zip");
  const std::string original = repeated(c.size);
  fake.files[input] = original;
  if (output_exists) fake.files[output] = "the output of an earlier run";
  const int taken = c.failure == Step::names_taken ? 100 : 0;
  for (int attempt = 0; attempt < taken; ++attempt) fake.files[temp_path(attempt)] = "theirs";
  fake.input_kind = c.kind;
  fake.copy_offered = c.copy_offered;
  fake.copy_error_at = c.copy_error_at;
  fake.copy_end_at = c.copy_end_at;
  fake.stated_length = c.stated_length;
  fake.read_error_at = c.read_error_at;
  fake.read_piece = c.read_piece;
  fake.write_fails_after = c.write_fails_after;
  fake.interrupt_after = c.interrupt_after;
  fake.fail_hold = c.failure == Step::hold;
  fake.fail_create = c.failure == Step::create;
  fake.fail_read_at = c.failure == Step::read_at;
  fake.fail_write_at = c.failure == Step::write_at;
  fake.fail_close = c.failure == Step::close;
  fake.fail_replace = c.failure == Step::replace;
  auto before = fake.files;
  Patcher patcher{.fake = &fake, .verdict = c.verdict};

  const Outcome status =
      repair_in_copy(fake, fake, input.c_str(), output.c_str(), patch_copy, &patcher);

  EXPECT_EQ(status, c.want);
  // The copy holds the input as it was, up to its stated length.
  const std::string copied = original.substr(0, std::min<uint64_t>(c.stated_length, c.size));
  const bool copy_made = c.want == Outcome::done || c.want == Outcome::broken ||
                         c.failure == Step::read_at || c.failure == Step::write_at ||
                         c.failure == Step::close || c.failure == Step::replace;
  EXPECT_EQ(patcher.calls, copy_made ? 1 : 0);
  if (copy_made) {
    EXPECT_EQ(patcher.seen, c.failure == Step::read_at ? std::string(copied.size(), '\0') : copied);
    EXPECT_TRUE(patcher.held) << "the copy was patched with interrupts not held";
    before[input] = fake.files[input];  // as the patch step changed it
  }
  if (status == Outcome::done) {
    std::string want = copied;
    if (want.size() >= kPatchAt + kPatch.size()) want.replace(kPatchAt, kPatch.size(), kPatch);
    before[output] = want;
  }
  EXPECT_EQ(fake.files, before) << "more changed than the output, or a failure changed anything";
  EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
  EXPECT_LE(fake.largest_read, kCopyStep);
  EXPECT_LE(fake.largest_copy, kCopyStep);
  EXPECT_FALSE(fake.created_unheld) << "a temporary file was made with interrupts not held";
  EXPECT_FALSE(fake.temp_outlived_hold) << "a temporary file still existed at the release";
  EXPECT_FALSE(fake.held);
  EXPECT_EQ(fake.releases, fake.holds);
  const bool none_made = c.kind == FileKind::unusable || c.kind == FileKind::unsized ||
                         c.failure == Step::hold || c.failure == Step::create ||
                         c.failure == Step::names_taken;
  EXPECT_EQ(fake.created, none_made ? std::vector<Path>{} : std::vector<Path>{temp_path(0)});
}

INSTANTIATE_TEST_SUITE_P(Files, Copy,
                         testing::Combine(testing::ValuesIn(kCopyCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<CopyCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_over_output" : "");
                         });

// Positional reads and writes go on after short pieces, stop at the end of
// the file or an error, and never ask for more than kMaxTransfer at once.
TEST(Files, PositionalReadAndWrite) {
  FakeFiles fake;
  const Path path = path_of("f");
  fake.files[path] = repeated(100);
  const File file = fake.open_read(path.c_str());
  fake.read_piece = 3;
  fake.write_piece = 4;

  uint8_t bytes[100];
  ASSERT_TRUE(read_all_at(fake, file, 60, bytes, 30));
  EXPECT_EQ(std::string(bytes, bytes + 30), repeated(100).substr(60, 30));
  EXPECT_TRUE(read_all_at(fake, file, 70, bytes, 30)) << "up to the end";
  EXPECT_FALSE(read_all_at(fake, file, 71, bytes, 30)) << "past the end";
  EXPECT_TRUE(read_all_at(fake, file, 100, bytes, 0));

  ASSERT_TRUE(write_all_at(fake, file, 10, reinterpret_cast<const uint8_t*>("0123456789"), 10));
  std::string want = repeated(100);
  want.replace(10, 10, "0123456789");
  EXPECT_EQ(fake.files[path], want);

  fake.fail_read_at = true;
  fake.fail_write_at = true;
  EXPECT_FALSE(read_all_at(fake, file, 0, bytes, 1));
  EXPECT_FALSE(write_all_at(fake, file, 0, bytes, 1));
  fake.fail_read_at = false;
  fake.read_piece = kNone;

  // A count beyond kMaxTransfer: the read ends at the end of the file and the
  // write fails, so a small buffer will do.
  EXPECT_FALSE(read_all_at(fake, file, 0, bytes, 3 * kMaxTransfer + 5));
  EXPECT_FALSE(write_all_at(fake, file, 0, bytes, 3 * kMaxTransfer + 5));
  EXPECT_EQ(fake.largest_read_at, kMaxTransfer);
  EXPECT_EQ(fake.largest_write_at, kMaxTransfer);
  fake.close(file);
}

TEST(Files, CopyOfAMissingInput) {
  FakeFiles fake;
  Patcher patcher{.fake = &fake, .verdict = Outcome::done};
  EXPECT_EQ(repair_in_copy(fake, fake, path_of("in.zip").c_str(), path_of("out.zip").c_str(),
                           patch_copy, &patcher),
            Outcome::not_found);
  EXPECT_EQ(patcher.calls, 0);
  EXPECT_TRUE(fake.files.empty());
  EXPECT_EQ(fake.holds, 0);
}

// ---- The repair of the run without options ----

// A stored archive of `entries` entries, names of about 20 bytes or, where
// `name_length` is given, of that many.
std::string archive_of(int entries, size_t name_length = 0) {
  std::string zip;
  std::string directory;
  for (int i = 0; i < entries; ++i) {
    std::string name = "dir/entry-" + std::to_string(100000 + i) + ".txt";
    if (name_length > name.size()) name.insert(4, name_length - name.size(), 'n');
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    put_local_header(zip, name, "data " + std::to_string(i));
    put_directory_header(directory, name, kMadeByUnix, 0x81A40000, offset);
  }
  const uint32_t start = static_cast<uint32_t>(zip.size());
  zip += directory;
  put_end_record(zip, static_cast<uint32_t>(entries), static_cast<uint32_t>(directory.size()),
                 start);
  return zip;
}

// What the walk in memory makes of `bytes`: the patched bytes, the trace and
// whether it completed. The repair in a copy must give the same.
struct Walked {
  std::string bytes;
  std::string trace;
  bool complete;
  EntryCounts counts;
};

Walked walk_in_memory(std::string bytes) {
  static Trace trace;
  Walked w{std::move(bytes), "", false, {}};
  trace_reset(trace, append_to_string, &w.trace, NameEscape::as_stored);
  w.complete = walk_records(reinterpret_cast<uint8_t*>(w.bytes.data()), w.bytes.size(), trace,
                            &w.counts) == WalkOutcome::walk_complete;
  trace_flush(trace);
  return w;
}

enum class Archive {
  two,
  some,
  many,
  long_trace,
  long_trace_broken,
  broken,
  empty,
  filler,
  filler_at_limit,
  filler_over_limit
};

std::string archive(Archive kind) {
  switch (kind) {
    case Archive::two:
      return archive_of(2);
    case Archive::some:
      // A trace shorter than the trace's buffer, a directory of two windows
      // or more (from about 18 KB to 38 KB).
      return archive_of(300);
    case Archive::many:
      // A trace of several buffers, a directory of many windows.
      return archive_of(3000);
    case Archive::long_trace:
      // A trace of 5 MB, longer than the trace's buffer, which has the copy
      // walked again: 40 entries of names of 64,000 bytes, each header about
      // 64 KB, longer than the walk's first read.
      return archive_of(40, 64000);
    case Archive::long_trace_broken:
      return archive_of(40, 64000) + "junk";
    case Archive::broken:
      return archive_of(2) + "junk";
    case Archive::empty:
      return "";
    case Archive::filler:
      return std::string(10000, 'x');
    case Archive::filler_at_limit:
      return std::string(kWalkLimit, 'x');
    case Archive::filler_over_limit:
      return std::string(kWalkLimit + 1, 'x');
  }
  return "";
}

// What the trace holds: nothing, or the walk of the archive.
enum class Traced { nothing, whole };

struct WalkCase {
  const char* name;
  Outcome want;
  Traced traced = Traced::whole;
  Archive archive = Archive::two;
  FileKind kind = FileKind::regular;
  std::string_view appended = "";  // written after the length was taken
  uint64_t stated_length = kNone;
  uint64_t transfer = kMaxTransfer;
  bool copy_offered = true;
  uint64_t read_error_at = kNone;
  uint64_t write_fails_after = kNone;
  int interrupt_after = -1;
  bool fail_create = false;
  bool fail_duplicate = false;
  bool fail_read_at = false;
  bool fail_write_at = false;
  uint64_t write_at_error_at = kNone;
  bool fail_close = false;
  bool fail_replace = false;
  bool change_input = false;  // after the copy
  uint64_t want_length = 0;   // for too_large
};

const WalkCase kWalkCases[] = {
    {.name = "repaired", .want = Outcome::done},
    {.name = "repaired_many", .want = Outcome::done, .archive = Archive::many},
    {.name = "repaired_long_trace", .want = Outcome::done, .archive = Archive::long_trace},
    {.name = "broken_long_trace", .want = Outcome::broken, .archive = Archive::long_trace_broken},
    {.name = "repaired_in_small_transfers",
     .want = Outcome::done,
     .archive = Archive::many,
     .transfer = 999},
    {.name = "repaired_without_kernel_copy", .want = Outcome::done, .copy_offered = false},
    {.name = "empty", .want = Outcome::done, .archive = Archive::empty},
    {.name = "stream", .want = Outcome::done, .archive = Archive::many, .kind = FileKind::stream},
    {.name = "broken", .want = Outcome::broken, .archive = Archive::broken},
    {.name = "broken_stream",
     .want = Outcome::broken,
     .archive = Archive::broken,
     .kind = FileKind::stream},
    // The input changes while it is copied or after.
    {.name = "grown_while_copied_copies_its_length",
     .want = Outcome::done,
     .appended = "more bytes"},
    {.name = "shrunk_while_copied",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .stated_length = 1000},
    {.name = "shrunk_while_copied_no_kernel_copy",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .stated_length = 1000,
     .copy_offered = false},
    {.name = "changed_after_the_copy", .want = Outcome::done, .change_input = true},
    // The limit.
    {.name = "too_large",
     .want = Outcome::too_large,
     .traced = Traced::nothing,
     .stated_length = kWalkLimit + 1,
     .want_length = kWalkLimit + 1},
    {.name = "stream_at_the_limit",
     .want = Outcome::broken,
     .archive = Archive::filler_at_limit,
     .kind = FileKind::stream},
    {.name = "stream_over_the_limit",
     .want = Outcome::too_large,
     .traced = Traced::nothing,
     .archive = Archive::filler_over_limit,
     .kind = FileKind::stream,
     .want_length = kWalkLimit + 1},
    // The copy fails.
    {.name = "copy_read_error",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .read_error_at = 50},
    {.name = "stream_read_error",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .kind = FileKind::stream,
     .read_error_at = 50},
    {.name = "interrupted",
     .want = Outcome::interrupted,
     .traced = Traced::nothing,
     .interrupt_after = 0},
    // The output cannot be made or filled: the input is walked for the trace
    // and the outcome.
    {.name = "disk_full", .want = Outcome::write_failed, .write_fails_after = 50},
    {.name = "disk_full_no_kernel_copy",
     .want = Outcome::write_failed,
     .copy_offered = false,
     .write_fails_after = 50},
    {.name = "stream_disk_full",
     .want = Outcome::write_failed,
     .archive = Archive::many,
     .kind = FileKind::stream,
     .transfer = 999,
     .write_fails_after = 50000},
    {.name = "stream_disk_full_broken",
     .want = Outcome::broken,
     .archive = Archive::broken,
     .kind = FileKind::stream,
     .write_fails_after = 50},
    {.name = "stream_disk_full_over_the_limit",
     .want = Outcome::too_large,
     .traced = Traced::nothing,
     .archive = Archive::filler_over_limit,
     .kind = FileKind::stream,
     .write_fails_after = 50,
     .want_length = kWalkLimit + 1},
    {.name = "stream_disk_full_read_error",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .kind = FileKind::stream,
     .read_error_at = 200,
     .write_fails_after = 50},
    {.name = "disk_full_broken",
     .want = Outcome::broken,
     .archive = Archive::broken,
     .write_fails_after = 50},
    {.name = "disk_full_and_shrunk",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .stated_length = 1000,
     .write_fails_after = 50},
    // The walk stops in its first read, before the part of the input that is
    // gone: the input's last byte tells.
    {.name = "disk_full_and_shrunk_past_where_the_walk_stops",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .archive = Archive::filler,
     .stated_length = 20000,
     .write_fails_after = 50},
    {.name = "create_fails", .want = Outcome::write_failed, .fail_create = true},
    {.name = "no_second_handle", .want = Outcome::write_failed, .fail_duplicate = true},
    // After the copy.
    {.name = "stream_copy_unreadable",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .kind = FileKind::stream,
     .fail_read_at = true},
    {.name = "stream_copy_unwritable",
     .want = Outcome::write_failed,
     .kind = FileKind::stream,
     .fail_write_at = true},
    {.name = "copy_unreadable",
     .want = Outcome::read_failed,
     .traced = Traced::nothing,
     .fail_read_at = true},
    {.name = "copy_unwritable", .want = Outcome::write_failed, .fail_write_at = true},
    // The write-back fails in the directory after a window of it, with the
    // trace in the trace's buffer; then with a trace longer than the buffer,
    // in the directory's first window (its first header of 64 KB) and in a
    // later one (past its 10th).
    {.name = "copy_unwritable_after_a_window",
     .want = Outcome::write_failed,
     .archive = Archive::some,
     .write_at_error_at = 20000},
    {.name = "copy_unwritable_early_in_a_long_trace",
     .want = Outcome::write_failed,
     .archive = Archive::long_trace,
     .write_at_error_at = 40 * 64000},
    {.name = "copy_unwritable_in_a_long_trace",
     .want = Outcome::write_failed,
     .archive = Archive::long_trace,
     .write_at_error_at = 50 * 64000},
    {.name = "close_fails", .want = Outcome::write_failed, .fail_close = true},
    {.name = "replace_fails", .want = Outcome::write_failed, .fail_replace = true},
    {.name = "replace_fails_many",
     .want = Outcome::write_failed,
     .archive = Archive::many,
     .fail_replace = true},
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class Walk : public testing::TestWithParam<std::tuple<WalkCase, bool>> {};

TEST_P(Walk, Case) {
  const auto& [c, output_exists] = GetParam();
  FakeFiles fake;
  const Path input = path_of("in.zip");
  const Path output = path_of("dir/out.zip");
  const std::string original = archive(c.archive);
  fake.files[input] = original + std::string(c.appended);
  if (output_exists) fake.files[output] = "the output of an earlier run";
  fake.input_kind = c.kind;
  fake.stated_length = !c.appended.empty() ? original.size() : c.stated_length;
  fake.transfer_limit = c.transfer;
  fake.copy_offered = c.copy_offered;
  fake.read_error_at = c.read_error_at;
  fake.write_fails_after = c.write_fails_after;
  fake.interrupt_after = c.interrupt_after;
  fake.fail_create = c.fail_create;
  fake.fail_duplicate = c.fail_duplicate;
  fake.fail_read_at = c.fail_read_at;
  fake.fail_write_at = c.fail_write_at;
  fake.write_at_error_at = c.write_at_error_at;
  fake.fail_close = c.fail_close;
  fake.fail_replace = c.fail_replace;
  if (c.change_input) fake.input_after_copy = archive(Archive::broken);
  auto before = fake.files;

  static Trace trace;
  std::string traced;
  TraceWatch watch{&fake, &traced};
  trace_reset(trace, watched_sink, &watch, NameEscape::as_stored);
  uint64_t length = 0;
  EntryCounts counts;
  const Outcome status = repair_walk(fake, fake, input.c_str(), {Target::file, output.c_str()},
                                     trace, &length, &counts, nullptr);
  trace_flush(trace);

  EXPECT_EQ(status, c.want);
  if (c.want == Outcome::too_large) {
    EXPECT_EQ(length, c.want_length);
  }
  const Walked walked = walk_in_memory(original);
  if (status == Outcome::done) {
    EXPECT_EQ(counts.changed, walked.counts.changed);
    EXPECT_EQ(counts.kept, walked.counts.kept);
  }
  if (c.traced == Traced::nothing) {
    EXPECT_EQ(traced, "");
  } else {
    EXPECT_TRUE(traced == walked.trace) << "the trace differs from the walk's in memory";
  }
  EXPECT_FALSE(watch.met_temp) << "traced while the temporary file existed";
  if (c.change_input) before[input] = fake.files[input];
  if (status == Outcome::done) before[output] = walked.bytes;
  EXPECT_TRUE(fake.files == before)
      << "more changed than the output, or a failure changed anything";
  EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
  EXPECT_LE(fake.largest_read_at, 2u * 1024u * 1024u);
  EXPECT_FALSE(fake.created_unheld) << "a temporary file was made with interrupts not held";
  EXPECT_FALSE(fake.temp_outlived_hold) << "a temporary file still existed at the release";
  EXPECT_EQ(fake.releases, fake.holds);
}

INSTANTIATE_TEST_SUITE_P(Files, Walk,
                         testing::Combine(testing::ValuesIn(kWalkCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<WalkCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_over_output" : "");
                         });

// An interrupt at each step of the copy in turn, as a signal may come at any
// moment of the save: both repairs give up with the files as they were until
// the copy is complete, and from then on put the whole output in place.
TEST(Files, AnInterruptAtEachStepOfTheCopy) {
  const std::string original = archive(Archive::two);
  const Path input = path_of("in.zip");
  const Path output = path_of("dir/out.zip");
  for (const auto& [walk, kind] : {std::pair{true, FileKind::regular},
                                   {true, FileKind::stream},
                                   {false, FileKind::regular},
                                   {false, FileKind::stream}}) {
    SCOPED_TRACE(walk ? "the walk" : "a copy patched as --unix patches it");
    SCOPED_TRACE(kind == FileKind::stream ? "of a stream" : "of a file");
    std::string want = walk ? walk_in_memory(original).bytes : original;
    if (!walk) want.replace(kPatchAt, kPatch.size(), kPatch);
    int interrupted = 0;
    for (int step = 0;; ++step) {
      SCOPED_TRACE("interrupt after " + std::to_string(step) + " steps");
      FakeFiles fake;
      fake.transfer_limit = kRowTransfer;
      fake.files[input] = original;
      fake.files[output] = "the output of an earlier run";
      fake.interrupt_after = step;
      fake.input_kind = kind;
      auto files = fake.files;
      Outcome status;
      if (walk) {
        static Trace trace;
        trace_reset(trace, nullptr, nullptr, NameEscape::as_stored);
        uint64_t length = 0;
        EntryCounts counts;
        status = repair_walk(fake, fake, input.c_str(), {Target::file, output.c_str()}, trace,
                             &length, &counts);
      } else {
        Patcher patcher{.fake = nullptr, .verdict = Outcome::done};
        status = repair_in_copy(fake, fake, input.c_str(), output.c_str(), patch_copy, &patcher);
      }
      EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
      EXPECT_FALSE(fake.temp_outlived_hold) << "a temporary file still existed at the release";
      EXPECT_EQ(fake.releases, fake.holds);
      if (status != Outcome::interrupted) {
        EXPECT_EQ(status, Outcome::done);
        files[output] = want;
        EXPECT_TRUE(fake.files == files) << "the output is not the whole repaired archive";
        break;
      }
      ++interrupted;
      EXPECT_TRUE(fake.files == files) << "an interrupted save changed a file";
      ASSERT_LT(step, 10000) << "the copy never ended";
    }
    EXPECT_GT(interrupted, 2) << "the copy took too few steps to be interrupted between them";
  }
}

TEST(Files, WalkOfAMissingInput) {
  FakeFiles fake;
  static Trace trace;
  std::string traced;
  trace_reset(trace, append_to_string, &traced, NameEscape::as_stored);
  uint64_t length = 0;
  EntryCounts counts;
  EXPECT_EQ(repair_walk(fake, fake, path_of("in.zip").c_str(),
                        {Target::file, path_of("out.zip").c_str()}, trace, &length, &counts),
            Outcome::not_found);
  EXPECT_TRUE(fake.files.empty());
  EXPECT_EQ(fake.holds, 0);
}

}  // namespace
