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

HandMade make_archive(const std::vector<Entry>& entries, const Layout& layout) {
  HandMade a;
  std::string& zip = a.bytes;
  zip = layout.stub;
  const size_t shift = layout.stub.size();
  std::vector<uint64_t> locals;  // as stated: without the stub
  for (const Entry& e : entries) {
    locals.push_back(zip.size() - shift);
    const size_t at = zip.size();
    put_local_header(zip, e.name, e.data, {}, layout.descriptors ? 0 : -1);
    if (!layout.descriptors) continue;
    set16(zip, at + 6, 8);   // flags: sizes in a data descriptor
    set32(zip, at + 14, 0);  // CRC-32
    set32(zip, at + 22, 0);  // uncompressed size
    zip += "PK\x07\x08";
    put32(zip, 0x11223344);
    put32(zip, static_cast<uint32_t>(e.data.size()));
    put32(zip, static_cast<uint32_t>(e.data.size()));
  }
  const size_t directory_at = zip.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string extra;
    if (layout.zip64) {
      put16(extra, 0x0001);  // zip64 extended information
      put16(extra, 8);
      put64(extra, locals[i]);
    }
    a.headers.push_back(zip.size());
    put_directory_header(zip, e.name, e.made_by, e.attributes,
                         layout.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(locals[i]), extra,
                         e.comment);
    if (layout.zip64) set16(zip, a.headers.back() + 6, 45);  // version needed
    if (layout.descriptors) set16(zip, a.headers.back() + 8, 8);
  }
  const uint64_t size = zip.size() - directory_at;
  const uint64_t offset = directory_at - shift;
  if (layout.zip64) {
    a.zip64_end_at = zip.size();
    put_zip64_end(zip, entries.size(), size, offset);
    a.locator_at = zip.size();
    put_zip64_locator(zip, a.zip64_end_at - shift);
  }
  a.end_at = zip.size();
  if (layout.zip64)
    put_end_record(zip, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, layout.comment);
  else
    put_end_record(zip, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(size),
                   static_cast<uint32_t>(offset), layout.comment);
  return a;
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
