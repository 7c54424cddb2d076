// SPDX-License-Identifier: MIT
// The texts dorvane prints, byte for byte: as stored (Shift_JIS) and as a
// terminal or console in UTF-8 shows them.
#pragma once

#include <string>
#include <string_view>

// The bytes of a message written as hexadecimal pairs ("45 72 0A").
std::string from_hex(std::string_view hex);

// The texts as stored, written to a file or pipe unchanged.
extern const std::string kUsageText;
extern const std::string kNotFoundText;
extern const std::string kReadFailedText;
extern const std::string kNameTooLongText;
extern const std::string kBrokenText;
extern const std::string kWriteFailedText;
extern const std::string kDoneText;
extern const std::string kPromptText;
std::string too_large_text(const std::string& length);

// The same texts as a terminal or console in UTF-8 shows them.
extern const std::string kNotFoundUtf8;
extern const std::string kBrokenUtf8;
extern const std::string kDoneUtf8;
extern const std::string kPromptUtf8;
