// SPDX-License-Identifier: MIT
#include "tests/archives.h"

#include <sys/stat.h>

#include <cstdio>

#include "tests/fs.h"

void keep_as_seed([[maybe_unused]] const std::string& bytes) {
#ifdef DORVANE_SEED_DIR
  uint64_t hash = 0xCBF29CE484222325;  // 64-bit FNV-1a
  for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3;
  char name[32];
  snprintf(name, sizeof name, "/%016llx.zip", static_cast<unsigned long long>(hash));
  mkdir(DORVANE_SEED_DIR, 0755);
  write_file(DORVANE_SEED_DIR + std::string(name), bytes);
#endif
}

bool make_tree(const Workdir& dir) {
  return shell(dir.path,
               "mkdir -p src/bin src/docs && printf 'echo hi\\n' > src/bin/run.sh && "
               "printf 'a' > src/a.txt && : > src/empty && "
               "seq 1 30000 > src/docs/numbers.txt && chmod 644 src/bin/run.sh") == 0;
}

std::string make_stored(const Workdir& dir, const std::string& name, long size) {
  const long overhead = 30 + 7 + 46 + 7 + 22;  // two headers naming "big.bin", the end record
  shell(dir.path,
        "python3 -c 'import zipfile\n"
        "zipfile.ZipFile(\"" +
            name + "\",\"w\").writestr(\"big.bin\",bytes(" + std::to_string(size - overhead) +
            "))'");
  return dir / name;
}

bool make_one_entry_zip(const std::string& dir, const std::string& name, const std::string& entry) {
  return shell(dir, "python3 -c 'import zipfile\nzipfile.ZipFile(\"" + name +
                        "\",\"w\").writestr(\"" + entry + "\",b\"x\")'") == 0;
}

bool make_control_name_zip(const std::string& dir, const std::string& name) {
  return make_one_entry_zip(dir, name, "x\\x1b[2J\\x01\\x7f.txt");
}
