// SPDX-License-Identifier: MIT
// A trace sink that collects the text in a string, for tests and fuzzers.
#pragma once

#include <cstddef>
#include <string>

// A TraceSink: appends the text to the std::string that `context` points to.
inline void append_to_string(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}
