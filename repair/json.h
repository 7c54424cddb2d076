// SPDX-License-Identifier: MIT
// The JSON of --check --json, written by hand: the program links nothing
// beyond the standard library and zlib (no C++ runtime library either), and
// all it writes is flat objects of strings and counts, one a line.
//
// Every string comes out as ASCII: '"' and '\' escaped, every control and
// every character past U+007E as \uXXXX (a surrogate pair past U+FFFF), so
// that no code page or console conversion can change a byte of it. A byte
// that belongs to no well-formed UTF-8 sequence becomes U+FFFD, each byte on
// its own; the field with such a name gets a second one, its key with
// "_bytes" appended, holding every byte of the name as two lower-case hex
// digits, so that the name as stored is never lost.
#pragma once

#include <cstdint>
#include <string_view>

#include "repair/trace.h"

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// "KEY":"TEXT", and where `text` is not UTF-8 also ,"KEY_bytes":"HEX".
// `key` is plain ASCII.
void json_name_field(Trace& trace, std::string_view key, std::string_view text);

// "KEY":N.
void json_count_field(Trace& trace, std::string_view key, uint64_t n);

// "KEY":"VALUE", for a value of plain ASCII that needs no escape.
void json_word_field(Trace& trace, std::string_view key, std::string_view value);
