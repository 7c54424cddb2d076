// SPDX-License-Identifier: MIT
/* The peer a user might write in C on libzip: copies SOURCE to TARGET, then
 * sets every entry's external attributes there to a regular file, rwxr-xr-x,
 * and lets libzip write the archive back. */
#include <stdio.h>
#include <zip.h>

static int copy(const char *source, const char *target) {
  static char buffer[1 << 20];
  FILE *in = fopen(source, "rb");
  FILE *out = fopen(target, "wb");
  int ok = in != NULL && out != NULL;
  size_t n;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  ok = ok && !ferror(in);
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = 0;
  return ok;
}

int main(int argc, char **argv) {
  if (argc != 3 || !copy(argv[1], argv[2])) return 1;
  int error = 0;
  zip_t *archive = zip_open(argv[2], 0, &error);
  if (archive == NULL) return 1;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (zip_file_set_external_attributes(archive, (zip_uint64_t)i, 0, ZIP_OPSYS_UNIX,
                                         0100755u << 16) != 0)
      return 1;
  }
  return zip_close(archive) == 0 ? 0 : 1;
}
