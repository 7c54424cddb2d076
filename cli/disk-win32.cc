// SPDX-License-Identifier: MIT
// The Windows file primitives under cli/save.cc and the output.
#include <windows.h>

#include "cli/disk.h"

namespace {

HANDLE handle(File file) { return reinterpret_cast<HANDLE>(file); }

OVERLAPPED overlapped_at(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class Win32Disk final : public Disk {
 public:
  File open_read(const wchar_t* path) override {
    // A directory cannot be opened this way: it is not found, as on POSIX.
    return reinterpret_cast<File>(CreateFileW(path, GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  FileKind kind(File file, uint64_t* length) override {
    if (GetFileType(handle(file)) != FILE_TYPE_DISK) return FileKind::stream;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle(file), &size) || size.QuadPart < 0) return FileKind::unsized;
    *length = static_cast<uint64_t>(size.QuadPart);
    return FileKind::regular;
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    DWORD n = 0;
    if (ReadFile(handle(file), into, static_cast<DWORD>(count), &n, nullptr)) return n;
    // The writer of a pipe closed its end: the end of the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }

  CreateResult create_new(const wchar_t* path, File* file) override {
    // Shared for deletion: the file is moved or removed while a duplicate
    // of the handle is still open (duplicate()).
    *file =
        reinterpret_cast<File>(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (*file != kNoFile) return CreateResult::created;
    return GetLastError() == ERROR_FILE_EXISTS ? CreateResult::exists : CreateResult::failed;
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    DWORD n = 0;
    if (!WriteFile(handle(file), bytes, static_cast<DWORD>(count), &n, nullptr)) return -1;
    return n;
  }

  // No copy between two open handles inside the system: the caller reads and
  // writes.
  int64_t copy(File, File, uint64_t) override { return -1; }

  // A synchronous handle reads and writes at the offset an OVERLAPPED gives.
  int64_t read_at(File file, uint64_t offset, uint8_t* into, uint64_t count) override {
    OVERLAPPED at = overlapped_at(offset);
    DWORD n = 0;
    if (ReadFile(handle(file), into, static_cast<DWORD>(count), &n, &at)) return n;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }

  int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) override {
    OVERLAPPED at = overlapped_at(offset);
    DWORD n = 0;
    if (!WriteFile(handle(file), bytes, static_cast<DWORD>(count), &n, &at)) return -1;
    return n;
  }

  File duplicate(File file) override {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle(file), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return kNoFile;
    return reinterpret_cast<File>(copy);
  }

  bool close(File file) override { return CloseHandle(handle(file)); }

  // The move replaces whatever file is at `to`, never writes through it.
  bool replace(const wchar_t* from, const wchar_t* to) override {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING);
  }

  void remove(const wchar_t* path) override { DeleteFileW(path); }
};

Win32Disk win32_disk;

}  // namespace

Disk& system_disk() { return win32_disk; }
