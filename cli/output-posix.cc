#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "cli/output.h"

bool output_start() {
  // A reader that goes away (dorvane a.zip | head) must not end the run
  // before the archive is saved: writes to it just fail.
  signal(SIGPIPE, SIG_IGN);
  return isatty(STDOUT_FILENO) == 1;
}

void output_write(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}
