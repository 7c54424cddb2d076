// SPDX-License-Identifier: MIT
#include "tests/same_bytes.h"

#include <stdio.h>

#include <algorithm>

namespace {

// How many bytes around the first difference are shown on each side.
constexpr size_t kContext = 8;

// The bytes of `s` in [from, to) as hexadecimal pairs, the one at `mark`
// in brackets; "(end)" where `s` ends before `to`.
std::string hex_around(const std::string& s, size_t from, size_t to, size_t mark) {
  std::string text;
  char pair[8];
  for (size_t i = from; i < std::min(to, s.size()); ++i) {
    snprintf(pair, sizeof pair, i == mark ? " [%02X]" : " %02X", static_cast<unsigned char>(s[i]));
    text += pair;
  }
  if (s.size() < to) text += s.size() == mark ? " [(end)]" : " (end)";
  return text;
}

}  // namespace

testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at > kContext ? at - kContext : 0;
  const size_t to = at + kContext + 1;
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << actual.size() << " bytes where " << expected.size()
          << " were expected; the first difference is at offset " << at << ", in bytes " << from
          << " on:";
  failure << "\n  actual:  " << hex_around(actual, from, to, at);
  failure << "\n  expected:" << hex_around(expected, from, to, at);
  return failure;
}
