// SPDX-License-Identifier: MIT
#include "repair/git-index.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/case_name.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

const std::string kObject = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
// A 64-digit name in lower case, the length of SHA-256 objects.
const std::string kLongObject(64, 'a');

// One record of the listing.
std::string record(std::string_view mode, std::string_view path, char stage = '0',
                   std::string_view object = kObject) {
  // With a SHA-1 name and a one-byte path the record is 52 bytes: 6 + 1 + 40 + 1 + 1 + 1 + 1 + 1.
  return std::string(mode) + ' ' + std::string(object) + ' ' + stage + '\t' + std::string(path) +
         '\0';
}

// A path to look up and the mode `index_mode` must return for it, 0 where the index has none.
struct Lookup {
  std::string path;
  uint32_t mode;
};

// One listing and whether it reads; for a listing that reads, the lookups and the conflicts
// expected in listing order. Failing cases leave both empty.
struct Case {
  const char* label;
  std::string listing;
  bool read;
  std::vector<Lookup> lookups = {};  // each path and the mode found, where read
  std::vector<std::string> conflicts = {};
};

// The cases that read check lookups byte for byte, where a prefix, a leading "./" or a trailing
// slash finds nothing; the ones that fail each break one field. The cut record keeps 51 of its 52
// bytes, dropping only the final NUL. The five-digit mode fails where its space meets the octal
// check.
const Case kCases[] = {
    {"nothing listed", "", true, {{"a", 0}}},
    {"a program, a plain file, a link and a submodule",
     record("100755", "bin/run") + record("100644", "lib/helper.py") + record("120000", "current") +
         record("160000", "vendor/lib"),
     true,
     {{"bin/run", 0100755},
      {"lib/helper.py", 0100644},
      {"current", 0120000},
      {"vendor/lib", 0160000},
      {"bin", 0},
      {"bin/", 0},
      {"run", 0},
      {"./bin/run", 0}}},
    {"names with a space, a tab, a newline and bytes beyond ASCII",
     record("100755", "my script.sh") + record("100755", "tab\there") +
         record("100644", "line\nbreak") + record("100755", "\xE6\x97\xA5\xE6\x9C\xAC/run") +
         record("100644", "\xFF\x80"),
     true,
     {{"my script.sh", 0100755},
      {"tab\there", 0100755},
      {"line\nbreak", 0100644},
      {"line", 0},
      {"\xE6\x97\xA5\xE6\x9C\xAC/run", 0100755},
      {"\xFF\x80", 0100644}}},
    {"listed out of order, found all the same",
     record("100644", "z") + record("100755", "a") + record("100644", "\xC3\xA9") +
         record("100755", "m"),
     true,
     {{"a", 0100755}, {"m", 0100755}, {"z", 0100644}, {"\xC3\xA9", 0100644}, {"b", 0}}},
    {"a prefix of another name is a name of its own",
     record("100755", "a/b") + record("100644", "a/bc") + record("100755", "a/b/c"),
     true,
     {{"a/b", 0100755}, {"a/bc", 0100644}, {"a/b/c", 0100755}, {"a/b/", 0}}},
    {"a SHA-256 repository's objects",
     record("100755", "run", '0', kLongObject),
     true,
     {{"run", 0100755}}},
    {"a conflict: stages 1 to 3 named once, not used",
     record("100644", "a") + record("100644", "both", '1') + record("100755", "both", '2') +
         record("100644", "both", '3') + record("100755", "ours", '2') + record("100755", "z"),
     true,
     {{"a", 0100644}, {"both", 0}, {"ours", 0}, {"z", 0100755}},
     {"both", "ours"}},
    {"no NUL after the last path", record("100755", "a") + record("100755", "b").substr(0, 51),
     false},
    {"an empty path", record("100755", ""), false},
    {"a mode of five digits", "10075 " + kObject + " 0\ta" + "\0"s, false},
    {"a mode that is not octal", record("100855", "a"), false},
    {"an object name too short", record("100644", "a", '0', kObject.substr(1)), false},
    {"an object name in capitals",
     record("100644", "a", '0', "E69DE29BB2D1D6434B8B29AE775AD8C2E48C5391"), false},
    {"a stage beyond 3", record("100644", "a", '4'), false},
    {"a space for the tab", "100644 " + kObject + " 0 a" + "\0"s, false},
    {"the listing without -z", "100644 " + kObject + " 0\ta\n", false},
    {"a path at stage 0 twice", record("100755", "a") + record("100644", "a"), false},
    {"a NUL in place of a record", "\0"s, false},
};

class GitIndexTest : public ::testing::TestWithParam<Case> {};

TEST_P(GitIndexTest, Reads) {
  const Case& c = GetParam();
  GitIndex index;
  // Only success or failure is compared, not which failure it was.
  ASSERT_EQ(read_git_index(c.listing, &index) == IndexRead::read, c.read);
  // A failed read must leave the index as it started, with nothing allocated.
  if (!c.read) {
    EXPECT_EQ(index.paths, nullptr);
    EXPECT_EQ(index.count, 0u);
    EXPECT_EQ(index.conflict_count, 0u);
    return;
  }
  // Streaming the path names the lookup that failed.
  for (const Lookup& l : c.lookups) EXPECT_EQ(index_mode(index, l.path), l.mode) << l.path;
  const auto conflicts = index_conflicts(index);
  // Copying into strings makes the views compare by content with the expected names.
  EXPECT_EQ(std::vector<std::string>(conflicts.begin(), conflicts.end()), c.conflicts);
  // Freed only after a read; a failed read has already freed and reset the index.
  free_git_index(&index);
}

// `ByLabel` is passed as the name generator for the instances.
INSTANTIATE_TEST_SUITE_P(Listings, GitIndexTest, ::testing::ValuesIn(kCases), ByLabel());

}  // namespace
