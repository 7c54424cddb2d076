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

// The umask as the process started, read before main() while no other
// thread exists to make a file under the umask of 0 that reading it sets
// for a moment; nothing in dorvane sets it later. (/proc/self/status tells
// it without setting it, but on Linux 4.7 and later only.)
const mode_t start_umask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

class PosixDisk final : public Disk {
 public:
  // A file that does not exist notes no error: not found says it.
  File open_read(const char* path) override {
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) note(errno);
    return fd;
  }

  FileKind kind(File file, uint64_t* length) override {
    struct stat st;
    if (noted(fstat(static_cast<int>(file), &st)) != 0) return FileKind::unusable;
    if (S_ISDIR(st.st_mode)) {
      note(EISDIR);
      return FileKind::unusable;
    }
    if (!S_ISREG(st.st_mode)) return FileKind::stream;
    *length = static_cast<uint64_t>(st.st_size);
    return FileKind::regular;
  }

  int64_t read(File file, uint8_t* into, uint64_t count) override {
    for (;;) {
      const ssize_t n = ::read(static_cast<int>(file), into, count);
      if (n < 0 && errno == EINTR) continue;
      return noted(n);
    }
  }

  // The owner's alone from the first byte: the temporary copy of a private
  // archive must not be readable by others while it is filled.
  CreateResult create_new(const char* path, File* file) override {
    *file = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (*file >= 0) return CreateResult::created;
    if (errno == EEXIST) return CreateResult::exists;
    note(errno);
    return CreateResult::failed;
  }

  int64_t write(File file, const uint8_t* bytes, uint64_t count) override {
    for (;;) {
      const ssize_t n = ::write(static_cast<int>(file), bytes, count);
      if (n < 0 && errno == EINTR) continue;
      return noted(n);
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
      return noted(n);
    }
  }

  int64_t write_at(File file, uint64_t offset, const uint8_t* bytes, uint64_t count) override {
    for (;;) {
      const ssize_t n = pwrite(static_cast<int>(file), bytes, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      return noted(n);
    }
  }

  // Above the standard streams, whether or not they are open.
  File duplicate(File file) override {
    return noted(fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 3));
  }

  bool close(File file) override { return noted(::close(static_cast<int>(file))) == 0; }

  // rename() replaces a link at `to` rather than writing through it.
  bool replace(const char* from, const char* to, bool) override {
    return noted(rename(from, to)) == 0;
  }

  bool sync(File file) override { return noted(fsync(static_cast<int>(file))) == 0; }

  // A file system that cannot sync a folder says EINVAL: nothing to do.
  bool sync_directory(const char* path) override {
    const int fd = noted(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    if (!synced) note(errno);
    ::close(fd);
    return synced;
  }

  void remove(const char* path) override { unlink(path); }

  // Unlinked as soon as made: the open descriptor keeps it until closed.
  CreateResult create_scratch(const char* path, File* file) override {
    const CreateResult result = create_new(path, file);
    if (result == CreateResult::created && unlink(path) != 0) {
      note(errno);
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

  // The owner only where the process may give it (root), the group where
  // it may (a group of its own): either failing is no failure of the save.
  bool copy_mode(const char* from, File to, bool whole) override {
    struct stat st;
    const int fd = static_cast<int>(to);
    if (noted(stat(from, &st)) != 0) return false;
    if (whole && fchown(fd, st.st_uid, st.st_gid) != 0) {
      const int group_only = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
      static_cast<void>(group_only);
    }
    return noted(fchmod(fd, st.st_mode & (whole ? 07777 : 0777))) == 0;
  }

  bool give_new_mode(File file) override {
    return noted(fchmod(static_cast<int>(file), 0666 & ~start_umask)) == 0;
  }

  NodeKind node(const char* path) override {
    struct stat st;
    if (lstat(path, &st) != 0) return NodeKind::missing;
    if (S_ISREG(st.st_mode)) return NodeKind::regular;
    if (S_ISDIR(st.st_mode)) return NodeKind::directory;
    return S_ISLNK(st.st_mode) ? NodeKind::link : NodeKind::other;
  }

  size_t read_link(const char* path, char* into, size_t capacity) override {
    const ssize_t n = readlink(path, into, capacity);
    if (n < 0) note(errno);
    if (n <= 0 || static_cast<size_t>(n) >= capacity) return 0;
    into[n] = '\0';
    return static_cast<size_t>(n);
  }

  // Truncated where it is a file after all, as cp opens it.
  File open_write(const char* path) override {
    return noted(open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  }

  bool same_file(const char* a, const char* b) override {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }

  File standard_input() override { return STDIN_FILENO; }
  File standard_output() override { return STDOUT_FILENO; }

 private:
  // A result, with errno noted where it says the call failed.
  template <typename Result>
  Result noted(Result result) {
    if (result < 0) note(errno);
    return result;
  }
};

PosixDisk posix_disk;

}  // namespace

const int Disk::kLinkLoopError = ELOOP;

Disk& system_disk() { return posix_disk; }

// MADV_HUGEPAGE is a Linux call (since 2.6.38); where it is missing or the
// kernel declines, the buffer keeps its small pages.
void prepare_buffer([[maybe_unused]] uint8_t* buffer, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(buffer, size, MADV_HUGEPAGE);
#endif
}
