// SPDX-License-Identifier: MIT
// The Windows file primitives under cli/save.cc and the output. Every path
// reaches the system full and in the "\\?\" form (system_path), which no
// limit of MAX_PATH holds.
#include <windows.h>

#include "cli/disk.h"

namespace {

// The paths of one call as the system is given them: two at most, in static
// storage, as each holds up to 32768 units.
wchar_t first_path[kPathCapacity];
wchar_t second_path[kPathCapacity];

const wchar_t* first(const wchar_t* path) { return system_path(path, first_path); }
const wchar_t* second(const wchar_t* path) { return system_path(path, second_path); }

HANDLE handle(File file) { return reinterpret_cast<HANDLE>(file); }

OVERLAPPED overlapped_at(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class Win32Disk final : public Disk {
 public:
  // A directory cannot be opened this way: it is not found, as on POSIX. A
  // file that does not exist notes no error: not found says it.
  File open_read(const wchar_t* path) override {
    path = first(path);
    const File file =
        reinterpret_cast<File>(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = GetLastError();
    if (file == kNoFile && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      note(static_cast<int>(error));
    return file;
  }

  FileKind kind(File file, uint64_t* length) override {
    if (GetFileType(handle(file)) != FILE_TYPE_DISK) return FileKind::stream;
    LARGE_INTEGER size;
    if (!noted(GetFileSizeEx(handle(file), &size)) || size.QuadPart < 0) return FileKind::unsized;
    *length = static_cast<uint64_t>(size.QuadPart);
    return FileKind::regular;
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    DWORD n = 0;
    if (ReadFile(handle(file), into, static_cast<DWORD>(count), &n, nullptr)) return n;
    // The writer of a pipe closed its end: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    noted(false);
    return -1;
  }

  CreateResult create_new(const wchar_t* path, File* file) override {
    path = first(path);
    // Shared for deletion: the file is moved or removed while a duplicate
    // of the handle is still open (duplicate()).
    *file =
        reinterpret_cast<File>(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return created(*file);
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    DWORD n = 0;
    if (!noted(WriteFile(handle(file), bytes, static_cast<DWORD>(count), &n, nullptr))) return -1;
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
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    noted(false);
    return -1;
  }

  int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) override {
    OVERLAPPED at = overlapped_at(offset);
    DWORD n = 0;
    if (!noted(WriteFile(handle(file), bytes, static_cast<DWORD>(count), &n, &at))) return -1;
    return n;
  }

  File duplicate(File file) override {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!noted(DuplicateHandle(GetCurrentProcess(), handle(file), GetCurrentProcess(), &copy, 0,
                               FALSE, DUPLICATE_SAME_ACCESS)))
      return kNoFile;
    return reinterpret_cast<File>(copy);
  }

  bool close(File file) override { return noted(CloseHandle(handle(file))); }

  // The move replaces whatever file is at `to`, never writes through it. A
  // read-only file refuses it: the attribute is cleared for the move and
  // set on the new file, or set again where the move fails.
  // Durable: written through, so that the move is on the disk when it
  // returns; the folder needs no step of its own.
  bool replace(const wchar_t* from, const wchar_t* to, bool durable) override {
    from = first(from);
    to = second(to);
    const DWORD attributes = GetFileAttributesW(to);
    const bool read_only =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only && !noted(SetFileAttributesW(to, writable(attributes)))) return false;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (!noted(MoveFileExW(from, to, flags))) {
      if (read_only) SetFileAttributesW(to, attributes);
      return false;
    }
    if (read_only) {
      const DWORD now = GetFileAttributesW(to);
      if (now != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(to, now | FILE_ATTRIBUTE_READONLY);
    }
    return true;
  }

  void remove(const wchar_t* path) override { DeleteFileW(first(path)); }

  bool sync(File file) override { return noted(FlushFileBuffers(handle(file))); }

  bool sync_directory(const wchar_t*) override { return true; }

  // The system deletes it as its last handle closes, at the end of the
  // process too.
  CreateResult create_scratch(const wchar_t* path, File* file) override {
    path = first(path);
    *file = reinterpret_cast<File>(
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return created(*file);
  }

  // GetTempPathW ends the path with a backslash.
  size_t temp_directory(wchar_t* into, size_t capacity) override {
    const DWORD n = GetTempPathW(static_cast<DWORD>(capacity), into);
    return n > 0 && n < capacity ? n : 0;
  }

  // Read-only is kept by replace(): the temporary file could not be removed
  // with it. Owner and access stay the folder's.
  bool copy_mode(const wchar_t* from, File to, bool) override {
    const DWORD attributes = GetFileAttributesW(first(from));
    if (!noted(attributes != INVALID_FILE_ATTRIBUTES)) return false;
    FILE_BASIC_INFO info = {};
    info.FileAttributes =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return noted(SetFileInformationByHandle(handle(to), FileBasicInfo, &info, sizeof info));
  }

  // A new file's access comes from its folder.
  bool give_new_mode(File) override { return true; }

  // A device (NUL, CON) or a pipe is other; a link to a file is a link,
  // one to a directory a directory.
  NodeKind node(const wchar_t* path) override {
    path = first(path);
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return NodeKind::directory;
    const HANDLE file = CreateFileW(
        path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return NodeKind::missing;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type != FILE_TYPE_DISK) return NodeKind::other;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return NodeKind::link;
    return NodeKind::regular;
  }

  // The final path of the file the link names, where it exists.
  size_t read_link(const wchar_t* path, wchar_t* into, size_t capacity) override {
    path = first(path);
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!noted(file != INVALID_HANDLE_VALUE)) return 0;
    const DWORD n =
        GetFinalPathNameByHandleW(file, into, static_cast<DWORD>(capacity), FILE_NAME_NORMALIZED);
    noted(n > 0);
    CloseHandle(file);
    return n > 0 && n < capacity ? n : 0;
  }

  File open_write(const wchar_t* path) override {
    path = first(path);
    const File file =
        reinterpret_cast<File>(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    noted(file != kNoFile);
    return file;
  }

  bool same_file(const wchar_t* a, const wchar_t* b) override {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return identify(a, &ia) && identify(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

  File standard_input() override { return standard(STD_INPUT_HANDLE); }
  File standard_output() override { return standard(STD_OUTPUT_HANDLE); }

 private:
  // Whether a call succeeded, noting the system's error where it did not.
  bool noted(bool ok) {
    if (!ok) note(static_cast<int>(GetLastError()));
    return ok;
  }

  CreateResult created(File file) {
    if (file != kNoFile) return CreateResult::created;
    if (GetLastError() == ERROR_FILE_EXISTS) return CreateResult::exists;
    noted(false);
    return CreateResult::failed;
  }

  // The attributes without read-only, never none.
  static DWORD writable(DWORD attributes) {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  }

  // The volume and index of the file at `path`, opened without access.
  static bool identify(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
    path = first(path);
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return known;
  }

  // A handle that is missing (null) is no file.
  static File standard(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h == nullptr ? kNoFile : reinterpret_cast<File>(h);
  }
};

Win32Disk win32_disk;

}  // namespace

const int Disk::kLinkLoopError = ERROR_CANT_RESOLVE_FILENAME;

// A path that the system cannot make full, or whose full path does not fit,
// is given as it is: the call fails as it would have.
const wchar_t* system_path(const wchar_t* path, wchar_t (&into)[kPathCapacity]) {
  static wchar_t full[kPathCapacity];
  const DWORD n = GetFullPathNameW(path, kPathCapacity, full, nullptr);
  if (n == 0 || n >= kPathCapacity) return path;
  return extended_path(path, full, into, kPathCapacity);
}

Disk& system_disk() { return win32_disk; }

// Windows gives large pages only to a process with the lock-pages privilege:
// the buffer keeps its small pages.
void prepare_buffer(uint8_t*, size_t) {}
