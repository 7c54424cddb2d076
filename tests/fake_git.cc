// SPDX-License-Identifier: MIT
// A stand-in git.exe for the tests under Wine. Asked `rev-parse` about a
// folder (`-C DIR rev-parse ...`), it answers as git does for a work tree,
// or for a bare repository where DIR ends in ".git"; asked anything else, it
// writes a fixed `ls-files --stage -z` listing. Its output is in binary mode
// so that no byte is translated, and it exits 0.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  static const char kListing[] =
      "100755 0123456789abcdef0123456789abcdef01234567 0\trun.sh\0"
      "100644 89abcdef0123456789abcdef0123456789abcdef 0\tlib/helper.py\0";
  static const char kWorkTree[] = "true\nfalse\nfalse\nZ:/repo/.git\n";
  static const char kBare[] = "false\ntrue\ntrue\nZ:/repo.git\n";
  const char* dir = "";
  bool rev_parse = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) dir = argv[i + 1];
    if (std::strcmp(argv[i], "rev-parse") == 0) rev_parse = true;
  }
  const size_t length = std::strlen(dir);
  const bool bare = length >= 4 && std::strcmp(dir + length - 4, ".git") == 0;
  _setmode(_fileno(stdout), _O_BINARY);
  // The arrays' own final NUL is not part of the output.
  const char* out = rev_parse ? (bare ? kBare : kWorkTree) : kListing;
  const size_t size = (rev_parse ? (bare ? sizeof kBare : sizeof kWorkTree) : sizeof kListing) - 1;
  return std::fwrite(out, 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}
