// SPDX-License-Identifier: MIT
// The repair of --unix and of the rules, and --check, over the in-memory
// file system that fails on demand (tests/fake_files.h): each way they end,
// with its outcome, no file left half-written, the input as it was, and the
// trace written only once no temporary file is left.
#include "cli/unix-repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fake_files.h"

namespace {

using ::PrintTo;

// The program content that -a and the hint of --unix look for.
constexpr std::string_view kScript = "#!/bin/sh\necho\n";

constexpr uint32_t kPlainFile = 0x81A40000;    // 0100644
constexpr uint32_t kProgramFile = 0x81ED0000;  // 0100755

// A stored entry, and the attributes each run gives it (host Unix).
struct Stored {
  std::string name;
  uint32_t made_by;
  uint32_t attributes;
  std::string data;
  uint32_t after_unix;  // --unix's
  uint32_t after_auto;  // -a's
};

enum class Archive {
  three,            // an MS-DOS script, a Unix text and a Unix script without an execute bit
  broken,           // the same, its end record stating one entry more
  large_data,       // an entry longer than two steps of the copy
  large_directory,  // a directory longer than the window its marks are written from
  signing_block,    // three, with an APK Signing Block before the directory
  nuget,            // three, and a .signature.p7s
  backslashes,      // an MS-DOS script named with '\' and a Unix text
};

std::vector<Stored> entries_of(Archive archive) {
  switch (archive) {
    case Archive::three:
    case Archive::broken:
    case Archive::signing_block:
      return {{"run.sh", kMadeByDos, 0x20, std::string(kScript), kProgramFile, kProgramFile},
              {"notes.txt", kMadeByUnix, kPlainFile, "text\n", kPlainFile, kPlainFile},
              {"tool", kMadeByUnix, kPlainFile, std::string(kScript), kPlainFile, kProgramFile}};
    case Archive::nuget: {
      std::vector<Stored> entries = entries_of(Archive::three);
      entries.push_back({".signature.p7s", kMadeByDos, 0x20, "pkcs7", kProgramFile, kProgramFile});
      return entries;
    }
    case Archive::large_data:
      return {{"big", kMadeByUnix, kPlainFile, std::string(2 * kCopyStep + 12345, 'x'), kPlainFile,
               kPlainFile}};
    case Archive::backslashes:
      return {{"bin\\run.sh", kMadeByDos, 0x20, std::string(kScript), kProgramFile, kProgramFile},
              {"notes.txt", kMadeByUnix, kPlainFile, "text\n", kPlainFile, kPlainFile}};
    case Archive::large_directory: {
      // 20 headers of about 60 KB: 1.2 MB of directory.
      std::vector<Stored> entries;
      for (int i = 0; i < 20; ++i)
        entries.push_back({std::string(60000, 'n') + std::to_string(i), kMadeByDos, 0x20, "x",
                           kProgramFile, kProgramFile});
      return entries;
    }
  }
  return {};
}

// What a run does.
enum class Run {
  unix,        // --unix, asking for the count of the hint that names -a
  automatic,   // -a
  check,       // --check
  check_auto,  // --check -a
  none,        // for marked(): the archive as it is
};

struct Made {
  std::string bytes;
  uint64_t tool_data_at = 0;  // where the data of "tool" lies, if it is there
  uint64_t directory_at = 0;
};

// The archive of `archive`, its entries marked as `run` marks them: a
// marked MS-DOS entry's '\' written as '/' in both its headers.
Made made(Archive archive, Run run = Run::none) {
  const std::vector<Stored> entries = entries_of(archive);
  Made m;
  std::string directory;
  for (const Stored& e : entries) {
    const auto offset = static_cast<uint32_t>(m.bytes.size());
    const bool unix = run == Run::unix || run == Run::check;
    const bool automatic = run == Run::automatic || run == Run::check_auto;
    const uint32_t attributes = unix ? e.after_unix : automatic ? e.after_auto : e.attributes;
    const bool marked = attributes != e.attributes;
    std::string name = e.name;
    if (marked && e.made_by == kMadeByDos) std::replace(name.begin(), name.end(), '\\', '/');
    put_local_header(m.bytes, name, e.data);
    if (e.name == "tool") m.tool_data_at = m.bytes.size() - e.data.size();
    put_directory_header(directory, name, marked ? kMadeByUnix : e.made_by, attributes, offset);
  }
  if (archive == Archive::signing_block) m.bytes += signing_block();
  m.directory_at = m.bytes.size();
  m.bytes += directory;
  const size_t stated = entries.size() + (archive == Archive::broken ? 1 : 0);
  put_end_record(m.bytes, static_cast<uint32_t>(stated), static_cast<uint32_t>(directory.size()),
                 static_cast<uint32_t>(m.directory_at));
  return m;
}

// What fails.
enum class Breaks {
  none,
  copy_write,           // the disk is full during the copy
  every_read_at,        // no read at an offset succeeds: the end records cannot be read
  content_read,         // the read of the data of "tool", for -a or the hint
  directory_write,      // the marked directory is not written back
  second_window_write,  // ... after its first window was
  interrupt_at_once,    // an interrupt is waiting when the copy starts
  interrupt_midway,     // ... after its first step
  stream_read,          // the input, a stream, cannot be read to its end
  scratch_create,       // the scratch file of a stream cannot be made
};

struct UnixCase {
  const char* label;
  Run run;
  Outcome want;
  Archive archive = Archive::three;
  Breaks breaks = Breaks::none;
  FileKind kind = FileKind::regular;
  bool traced = false;            // the entries were traced or reported
  Place place = Place::input;     // named by a failure
  int error = FakeFiles::kError;  // the system's error a failure gives
  EntryCounts counts = {};        // where done
  uint64_t kept_programs = 0;     // for Run::unix, where done
};

const UnixCase kUnixCases[] = {
    // --unix.
    {.label = "unix",
     .run = Run::unix,
     .want = Outcome::done,
     .traced = true,
     .counts = {1, 2},
     .kept_programs = 1},
    {.label = "unix of a stream",
     .run = Run::unix,
     .want = Outcome::done,
     .kind = FileKind::stream,
     .traced = true,
     .counts = {1, 2},
     .kept_programs = 1},
    {.label = "unix over two mark windows",
     .run = Run::unix,
     .want = Outcome::done,
     .archive = Archive::large_directory,
     .traced = true,
     .counts = {20, 0}},
    {.label = "unix names with '\\' in both headers",
     .run = Run::unix,
     .want = Outcome::done,
     .archive = Archive::backslashes,
     .traced = true,
     .counts = {1, 1, 1}},
    {.label = "unix local name not written back",
     .run = Run::unix,
     .want = Outcome::write_failed,
     .archive = Archive::backslashes,
     .breaks = Breaks::directory_write,
     .traced = true,
     .place = Place::output},
    {.label = "unix broken",
     .run = Run::unix,
     .want = Outcome::broken,
     .archive = Archive::broken,
     .traced = true},
    // A signed archive: refused whole, nothing traced or written.
    {.label = "unix signed",
     .run = Run::unix,
     .want = Outcome::signed_zip,
     .archive = Archive::signing_block},
    {.label = "unix signed nuget",
     .run = Run::unix,
     .want = Outcome::signed_zip,
     .archive = Archive::nuget},
    {.label = "unix disk full during the copy",
     .run = Run::unix,
     .want = Outcome::write_failed,
     .breaks = Breaks::copy_write,
     .place = Place::output},
    {.label = "unix interrupted at once",
     .run = Run::unix,
     .want = Outcome::interrupted,
     .breaks = Breaks::interrupt_at_once,
     .place = Place::output,
     .error = 0},
    {.label = "unix interrupted midway",
     .run = Run::unix,
     .want = Outcome::interrupted,
     .archive = Archive::large_data,
     .breaks = Breaks::interrupt_midway,
     .place = Place::output,
     .error = 0},
    {.label = "unix copy unreadable",
     .run = Run::unix,
     .want = Outcome::read_failed,
     .breaks = Breaks::every_read_at},
    {.label = "unix content unreadable for the hint",
     .run = Run::unix,
     .want = Outcome::read_failed,
     .breaks = Breaks::content_read,
     .traced = true},
    {.label = "unix directory not written back",
     .run = Run::unix,
     .want = Outcome::write_failed,
     .breaks = Breaks::directory_write,
     .traced = true,
     .place = Place::output},
    {.label = "unix directory written back in part",
     .run = Run::unix,
     .want = Outcome::write_failed,
     .archive = Archive::large_directory,
     .breaks = Breaks::second_window_write,
     .traced = true,
     .place = Place::output},
    // -a.
    {.label = "auto",
     .run = Run::automatic,
     .want = Outcome::done,
     .traced = true,
     .counts = {2, 1}},
    {.label = "auto signed",
     .run = Run::automatic,
     .want = Outcome::signed_zip,
     .archive = Archive::signing_block},
    {.label = "auto content unreadable",
     .run = Run::automatic,
     .want = Outcome::read_failed,
     .breaks = Breaks::content_read,
     .traced = true},
    {.label = "auto directory not written back",
     .run = Run::automatic,
     .want = Outcome::write_failed,
     .breaks = Breaks::directory_write,
     .traced = true,
     .place = Place::output},
    {.label = "auto interrupted at once",
     .run = Run::automatic,
     .want = Outcome::interrupted,
     .breaks = Breaks::interrupt_at_once,
     .place = Place::output,
     .error = 0},
    // --check.
    {.label = "check", .run = Run::check, .want = Outcome::done, .traced = true, .counts = {1, 2}},
    {.label = "check of a stream",
     .run = Run::check,
     .want = Outcome::done,
     .kind = FileKind::stream,
     .traced = true,
     .counts = {1, 2}},
    {.label = "check broken",
     .run = Run::check,
     .want = Outcome::broken,
     .archive = Archive::broken},
    {.label = "check signed",
     .run = Run::check,
     .want = Outcome::signed_zip,
     .archive = Archive::signing_block},
    {.label = "check auto signed nuget",
     .run = Run::check_auto,
     .want = Outcome::signed_zip,
     .archive = Archive::nuget},
    // --check notes no system error for a read of the archive once it is
    // open: its message names the archive and the failed read alone.
    {.label = "check unreadable",
     .run = Run::check,
     .want = Outcome::read_failed,
     .breaks = Breaks::every_read_at,
     .error = 0},
    {.label = "check of a stream that cannot be read",
     .run = Run::check,
     .want = Outcome::read_failed,
     .breaks = Breaks::stream_read,
     .kind = FileKind::stream},
    {.label = "check of a stream without a scratch file",
     .run = Run::check,
     .want = Outcome::write_failed,
     .breaks = Breaks::scratch_create,
     .kind = FileKind::stream,
     .place = Place::scratch},
    {.label = "check auto",
     .run = Run::check_auto,
     .want = Outcome::done,
     .traced = true,
     .counts = {2, 1}},
    {.label = "check names with '\\'",
     .run = Run::check,
     .want = Outcome::done,
     .archive = Archive::backslashes,
     .traced = true,
     .counts = {1, 1, 1}},
    {.label = "check auto content unreadable",
     .run = Run::check_auto,
     .want = Outcome::read_failed,
     .breaks = Breaks::content_read,
     .error = 0},
};

class Repair : public testing::TestWithParam<std::tuple<UnixCase, bool>> {};

TEST_P(Repair, Case) {
  const auto& [c, output_exists] = GetParam();
  FakeFiles fake;
  const Path input = path_of("in.zip");
  const Path output = path_of("dir/out.zip");
  const Made archive = made(c.archive);
  fake.files[input] = archive.bytes;
  if (output_exists) fake.files[output] = "the output of an earlier run";
  fake.input_kind = c.kind;
  switch (c.breaks) {
    case Breaks::none:
      break;
    case Breaks::copy_write:
      fake.write_fails_after = 50;
      break;
    case Breaks::every_read_at:
      fake.fail_read_at = true;
      break;
    case Breaks::content_read:
      fake.read_at_fails_at = archive.tool_data_at;
      break;
    case Breaks::directory_write:
      fake.fail_write_at = true;
      break;
    case Breaks::second_window_write:
      fake.write_at_error_at = archive.directory_at + 1;
      break;
    case Breaks::interrupt_at_once:
      fake.interrupt_after = 0;
      break;
    case Breaks::interrupt_midway:
      fake.interrupt_after = 1;
      break;
    case Breaks::stream_read:
      fake.read_error_at = 50;
      break;
    case Breaks::scratch_create:
      fake.fail_create = true;
      break;
  }
  auto before = fake.files;

  static Trace trace;
  std::string traced;
  TraceWatch watch{&fake, &traced};
  trace_reset(trace, watched_sink, &watch, NameEscape::as_stored);
  Rules rules;
  rules.automatic = c.run == Run::automatic || c.run == Run::check_auto;
  EntryCounts counts;
  uint64_t kept_programs = 0;
  const Outcome status =
      c.run == Run::unix || c.run == Run::automatic
          ? repair_unix(fake, fake, input.c_str(), {Target::file, output.c_str()}, rules, trace,
                        c.run == Run::unix ? &kept_programs : nullptr, &counts)
          : check_archive(fake, fake, input.c_str(), rules, trace, &counts);
  trace_flush(trace);

  EXPECT_EQ(status, c.want);
  const bool repaired = status == Outcome::done && (c.run == Run::unix || c.run == Run::automatic);
  if (repaired) before[output] = made(c.archive, c.run).bytes;
  EXPECT_TRUE(fake.files == before)
      << "more changed than the output, or a failure changed anything";
  if (status == Outcome::done) {
    EXPECT_EQ(counts.changed, c.counts.changed);
    EXPECT_EQ(counts.kept, c.counts.kept);
    EXPECT_EQ(counts.renamed, c.counts.renamed);
    EXPECT_EQ(kept_programs, c.kept_programs);
  }
  EXPECT_EQ(!traced.empty(), c.traced);
  EXPECT_FALSE(watch.met_temp) << "traced while the temporary file existed";
  EXPECT_TRUE(fake.open_files.empty()) << "a file was left open";
  EXPECT_FALSE(fake.created_unheld) << "a temporary file was made with interrupts not held";
  EXPECT_FALSE(fake.temp_outlived_hold) << "a temporary file still existed at the release";
  EXPECT_FALSE(fake.held);
  EXPECT_EQ(fake.releases, fake.holds);
  // A failure names what failed, with the system's error where a call
  // failed: the input, the output, the folder of the scratch file.
  if (status != Outcome::done && status != Outcome::broken && status != Outcome::signed_zip) {
    const Failure& failed = last_failure();
    EXPECT_EQ(failed.place, c.place);
    EXPECT_EQ(Path(failed.path), c.place == Place::input    ? input
                                 : c.place == Place::output ? output
                                                            : path_of("tmp/"));
    EXPECT_EQ(failed.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(UnixRepair, Repair,
                         testing::Combine(testing::ValuesIn(kUnixCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<UnixCase, bool>>& info) {
                           return case_name(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_over_output" : "");
                         });

}  // namespace
