// SPDX-License-Identifier: MIT
// Compares two byte strings, such as whole archives, and on a difference
// reports where it starts instead of printing both.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Succeeds when `actual` equals `expected`; otherwise says the lengths, the
// first differing offset and the bytes around it in hexadecimal.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);
