// SPDX-License-Identifier: MIT
#include "repair/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
  std::string pattern;
  std::vector<std::string> matching;
  std::vector<std::string> other;
};

// Each pattern with names it must match and names it must not.
const Row kRows[] = {
    // Without '/': the last segment, at any depth.
    {"bootstrap",
     {"bootstrap", "a/bootstrap", "a/b/c/bootstrap"},
     {"bootstrap.sh", "bootstrap/x", "xbootstrap", ""}},
    {"*.sh", {"a.sh", "x/y/.sh", "d/run.sh"}, {"a.sh/b", "a.shx", "sh", "a/b.sh.txt"}},
    {"*", {"a", "a/b", "x/", ""}, {}},
    {"?", {"a", "x/b", "\xe5"}, {"ab", "x/bc", "", "\xe5\xae\x9f"}},
    {"a*b*c", {"abc", "aXbYc", "abbbc", "z/a/b/c/aXbc"}, {"ab", "acb", "aXbYcZ"}},
    // With '/': the whole name from its start; '*' and '?' stop at '/'.
    {"bin/*", {"bin/ls", "bin/.x"}, {"bin/a/b", "src/bin/ls", "bin"}},
    {"bin/?s", {"bin/ls"}, {"bin/s", "bin//s", "bin/l/s"}},
    {"a*/b", {"a/b", "ax/b"}, {"a/x/b", "ax/y/b"}},
    {"/configure", {"configure"}, {"x/configure", "configure/x"}},
    // "**" in each position.
    {"**/run", {"run", "a/run", "a/b/c/run"}, {"arun", "a/runs", "run/a"}},
    {"tools/**/run",
     {"tools/run", "tools/a/run", "tools/a/b/run"},
     {"tools/arun", "x/tools/run", "tools/a/run/b"}},
    {"a/**/b/**/c",
     {"a/b/c", "a/x/b/y/c", "a/b/b/b/c", "a/x/y/b/b/z/c"},
     {"a/c", "a/b/x", "a/x/c"}},
    {"lib/**", {"lib/a", "lib/a/b", "lib/a/"}, {"lib", "lib/", "liba/b", "x/lib/a"}},
    {"**", {"a", "a/b/c", ""}, {}},
    {"/**", {"a", "a/b/c"}, {}},
    {"**/**/x", {"x", "a/x", "a/b/x"}, {"y"}},
    {"a/**/**", {"a/b", "a/b/c"}, {"a"}},
    // Stars inside a longer segment are single stars.
    {"a**b", {"ab", "aXXb"}, {"a/b"}},
    {"x/a**b", {"x/aYb"}, {"x/a/b"}},
    // Sets: members, ranges, negation with '!' or '^', ']' first, '-' last.
    {"[abc].sh", {"a.sh", "c.sh"}, {"d.sh", "ab.sh", ".sh"}},
    {"[a-c0-2]", {"b", "1"}, {"d", "3", "-"}},
    {"[!a-c]", {"d", "-", "\xff"}, {"a", "c", "dd"}},
    {"[^a-c]", {"d"}, {"b"}},
    {"[]a]", {"]", "a"}, {"b"}},
    {"[!]]", {"a"}, {"]"}},
    {"[a-]", {"a", "-"}, {"b"}},
    {"[a-a]", {"a"}, {"b"}},
    {"x/[!y]", {"x/z"}, {"x/y", "x//"}},
    {"[\\]]", {"]"}, {"\\"}},
    {"[\\-a]", {"-", "a"}, {"b", "\\"}},
    // A backslash makes the next byte literal.
    {"\\*.sh", {"*.sh"}, {"a.sh"}},
    {"a\\?", {"a?"}, {"ab"}},
    {"\\[x]", {"[x]"}, {"x"}},
    {"a\\\\b", {"a\\b"}, {"ab", "a\\\\b"}},
    {"\\a", {"a"}, {"\\a"}},
    // A name with a backslash is matched as stored: it is not a separator.
    {"*.exe", {"C:\\bin\\x.exe", "dir\\x.exe"}, {}},
    {"dir\\\\*", {"dir\\x"}, {"dir/x"}},
    // A directory's trailing '/' is not part of its name's last segment; a
    // pattern's makes it match directories only.
    {"tools", {"tools", "tools/", "src/tools/"}, {"tools/x"}},
    {"tools/", {"tools/", "src/tools/"}, {"tools", "src/tools"}},
    {"src/*/", {"src/a/"}, {"src/a", "src/a/b/"}},
    {"a/**/", {"a/b/", "a/b/c/"}, {"a/", "a/b"}},
    // A name as extractors write it out: without a leading "./" or "/".
    {"/bin/run", {"bin/run", "./bin/run", "/bin/run", "././bin/run", "//bin/run"}, {"x/bin/run"}},
    {"bin/*", {"./bin/run", "/bin/run"}, {"./x/bin/run", "./bin"}},
    {"run", {"./run", "/run", "./bin/run"}, {"./"}},
    {"bin/", {"./bin/", "/bin/"}, {"./bin"}},
    {"*", {"./", "/"}, {}},
    {".", {"./", "x/./"}, {"./x"}},
    {".*", {".hidden", "./.hidden"}, {"./x", "x"}},
    // A leading '!' negates, which name_matches sets aside; "\!" is a '!'.
    {"!*.sh", {"a.sh", "x/b.sh", "!a.sh"}, {"a.txt"}},
    {"\\!x", {"!x", "a/!x"}, {"x"}},
    {"a!", {"a!"}, {"a"}},
    // Bytes as stored: no case folding, no character set.
    {"README", {"README"}, {"readme", "ReadMe"}},
    {"\xe5\xae\x9f*", {"\xe5\xae\x9f\xe8\xa1\x8c"}, {"\xe5\xae"}},
    // Invalid patterns match nothing.
    {"", {}, {"", "a"}},
    {"/", {}, {"", "/"}},
    {"a\\", {}, {"a", "a\\"}},
    {"[ab", {}, {"a", "[ab"}},
    {"[a/b]", {}, {"a", "[a/b]"}},
    {"x\\/y", {}, {"x/y"}},
    {"[z-a]", {}, {"a", "m", "z", "[z-a]"}},
    {"!", {}, {"", "!"}},
};

TEST(NameMatches, Table) {
  for (const Row& row : kRows) {
    for (const std::string& name : row.matching)
      EXPECT_TRUE(name_matches(row.pattern, name)) << row.pattern << " should match " << name;
    for (const std::string& name : row.other)
      EXPECT_FALSE(name_matches(row.pattern, name)) << row.pattern << " should not match " << name;
  }
}

TEST(CheckPattern, Errors) {
  const struct {
    std::string_view pattern;
    PatternError error;
  } rows[] = {
      {"*.sh", PatternError::none},
      {"bin/**/x", PatternError::none},
      {"a\\\\", PatternError::none},
      {"[]]", PatternError::none},
      {"[\\]]", PatternError::none},
      {"tools/", PatternError::none},
      {"", PatternError::empty},
      {"/", PatternError::empty},
      {"a\\", PatternError::trailing_backslash},
      {"a\\/b", PatternError::trailing_backslash},
      {"[a", PatternError::unclosed_set},
      {"[]", PatternError::unclosed_set},
      {"[!]", PatternError::unclosed_set},
      {"[a\\]", PatternError::unclosed_set},
      {"x/[a/b]", PatternError::unclosed_set},
      {"[z-a]", PatternError::reversed_range},
      {"x/[a-c9-0]", PatternError::reversed_range},
      {"[\\z-a]", PatternError::reversed_range},
      {"[!b-a]", PatternError::reversed_range},
      {"[a-a]", PatternError::none},
      {"[z-]", PatternError::none},
      {"[-a]", PatternError::none},
      {"!bin/*", PatternError::none},
      {"!", PatternError::empty},
      {"!/", PatternError::empty},
      {"![a", PatternError::unclosed_set},
      {"\\!", PatternError::none},
  };
  for (const auto& row : rows) EXPECT_EQ(check_pattern(row.pattern), row.error) << row.pattern;
}

// Names and patterns on which backtracking to every star, not only the last,
// would take exponential time; they must finish like any other.
TEST(NameMatches, PathologicalInputs) {
  const std::string as(60000, 'a');
  EXPECT_FALSE(name_matches("*a*a*a*a*a*a*a*b", as));
  EXPECT_TRUE(name_matches("*a*a*a*a*a*a*a*a", as));
  EXPECT_FALSE(name_matches("x/*a*a*a*a*a*a*a*b", "x/" + as));

  std::string segments;
  for (int i = 0; i < 20000; ++i) segments += "a/";
  EXPECT_FALSE(name_matches("**/a/**/a/**/a/**/a/**/b", segments + "a"));
  EXPECT_TRUE(name_matches("**/a/**/a/**/a/**/a/**/a", segments + "a"));
  EXPECT_FALSE(name_matches("**/*a*a*a*/**/*a*a*a*/**/b", segments + "a"));
  EXPECT_FALSE(name_matches("**/a/**/a/**/a/**/*a*a*a*a*b", segments + as));
}

// The last pattern that matches decides, negated or not; every pattern that
// matches is noted where asked, the rest left as they were.
TEST(DecidingPattern, TheLastOfSeveral) {
  const std::string_view patterns[] = {"*.sh", "bin/*", "!bin/test*", "run*"};
  const struct {
    std::string_view name;
    size_t deciding;
    std::vector<bool> matched;
  } rows[] = {
      {"x/build.sh", 0, {true, false, false, false}},
      {"bin/run.sh", 3, {true, true, false, true}},
      {"bin/test.sh", 2, {true, true, true, false}},
      {"./bin/tool", 1, {false, true, false, false}},
      {"README", kNoPattern, {false, false, false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(deciding_pattern(patterns, row.name), row.deciding);
    bool matched[4] = {};
    EXPECT_EQ(deciding_pattern(patterns, row.name, matched), row.deciding);
    EXPECT_EQ(std::vector<bool>(matched, matched + 4), row.matched);
  }
  EXPECT_EQ(deciding_pattern({}, "README"), kNoPattern);
  EXPECT_TRUE(is_negated("!a"));
  EXPECT_FALSE(is_negated("\\!a"));
  EXPECT_FALSE(is_negated(""));
}

}  // namespace
