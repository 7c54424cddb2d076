// SPDX-License-Identifier: MIT
// The load and save policy of cli/files.cc over an in-memory file system that
// fails on demand: every failure path of the save, without root or a full
// disk. The end-to-end tests (tests/command_test.cc) prove the real
// primitives.
#include "cli/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file-system.h"
#include "tests/case_name.h"

namespace {

using ::PrintTo;

using Path = std::basic_string<PathChar>;

Path path_of(std::string_view text) { return Path(text.begin(), text.end()); }

// A file system in a map from path to contents, with switches that make its
// primitives fail.
class FakeFiles final : public FileSystem {
 public:
  std::map<Path, std::string> files;

  // The most a read or write may ask for.
  uint64_t transfer_limit = kMaxTransfer;

  // How an open input presents itself to kind(); `stated_length` overrides
  // its length where it is not ~0.
  FileKind input_kind = FileKind::regular;
  uint64_t stated_length = ~uint64_t{0};
  // A read at or past this offset fails; one before it stops there.
  uint64_t read_error_at = ~uint64_t{0};
  // At most this many bytes a read, as a pipe delivers them.
  uint64_t read_piece = ~uint64_t{0};
  uint64_t largest_read = 0;
  std::vector<std::pair<uint64_t, bool>> prepared;  // (count, populate) per call

  bool fail_hold = false;
  bool fail_create = false;
  uint64_t write_fails_after = ~uint64_t{0};  // bytes written before a write fails
  uint64_t write_piece = ~uint64_t{0};        // at most this many bytes a write
  uint64_t largest_write = 0;
  bool fail_close = false;
  bool fail_replace = false;
  uint64_t pid = 4321;

  bool held = false;
  int holds = 0;
  int releases = 0;
  std::vector<Path> created;        // by create_new, in order
  bool created_unheld = false;      // a file was created with interrupts not held
  bool temp_outlived_hold = false;  // a created file still existed at the release
  std::map<File, Path> open_files;  // what is open, and as what

  File open_read(const PathChar* path) override {
    if (files.count(path) == 0) return kNoFile;
    return open_as(path);
  }

  FileKind kind(File file, uint64_t* length) override {
    if (input_kind == FileKind::regular)
      *length = stated_length != ~uint64_t{0} ? stated_length : files[open_files.at(file)].size();
    return input_kind;
  }

  void prepare_image(uint8_t*, uint64_t count, bool populate) override {
    prepared.emplace_back(count, populate);
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    largest_read = std::max(largest_read, count);
    uint64_t& at = read_at_[file];
    if (at >= read_error_at) return -1;
    const std::string& bytes = files[open_files.at(file)];
    const uint64_t left = bytes.size() - std::min<uint64_t>(at, bytes.size());
    const uint64_t n = std::min({count, read_piece, left, read_error_at - at});
    std::copy_n(bytes.data() + at, n, into);
    at += n;
    return static_cast<int64_t>(n);
  }

  CreateResult create_new(const PathChar* path, File* file) override {
    *file = kNoFile;
    if (files.count(path) != 0) return CreateResult::exists;
    if (fail_create) return CreateResult::failed;
    if (!held) created_unheld = true;
    created.push_back(path);
    files[path].clear();
    *file = open_as(path);
    return CreateResult::created;
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    largest_write = std::max(largest_write, count);
    std::string& contents = files[open_files.at(file)];
    if (contents.size() >= write_fails_after) return -1;
    const uint64_t n = std::min({count, write_piece, write_fails_after - contents.size()});
    contents.append(reinterpret_cast<const char*>(bytes), n);
    return static_cast<int64_t>(n);
  }

  bool close(File file) override {
    EXPECT_EQ(open_files.erase(file), 1u) << "closed a file that is not open";
    return !fail_close;
  }

  bool replace(const PathChar* from, const PathChar* to) override {
    if (fail_replace || files.count(from) == 0) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }

  void remove(const PathChar* path) override { files.erase(path); }

  bool hold_interrupts() override {
    if (fail_hold) return false;
    ++holds;
    held = true;
    return true;
  }

  void release_interrupts() override {
    ++releases;
    held = false;
    for (const Path& path : created)
      if (files.count(path) != 0) temp_outlived_hold = true;
  }

  uint64_t process_id() override { return pid; }
  uint64_t max_transfer() override { return transfer_limit; }

 private:
  File next_ = 3;
  std::map<File, uint64_t> read_at_;

  File open_as(const Path& path) {
    open_files[next_] = path;
    return next_++;
  }
};

std::string repeated(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// ---- Load ----

struct LoadCase {
  const char* label;
  FileKind kind;
  size_t size;  // bytes the input holds
  uint64_t stated_length = ~uint64_t{0};
  uint64_t read_error_at = ~uint64_t{0};
  uint64_t read_piece = ~uint64_t{0};
  LoadStatus want;
  uint64_t want_length = 0;  // for loaded and too_large
};

constexpr uint64_t kCapacity = 1000;
constexpr uint64_t kNone = ~uint64_t{0};
// The transfer limit the rows run under: below the size of what they read or
// write, so that every row shows the requests split at the limit.
constexpr uint64_t kRowTransfer = 16;

const LoadCase kLoadCases[] = {
    {"regular", FileKind::regular, 100, kNone, kNone, kNone, LoadStatus::loaded, 100},
    {"regular_empty", FileKind::regular, 0, kNone, kNone, kNone, LoadStatus::loaded, 0},
    {"regular_at_capacity", FileKind::regular, 1000, kNone, kNone, kNone, LoadStatus::loaded, 1000},
    {"regular_too_large", FileKind::regular, 1001, kNone, kNone, kNone, LoadStatus::too_large,
     1001},
    {"regular_in_pieces", FileKind::regular, 100, kNone, kNone, 7, LoadStatus::loaded, 100},
    {"regular_short_read", FileKind::regular, 100, 200, kNone, kNone, LoadStatus::read_failed},
    {"regular_read_error", FileKind::regular, 100, kNone, 50, kNone, LoadStatus::read_failed},
    {"stream", FileKind::stream, 100, kNone, kNone, kNone, LoadStatus::loaded, 100},
    {"stream_empty", FileKind::stream, 0, kNone, kNone, kNone, LoadStatus::loaded, 0},
    {"stream_in_pieces", FileKind::stream, 100, kNone, kNone, 3, LoadStatus::loaded, 100},
    {"stream_at_capacity", FileKind::stream, 1000, kNone, kNone, kNone, LoadStatus::loaded, 1000},
    {"stream_capacity_plus_1", FileKind::stream, 1001, kNone, kNone, kNone, LoadStatus::too_large,
     1001},
    {"stream_far_beyond_capacity", FileKind::stream, 5000, kNone, kNone, kNone,
     LoadStatus::too_large, 1001},
    {"stream_read_error", FileKind::stream, 100, kNone, 50, kNone, LoadStatus::read_failed},
    {"stream_error_on_the_byte_past_capacity", FileKind::stream, 2000, kNone, 1000, kNone,
     LoadStatus::read_failed},
    {"directory", FileKind::unusable, 100, kNone, kNone, kNone, LoadStatus::not_found},
    {"disk_file_without_length", FileKind::unsized, 100, kNone, kNone, kNone,
     LoadStatus::read_failed},
};

class Load : public testing::TestWithParam<LoadCase> {};

TEST_P(Load, Case) {
  const LoadCase& c = GetParam();
  FakeFiles fake;
  const std::string input = repeated(c.size);
  fake.files[path_of("in.zip")] = input;
  fake.input_kind = c.kind;
  fake.stated_length = c.stated_length;
  fake.read_error_at = c.read_error_at;
  fake.read_piece = c.read_piece;
  fake.transfer_limit = kRowTransfer;

  std::vector<uint8_t> image(kCapacity, 0xEE);
  uint64_t length = 12345;
  const LoadStatus status =
      load_input(fake, path_of("in.zip").c_str(), image.data(), kCapacity, &length);

  EXPECT_EQ(status, c.want);
  if (c.want == LoadStatus::loaded || c.want == LoadStatus::too_large) {
    EXPECT_EQ(length, c.want_length);
  }
  if (c.want == LoadStatus::loaded) {
    EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<ptrdiff_t>(length)),
              input.substr(0, length));
  }
  EXPECT_TRUE(fake.open_files.empty()) << "the input was left open";
  EXPECT_LE(fake.largest_read, kRowTransfer);
  // The image is prepared for what will be read into it: a stream up to the
  // capacity, with advice only; a regular file that fits, to its length.
  using Prepared = std::vector<std::pair<uint64_t, bool>>;
  Prepared want_prepared;
  if (c.kind == FileKind::stream) want_prepared = {{kCapacity, false}};
  if (c.kind == FileKind::regular && c.want != LoadStatus::too_large)
    want_prepared = {{c.stated_length != kNone ? c.stated_length : c.size, true}};
  EXPECT_EQ(fake.prepared, want_prepared);
}

INSTANTIATE_TEST_SUITE_P(Files, Load, testing::ValuesIn(kLoadCases), ByLabel());

TEST(Files, LoadMissing) {
  FakeFiles fake;
  uint8_t image[16];
  uint64_t length = 0;
  EXPECT_EQ(load_input(fake, path_of("in.zip").c_str(), image, sizeof image, &length),
            LoadStatus::not_found);
}

// A capacity beyond kMaxTransfer: no one read asks for more. The fake writes
// only the bytes it holds, so a small image will do.
TEST(Files, LoadReadsInPiecesOfAtMostTheTransferLimit) {
  for (FileKind kind : {FileKind::stream, FileKind::regular}) {
    SCOPED_TRACE(kind == FileKind::stream ? "stream" : "regular");
    FakeFiles fake;
    fake.files[path_of("in.zip")] = repeated(10);
    fake.input_kind = kind;
    const uint64_t huge = 3 * kMaxTransfer + 5;
    fake.stated_length = kind == FileKind::regular ? huge : kNone;
    uint8_t image[16];
    uint64_t length = 0;
    const LoadStatus status =
        load_input(fake, path_of("in.zip").c_str(), image, 4 * kMaxTransfer, &length);
    // A regular file that ends before its stated length is a failed read.
    EXPECT_EQ(status, kind == FileKind::stream ? LoadStatus::loaded : LoadStatus::read_failed);
    EXPECT_GT(fake.largest_read, 0u);
    EXPECT_LE(fake.largest_read, kMaxTransfer);
  }
}

// ---- Save ----

enum class Failure { none, hold, create, write, close, replace, all_names_taken };

struct SaveCase {
  const char* label;
  Failure failure;
  bool output_exists;
  uint64_t write_fails_after = 0;  // for Failure::write
  uint64_t write_piece = ~uint64_t{0};
};

const SaveCase kSaveCases[] = {
    {"saved", Failure::none, false},
    {"saved_over_existing_output", Failure::none, true},
    {"saved_in_short_writes", Failure::none, true, 0, 7},
    {"hold_fails", Failure::hold, true},
    {"create_fails", Failure::create, true},
    {"create_fails_no_output", Failure::create, false},
    {"write_fails_at_once", Failure::write, true, 0},
    {"write_fails_after_some_bytes", Failure::write, true, 5},
    {"write_fails_after_short_writes", Failure::write, true, 20, 3},
    {"write_fails_no_output", Failure::write, false, 5},
    {"close_fails", Failure::close, true},
    {"replace_fails", Failure::replace, true},
    {"replace_fails_no_output", Failure::replace, false},
    {"all_100_names_taken", Failure::all_names_taken, true},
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
  const int taken = c.failure == Failure::all_names_taken ? 100 : 0;
  for (int attempt = 0; attempt < taken; ++attempt) fake.files[temp_path(attempt)] = "theirs";
  const auto before = fake.files;
  fake.fail_hold = c.failure == Failure::hold;
  fake.fail_create = c.failure == Failure::create;
  if (c.failure == Failure::write) fake.write_fails_after = c.write_fails_after;
  fake.write_piece = c.write_piece;
  fake.transfer_limit = kRowTransfer;
  fake.fail_close = c.failure == Failure::close;
  fake.fail_replace = c.failure == Failure::replace;

  const std::string bytes = repeated(64);
  const bool ok = save_output(fake, output.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                              bytes.size());

  EXPECT_EQ(ok, c.failure == Failure::none);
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
  const bool none_made = c.failure == Failure::hold || c.failure == Failure::create ||
                         c.failure == Failure::all_names_taken;
  EXPECT_EQ(fake.created, none_made ? std::vector<Path>{} : std::vector<Path>{temp_path(0)});
}

INSTANTIATE_TEST_SUITE_P(Files, Save, testing::ValuesIn(kSaveCases), ByLabel());

// A length beyond kMaxTransfer: no one write asks for more. The fake fails
// after a few bytes, so a small buffer will do.
TEST(Files, SaveWritesInPiecesOfAtMostTheTransferLimit) {
  FakeFiles fake;
  fake.write_fails_after = 10;
  const uint8_t bytes[16] = {};
  EXPECT_FALSE(save_output(fake, path_of("out.zip").c_str(), bytes, 3 * kMaxTransfer + 5));
  EXPECT_EQ(fake.largest_write, kMaxTransfer);
  EXPECT_TRUE(fake.files.empty());
}

TEST(Files, SaveTakesTheFirstFreeName) {
  FakeFiles fake;
  for (int attempt = 0; attempt < 3; ++attempt) fake.files[temp_path(attempt)] = "theirs";
  const auto before = fake.files;
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(save_output(fake, path_of("dir/out.zip").c_str(), bytes, sizeof bytes));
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
    EXPECT_TRUE(save_output(fake, path_of(row.output).c_str(), bytes, sizeof bytes));
    EXPECT_EQ(fake.created, std::vector<Path>{path_of(row.temp)});
  }
}

TEST(Files, TemporaryFileNameWithTheLargestProcessId) {
  FakeFiles fake;
  fake.pid = ~uint64_t{0};
  const uint8_t bytes[] = {1};
  EXPECT_TRUE(save_output(fake, path_of("out.zip").c_str(), bytes, sizeof bytes));
  EXPECT_EQ(fake.created, std::vector<Path>{path_of(".dorvane-18446744073709551615-0.tmp")});
}

// A directory too long for the temporary file's name fails the save before
// anything is made.
TEST(Files, SaveFailsWhereTheTemporaryNameDoesNotFit) {
  for (size_t dir_len : {400u, 600u}) {
    SCOPED_TRACE(dir_len);
    FakeFiles fake;
    const Path output = path_of(std::string(dir_len, 'd') + "/out.zip");
    const uint8_t bytes[] = {1};
    const bool ok = save_output(fake, output.c_str(), bytes, sizeof bytes);
    if (dir_len < 450) {
      EXPECT_TRUE(ok);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(fake.created.empty());
      EXPECT_TRUE(fake.files.empty());
    }
    EXPECT_EQ(fake.releases, fake.holds);
  }
}

}  // namespace
