// SPDX-License-Identifier: MIT
#include "tests/archives.h"

#include "tests/fs.h"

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
