// SPDX-License-Identifier: MIT
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "cli/file-io.h"
#include "cli/output.h"

namespace {

// The message text from Shift_JIS (code page 932) into the terminal's
// character set, or none when the messages go out as stored.
iconv_t to_terminal = reinterpret_cast<iconv_t>(-1);

// The longest message, converted: room for three bytes a character and more.
constexpr size_t kConvertedCapacity = 512;

// Names under which the locale reports the stored character set itself.
constexpr const char* kStoredCharsets[] = {"SHIFT_JIS", "SHIFT-JIS",   "SJIS",
                                           "CP932",     "WINDOWS-31J", "MS_KANJI"};

bool is_stored_charset(const char* codeset) {
  for (const char* name : kStoredCharsets)
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

// The terminal's character set comes from the locale (LC_ALL, LC_CTYPE,
// LANG); nullptr where it has none. In the C locale it is ASCII.
const char* terminal_charset() {
  if (setlocale(LC_CTYPE, "") == nullptr) return nullptr;
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr || *codeset == '\0' ? nullptr : codeset;
}

// ASCII cannot spell the messages, and the stored set needs no conversion.
void open_conversion(const char* codeset) {
  if (is_stored_charset(codeset) || strcmp(codeset, "ANSI_X3.4-1968") == 0) return;
  to_terminal = iconv_open(codeset, "CP932");
}

bool is_utf8(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Converts the whole message or nothing; returns the converted length, or 0.
size_t convert(std::string_view message, char* out, size_t capacity) {
  char* in = const_cast<char*>(message.data());
  size_t in_left = message.size();
  char* at = out;
  size_t out_left = capacity;
  iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_terminal, &in, &in_left, &at, &out_left) == static_cast<size_t>(-1)) return 0;
  // A stateful set (ISO-2022-JP) returns to its initial shift state.
  if (iconv(to_terminal, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1)) return 0;
  return capacity - out_left;
}

}  // namespace

NameEscape output_open() {
  // A reader that goes away (dorvane a.zip | head) must not end the run
  // before the archive is saved: writes to it just fail.
  signal(SIGPIPE, SIG_IGN);
  if (isatty(STDOUT_FILENO) != 1) return NameEscape::as_stored;
  const char* codeset = terminal_charset();
  if (codeset == nullptr) return NameEscape::caret;
  open_conversion(codeset);
  return is_utf8(codeset) ? NameEscape::caret_utf8_c1 : NameEscape::caret;
}

void output_write(const char* bytes, size_t count) { write_all(STDOUT_FILENO, bytes, count); }

void output_message(std::string_view message) {
  char converted[kConvertedCapacity];
  size_t length = 0;
  if (to_terminal != reinterpret_cast<iconv_t>(-1))
    length = convert(message, converted, sizeof converted);
  if (length > 0)
    output_write(converted, length);
  else
    output_write(message.data(), message.size());
}
