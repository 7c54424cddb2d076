// SPDX-License-Identifier: MIT
// The POSIX file primitives under cli/save.cc and the output.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/disk.h"

namespace {

class PosixDisk final : public Disk {
 public:
  File open_read(const char* path) override { return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC); }

  FileKind kind(File file, uint64_t* length) override {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0 || S_ISDIR(st.st_mode)) return FileKind::unusable;
    if (!S_ISREG(st.st_mode)) return FileKind::stream;
    *length = static_cast<uint64_t>(st.st_size);
    return FileKind::regular;
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    for (;;) {
      const ssize_t n = ::read(static_cast<int>(file), into, count);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  CreateResult create_new(const char* path, File* file) override {
    *file = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (*file >= 0) return CreateResult::created;
    return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    for (;;) {
      const ssize_t n = ::write(static_cast<int>(file), bytes, count);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  // copy_file_range() (Linux 4.5) copies within the kernel, sharing the
  // blocks where the file system can; it refuses some pairs of files (ENOSYS,
  // EXDEV, EINVAL, EOPNOTSUPP), for which the caller reads and writes.
  int64_t copy([[maybe_unused]] File from, [[maybe_unused]] File to,
               [[maybe_unused]] uint64_t count) override {
#ifdef __linux__
    for (;;) {
      const ssize_t n =
          copy_file_range(static_cast<int>(from), nullptr, static_cast<int>(to), nullptr, count, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
#else
    return -1;
#endif
  }

  int64_t read_at(File file, uint64_t offset, uint8_t* into, uint64_t count) override {
    for (;;) {
      const ssize_t n = pread(static_cast<int>(file), into, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) override {
    for (;;) {
      const ssize_t n = pwrite(static_cast<int>(file), bytes, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  // Above the standard streams, whether or not they are open.
  File duplicate(File file) override { return fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 3); }

  bool close(File file) override { return ::close(static_cast<int>(file)) == 0; }

  // rename() replaces a link at `to` rather than writing through it.
  bool replace(const char* from, const char* to) override { return rename(from, to) == 0; }

  void remove(const char* path) override { unlink(path); }

  // Unlinked as soon as made: the open descriptor keeps it until closed.
  CreateResult create_scratch(const char* path, File* file) override {
    const CreateResult result = create_new(path, file);
    if (result == CreateResult::created && unlink(path) != 0) {
      ::close(static_cast<int>(*file));
      unlink(path);
      *file = kNoFile;
      return CreateResult::failed;
    }
    return result;
  }

  size_t temp_directory(char* into, size_t capacity) override {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    const size_t length = strlen(dir);
    const bool slash = dir[length - 1] == '/';
    if (length + 2 > capacity) return 0;
    memcpy(into, dir, length);
    if (!slash) into[length] = '/';
    into[length + !slash] = '\0';
    return length + !slash;
  }

  bool rewind(File file) override { return lseek(static_cast<int>(file), 0, SEEK_SET) == 0; }

  bool copy_mode(const char* from, File to) override {
    struct stat st;
    return stat(from, &st) == 0 && fchmod(static_cast<int>(to), st.st_mode & 07777) == 0;
  }

  bool same_file(const char* a, const char* b) override {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }

  File standard_input() override { return STDIN_FILENO; }
  File standard_output() override { return STDOUT_FILENO; }
};

PosixDisk posix_disk;

}  // namespace

Disk& system_disk() { return posix_disk; }

// MADV_HUGEPAGE is a Linux call (since 2.6.38); where it is missing or the
// kernel declines, the buffer keeps its small pages.
void prepare_buffer([[maybe_unused]] uint8_t* buffer, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(buffer, size, MADV_HUGEPAGE);
#endif
}
