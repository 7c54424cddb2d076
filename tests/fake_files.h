// SPDX-License-Identifier: MIT
// The tests' file system and interrupts: an in-memory fake of Disk and
// Interrupts whose primitives fail on demand, so that every failure path of
// the save and of the repairs over it has a row without root, a full disk or
// a real signal (cli/save_test.cc, cli/unix-repair_test.cc).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/disk.h"
#include "cli/interrupts.h"

using Path = std::basic_string<PathChar>;

inline Path path_of(std::string_view text) { return Path(text.begin(), text.end()); }

// An ASCII path as text, for messages and the steps of a save.
inline std::string text_of(const Path& path) {
  std::string text;
  for (const PathChar c : path) text += c == 0 ? '!' : static_cast<char>(c);
  return text;
}

// A file system in a map from path to contents, with switches that make its
// primitives fail.
class FakeFiles final : public Disk, public Interrupts {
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

  bool fail_hold = false;
  bool fail_create = false;
  uint64_t write_fails_after = ~uint64_t{0};  // bytes written before a write fails
  uint64_t write_piece = ~uint64_t{0};        // at most this many bytes a write
  uint64_t largest_write = 0;
  bool fail_close = false;
  bool fail_replace = false;
  bool fail_sync = false;
  bool fail_sync_directory = false;
  int umask = 022;
  uint64_t pid = 4321;

  // The kernel copy: offered or not, and like a read, failing at or past
  // `copy_error_at` and ending early at `copy_end_at` of the input.
  bool copy_offered = true;
  uint64_t copy_error_at = ~uint64_t{0};
  uint64_t copy_end_at = ~uint64_t{0};
  uint64_t largest_copy = 0;
  bool fail_read_at = false;
  uint64_t read_at_fails_at = ~uint64_t{0};  // a positional read that starts here fails
  bool fail_write_at = false;
  uint64_t write_at_error_at = ~uint64_t{0};  // a positional write at or past this fails
  uint64_t largest_read_at = 0;
  uint64_t largest_write_at = 0;
  int interrupt_after = -1;  // if >= 0, the calls of waiting() that see none first

  bool held = false;
  int holds = 0;
  int releases = 0;
  std::vector<Path> created;        // by create_new, in order
  bool created_unheld = false;      // a file was created with interrupts not held
  bool temp_outlived_hold = false;  // a created file but a scratch one still existed at the release
  std::map<File, Path> open_files;  // what is open, and as what
  bool fail_duplicate = false;
  // Files removed while open, under their path with a NUL in front.
  std::map<Path, std::string> removed;
  // Where not empty: the input's new contents, as another program writes
  // them, once the copy is complete (at the first positional read).
  std::string input_after_copy;

  // Standard input and output, as the files of these names; scratch files
  // live in kTempDir while open.
  static constexpr File kStdin = 0;
  static constexpr File kStdout = 1;
  bool no_temp_directory = false;
  static constexpr uint64_t kNoLimit = ~uint64_t{0};
  uint64_t stdout_fails_after = kNoLimit;  // bytes standard output takes before a write fails
  bool fail_copy_mode = false;
  std::map<Path, int> modes;   // permission bits, where set
  std::map<Path, int> owners;  // owner and group as one number, where set
  // What else stands at a path: a link and what it holds, a directory, a
  // device (written into as the file of its path in `files`).
  std::map<Path, Path> links;
  std::set<Path> directories;
  std::set<Path> devices;
  bool fail_open_write = false;
  // The system's error code of every failure the fake makes.
  static constexpr int kError = 28;
  // What a save did to its file, in order: "create PATH 0600", "mode PATH
  // 0644", "sync PATH", "close PATH", "replace FROM TO" (" durable"), "sync
  // folder PATH"; a failed step ends in " failed".
  std::vector<std::string> steps;

  // A file at `path` with `mode` (-1: none set), a device, a link.
  void put(std::string_view path, std::string contents, int mode = -1) {
    files[path_of(path)] = std::move(contents);
    if (mode >= 0) modes[path_of(path)] = mode;
  }
  void put_device(std::string_view path) {
    devices.insert(path_of(path));
    files[path_of(path)] = "";
  }
  void put_link(std::string_view path, std::string_view text) {
    links[path_of(path)] = path_of(text);
  }

  CreateResult create_scratch(const PathChar* path, File* file) override {
    const CreateResult result = create_new(path, file);
    if (result == CreateResult::created) scratch_.insert(*file);
    return result;
  }

  size_t temp_directory(PathChar* into, size_t capacity) override {
    const Path dir = path_of("tmp/");
    if (no_temp_directory || dir.size() + 1 > capacity) return 0;
    *std::copy(dir.begin(), dir.end(), into) = 0;
    return dir.size();
  }

  // A file without a mode set gives none.
  bool copy_mode(const PathChar* from, File to, bool whole) override {
    if (fail_copy_mode || files.count(from) == 0) return failed(false);
    if (modes.count(from) != 0)
      modes[name(to)] = modes[from] & (whole ? 07777 : 0777);
    else
      modes.erase(name(to));
    if (whole && owners.count(from) != 0) owners[name(to)] = owners[from];
    mode_step(to);
    return true;
  }

  bool give_new_mode(File file) override {
    modes[name(file)] = 0666 & ~umask;
    mode_step(file);
    return true;
  }

  bool sync(File file) override {
    steps.push_back("sync " + text_of(name(file)) + (fail_sync ? " failed" : ""));
    return fail_sync ? failed(false) : true;
  }

  bool sync_directory(const PathChar* path) override {
    steps.push_back("sync folder " + text_of(path) + (fail_sync_directory ? " failed" : ""));
    return fail_sync_directory ? failed(false) : true;
  }

  NodeKind node(const PathChar* path) override {
    if (links.count(path) != 0) return NodeKind::link;
    if (directories.count(path) != 0) return NodeKind::directory;
    if (devices.count(path) != 0) return NodeKind::other;
    return files.count(path) != 0 ? NodeKind::regular : NodeKind::missing;
  }

  size_t read_link(const PathChar* path, PathChar* into, size_t capacity) override {
    const Path& text = links.at(path);
    if (text.size() >= capacity) return 0;
    *std::copy(text.begin(), text.end(), into) = 0;
    return text.size();
  }

  // A directory cannot be written; a device is written after what it got.
  File open_write(const PathChar* path) override {
    if (fail_open_write || directories.count(path) != 0 || files.count(path) == 0)
      return failed(kNoFile);
    return open_as(path);
  }

  bool same_file(const PathChar* a, const PathChar* b) override {
    return files.count(a) != 0 && Path(a) == b;
  }

  File standard_input() override { return kStdin; }
  File standard_output() override { return kStdout; }

  File open_read(const PathChar* path) override {
    if (files.count(path) == 0) return kNoFile;
    return open_as(path);
  }

  FileKind kind(File file, uint64_t* length) override {
    if (input_kind == FileKind::regular)
      *length = stated_length != ~uint64_t{0} ? stated_length : files[name(file)].size();
    return input_kind;
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    largest_read = std::max(largest_read, count);
    uint64_t& at = read_at_[file];
    if (at >= read_error_at) return failed(-1);
    const std::string& bytes = files[name(file)];
    const uint64_t left = bytes.size() - std::min<uint64_t>(at, bytes.size());
    const uint64_t n = std::min({count, read_piece, left, read_error_at - at});
    std::copy_n(bytes.data() + at, n, into);
    at += n;
    return static_cast<int64_t>(n);
  }

  CreateResult create_new(const PathChar* path, File* file) override {
    *file = kNoFile;
    if (files.count(path) != 0) return CreateResult::exists;
    if (fail_create) {
      failed(0);
      return CreateResult::failed;
    }
    if (!held) created_unheld = true;
    created.push_back(path);
    files[path].clear();
    modes[path] = 0600;
    steps.push_back("create " + text_of(path) + " 0600");
    *file = open_as(path);
    return CreateResult::created;
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    largest_write = std::max(largest_write, count);
    if (file == kStdout && stdout_fails_after != kNoLimit) {
      // A reader that goes away after taking some of the output.
      std::string& out = files[name(file)];
      if (out.size() >= stdout_fails_after) return failed(-1);
      const uint64_t n = std::min(count, stdout_fails_after - out.size());
      out.append(reinterpret_cast<const char*>(bytes), n);
      return static_cast<int64_t>(n);
    }
    std::string& contents = files[name(file)];
    if (contents.size() >= write_fails_after) return failed(-1);
    const uint64_t n = std::min({count, write_piece, write_fails_after - contents.size()});
    contents.append(reinterpret_cast<const char*>(bytes), n);
    return static_cast<int64_t>(n);
  }

  int64_t copy(File from, File to, uint64_t count) override {
    largest_copy = std::max(largest_copy, count);
    const uint64_t at = read_at_[from];
    if (!copy_offered || at >= copy_error_at || at >= read_error_at) return -1;
    const std::string& bytes = files[name(from)];
    std::string& contents = files[name(to)];
    if (contents.size() >= write_fails_after) return -1;
    const uint64_t left = bytes.size() - std::min<uint64_t>(at, bytes.size());
    const uint64_t n =
        std::min({count, left, copy_end_at - std::min(at, copy_end_at), copy_error_at - at,
                  read_error_at - at, write_fails_after - contents.size()});
    contents.append(bytes, at, n);
    read_at_[from] += n;
    return static_cast<int64_t>(n);
  }

  int64_t read_at(File file, uint64_t offset, uint8_t* into, uint64_t count) override {
    largest_read_at = std::max(largest_read_at, count);
    if (!input_after_copy.empty()) {
      files[path_of("in.zip")] = input_after_copy;
      input_after_copy.clear();
    }
    const std::string& bytes = contents(file);
    if (fail_read_at || offset == read_at_fails_at) return failed(-1);
    const uint64_t left = bytes.size() - std::min<uint64_t>(offset, bytes.size());
    const uint64_t n = std::min({count, read_piece, left});
    std::copy_n(bytes.data() + offset, n, into);
    return static_cast<int64_t>(n);
  }

  int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) override {
    largest_write_at = std::max(largest_write_at, count);
    std::string& to = contents(file);
    if (fail_write_at || offset >= write_at_error_at) return failed(-1);
    const uint64_t n = std::min(count, write_piece);
    if (to.size() < offset + n) to.resize(offset + n);
    std::copy_n(bytes, n, to.data() + offset);
    return static_cast<int64_t>(n);
  }

  File duplicate(File file) override {
    if (fail_duplicate) return failed(kNoFile);
    return open_as(open_files.at(file));
  }

  bool close(File file) override {
    if (open_files.count(file) != 0 && open_files.at(file).find(path_of(".dorvane-")) != Path::npos)
      steps.push_back("close " + text_of(open_files.at(file)));
    if (scratch_.erase(file) != 0) {
      files.erase(open_files.at(file));
      modes.erase(open_files.at(file));
    }
    EXPECT_EQ(open_files.erase(file), 1u) << "closed a file that is not open";
    return fail_close ? failed(false) : true;
  }

  // An open file follows its move, and outlives its removal under a name no
  // path can have, as a file without a name.
  bool replace(const PathChar* from, const PathChar* to, bool durable) override {
    steps.push_back("replace " + text_of(from) + " " + text_of(to) + (durable ? " durable" : ""));
    if (fail_replace || files.count(from) == 0) return failed(false);
    links.erase(to);  // a link at `to` is replaced, not written through
    files[to] = files[from];
    files.erase(from);
    for (std::map<Path, int>* bits : {&modes, &owners}) {
      bits->erase(to);
      if (bits->count(from) != 0) (*bits)[to] = (*bits)[from];
      bits->erase(from);
    }
    retarget(from, to);
    return true;
  }

  void remove(const PathChar* path) override {
    if (files.count(path) == 0) return;
    const Path gone = Path(1, PathChar{0}) + path;
    removed[gone] = files[path];
    files.erase(path);
    modes.erase(path);
    retarget(path, gone);
  }

  bool hold() override {
    if (fail_hold) return false;
    ++holds;
    held = true;
    return true;
  }

  // A scratch file may outlive the hold: it has no name the process leaves
  // behind, however it ends.
  void release() override {
    ++releases;
    held = false;
    std::set<Path> scratch;
    for (const File file : scratch_) scratch.insert(open_files.at(file));
    for (const Path& path : created)
      if (files.count(path) != 0 && scratch.count(path) == 0) temp_outlived_hold = true;
  }

  bool waiting() override {
    EXPECT_TRUE(held) << "looked for an interrupt that is not held";
    if (interrupt_after < 0) return false;
    if (interrupt_after == 0) return true;
    --interrupt_after;
    return false;
  }

  uint64_t process_id() override { return pid; }
  uint64_t max_transfer() override { return transfer_limit; }

 private:
  File next_ = 3;
  std::map<File, uint64_t> read_at_;
  std::set<File> scratch_;  // removed when closed

  // Notes the fake's error, and returns `result`.
  template <typename Result>
  Result failed(Result result) {
    note(kError);
    return result;
  }

  Path name(File file) {
    if (file == kStdin) return path_of("<stdin>");
    if (file == kStdout) return path_of("<stdout>");
    return open_files.at(file);
  }

  void mode_step(File file) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", modes.count(name(file)) != 0 ? modes[name(file)] : 0);
    steps.push_back("mode " + text_of(name(file)) + " " + mode);
  }

  void retarget(const Path& from, const Path& to) {
    for (auto& [file, path] : open_files)
      if (path == from) path = to;
  }

  std::string& contents(File file) {
    const Path& path = open_files.at(file);
    return path.empty() || path[0] != 0 ? files[path] : removed[path];
  }

  File open_as(const Path& path) {
    open_files[next_] = path;
    return next_++;
  }
};

// A trace sink that notes whether it was written while a temporary file of
// `fake` existed: a repair traces only once its save is over.
struct TraceWatch {
  FakeFiles* fake;
  std::string* trace;
  bool met_temp = false;
};

inline void watched_sink(void* context, const char* bytes, size_t count) {
  TraceWatch& w = *static_cast<TraceWatch*>(context);
  for (const Path& path : w.fake->created)
    if (w.fake->files.count(path) != 0) w.met_temp = true;
  w.trace->append(bytes, count);
}
