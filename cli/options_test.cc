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
  // Static because the returned Options point into these words (bad_option, the patterns, output,
  // git_dir); reassigning them on the next parse frees the old strings, so a test reads each
  // Options before it parses again.
  static std::vector<std::basic_string<PathChar>> words;
  // argv[0] is the program's name, which parse_options never reads as an option, since it starts
  // at index 1.
  words = {{'d', 'o', 'r', 'v', 'a', 'n', 'e'}};
  // Each byte of a case's text becomes one PathChar. That holds for the ASCII that every case here
  // uses.
  for (const std::string& arg : args) words.emplace_back(arg.begin(), arg.end());
  // The pointers are taken only after words has stopped growing, because a push into words may
  // reallocate it and move short strings' buffers, leaving earlier c_str() pointers dangling.
  std::vector<const PathChar*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  // A null after the last argument, as main and wmain receive it. It is not counted in argc, and
  // the reordering only rotates within [1, argc), so it stays last.
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(words.size()), argv.data());
}

// One case of the main table. The defaults describe a run in which no flag was set and no fault
// was found, so each case names only the fields that differ.
struct Parse {
  const char* label;
  std::vector<std::string> args;  // after the program's name
  Command command;
  bool no_wait = false;
  bool unix_repair = false;
  bool quiet = false;
  bool verbose = false;
  int first_archive = 1;
  // Compared as text, because the parser keeps a pointer into the argument vector that the test
  // rebuilds.
  std::string bad_option = "";  // the argument named as unknown, "" for none
  int bad_at = 0;
  bool ambiguous = false;  // the bad option shortens several long ones
  // Any of missing_pattern, missing_output and missing_git_dir, so that a case need not say which
  // option lacked its value.
  bool missing = false;    // a value noted missing, the fault named in its place
};

// Without an option the vector is the one-archive run's, whatever it holds;
// an option anywhere makes it a run with options.
const Parse kParses[] = {
    {.label = "nothing", .args = {}, .command = Command::one_archive},
    {.label = "one archive", .args = {"a.zip"}, .command = Command::one_archive},
    {.label = "two archives", .args = {"a.zip", "b.zip"}, .command = Command::one_archive},
    {.label = "an option after the archive",
     .args = {"a.zip", "-n"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "a lone dash", .args = {"-"}, .command = Command::one_archive},
    {.label = "an empty argument", .args = {""}, .command = Command::one_archive},

    {.label = "-n",
     .args = {"-n", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "--no-wait",
     .args = {"--no-wait", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "-u and archives",
     .args = {"-u", "a.zip", "b.zip"},
     .command = Command::repair,
     .unix_repair = true,
     .first_archive = 2},
    {.label = "--unix",
     .args = {"--unix", "a.zip"},
     .command = Command::repair,
     .unix_repair = true,
     .first_archive = 2},
    {.label = "-nu combined",
     .args = {"-nu", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 2},
    {.label = "-n -u apart",
     .args = {"-n", "-u", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 3},
    {.label = "long ones",
     .args = {"--unix", "--no-wait", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 3},
    // A long option shortened to a prefix that begins it alone.
    {.label = "--no for --no-wait",
     .args = {"--no", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "shortened to a letter",
     .args = {"--u", "--q", "a.zip"},
     .command = Command::repair,
     .unix_repair = true,
     .quiet = true,
     .first_archive = 3},
    {.label = "--h for --help", .args = {"--h"}, .command = Command::help},
    {.label = "--verb for --verbose",
     .args = {"--verb", "a.zip"},
     .command = Command::repair,
     .verbose = true,
     .first_archive = 2},
    {.label = "--vers for --version", .args = {"--vers"}, .command = Command::version},
    {.label = "-v and --verbose whole",
     .args = {"-v", "--verbose", "a.zip"},
     .command = Command::repair,
     .verbose = true,
     .first_archive = 3},
    {.label = "-q",
     .args = {"-q", "a.zip"},
     .command = Command::repair,
     .quiet = true,
     .first_archive = 2},
    {.label = "--quiet",
     .args = {"--quiet", "a.zip"},
     .command = Command::repair,
     .quiet = true,
     .first_archive = 2},
    {.label = "-v",
     .args = {"a.zip", "-v"},
     .command = Command::repair,
     .verbose = true,
     .first_archive = 2},
    {.label = "--verbose with -q",
     .args = {"--verbose", "-nq", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .quiet = true,
     .verbose = true,
     .first_archive = 3},
    {.label = "-nq combined",
     .args = {"-nq", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .quiet = true,
     .first_archive = 2},
    {.label = "a repeated option",
     .args = {"-nn", "a.zip"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "-- before a dashed name",
     .args = {"-u", "--", "-x"},
     .command = Command::repair,
     .unix_repair = true,
     .first_archive = 3},
    {.label = "-- alone before an archive",
     .args = {"--", "a.zip"},
     .command = Command::repair,
     .first_archive = 2},
    {.label = "-- then --help",
     .args = {"--", "--help"},
     .command = Command::repair,
     .first_archive = 2},
    {.label = "a lone dash as the archive",
     .args = {"-n", "-"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 2},
    {.label = "an option after the first archive",
     .args = {"-n", "a.zip", "-u"},
     .command = Command::repair,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 3},
    {.label = "a second -- is an archive",
     .args = {"-n", "--", "--"},
     .command = Command::repair,
     .no_wait = true,
     .first_archive = 3},

    {.label = "-h", .args = {"-h"}, .command = Command::help},
    {.label = "--help with an archive", .args = {"--help", "a.zip"}, .command = Command::help},
    {.label = "-h among others", .args = {"-nh"}, .command = Command::help, .no_wait = true},
    {.label = "-V", .args = {"-V"}, .command = Command::version},
    {.label = "--version", .args = {"--version"}, .command = Command::version},
    {.label = "help before version", .args = {"-Vh"}, .command = Command::help},

    {.label = "-- alone", .args = {"--"}, .command = Command::usage_error, .first_archive = 2},
    {.label = "-n alone",
     .args = {"-n"},
     .command = Command::usage_error,
     .no_wait = true,
     .first_archive = 2},
    {.label = "-nu alone",
     .args = {"-nu"},
     .command = Command::usage_error,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 2},
    {.label = "an unknown letter",
     .args = {"-z", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "-z",
     .bad_at = 1},
    {.label = "an unknown letter in a group",
     .args = {"-nzu", "a.zip"},
     .command = Command::usage_error,
     .no_wait = true,
     .unix_repair = true,
     .first_archive = 2,
     .bad_option = "-nzu",
     .bad_at = 2},
    {.label = "a capital -N",
     .args = {"-N", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "-N",
     .bad_at = 1},
    {.label = "-n after an unknown one",
     .args = {"-z", "-n", "a.zip"},
     .command = Command::usage_error,
     .no_wait = true,
     .first_archive = 3,
     .bad_option = "-z",
     .bad_at = 1},
    {.label = "-x without its pattern",
     .args = {"-n", "-x"},
     .command = Command::usage_error,
     .no_wait = true,
     .first_archive = 3,
     .bad_option = "-x",
     .bad_at = 1,
     .missing = true},
    {.label = "-x without its pattern after an unknown one",
     .args = {"-z", "-x"},
     .command = Command::usage_error,
     .first_archive = 3,
     .bad_option = "-z",
     .bad_at = 1},
    {.label = "the first of two unknown",
     .args = {"-y", "--zz", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 3,
     .bad_option = "-y",
     .bad_at = 1},
    {.label = "an unknown long one",
     .args = {"--bogus", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--bogus"},
    {.label = "a long one in capitals",
     .args = {"--HELP"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--HELP"},
    {.label = "a value to a long one",
     .args = {"--no-wait=1", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--no-wait=1"},
    {.label = "a value to a shortened one",
     .args = {"--no-w=1", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--no-w=1"},
    {.label = "a prefix of no long one",
     .args = {"--nox", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--nox"},
    {.label = "an empty long one before a value",
     .args = {"--=x", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--=x"},
    {.label = "--verbose and --version both begin --ver",
     .args = {"--ver", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--ver",
     .ambiguous = true},
    {.label = "an ambiguous one with a value",
     .args = {"-n", "--v=1", "a.zip"},
     .command = Command::usage_error,
     .no_wait = true,
     .first_archive = 3,
     .bad_option = "--v=1",
     .ambiguous = true},
    {.label = "an unknown one before an ambiguous one",
     .args = {"--bogus", "--ver", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 3,
     .bad_option = "--bogus"},
    // A word that only begins with the name of an option that takes a value
    // is no such option.
    {.label = "--outputs",
     .args = {"--outputs", "x.zip", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--outputs"},
    {.label = "--execute=",
     .args = {"--execute=run", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--execute=run"},
    {.label = "--gitdir",
     .args = {"--gitdir=.", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "--gitdir=."},
    {.label = "--json has no letter",
     .args = {"-cj", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "-cj",
     .bad_at = 2},
    {.label = "--json takes no value",
     .args = {"-c", "--json=1", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 3,
     .bad_option = "--json=1"},
    {.label = "three dashes",
     .args = {"---", "a.zip"},
     .command = Command::usage_error,
     .first_archive = 2,
     .bad_option = "---"},
    {.label = "an unknown one outranks help",
     .args = {"--help", "-z"},
     .command = Command::usage_error,
     .first_archive = 3,
     .bad_option = "-z",
     .bad_at = 1},
};

class Parses : public testing::TestWithParam<Parse> {};

// Checks the common flags and the usage-error details. Fields of the tables that another test
// covers, such as the patterns or output, are not checked here.
TEST_P(Parses, IntoTheOptions) {
  const Parse& c = GetParam();
  const Options o = parse(c.args);
  EXPECT_EQ(o.command, c.command);
  EXPECT_EQ(o.no_wait, c.no_wait);
  EXPECT_EQ(o.unix_repair, c.unix_repair);
  EXPECT_EQ(o.quiet, c.quiet);
  EXPECT_EQ(o.verbose, c.verbose);
  // first_archive counts only where archives are read. "-h among others" leaves the case's default
  // of 1 although the parser moves end past "-nh" to 2.
  if (c.command == Command::repair || c.command == Command::usage_error) {
    EXPECT_EQ(o.first_archive, c.first_archive);
  }
  // The case's text, widened to PathChar, so that it can be compared with the parser's pointer.
  const std::basic_string<PathChar> bad(c.bad_option.begin(), c.bad_option.end());
  // A null bad_option is compared as the empty string. An empty argument never starts with '-', so
  // it is never a bad option, and "" can stand for none.
  EXPECT_EQ(o.bad_option == nullptr ? std::basic_string<PathChar>() : o.bad_option, bad);
  EXPECT_EQ(o.bad_at, c.bad_at);
  EXPECT_EQ(o.ambiguous, c.ambiguous);
  // The three flags are folded into one, to match the case's single `missing`.
  EXPECT_EQ(o.missing_pattern || o.missing_output || o.missing_git_dir, c.missing);
}

INSTANTIATE_TEST_SUITE_P(Options, Parses, testing::ValuesIn(kParses), ByLabel());

// The rules' options: the patterns of -x and --exec in their order, wherever
// each stands, -a and -c.
struct RuleParse {
  // Filled in by position, so the order of the fields below is the order of the case tables'
  // values.
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> patterns;
  int first_archive;
  // The trailing fields in order: automatic, check, missing_pattern, json. For example, {..., 3,
  // false, true, false, true} means check and json.
  bool automatic = false;
  bool check = false;
  bool missing_pattern = false;
  bool json = false;
};

// Worked case "-nax run a.zip": n and a set their flags. x is the group's last letter, so
// take_next takes "run" and moves i to 2. Both arguments stay in front, so first_archive is 3.
// With "-xac", x's value is "ac" and the loop breaks, so neither -a nor -c is set.
const RuleParse kRuleParses[] = {
    {"-x and its pattern", {"-x", "bin/*", "a.zip"}, {"bin/*"}, 3},
    {"-x joined to its pattern", {"-xbin/*", "a.zip"}, {"bin/*"}, 2},
    {"-x last in a group", {"-nax", "run", "a.zip"}, {"run"}, 3, true},
    {"letters after -x are its pattern", {"-xac", "a.zip"}, {"ac"}, 2},
    {"--exec= and --exec", {"--exec=a", "--exec", "-b", "a.zip"}, {"a", "-b"}, 4},
    {"an empty pattern is kept for its check", {"--exec=", "a.zip"}, {""}, 2},
    {"a pattern that looks like --", {"-x", "--", "a.zip"}, {"--"}, 3},
    {"--auto and --check", {"--auto", "--check", "a.zip"}, {}, 3, true, true},
    {"--au and --chec", {"--au", "--chec", "a.zip"}, {}, 3, true, true},
    {"--ex= and --e", {"--ex=a", "--e", "b", "a.zip"}, {"a", "b"}, 4},
    {"--js with --ch", {"--js", "--ch", "a.zip"}, {}, 3, false, true, false, true},
    {"-ca", {"-ca", "a.zip"}, {}, 2, true, true},
    {"--check --json", {"--json", "-c", "a.zip"}, {}, 3, false, true, false, true},
    {"-x without its pattern", {"-n", "-x"}, {}, 3, false, false, true},
    {"--exec without its pattern", {"--exec"}, {}, 2, false, false, true},
    {"--exe without its pattern", {"-n", "--exe"}, {}, 3, false, false, true},
};

class RuleParses : public testing::TestWithParam<RuleParse> {};

TEST_P(RuleParses, IntoTheOptions) {
  const RuleParse& c = GetParam();
  const Options o = parse(c.args);
  std::vector<std::basic_string<PathChar>> patterns;
  // Only the first pattern_count slots are read. Every case here has far fewer than kMaxPatterns,
  // so none of the counted patterns falls outside the array.
  for (size_t i = 0; i < o.pattern_count; ++i) patterns.emplace_back(o.patterns[i]);
  std::vector<std::basic_string<PathChar>> expected;
  for (const std::string& p : c.patterns) expected.emplace_back(p.begin(), p.end());
  EXPECT_EQ(patterns, expected);
  EXPECT_EQ(o.first_archive, c.first_archive);
  EXPECT_EQ(o.automatic, c.automatic);
  EXPECT_EQ(o.check, c.check);
  EXPECT_EQ(o.missing_pattern, c.missing_pattern);
  EXPECT_EQ(o.json, c.json);
  // Every case is either a valid repair or one that lacks its pattern. This is why "--js with
  // --ch" carries --check: without it, json_without_check would make it a usage error too.
  EXPECT_EQ(o.command, c.missing_pattern ? Command::usage_error : Command::repair);
}

INSTANTIATE_TEST_SUITE_P(Options, RuleParses, testing::ValuesIn(kRuleParses), ByLabel());

// Where the repaired archive goes: -o's file and -i; and the usage errors
// of what does not go together. `-` among the archives is standard input, a
// file named so is ./-.
struct OutputParse {
  // Filled in by position: label, args, output, in_place, misuse, missing_output.
  const char* label;
  std::vector<std::string> args;
  std::string output = "";  // "" for none
  bool in_place = false;
  Misuse misuse = Misuse::none;
  bool missing_output = false;
};

// Worked case "-o - and -o a file": set_output first keeps "-", then sees a second path, sets
// output_twice and keeps "out.zip". "-o and -i" gives output_with_in_place rather than
// write_with_check because misuse_of tests the pair first. "./-" is not a lone dash, so -i accepts
// it.
const OutputParse kOutputParses[] = {
    {"-o and its file", {"-o", "out.zip", "a.zip"}, "out.zip"},
    {"-o joined to its file", {"-oout.zip", "a.zip"}, "out.zip"},
    {"-n then -o joined", {"-noout.zip", "a.zip"}, "out.zip"},
    {"--output=", {"--output=out.zip", "a.zip"}, "out.zip"},
    {"--output and the next", {"--output", "out.zip", "a.zip"}, "out.zip"},
    {"--outp=", {"--outp=out.zip", "a.zip"}, "out.zip"},
    {"--o and the next", {"--o", "out.zip", "a.zip"}, "out.zip"},
    {"--out= with an '=' in the file", {"--out=a=b.zip", "a.zip"}, "a=b.zip"},
    {"--i", {"--i", "a.zip"}, "", true},
    {"-o twice", {"-o", "x.zip", "-o", "y.zip", "a.zip"}, "y.zip", false, Misuse::output_twice},
    {"-o - and -o a file",
     {"-o", "-", "--output=out.zip", "a.zip"},
     "out.zip",
     false,
     Misuse::output_twice},
    {"-o - is standard output", {"-o", "-", "a.zip"}, "-"},
    {"-o - from standard input", {"-o", "-", "-"}, "-"},
    {"-o with a file from standard input", {"-o", "out.zip", "-"}, "out.zip"},
    {"-i", {"-i", "a.zip"}, "", true},
    {"--in-place with several", {"--in-place", "a.zip", "b.zip"}, "", true},
    {"-i with a file named -", {"-i", "./-"}, "", true},
    {"standard input once among others", {"-n", "a.zip", "-", "b.zip"}},
    {"-o with several",
     {"-o", "out.zip", "a.zip", "b.zip"},
     "out.zip",
     false,
     Misuse::output_with_several},
    {"-o - with several", {"-o-", "a.zip", "b.zip"}, "-", false, Misuse::output_with_several},
    {"-o and -i", {"-i", "-o", "out.zip", "a.zip"}, "out.zip", true, Misuse::output_with_in_place},
    {"-o with --check",
     {"-c", "-o", "out.zip", "a.zip"},
     "out.zip",
     false,
     Misuse::write_with_check},
    {"-i with --check", {"-ci", "a.zip"}, "", true, Misuse::write_with_check},
    {"-i with standard input", {"-i", "-"}, "", true, Misuse::in_place_with_standard_input},
    {"standard input twice", {"-n", "-", "-"}, "", false, Misuse::standard_input_twice},
    {"standard input twice after --",
     {"-n", "--", "-", "-"},
     "",
     false,
     Misuse::standard_input_twice},
    {"--json without --check", {"--json", "a.zip"}, "", false, Misuse::json_without_check},
    {"-o without its file", {"-n", "-o"}, "", false, Misuse::none, true},
    {"--output without its file", {"--output"}, "", false, Misuse::none, true},
    {"--outp without its file", {"-n", "--outp"}, "", false, Misuse::none, true},
};

class OutputParses : public testing::TestWithParam<OutputParse> {};

TEST_P(OutputParses, IntoTheOptions) {
  const OutputParse& c = GetParam();
  const Options o = parse(c.args);
  const std::basic_string<PathChar> output(c.output.begin(), c.output.end());
  // No output is compared as the empty string, as the cases write it.
  EXPECT_EQ(o.output == nullptr ? std::basic_string<PathChar>() : o.output, output);
  EXPECT_EQ(o.in_place, c.in_place);
  EXPECT_EQ(o.misuse, c.misuse);
  EXPECT_EQ(o.missing_output, c.missing_output);
  // No case here uses -x, so a missing pattern would mean that an output's value had been taken as
  // one.
  EXPECT_FALSE(o.missing_pattern);
  // A misuse or a missing file name is a usage error, and each other case is a repair.
  const bool refused = c.misuse != Misuse::none || c.missing_output;
  EXPECT_EQ(o.command, refused ? Command::usage_error : Command::repair);
}

INSTANTIATE_TEST_SUITE_P(Options, OutputParses, testing::ValuesIn(kOutputParses), ByLabel());

// -g's folder, as -o's file is taken; given twice or without its folder, a
// usage error.
struct GitParse {
  // Filled in by position: label, args, dir, misuse, missing.
  const char* label;
  std::vector<std::string> args;
  std::string dir;  // "" for none
  Misuse misuse = Misuse::none;
  bool missing = false;
};

// Worked case "--gi= and --g": "--gi=src" sets the folder, then "--g x" after the archive sets it
// again. git_twice is noted and the last folder, "x", is kept. In "-g after the archive", "-g src"
// is rotated in front of a.zip, so the archive follows the value.
const GitParse kGitParses[] = {
    {"-g and its folder", {"-g", "src", "a.zip"}, "src"},
    {"-g joined", {"-gsrc", "a.zip"}, "src"},
    {"-n then -g joined", {"-ngsrc", "a.zip"}, "src"},
    {"--git=", {"--git=src dir", "a.zip"}, "src dir"},
    {"--git and the next", {"--git", "src", "a.zip"}, "src"},
    {"--gi= and --g", {"--gi=src", "a.zip", "--g", "x"}, "x", Misuse::git_twice},
    {"--g and the next", {"--g", "src", "a.zip"}, "src"},
    {"-g with -x and -a", {"-a", "-g", ".", "-x", "bin/*", "a.zip"}, "."},
    {"-g after the archive", {"a.zip", "-g", "src"}, "src"},
    {"-g twice", {"-g", "a", "--git=b", "a.zip"}, "b", Misuse::git_twice},
    {"-g with an empty folder", {"-g", "", "a.zip"}, "", Misuse::empty_git_dir},
    {"--git= with an empty folder", {"--git=", "a.zip"}, "", Misuse::empty_git_dir},
    {"-g without its folder", {"-n", "-g"}, "", Misuse::none, true},
    {"--git without its folder", {"--git"}, "", Misuse::none, true},
};

class GitParses : public testing::TestWithParam<GitParse> {};

TEST_P(GitParses, IntoTheOptions) {
  const GitParse& c = GetParam();
  const Options o = parse(c.args);
  const std::basic_string<PathChar> dir(c.dir.begin(), c.dir.end());
  // As with the output, a null folder is compared as "".
  EXPECT_EQ(o.git_dir == nullptr ? std::basic_string<PathChar>() : o.git_dir, dir);
  EXPECT_EQ(o.misuse, c.misuse);
  EXPECT_EQ(o.missing_git_dir, c.missing);
  // A misuse or a missing folder refuses the run, and every other case repairs.
  const bool refused = c.misuse != Misuse::none || c.missing;
  EXPECT_EQ(o.command, refused ? Command::usage_error : Command::repair);
}

INSTANTIATE_TEST_SUITE_P(Options, GitParses, testing::ValuesIn(kGitParses), ByLabel());

// Options anywhere before "--": every one is read before any archive, and
// the archives come after them in the order given.
struct Placement {
  // Filled in by position: label, args, archives, check, automatic, patterns.
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> archives;  // from argv[first_archive] on
  bool check = false;
  bool automatic = false;
  std::vector<std::string> patterns = {};
};

// Worked case "a.zip -c b.zip -a c.zip": at -c, rotate([a.zip, -c]) gives -c a.zip and end is 2.
// At -a, rotate([a.zip, b.zip, -a]) gives -a a.zip b.zip and end is 3. The archives keep their
// order. In "a value after an archive", [a.zip, -x, b.zip] becomes [-x, b.zip, a.zip].
const Placement kPlacements[] = {
    {"--check after the archive", {"-n", "bad.zip", "--check"}, {"bad.zip"}, true},
    {"-a after the archive",
     {"-x", "bootstrap", "bad.zip", "-a"},
     {"bad.zip"},
     false,
     true,
     {"bootstrap"}},
    {"options between archives",
     {"a.zip", "-c", "b.zip", "-a", "c.zip"},
     {"a.zip", "b.zip", "c.zip"},
     true,
     true},
    {"a value after an archive stays the option's",
     {"a.zip", "-x", "b.zip"},
     {"a.zip"},
     false,
     false,
     {"b.zip"}},
    {"after -- all are archives",
     {"a.zip", "-a", "--", "-c", "-"},
     {"a.zip", "-c", "-"},
     false,
     true},
    {"-- after the archives", {"a.zip", "b.zip", "--"}, {"a.zip", "b.zip"}},
    {"a lone dash is an archive", {"-", "-c"}, {"-"}, true},
};

class Placements : public testing::TestWithParam<Placement> {};

// Builds its own vector rather than calling parse(), because it reads the reordered argv after the
// call. No null is appended, since the parser stops at argc.
TEST_P(Placements, ReadBeforeTheArchives) {
  const Placement& c = GetParam();
  static std::vector<std::basic_string<PathChar>> words;
  words = {{'d'}};
  for (const std::string& arg : c.args) words.emplace_back(arg.begin(), arg.end());
  std::vector<const PathChar*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  const Options o = parse_options(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(o.command, Command::repair);
  EXPECT_EQ(o.check, c.check);
  EXPECT_EQ(o.automatic, c.automatic);
  std::vector<std::basic_string<PathChar>> archives, expected, patterns, expected_patterns;
  // Each argument from first_archive to the end of the reordered vector is an archive, in the
  // order in which it now stands.
  for (size_t i = static_cast<size_t>(o.first_archive); i < argv.size(); ++i)
    archives.emplace_back(argv[i]);
  for (const std::string& a : c.archives) expected.emplace_back(a.begin(), a.end());
  EXPECT_EQ(archives, expected);
  for (size_t i = 0; i < o.pattern_count; ++i) patterns.emplace_back(o.patterns[i]);
  for (const std::string& p : c.patterns) expected_patterns.emplace_back(p.begin(), p.end());
  EXPECT_EQ(patterns, expected_patterns);
}

INSTANTIATE_TEST_SUITE_P(Options, Placements, testing::ValuesIn(kPlacements), ByLabel());

// The key wait: always without options; with options only where -w asks or
// the console is the run's alone, and never with -n.
struct Wait {
  // Filled in by position: label, args, console_processes, waits.
  const char* label;
  std::vector<std::string> args;
  // The count of processes attached to the console. Only 1 makes a run with options wait.
  unsigned console_processes;
  bool waits;
};

// Worked cases: "-wn" sets both flags, and waits_for_key tests no_wait first, so there is no wait.
// "-z a.zip" with 1 is a usage_error, not one_archive, so it waits only because its console is its
// own. "The usage line" has no argument, so it is one_archive and always waits.
const Wait kWaits[] = {
    {"no option, on a terminal", {"a.zip"}, 0, true},
    {"no option, a console of its own", {"a.zip"}, 1, true},
    {"the usage line", {}, 0, true},
    {"options on a terminal", {"-u", "a.zip"}, 0, false},
    {"options in a shell's console", {"-u", "a.zip"}, 3, false},
    {"options in a console of its own", {"-u", "a.zip"}, 1, true},
    {"a usage error in a console of its own", {"-z", "a.zip"}, 1, true},
    {"a usage error on a terminal", {"-z", "a.zip"}, 0, false},
    {"--help in a console of its own", {"--help"}, 1, true},
    {"-w on a terminal", {"-w", "a.zip"}, 0, true},
    {"--wait in a shell's console", {"--wait", "a.zip"}, 2, true},
    {"-n in a console of its own", {"-n", "a.zip"}, 1, false},
    {"-n outranks -w", {"-wn", "a.zip"}, 0, false},
};

class Waits : public testing::TestWithParam<Wait> {};

TEST_P(Waits, WhereAConsoleWouldClose) {
  const Wait& c = GetParam();
  // The parsed options go straight in. Only command, no_wait and wait are read, with the console
  // count.
  EXPECT_EQ(waits_for_key(parse(c.args), c.console_processes), c.waits);
}

INSTANTIATE_TEST_SUITE_P(Options, Waits, testing::ValuesIn(kWaits), ByLabel());

}  // namespace
