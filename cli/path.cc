// SPDX-License-Identifier: MIT
// The "\\?\" form of a Windows path: plain text, tested on every platform.
#include "cli/path.h"

#include <algorithm>
#include <string_view>

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\", "\\.\" or "\??\": the system's own forms, taken as they are.
bool is_systems_own(std::wstring_view path) {
  return path.size() >= 4 && path[0] == L'\\' && path[3] == L'\\' &&
         ((path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.')) ||
          (path[1] == L'?' && path[2] == L'?'));
}

bool is_drive_root(std::wstring_view path) {
  return path.size() >= 3 &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && is_separator(path[2]);
}

bool is_unc(std::wstring_view path) {
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
         !is_separator(path[2]);
}

}  // namespace

const wchar_t* extended_path(const wchar_t* given, const wchar_t* full, wchar_t* into,
                             size_t capacity) {
  // A path in the system's own form is the user's to give; a device
  // ("\\.\NUL" for "NUL") is opened as it is named.
  if (is_systems_own(given) || is_systems_own(full)) return given;
  const std::wstring_view path(full);
  std::wstring_view head;
  std::wstring_view rest = path;
  if (is_drive_root(path)) {
    head = L"\\\\?\\";
  } else if (is_unc(path)) {
    head = L"\\\\?\\UNC\\";
    rest.remove_prefix(2);
  } else {
    return given;  // no full path
  }
  if (head.size() + rest.size() >= capacity) return given;
  // In the "\\?\" form, only '\' separates.
  wchar_t* at = std::copy(head.begin(), head.end(), into);
  for (const wchar_t c : rest) *at++ = c == L'/' ? L'\\' : c;
  *at = 0;
  return into;
}
