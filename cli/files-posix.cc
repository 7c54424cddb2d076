// SPDX-License-Identifier: MIT
// The POSIX primitives under cli/files.cc.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/file-system.h"
#include "cli/image.h"
#include "cli/signals-posix.h"

namespace {

class PosixFiles final : public FileSystem {
 public:
  File open_read(const char* path) override { return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC); }

  FileKind kind(File file, uint64_t* length) override {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0 || S_ISDIR(st.st_mode)) return FileKind::unusable;
    if (!S_ISREG(st.st_mode)) return FileKind::stream;
    *length = static_cast<uint64_t>(st.st_size);
    return FileKind::regular;
  }

  // Transparent huge pages: the kernel fills the image 2 MiB at a time, which
  // saves thousands of page faults and TLB misses on a large archive; copying
  // into small pages measured four times slower. An input of at least one huge
  // page gets huge pages up to its end, at most 2 MiB more than it needs; a
  // smaller one keeps small pages, so that it costs only the memory it needs.
  // The pages are made in one call before the read rather than a fault each;
  // a stream of unknown length gets the advice only.
  //
  // Both are Linux calls (MADV_HUGEPAGE since 2.6.38, MADV_POPULATE_WRITE since
  // 5.14). Elsewhere, or where the kernel does not take the advice, the image
  // gets small pages, one fault each as the read fills it: the same result,
  // a large archive read some times slower.
  void prepare_image([[maybe_unused]] uint8_t* image, [[maybe_unused]] uint64_t count,
                     [[maybe_unused]] bool populate) override {
#ifdef MADV_HUGEPAGE
    if (count >= kHugePage)
      madvise(image, (count + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate && count > 0) madvise(image, count, MADV_POPULATE_WRITE);
#endif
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

  bool close(File file) override { return ::close(static_cast<int>(file)) == 0; }

  // rename() replaces a link at `to` rather than writing through it.
  bool replace(const char* from, const char* to) override { return rename(from, to) == 0; }

  void remove(const char* path) override { unlink(path); }

  // The end signals are blocked, not caught: one that arrives is delivered
  // as the mask is restored, once the temporary file has been moved into
  // place or removed. SIGXFSZ is ignored instead: over a file size limit
  // (ulimit -f) the write then fails with EFBIG and the save is undone and
  // reported, where the signal would end the process in the middle of it.
  // Whatever fails here is undone, and the save fails with it.
  bool hold_interrupts() override {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, &saved_xfsz_) != 0) return false;
    held_ = end_signal_set();
    sigdelset(&held_, SIGXFSZ);
    // A signal ignored at the start (nohup, a background job of a script)
    // or by dorvane itself (SIGPIPE) has no effect, held or not; held, it
    // would stay pending and stop the copy as if it were to end the run.
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction action;
      if (sigismember(&held_, sig) == 1 && sigaction(sig, nullptr, &action) == 0 &&
          action.sa_handler == SIG_IGN)
        sigdelset(&held_, sig);
    }
    if (sigprocmask(SIG_BLOCK, &held_, &saved_mask_) == 0) return true;
    restored(sigaction(SIGXFSZ, &saved_xfsz_, nullptr));
    return false;
  }

  void release_interrupts() override {
    restored(sigprocmask(SIG_SETMASK, &saved_mask_, nullptr));
    restored(sigaction(SIGXFSZ, &saved_xfsz_, nullptr));
  }

  // A held signal is pending until the release delivers it; one that was
  // blocked before the hold stays pending after it, and does not count.
  bool interrupt_waiting() override {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return false;
    for (int sig = 1; sig < NSIG; ++sig)
      if (sigismember(&held_, sig) == 1 && sigismember(&saved_mask_, sig) == 0 &&
          sigismember(&waiting, sig) == 1)
        return true;
    return false;
  }

  uint64_t process_id() override { return static_cast<uint64_t>(getpid()); }

 private:
  sigset_t held_;
  sigset_t saved_mask_;
  struct sigaction saved_xfsz_;
};

PosixFiles posix_files;

}  // namespace

FileSystem& system_files() { return posix_files; }

bool write_all(File file, const void* bytes, uint64_t count) {
  return write_all(posix_files, file, bytes, count);
}
