// SPDX-License-Identifier: MIT
// A stand-in git.exe for the tests under Wine: whatever it is asked, it
// writes a fixed `ls-files --stage -z` listing to standard output, in binary
// mode so that no byte is translated, and exits 0.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main() {
  static const char kListing[] =
      "100755 0123456789abcdef0123456789abcdef01234567 0\trun.sh\0"
      "100644 89abcdef0123456789abcdef0123456789abcdef 0\tlib/helper.py\0";
  _setmode(_fileno(stdout), _O_BINARY);
  // The array's own final NUL is not part of the listing.
  const size_t size = sizeof kListing - 1;
  return std::fwrite(kListing, 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}
