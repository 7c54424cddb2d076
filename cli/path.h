// SPDX-License-Identifier: MIT
// How a path is spelled on this platform, for every file that names one.
#pragma once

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
