// SPDX-License-Identifier: MIT
// The real dorvane binary with --unix, run in a new session without a
// terminal, on archives made by hand and on several archives at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/checked_run.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// One entry, "a.txt", whose directory header gives its local header at
// `local`; the end record states `stated` entries and names `disk` as this
// disk and the directory's.
std::string one_entry(uint32_t local = 0, uint32_t stated = 1, uint32_t disk = 0) {
  std::string zip;
  put_local_header(zip, "a.txt", "abcdefg");
  const auto directory = static_cast<uint32_t>(zip.size());
  put_directory_header(zip, "a.txt", kMadeByDos, 0x20, local);
  const auto size = static_cast<uint32_t>(zip.size()) - directory;
  put_end_record(zip, stated, size, directory);
  zip[zip.size() - 22 + 4] = static_cast<char>(disk);
  zip[zip.size() - 22 + 6] = static_cast<char>(disk);
  return zip;
}

// Two entries, the second's local header at `second_local`.
std::string two_entries(uint32_t second_local) {
  std::string zip;
  put_local_header(zip, "a.txt", "abcdefg");
  put_local_header(zip, "b.txt", "abcdefg");
  const auto directory = static_cast<uint32_t>(zip.size());
  put_directory_header(zip, "a.txt", kMadeByDos, 0x20, 0);
  put_directory_header(zip, "b.txt", kMadeByUnix, 0x81A40000, second_local);
  put_end_record(zip, 2, static_cast<uint32_t>(zip.size()) - directory, directory);
  return zip;
}

// A ZIP64 end record and its locator in front of the end record of
// `zip` (one entry, no comment), the locator naming `disks` disks.
std::string with_zip64(std::string zip, uint32_t disks) {
  std::string end = zip.substr(zip.size() - 22);
  zip.resize(zip.size() - 22);
  const auto record_at = static_cast<uint64_t>(zip.size());
  auto field = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(end[at + i]);
    return v;
  };
  const uint32_t size = field(12), offset = field(16);
  zip += "PK\x06\x06"s;
  put64(zip, 44);      // the record's length after this field
  put16(zip, 0x031E);  // version made by
  put16(zip, 45);      // version needed
  put32(zip, 0);       // this disk
  put32(zip, 0);       // the disk of the directory
  put64(zip, 1);       // entries on this disk
  put64(zip, 1);       // entries in all
  put64(zip, size);
  put64(zip, offset);
  zip += "PK\x06\x07"s;
  put32(zip, 0);  // the disk of the zip64 end record
  put64(zip, record_at);
  put32(zip, disks);
  return zip + end;
}

// The trace of the one entry of one_entry(), marked.
const std::string kMarkedA = "central directory\n filename:a.txt\n mode:100755 set\n\n";

// Archives made by hand: those --unix refuses, with the broken-archive
// message and nothing written, after the trace of the entries that passed;
// and the least it accepts.
TEST(Unix, HandMadeArchives) {
  const std::string good = one_entry();
  const size_t end = good.size() - 22;
  // The bytes of `good` with `bytes` at `at`.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string zip = good;
    zip.replace(at, bytes.size(), bytes);
    return zip;
  };

  const struct {
    const char* label;
    std::string bytes;
    std::string trace;  // of a refused archive
    bool refused = true;
  } cases[] = {
      {"an empty file", "", ""},
      {"no end record", good.substr(0, good.size() - 22), ""},
      {"the end record cut short", good.substr(0, good.size() - 1), ""},
      {"a directory past the end of the file", patched(end + 17, "\x01"), ""},  // offset + 256
      {"the directory larger than the file", patched(end + 14, "\x01"), ""},    // size + 65,536
      {"a directory that holds no directory header", patched(end - 51, "PK\x05\x05"s), ""},
      {"more entries stated than the directory holds", one_entry(0, 2), kMarkedA},
      {"no local header where the entry says", one_entry(7), ""},
      {"a local header offset past the end", one_entry(0xFFFFFF00), ""},
      {"the second entry's local header missing", two_entries(3), kMarkedA},
      {"a split archive", one_entry(0, 1, 1), ""},
      {"a zip64 locator naming two disks", with_zip64(good, 2), ""},
      {"the end record alone", kEndOnly, "end  of  central directory\n\n", false},
      {"a zip64 locator naming one disk", with_zip64(good, 1),
       kMarkedA + "zip64 end  of  central directory\n\nend  of  central directory\n\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    keep_as_seed(c.bytes);
    Result r = run_dorvane({"-nu", "in.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "in.zip"), c.bytes);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, c.trace + kBrokenText);
      EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in.zip"});
    } else {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, c.trace + kDoneText);
      EXPECT_TRUE(same_bytes(read_file(dir / "in.zip.fixed.zip"), predict_unix(c.bytes).repaired));
    }
  }
}

// Several archives with --unix, one of them missing and one broken: each as
// if it were alone, then one prompt; exit code 1.
TEST(Unix, SeveralArchives) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_TRUE(installed("jar"));
  ASSERT_EQ(shell(dir.path, "zip -q -r zip.zip src && jar cfM jar.zip -C src ."), 0);
  write_file(dir / "broken.zip", one_entry(7));
  const std::vector<std::string> names = {"jar.zip", "missing.zip", "broken.zip", "zip.zip"};

  const RunsAlone alone = run_each_alone(dir, {"-nu"}, names);
  EXPECT_EQ(alone.outputs[0], predict_unix(read_file(dir / "jar.zip")).repaired);
  EXPECT_EQ(alone.outputs[1], "(none)");
  EXPECT_EQ(alone.outputs[2], "(none)");
  expect_together_as_alone(dir, {"-u"}, names, alone, kPromptText);
}

}  // namespace
