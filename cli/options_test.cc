// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/case_name.h"

namespace {

using ::PrintTo;

// Parses `args`, after the program's name, as main() or wmain() gets them,
// in the platform's characters. The patterns point into the words, which
// stay until the next parse.
Options parse(const std::vector<std::string>& args) {
  static std::vector<std::basic_string<PathChar>> words;
  words = {{'d', 'o', 'r', 'v', 'a', 'n', 'e'}};
  for (const std::string& arg : args) words.emplace_back(arg.begin(), arg.end());
  std::vector<const PathChar*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(words.size()), argv.data());
}

struct Parse {
  const char* label;
  std::vector<std::string> args;  // after the program's name
  Command command;
  bool no_wait = false;
  bool unix_repair = false;
  int first_archive = 1;
  std::string bad_option = "";  // the argument named as unknown, "" for none
  int bad_at = 0;
};

// Without an option the vector is the one-archive run's, whatever it holds:
// options stand before the archives only.
const Parse kParses[] = {
    {"nothing", {}, Command::one_archive},
    {"one archive", {"a.zip"}, Command::one_archive},
    {"two archives", {"a.zip", "b.zip"}, Command::one_archive},
    {"an option after the archive", {"a.zip", "-n"}, Command::one_archive},
    {"a lone dash", {"-"}, Command::one_archive},
    {"an empty argument", {""}, Command::one_archive},

    {"-n", {"-n", "a.zip"}, Command::repair, true, false, 2},
    {"--no-wait", {"--no-wait", "a.zip"}, Command::repair, true, false, 2},
    {"-u and archives", {"-u", "a.zip", "b.zip"}, Command::repair, false, true, 2},
    {"--unix", {"--unix", "a.zip"}, Command::repair, false, true, 2},
    {"-nu combined", {"-nu", "a.zip"}, Command::repair, true, true, 2},
    {"-n -u apart", {"-n", "-u", "a.zip"}, Command::repair, true, true, 3},
    {"long ones", {"--unix", "--no-wait", "a.zip"}, Command::repair, true, true, 3},
    {"a repeated option", {"-nn", "a.zip"}, Command::repair, true, false, 2},
    {"-- before a dashed name", {"-u", "--", "-x"}, Command::repair, false, true, 3},
    {"-- alone before an archive", {"--", "a.zip"}, Command::repair, false, false, 2},
    {"-- then --help", {"--", "--help"}, Command::repair, false, false, 2},
    {"a lone dash as the archive", {"-n", "-"}, Command::repair, true, false, 2},
    {"the first archive ends the options", {"-n", "a.zip", "-u"}, Command::repair, true, false, 2},
    {"a second -- is an archive", {"-n", "--", "--"}, Command::repair, true, false, 3},

    {"-h", {"-h"}, Command::help},
    {"--help with an archive", {"--help", "a.zip"}, Command::help},
    {"-h among others", {"-nh"}, Command::help, true},
    {"-V", {"-V"}, Command::version},
    {"--version", {"--version"}, Command::version},
    {"help before version", {"-Vh"}, Command::help},

    {"-- alone", {"--"}, Command::usage_error, false, false, 2},
    {"-n alone", {"-n"}, Command::usage_error, true, false, 2},
    {"-nu alone", {"-nu"}, Command::usage_error, true, true, 2},
    {"an unknown letter", {"-z", "a.zip"}, Command::usage_error, false, false, 2, "-z", 1},
    {"an unknown letter in a group",
     {"-nzu", "a.zip"},
     Command::usage_error,
     true,
     true,
     2,
     "-nzu",
     2},
    {"a capital -N", {"-N", "a.zip"}, Command::usage_error, false, false, 2, "-N", 1},
    {"-n after an unknown one",
     {"-z", "-n", "a.zip"},
     Command::usage_error,
     true,
     false,
     3,
     "-z",
     1},
    {"the first of two unknown",
     {"-y", "--zz", "a.zip"},
     Command::usage_error,
     false,
     false,
     3,
     "-y",
     1},
    {"an unknown long one", {"--bogus", "a.zip"}, Command::usage_error, false, false, 2, "--bogus"},
    {"a long one in capitals", {"--HELP"}, Command::usage_error, false, false, 2, "--HELP"},
    {"a prefix of a long one", {"--no", "a.zip"}, Command::usage_error, false, false, 2, "--no"},
    {"a value to a long one",
     {"--no-wait=1", "a.zip"},
     Command::usage_error,
     false,
     false,
     2,
     "--no-wait=1"},
    {"three dashes", {"---", "a.zip"}, Command::usage_error, false, false, 2, "---"},
    {"an unknown one outranks help",
     {"--help", "-z"},
     Command::usage_error,
     false,
     false,
     3,
     "-z",
     1},
};

class Parses : public testing::TestWithParam<Parse> {};

TEST_P(Parses, IntoTheOptions) {
  const Parse& c = GetParam();
  const Options o = parse(c.args);
  EXPECT_EQ(o.command, c.command);
  EXPECT_EQ(o.no_wait, c.no_wait);
  EXPECT_EQ(o.unix_repair, c.unix_repair);
  if (c.command == Command::repair || c.command == Command::usage_error) {
    EXPECT_EQ(o.first_archive, c.first_archive);
  }
  const std::basic_string<PathChar> bad(c.bad_option.begin(), c.bad_option.end());
  EXPECT_EQ(o.bad_option == nullptr ? std::basic_string<PathChar>() : o.bad_option, bad);
  EXPECT_EQ(o.bad_at, c.bad_at);
}

INSTANTIATE_TEST_SUITE_P(Options, Parses, testing::ValuesIn(kParses), ByLabel());

// The rules' options: the patterns of -x and --exec in their order, wherever
// each stands, -a and -c.
struct RuleParse {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> patterns;
  int first_archive;
  bool automatic = false;
  bool check = false;
  bool missing_pattern = false;
};

const RuleParse kRuleParses[] = {
    {"-x and its pattern", {"-x", "bin/*", "a.zip"}, {"bin/*"}, 3},
    {"-x joined to its pattern", {"-xbin/*", "a.zip"}, {"bin/*"}, 2},
    {"-x last in a group", {"-nax", "run", "a.zip"}, {"run"}, 3, true},
    {"letters after -x are its pattern", {"-xac", "a.zip"}, {"ac"}, 2},
    {"--exec= and --exec", {"--exec=a", "--exec", "-b", "a.zip"}, {"a", "-b"}, 4},
    {"an empty pattern is kept for its check", {"--exec=", "a.zip"}, {""}, 2},
    {"a pattern that looks like --", {"-x", "--", "a.zip"}, {"--"}, 3},
    {"--auto and --check", {"--auto", "--check", "a.zip"}, {}, 3, true, true},
    {"-ca", {"-ca", "a.zip"}, {}, 2, true, true},
    {"-x without its pattern", {"-n", "-x"}, {}, 3, false, false, true},
    {"--exec without its pattern", {"--exec"}, {}, 2, false, false, true},
};

class RuleParses : public testing::TestWithParam<RuleParse> {};

TEST_P(RuleParses, IntoTheOptions) {
  const RuleParse& c = GetParam();
  const Options o = parse(c.args);
  std::vector<std::basic_string<PathChar>> patterns;
  for (const PathChar* p : o.patterns) patterns.emplace_back(p);
  std::vector<std::basic_string<PathChar>> expected;
  for (const std::string& p : c.patterns) expected.emplace_back(p.begin(), p.end());
  EXPECT_EQ(patterns, expected);
  EXPECT_EQ(o.first_archive, c.first_archive);
  EXPECT_EQ(o.automatic, c.automatic);
  EXPECT_EQ(o.check, c.check);
  EXPECT_EQ(o.missing_pattern, c.missing_pattern);
  EXPECT_EQ(o.command, c.missing_pattern ? Command::usage_error : Command::repair);
}

INSTANTIATE_TEST_SUITE_P(Options, RuleParses, testing::ValuesIn(kRuleParses), ByLabel());

}  // namespace
