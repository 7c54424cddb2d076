#include <windows.h>

#include "cli/output.h"

namespace {

HANDLE out = INVALID_HANDLE_VALUE;

// Translated text goes out in pieces of this size.
constexpr size_t kChunk = 4096;

bool write_all(const char* bytes, size_t count) {
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(count), &n, nullptr) || n == 0) return false;
    bytes += n;
    count -= n;
  }
  return true;
}

}  // namespace

bool output_start() {
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode);
}

void output_write(const char* bytes, size_t count) {
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  // Text mode: each line feed goes out as CR LF, every other byte as it is.
  char chunk[kChunk];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used + 2 > kChunk) {
      if (!write_all(chunk, used)) return;
      used = 0;
    }
    if (bytes[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = bytes[i];
  }
  write_all(chunk, used);
}
