// SPDX-License-Identifier: MIT
#include "cli/path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using ::PrintTo;

// The "\\?\" form of what GetFullPathNameW made of a path, as text.
struct Extended {
  const char* label;
  std::wstring given;
  std::wstring full;  // as GetFullPathNameW makes it
  std::wstring want;
  size_t capacity = 64;
};

const Extended kExtended[] = {
    {"a drive", L"a.zip", L"C:\\work\\a.zip", L"\\\\?\\C:\\work\\a.zip"},
    {"a lower-case drive", L"c:\\a.zip", L"c:\\a.zip", L"\\\\?\\c:\\a.zip"},
    {"slashes made backslashes", L"C:/work/a.zip", L"C:/work/a.zip", L"\\\\?\\C:\\work\\a.zip"},
    {"a UNC path", L"\\\\server\\share\\a.zip", L"\\\\server\\share\\a.zip",
     L"\\\\?\\UNC\\server\\share\\a.zip"},
    {"a UNC path with slashes", L"//server/share/a.zip", L"\\\\server\\share\\a.zip",
     L"\\\\?\\UNC\\server\\share\\a.zip"},
    // Given as the system's own forms, or naming a device: taken as given.
    {"already extended", L"\\\\?\\C:\\a\\..\\b.zip", L"\\\\?\\C:\\b.zip",
     L"\\\\?\\C:\\a\\..\\b.zip"},
    {"already extended, UNC", L"\\\\?\\UNC\\s\\h\\a.zip", L"\\\\?\\UNC\\s\\h\\a.zip",
     L"\\\\?\\UNC\\s\\h\\a.zip"},
    {"the NT form", L"\\??\\C:\\a.zip", L"C:\\??\\C:\\a.zip", L"\\??\\C:\\a.zip"},
    {"a device", L"NUL", L"\\\\.\\NUL", L"NUL"},
    {"a device by its path", L"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
    {"no full path", L"C:a.zip", L"C:a.zip", L"C:a.zip"},
    {"nothing", L"", L"", L""},
    // Units: the prefix, the path, the NUL.
    {"just fits", L"a", L"C:\\" + std::wstring(5, L'a'), L"\\\\?\\C:\\aaaaa", 13},
    {"one unit too many", L"a", L"C:\\" + std::wstring(6, L'a'), L"a", 13},
    {"a UNC path too long", L"a", L"\\\\s\\h\\aaa", L"a", 15},
};

class ExtendedPaths : public testing::TestWithParam<Extended> {};

TEST_P(ExtendedPaths, AsTheSystemTakesThem) {
  const Extended& c = GetParam();
  wchar_t into[64];
  ASSERT_LE(c.capacity, std::size(into));
  EXPECT_EQ(std::wstring(extended_path(c.given.c_str(), c.full.c_str(), into, c.capacity)), c.want);
}

INSTANTIATE_TEST_SUITE_P(Path, ExtendedPaths, testing::ValuesIn(kExtended), ByLabel());

#ifdef _WIN32
// The whole way to the system's calls: GetFullPathNameW, then the "\\?\"
// form, from C:\windows as the current folder. Wine opens a long path in
// any form: only this shows a path that does not reach the system this way.
struct System {
  const char* label;
  std::wstring given;
  std::wstring want;
};

const std::wstring kDeep = std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e');

const System kSystem[] = {
    {"relative", L"a.zip", L"\\\\?\\C:\\windows\\a.zip"},
    {"slashes", L"sub/dir/a.zip", L"\\\\?\\C:\\windows\\sub\\dir\\a.zip"},
    {"'.' and '..'", L"sub\\..\\.\\x\\..\\a.zip", L"\\\\?\\C:\\windows\\a.zip"},
    {"the parent", L"../a.zip", L"\\\\?\\C:\\a.zip"},
    {"drive-relative", L"C:a.zip", L"\\\\?\\C:\\windows\\a.zip"},
    {"the drive's root", L"\\a.zip", L"\\\\?\\C:\\a.zip"},
    {"absolute", L"C:\\x\\..\\y\\a.zip", L"\\\\?\\C:\\y\\a.zip"},
    {"UNC", L"\\\\server\\share\\d\\..\\a.zip", L"\\\\?\\UNC\\server\\share\\a.zip"},
    {"UNC with slashes", L"//server/share/a.zip", L"\\\\?\\UNC\\server\\share\\a.zip"},
    {"past MAX_PATH", kDeep + L"\\a.zip", L"\\\\?\\C:\\windows\\" + kDeep + L"\\a.zip"},
    {"already extended", L"\\\\?\\C:\\x\\..\\a.zip", L"\\\\?\\C:\\x\\..\\a.zip"},
    {"a device", L"NUL", L"NUL"},
};

class SystemPaths : public testing::TestWithParam<System> {};

TEST_P(SystemPaths, FullThenExtended) {
  const System& c = GetParam();
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
  static wchar_t into[kPathCapacity];
  EXPECT_EQ(std::wstring(system_path(c.given.c_str(), into)), c.want);
}

INSTANTIATE_TEST_SUITE_P(Path, SystemPaths, testing::ValuesIn(kSystem), ByLabel());
#endif

}  // namespace
