// SPDX-License-Identifier: MIT
// Archives for the tests and the benchmark: made by hand in memory, field by
// field, or by Python's zipfile in a work directory at test time.
#pragma once

#include <cstdint>
#include <string>

struct Workdir;

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}

inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v));
  put32(s, static_cast<uint32_t>(v >> 32));
}

// An archive of nothing: the end of central directory record alone.
inline const std::string kEndOnly = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Makes `name` in `dir`: a stored archive of exactly `size` bytes, one entry
// of zeros. Returns its path.
std::string make_stored(const Workdir& dir, const std::string& name, long size);

// Makes `name` in `dir`: an archive of one entry whose name holds control
// bytes, "x\x1b[2J\x01\x7f.txt". Returns whether it was made.
bool make_control_name_zip(const std::string& dir, const std::string& name);
