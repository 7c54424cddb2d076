// SPDX-License-Identifier: MIT
#include "tests/archives.h"

#include <sys/stat.h>

#include <cstdio>

#include "tests/fs.h"

// The file is named by a hash of its bytes, so the same archive always lands on the same name and
// writing it again replaces that file; without DORVANE_SEED_DIR the function does nothing.
void keep_as_seed([[maybe_unused]] const std::string& bytes) {
#ifdef DORVANE_SEED_DIR
  uint64_t hash = 0xCBF29CE484222325;  // 64-bit FNV-1a
  // Each char is cast to uint8_t first, so bytes above 0x7F enter the XOR as 0x80 to 0xFF and not
  // sign-extended.
  for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3;
  char name[32];
  // A slash, sixteen hex digits and ".zip" make 21 characters, well within the 32-byte buffer.
  snprintf(name, sizeof name, "/%016llx.zip", static_cast<unsigned long long>(hash));
  // The result is ignored: once the directory exists mkdir fails, and the write follows either
  // way.
  mkdir(DORVANE_SEED_DIR, 0755);
  write_file(DORVANE_SEED_DIR + std::string(name), bytes);
#endif
}

HandMade make_archive(const std::vector<Entry>& entries, const Layout& layout) {
  HandMade a;
  std::string& zip = a.bytes;
  zip = layout.stub;
  const size_t shift = layout.stub.size();
  // Offsets count from the end of the stub, so a stub moves every record without changing what the
  // headers state: a 10-byte stub puts the first local header at byte 10 with a stated offset of
  // 0.
  std::vector<uint64_t> locals;  // as stated: without the stub
  for (const Entry& e : entries) {
    locals.push_back(zip.size() - shift);
    const size_t at = zip.size();
    // With descriptors the header states a compressed size of 0, so the data's length is known
    // only from the descriptor or the directory.
    put_local_header(zip, e.name, e.data, {}, layout.descriptors ? 0 : -1);
    if (!layout.descriptors) continue;
    // Offset 6 is the flags, and 8 is bit 3; the CRC-32 at 14 and the uncompressed size at 22 are
    // zeroed too, as a writer to a stream leaves them.
    set16(zip, at + 6, 8);   // flags: sizes in a data descriptor
    set32(zip, at + 14, 0);  // CRC-32
    set32(zip, at + 22, 0);  // uncompressed size
    // The 16-byte data descriptor: its signature, the CRC the other headers state, and the data's
    // length as both sizes.
    zip += "PK\x07\x08";
    put32(zip, 0x11223344);
    put32(zip, static_cast<uint32_t>(e.data.size()));
    put32(zip, static_cast<uint32_t>(e.data.size()));
  }
  // These bytes lie before directory_at, so they count neither in the directory's size nor in any
  // entry.
  zip += layout.before_directory;
  const size_t directory_at = zip.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string extra;
    // The extra field holds only the local offset, because 0xFFFFFFFF stands in that field alone;
    // the sizes stay at their 32-bit values.
    if (layout.zip64) {
      put16(extra, 0x0001);  // zip64 extended information
      put16(extra, 8);
      put64(extra, locals[i]);
    }
    // Unlike locals, these positions are absolute in the bytes, stub included.
    a.headers.push_back(zip.size());
    put_directory_header(zip, e.name, e.made_by, e.attributes,
                         layout.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(locals[i]), extra,
                         e.comment);
    // Offset 6 of the directory header is "version needed", raised to 45 for zip64.
    if (layout.zip64) set16(zip, a.headers.back() + 6, 45);  // version needed
    // Offset 8 is the flags: bit 3 here matches the local header's.
    if (layout.descriptors) set16(zip, a.headers.back() + 8, 8);
  }
  const uint64_t size = zip.size() - directory_at;
  // Like the local offsets, the directory's stated offset leaves out the stub.
  const uint64_t offset = directory_at - shift;
  if (layout.zip64) {
    a.zip64_end_at = zip.size();
    put_zip64_end(zip, entries.size(), size, offset);
    a.locator_at = zip.size();
    // The locator points at the zip64 end record by its stated offset, also without the stub.
    put_zip64_locator(zip, a.zip64_end_at - shift);
  }
  a.end_at = zip.size();
  // Every count, size and offset is at its maximum, so a reader must take them from the zip64 end
  // record.
  if (layout.zip64)
    put_end_record(zip, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, layout.comment);
  else
    put_end_record(zip, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(size),
                   static_cast<uint32_t>(offset), layout.comment);
  return a;
}

bool make_tree(const Workdir& dir) {
  // chmod 644 leaves the shell script without execute bits, and seq writes a long, repetitive file
  // that compresses well.
  return shell(dir.path,
               "mkdir -p src/bin src/docs && printf 'echo hi\\n' > src/bin/run.sh && "
               "printf 'a' > src/a.txt && : > src/empty && "
               "seq 1 30000 > src/docs/numbers.txt && chmod 644 src/bin/run.sh") == 0;
}

std::string make_stored(const Workdir& dir, const std::string& name, long size) {
  // 30 + 7 + 46 + 7 + 22 = 112 bytes, taking zipfile to write no extra field, so a `size` of 1000
  // gives 888 zeros and an archive of exactly 1000 bytes.
  const long overhead = 30 + 7 + 46 + 7 + 22;  // two headers naming "big.bin", the end record
  // The shell's result is not checked; the path is returned whether or not the archive was made.
  shell(dir.path,
        "python3 -c 'import zipfile\n"
        "zipfile.ZipFile(\"" +
            name + "\",\"w\").writestr(\"big.bin\",bytes(" + std::to_string(size - overhead) +
            "))'");
  return dir / name;
}

bool make_one_entry_zip(const std::string& dir, const std::string& name, const std::string& entry) {
  // The names go inside Python string literals within a single-quoted shell argument; the entry's
  // data is the one byte "x".
  return shell(dir, "python3 -c 'import zipfile\nzipfile.ZipFile(\"" + name +
                        "\",\"w\").writestr(\"" + entry + "\",b\"x\")'") == 0;
}

bool make_control_name_zip(const std::string& dir, const std::string& name) {
  // The backslashes are doubled so that the escapes reach Python as written and Python makes the
  // name's bytes from them.
  return make_one_entry_zip(dir, name, "x\\x1b[2J\\x01\\x7f.txt");
}

std::string python_zip(const std::string& entries, bool unseekable, bool stored) {
  // compress_type is copied from the ZipFile, so `stored` applies to every entry; unseekable
  // output goes to standard output and through cat into out.zip.
  return "python3 -c 'import sys,zipfile\n"
         "z=zipfile.ZipFile(" +
         std::string(unseekable ? "sys.stdout.buffer" : "\"out.zip\"") + ",\"w\",zipfile." +
         (stored ? "ZIP_STORED" : "ZIP_DEFLATED") +
         ")\n"
         "for name,host,attributes,data in " +
         entries +
         ":\n"
         "  i=zipfile.ZipInfo(name,(2026,12,12,0,0,0))\n"
         "  i.create_system=host\n"
         "  i.compress_type=z.compression\n"
         "  z.writestr(i,data)\n"
         "  i.external_attr=attributes\n"
         "z.close()'" +
         (unseekable ? " | cat > out.zip" : "");
}

// Every row with descriptors expects the walk to refuse; the zip -A row has stub false, since zip
// -A adjusts the offsets to the stub.
const std::vector<Writer> kWriters = {
    {"Info-ZIP zip, Unix modes kept", "zip", "zip -q -r out.zip src", false, false, Walk::repaired,
     false},
    {"Info-ZIP zip, stored, with a comment", "zip",
     "zip -q -0 -r out.zip src && echo 'a comment' | zip -q -z out.zip", false, false,
     Walk::repaired, false},
    {"Info-ZIP zip to a pipe, data descriptors", "zip", "zip -q -r - src | cat > out.zip", true,
     false, Walk::refused, false},
    {"Python zipfile, with a comment", "python3",
     "python3 -c 'import zipfile,os\n"
     "z=zipfile.ZipFile(\"out.zip\",\"w\",zipfile.ZIP_DEFLATED)\n"
     "[z.write(os.path.join(d,f)) for d,_,fs in sorted(os.walk(\"src\")) for f in sorted(fs)]\n"
     "z.comment=b\"made by python\"\nz.close()'",
     false, false, Walk::repaired, false},
    {"Python to an unseekable stream, MS-DOS host and no modes", "python3",
     python_zip("[(\"d/\",0,0x10,b\"\"),(\"d/run.sh\",0,0x20,b\"echo hi\\n\"),"
                "(\"d/plain\",3,0,b\"x\"*5000),(\"d/private\",3,0o100600<<16,b\"secret\")]",
                true),
     true, false, Walk::refused, true},
    {"7-Zip, Unix modes kept", "7z", "7z a -tzip -bd -bso0 out.zip src", false, false,
     Walk::repaired, false},
    {"jar, stored", "jar", "jar cf0M out.zip -C src .", false, false, Walk::repaired, true},
    {"jar, MS-DOS host, data descriptors", "jar", "jar cfM out.zip -C src .", true, false,
     Walk::refused, true},
    {"bsdtar, data descriptors", "bsdtar", "bsdtar -a -cf out.zip src", true, false, Walk::refused,
     false},
    {"a stub in front, offsets as the archive's own", "zip",
     "zip -q -r a.zip src && printf '#!/bin/sh\\nexit 0\\n' > out.zip && cat a.zip >> out.zip",
     false, true, Walk::refused, false},
    {"a stub in front, offsets adjusted by zip -A", "jar",
     "jar cfM a.zip -C src . && printf 'MZ stub' > out.zip && cat a.zip >> out.zip && "
     "zip -q -A out.zip",
     false, false, Walk::refused, true},
    {"ZIP64 end record, 65,536 entries", "python3",
     python_zip("[(\"%05d\"%i+(\"/\" if i%2 else \"\"),0,0,b\"\") for i in range(65536)]", false),
     false, false, Walk::refused, true},
    {"over 64 MiB, stored", "python3",
     python_zip("[(\"big.bin\",0,0,bytes(64<<20)),(\"tail\",3,0o100644<<16,b\"t\")]", false, true),
     false, false, Walk::too_large, true},
};
