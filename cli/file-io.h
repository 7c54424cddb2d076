// SPDX-License-Identifier: MIT
// The bottom of the file layer, below both the load and save (files.h over
// file-system.h) and the output: how a path is spelled, what an open file
// is, and the loop that writes the whole of a buffer at a file's position.
#pragma once

#include <cstdint>

// A path as the platform's file interface takes it: UTF-16 on Windows, so
// that any name reaches the file system intact; bytes elsewhere.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using File = intptr_t;
constexpr File kNoFile = -1;  // also INVALID_HANDLE_VALUE

// One read or write moves at most this much; larger requests are split.
constexpr uint64_t kMaxTransfer = uint64_t{1} << 30;

// Takes writes one call at a time: the platform's files (files-posix.cc,
// files-win32.cc) and, through FileSystem, the tests' in-memory fake.
class FileWriter {
 public:
  // The most one read or write asks for: kMaxTransfer. The tests' fake states
  // less, so that rows of a few bytes show requests being split.
  virtual uint64_t max_transfer() { return kMaxTransfer; }
  // One write of at most `count` (<= max_transfer()) bytes: the count written,
  // or -1 on an error.
  virtual int64_t write(File file, const uint8_t* bytes, uint64_t count) = 0;

 protected:
  ~FileWriter() = default;
};

// Writes all `count` bytes to `file` through `writer`, in pieces of at most
// writer.max_transfer(): the loop of the save and of the output. Returns
// false on the first failed or empty write.
bool write_all(FileWriter& writer, File file, const void* bytes, uint64_t count);

// The same through the platform's own writes (files-posix.cc,
// files-win32.cc): how the output reaches standard output.
bool write_all(File file, const void* bytes, uint64_t count);
