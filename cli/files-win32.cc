#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>

#include "cli/files.h"

namespace {

// One ReadFile() or WriteFile() moves at most this much; larger requests are
// split.
constexpr DWORD kMaxTransfer = 1 << 30;

// Reads until `count` bytes arrived or the end of the file. Returns the count
// read, or -1 on a read error.
int64_t read_full(HANDLE file, uint8_t* into, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(count - done, kMaxTransfer));
    if (!ReadFile(file, into + done, want, &n, nullptr)) {
      // The writer of a pipe closed its end: the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

bool write_full(HANDLE file, const uint8_t* from, uint64_t count) {
  while (count > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(count, kMaxTransfer));
    if (!WriteFile(file, from, want, &n, nullptr) || n == 0) return false;
    from += n;
    count -= n;
  }
  return true;
}

LoadStatus load_open(HANDLE file, uint8_t* image, uint64_t capacity, uint64_t* length) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    auto read_stream = [file](uint8_t* into, uint64_t count) {
      return read_full(file, into, count);
    };
    return load_stream(read_stream, image, capacity, length);
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return LoadStatus::read_failed;
  *length = static_cast<uint64_t>(size.QuadPart);
  if (*length > capacity) return LoadStatus::too_large;
  int64_t got = read_full(file, image, *length);
  if (got != static_cast<int64_t>(*length)) return LoadStatus::read_failed;
  return LoadStatus::loaded;
}

// Set while the output is being saved; a console control event waits for it.
HANDLE saved_event = nullptr;

// Ctrl+C, Ctrl+Break or a closing console while a temporary file exists: the
// process ends only once the file has been moved into place or removed.
BOOL WINAPI hold_until_saved(DWORD) {
  WaitForSingleObject(saved_event, INFINITE);
  return FALSE;  // the next handler, by default the one that ends the process
}

// Creates a new file beside `path`, its name in `temp`.
HANDLE create_temp(const wchar_t* path, wchar_t* temp, size_t capacity) {
  // The directory part ends at the last separator: / or \, or the colon of a
  // drive ("C:a.zip").
  size_t dir_len = 0;
  for (size_t i = 0; path[i] != L'\0'; ++i)
    if (path[i] == L'/' || path[i] == L'\\' || path[i] == L':') dir_len = i + 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    int n = snprintf(name, sizeof name, ".dorvane-%lu-%d.tmp",
                     static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (n < 0 || dir_len + static_cast<size_t>(n) >= capacity) return INVALID_HANDLE_VALUE;
    std::copy_n(path, dir_len, temp);
    *std::copy_n(name, n, temp + dir_len) = L'\0';
    HANDLE file =
        CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

LoadStatus load_input(const wchar_t* path, uint8_t* image, uint64_t capacity, uint64_t* length) {
  // A directory cannot be opened this way: it is not found, as on POSIX.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LoadStatus::not_found;
  LoadStatus status = load_open(file, image, capacity, length);
  CloseHandle(file);
  return status;
}

bool save_output(const wchar_t* path, const uint8_t* bytes, uint64_t length) {
  saved_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (saved_event == nullptr) return false;
  SetConsoleCtrlHandler(hold_until_saved, TRUE);
  // Room for the output's directory (under 256 units) and the temporary
  // file's own name.
  wchar_t temp[512];
  HANDLE file = create_temp(path, temp, sizeof temp);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    ok = write_full(file, bytes, length);
    ok = CloseHandle(file) && ok;
    // The move replaces whatever file is at `path`, never writes through it.
    ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(temp);
  }
  // In this order: a handler that is waiting holds the handler list.
  SetEvent(saved_event);
  SetConsoleCtrlHandler(hold_until_saved, FALSE);
  return ok;
}
