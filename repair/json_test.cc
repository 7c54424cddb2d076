// SPDX-License-Identifier: MIT
#include "repair/json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/trace_string.h"

namespace {

using namespace std::string_literals;

// A name field of each kind of name: the JSON text in ASCII, and the bytes
// in hex beside it only where the name is not UTF-8.
TEST(Json, NameFields) {
  const struct {
    std::string name;
    std::string field;
  } rows[] = {
      {"bin/run", R"("name":"bin/run")"},
      {"", R"("name":"")"},
      {"a\"b\\c", R"("name":"a\"b\\c")"},
      {"a\nb\x01\x1F\x7F"s, R"("name":"a\u000ab\u0001\u001f\u007f")"},
      {"nul\0"s, R"("name":"nul\u0000")"},
      {"\xC3\xA9t\xC3\xA9", R"("name":"\u00e9t\u00e9")"},
      {"\xE5\xAE\x9F\xE8\xA1\x8C", R"("name":"\u5b9f\u884c")"},
      {"\xF0\x9F\x98\x80", R"("name":"\ud83d\ude00")"},
      {"\xEF\xBF\xBD", R"("name":"\ufffd")"},
      // Not UTF-8: each stray byte U+FFFD, the bytes beside.
      {"a\xFF", R"("name":"a\ufffd","name_bytes":"61ff")"},
      {"\x83\x74\x83\x40", R"("name":"\ufffdt\ufffd@","name_bytes":"83748340")"},
      {"\xC0\xAF", R"("name":"\ufffd\ufffd","name_bytes":"c0af")"},              // overlong
      {"\xED\xA0\x80", R"("name":"\ufffd\ufffd\ufffd","name_bytes":"eda080")"},  // surrogate
      {"\xF4\x90\x80\x80", R"("name":"\ufffd\ufffd\ufffd\ufffd","name_bytes":"f4908080")"},
      {"\xE5\xAE", R"("name":"\ufffd\ufffd","name_bytes":"e5ae")"},  // cut short
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    std::string out;
    static Trace trace;
    trace_reset(trace, append_to_string, &out, NameEscape::as_stored);
    json_name_field(trace, "name", row.name);
    trace_flush(trace);
    EXPECT_EQ(out, row.field);
    for (const char c : out) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    EXPECT_EQ(is_utf8(row.name), out.find("_bytes") == std::string::npos);
  }
}

}  // namespace
