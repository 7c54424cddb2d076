#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli/files.h"

namespace {

// One read() moves at most this much; larger requests are split.
constexpr size_t kMaxTransfer = 1 << 30;

// Transparent huge pages: the kernel fills the image 2 MiB at a time, which
// saves thousands of page faults and TLB misses on a large archive; copying
// into small pages measured four times slower. An input of at least one huge
// page gets huge pages up to its end, at most 2 MiB more than it needs; a
// smaller one keeps small pages, so that it costs only the memory it needs.
// The pages are made in one call before the read rather than a fault each;
// a stream of unknown length gets the advice only.
constexpr uint64_t kHugePage = kImageAlignment;

void prepare_image(uint8_t* image, uint64_t count, bool populate) {
  // Advice only: where the kernel does not take it, the read is just slower.
  if (count >= kHugePage)
    madvise(image, (count + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
  if (populate && count > 0) madvise(image, count, MADV_POPULATE_WRITE);
}

// Reads until `count` bytes arrived or the end of the file. Returns the count
// read, or -1 on a read error.
int64_t read_full(int fd, uint8_t* into, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, into + done, std::min<uint64_t>(count - done, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool write_full(int fd, const uint8_t* from, uint64_t count) {
  while (count > 0) {
    ssize_t n = write(fd, from, std::min<uint64_t>(count, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

LoadStatus load_open(int fd, uint8_t* image, uint64_t capacity, uint64_t* length) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return LoadStatus::not_found;
  if (!S_ISREG(st.st_mode)) {
    prepare_image(image, capacity, false);
    auto read_stream = [fd](uint8_t* into, uint64_t count) { return read_full(fd, into, count); };
    return load_stream(read_stream, image, capacity, length);
  }
  *length = static_cast<uint64_t>(st.st_size);
  if (*length > capacity) return LoadStatus::too_large;
  prepare_image(image, *length, true);
  int64_t got = read_full(fd, image, *length);
  if (got != static_cast<int64_t>(*length)) return LoadStatus::read_failed;
  return LoadStatus::loaded;
}

// Signals that would end the process while a temporary file exists: held
// until it has been renamed or removed, then delivered.
void hold_signals(sigset_t* saved) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGQUIT);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, saved);
}

// Creates a new file beside `path` (0666 less the umask), its name in `temp`.
int create_temp(const char* path, char* temp, size_t capacity) {
  const char* slash = strrchr(path, '/');
  int dir_len = slash ? static_cast<int>(slash - path + 1) : 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int n = snprintf(temp, capacity, "%.*s.dorvane-%ld-%d.tmp", dir_len, path,
                     static_cast<long>(getpid()), attempt);
    if (n < 0 || static_cast<size_t>(n) >= capacity) return -1;
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

LoadStatus load_input(const char* path, uint8_t* image, uint64_t capacity, uint64_t* length) {
  int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return LoadStatus::not_found;
  LoadStatus status = load_open(fd, image, capacity, length);
  close(fd);
  return status;
}

bool save_output(const char* path, const uint8_t* bytes, uint64_t length) {
  sigset_t saved;
  hold_signals(&saved);
  char temp[PATH_MAX];
  int fd = create_temp(path, temp, sizeof temp);
  bool ok = fd >= 0;
  if (ok) {
    ok = write_full(fd, bytes, length);
    ok = close(fd) == 0 && ok;
    // rename() replaces a link at `path` rather than writing through it.
    ok = ok && rename(temp, path) == 0;
    if (!ok) unlink(temp);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return ok;
}
