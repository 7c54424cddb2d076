// SPDX-License-Identifier: MIT
// The texts of runs with options as the reader's locale chooses them, byte
// for byte on each stream; -q; and the run without options, whose bytes no
// locale changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/process.h"

namespace {

using ::PrintTo;

// One entry made on MS-DOS: the walk changes its attributes.
const std::string kOneEntry =
    make_archive({{.name = "a.txt", .attributes = 0x20, .data = "x"}}).bytes;
const std::string kOneEntryTrace =
    "local header\n filename:a.txt\n\ncentral directory\n filename:a.txt\n\n" +
    std::string(kEndTrace);
// What a walk with options lists of it.
const std::string kOneEntryListed = "------ -> 100755  a.txt (walk)\n";

const std::string kMissingEnglish = error_line("missing.zip", kNotFoundEnglish);
const std::string kRepairedEnglish = repaired_line("a.zip", 1, 0);
const std::string kMissingJapanese = "dorvane: missing.zip: ファイルが見つかりません\n";
const std::string kRepairedJapanese =
    "a.zip: a.zip.fixed.zip に修復しました (変更 1 件、そのまま 0 件)\n";

struct Speech {
  const char* label;
  std::vector<std::string> variables;  // the locale variables of the run
  std::string missing;                 // standard error of `-n missing.zip`
  std::string repaired;                // the line after the trace of `-n a.zip`
  bool windows;  // whether dorvane.exe, whose language is the UI's, says the same
};

const Speech kSpeeches[] = {
    {"C", {"LC_ALL=C"}, kMissingEnglish, kRepairedEnglish, true},
    {"nothing set", {"TZ=UTC"}, kMissingEnglish, kRepairedEnglish, false},
    {"English in UTF-8", {"LANG=en_US.UTF-8"}, kMissingEnglish, kRepairedEnglish, false},
    // Wine takes the UI language from LC_ALL where the locale is not
    // installed, not from LANG.
    {"Japanese in UTF-8", {"LANG=ja_JP.UTF-8"}, kMissingJapanese, kRepairedJapanese, false},
    {"Japanese in UTF-8 by LC_ALL",
     {"LC_ALL=ja_JP.UTF-8"},
     kMissingJapanese,
     kRepairedJapanese,
     true},
    {"LC_ALL over LANG",
     {"LC_ALL=C", "LANG=ja_JP.UTF-8"},
     kMissingEnglish,
     kRepairedEnglish,
     false},
    {"Japanese in Shift_JIS",
     {"LANG=ja_JP.SJIS"},
     error_line("missing.zip", kNotFoundText.substr(7)),
     "a.zip: a.zip.fixed.zip "
     "\x82\xC9\x8F"
     "C\x95\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD (\x95\xCF\x8DX 1 \x8C\x8F\x81"
     "A\x82\xBB\x82\xCC\x82\xDC\x82\xDC 0 \x8C\x8F)\n",
     false},
    {"Japanese in EUC-JP",
     {"LANG=ja_JP.eucJP"},
     "dorvane: missing.zip: "
     "\xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB\xA4\xAC\xB8\xAB\xA4\xC4\xA4\xAB\xA4\xEA\xA4\xDE\xA4\xBB\xA4"
     "\xF3\n",
     "a.zip: a.zip.fixed.zip "
     "\xA4\xCB\xBD\xA4\xC9\xFC\xA4\xB7\xA4\xDE\xA4\xB7\xA4\xBF (\xCA\xD1\xB9\xB9 1 \xB7\xEF\xA1\xA2"
     "\xA4\xBD\xA4\xCE\xA4\xDE\xA4\xDE 0 \xB7\xEF)\n",
     false},
    {"Japanese asked in a set that cannot spell it",
     {"LC_MESSAGES=ja_JP.UTF-8", "LC_CTYPE=C"},
     kMissingEnglish,
     kRepairedEnglish,
     false},
};

class Speeches : public testing::TestWithParam<Speech> {};

// An error on standard error alone, naming the archive; a repair's list and
// summary on standard output alone.
TEST_P(Speeches, OnEachStream) {
  const Speech& c = GetParam();
  if (kUnderWine && !c.windows) GTEST_SKIP() << "dorvane.exe takes the UI language, in UTF-8";
  Workdir dir;
  write_file(dir / "a.zip", kOneEntry);
  const Launch launch = {.cwd = dir.path, .locale_variables = c.variables};

  const Result missing = run_dorvane({"-n", "missing.zip"}, launch);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, c.missing);

  const Result repaired = run_dorvane({"-n", "a.zip"}, launch);
  EXPECT_EQ(repaired.exit_code, 0);
  EXPECT_EQ(repaired.out, kOneEntryListed + c.repaired);
  EXPECT_EQ(repaired.err, "");
}

INSTANTIATE_TEST_SUITE_P(Language, Speeches, testing::ValuesIn(kSpeeches), ByLabel());

// -q: nothing on standard output, not even with several archives; errors
// on standard error; the status says the rest.
TEST(Language, Quiet) {
  Workdir dir;
  write_file(dir / "a.zip", kOneEntry);
  write_file(dir / "b.zip", kOneEntry);
  write_file(dir / "broken.zip", "PK\x03\x04 not an archive");
  const Result all = run_dorvane({"-nq", "a.zip", "b.zip"}, {.cwd = dir.path});
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(all.out, "");
  EXPECT_EQ(all.err, "");
  EXPECT_TRUE(file_exists(dir / "b.zip.fixed.zip"));

  const Result some =
      run_dorvane({"-nqu", "a.zip", "broken.zip", "missing.zip"}, {.cwd = dir.path});
  EXPECT_EQ(some.exit_code, 1);
  EXPECT_EQ(some.out, "");
  EXPECT_EQ(some.err, error_line("broken.zip", kBrokenEnglish) + kMissingEnglish);
}

// The summary after a repair that made names' '\\' '/': one name or several,
// in each language.
TEST(Language, RenamedNamesInTheSummary) {
  Workdir dir;
  write_file(dir / "one.zip",
             make_archive({{.name = "a\\b.txt", .attributes = 0x20, .data = "x"}}).bytes);
  write_file(dir / "two.zip", make_archive({{.name = "a\\b.txt", .attributes = 0x20, .data = "x"},
                                            {.name = "c\\d", .attributes = 0x20, .data = "y"}})
                                  .bytes);
  const struct {
    const char* locale;
    const char* archive;
    std::string summary;  // after the list
  } cases[] = {
      {"LC_ALL=C", "one.zip", repaired_line("one.zip", 1, 0) + "one.zip: 1 name: '\\' made '/'\n"},
      {"LC_ALL=C", "two.zip", repaired_line("two.zip", 2, 0) + "two.zip: 2 names: '\\' made '/'\n"},
      {"LANG=ja_JP.UTF-8", "two.zip",
       "two.zip: two.zip.fixed.zip に修復しました (変更 2 件、そのまま 0 件)\n"
       "two.zip: '\\' を '/' とする名前 2 件\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.archive);
    if (kUnderWine && std::string(c.locale) != "LC_ALL=C") continue;
    const Result r =
        run_dorvane({"-nu", c.archive}, {.cwd = dir.path, .locale_variables = {c.locale}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("------ -> 100755  a\\b.txt -> a/b.txt (unix)\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.summary)) << r.out;
  }
}

// The run without options writes the same bytes whatever the locale.
TEST(Language, NoOptionsKeepTheirBytes) {
  Workdir dir;
  write_file(dir / "a.zip", kOneEntry);
  for (const char* lang : {"LANG=ja_JP.UTF-8", "LANG=C", "LANG=en_US.UTF-8"}) {
    SCOPED_TRACE(lang);
    const Launch launch = {.cwd = dir.path, .locale_variables = {lang}};
    const Result missing = run_dorvane({"missing.zip"}, launch);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, kNotFoundText + kPromptText);
    EXPECT_EQ(missing.err, "");
    const Result repaired = run_dorvane({"a.zip"}, launch);
    EXPECT_EQ(repaired.exit_code, 0);
    EXPECT_EQ(repaired.out, kOneEntryTrace + kDoneText + kPromptText);
    EXPECT_EQ(repaired.err, "");
  }
}

}  // namespace
