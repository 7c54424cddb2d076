// SPDX-License-Identifier: MIT
// How a path is spelled on this platform, for every file that names one.
#pragma once

#include <climits>
#include <cstddef>

// A path as the platform's file interface takes it: UTF-16 on Windows, so
// that any name reaches the file system intact; bytes elsewhere.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The directory part of a path ends after the last of these: '/' on POSIX;
// '/', '\' or the colon of a drive ("C:a.zip") on Windows.
#ifdef _WIN32
constexpr PathChar kDirectoryEnds[] = L"/\\:";
#else
constexpr PathChar kDirectoryEnds[] = "/";
#endif

// Room for the longest path the system takes, its terminating NUL included:
// PATH_MAX on POSIX (4096 on Linux); on Windows, the 32767 UTF-16 units of a
// path in the "\\?\" form, and the NUL.
#ifdef _WIN32
constexpr size_t kPathCapacity = 32768;
#else
constexpr size_t kPathCapacity = PATH_MAX;
#endif

// The path that the file calls of Windows are given for `given`, whose full
// path GetFullPathNameW made `full`: `full` in the "\\?\" form, which the
// system takes past MAX_PATH and uses as it is, written into `into` (of
// `capacity` units): "C:\a" as "\\?\C:\a", "\\server\share\a" as
// "\\?\UNC\server\share\a". `given` itself where it is already in one of the
// system's own forms ("\\?\", "\\.\", "\??\"), where `full` names a device
// ("\\.\NUL" for "NUL") or is no full path, or where it would not fit: the
// call then takes it as it would have. Plain text, in path.cc.
const wchar_t* extended_path(const wchar_t* given, const wchar_t* full, wchar_t* into,
                             size_t capacity);

#ifdef _WIN32
// extended_path of `path` and its full path as the system makes it
// (GetFullPathNameW: against the current folder, and for "C:a" the drive's;
// '/' as '\'; "." and ".." resolved), in `into`. In disk-win32.cc.
const wchar_t* system_path(const wchar_t* path, wchar_t (&into)[kPathCapacity]);
#endif
