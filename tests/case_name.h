// SPDX-License-Identifier: MIT
// Names of the rows of a table of test cases, for INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

// The label with each character other than a letter or digit as '_'.
inline std::string case_name(std::string_view label) {
  std::string name;
  for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Names each row by its `label`.
struct ByLabel {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return case_name(info.param.label);
  }
};

// Shows a row by its `label` in test listings and failures, in place of its
// bytes. GoogleTest looks for PrintTo in the namespace of the row's type: a
// test file brings this one there with `using ::PrintTo;`.
template <class Row>
requires requires(const Row& row) { row.label; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }
