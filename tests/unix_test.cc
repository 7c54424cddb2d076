// SPDX-License-Identifier: MIT
// The real dorvane binary with --unix, run in a new session without a
// terminal, on archives made by hand and on several archives at once.
#include <gtest/gtest.h>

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

// One entry, "a.txt", made on MS-DOS; and the same archive with its end
// record stating two entries, which --unix refuses after the one that passed.
const HandMade kOneEntry = make_archive({{.name = "a.txt", .attributes = 0x20, .data = "abc"}});
const std::string kTwoStated = [] {
  std::string zip = kOneEntry.bytes;
  set16(zip, kOneEntry.end_at + 8, 2);   // entries on this disk
  set16(zip, kOneEntry.end_at + 10, 2);  // in all
  return zip;
}();

// Archives --unix refuses: the trace of the entries that passed, as they
// are, the broken-archive message on standard error, exit code 1, nothing written and no
// temporary file left. Which archives it refuses is the central directory
// reader's to tell (central_test.cc); these show a whole run of a refusal.
TEST(Unix, RefusedArchives) {
  const struct {
    const char* label;
    std::string bytes;
    std::string trace;
  } cases[] = {
      {"no end record", kOneEntry.bytes.substr(0, kOneEntry.end_at), ""},
      {"more entries stated than the directory holds", kTwoStated,
       "central directory\n filename:a.txt\n mode:000000 kept\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    keep_as_seed(c.bytes);
    Result r = run_dorvane({"-nu", "in.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.err, error_line("in.zip", kBrokenEnglish));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.trace);
    EXPECT_EQ(read_file(dir / "in.zip"), c.bytes);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in.zip"});
  }
}

// Several archives with --unix, one of them missing and one broken: each as
// if it were alone; exit code 1.
TEST(Unix, SeveralArchives) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_TRUE(installed("jar"));
  ASSERT_EQ(shell(dir.path, "zip -q -r zip.zip src && jar cfM jar.zip -C src ."), 0);
  write_file(dir / "broken.zip", kTwoStated);
  const std::vector<std::string> names = {"jar.zip", "missing.zip", "broken.zip", "zip.zip"};

  const RunsAlone alone = run_each_alone(dir, {"-nu"}, names);
  EXPECT_EQ(alone.outputs[0], predict_unix(read_file(dir / "jar.zip")).repaired);
  EXPECT_EQ(alone.outputs[1], "(none)");
  EXPECT_EQ(alone.outputs[2], "(none)");
  expect_together_as_alone(dir, {"-u"}, names, alone);
}

}  // namespace
