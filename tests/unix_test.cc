// SPDX-License-Identifier: MIT
// The real dorvane binary with --unix, run in a new session without a
// terminal, on archives made at test time by real writers and by hand; and
// what extractors make of its output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/predict.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

namespace {

using namespace std::string_literals;
using ::PrintTo;

// Whether Python's zipfile reads every entry of `name` in `dir` with a good
// CRC.
bool python_reads(const Workdir& dir, const std::string& name) {
  return shell(dir.path,
               "python3 -c 'import sys,zipfile\n"
               "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' '" +
                   name + "'") == 0;
}

// Runs `dorvane -nu NAME` in `dir` and checks all it leaves: the predicted
// trace and output, the message, the untouched input, and no other file. Then
// runs it on its own output, which it must leave as it is.
void expect_unix_run(const Workdir& dir, const std::string& name) {
  const std::string input = read_file(dir / name);
  keep_as_seed(input);
  const Expected expected = predict_unix(input);
  ASSERT_TRUE(expected.predictable) << name << ": the test cannot predict this archive's run";
  std::vector<std::string> files = list_dir(dir.path);
  files.push_back(name + ".fixed.zip");
  std::sort(files.begin(), files.end());

  Result r = run_dorvane({"-nu", name}, {.cwd = dir.path, .locale = "C.UTF-8"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(r.out, expected.trace + kDoneText));
  EXPECT_TRUE(same_bytes(read_file(dir / name), input)) << "the input changed";
  const std::string output = read_file(dir / (name + ".fixed.zip"));
  EXPECT_TRUE(same_bytes(output, expected.repaired)) << "the output differs from the prediction";
  EXPECT_EQ(list_dir(dir.path), files);
  EXPECT_TRUE(python_reads(dir, name + ".fixed.zip"));

  Result again = run_dorvane({"-nu", name + ".fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out.find(" set\n"), std::string::npos) << "a second run marked an entry";
  EXPECT_TRUE(same_bytes(read_file(dir / (name + ".fixed.zip.fixed.zip")), output))
      << "a second run changed the output";
}

// A command that makes out.zip with Python's zipfile from `entries`, a Python
// list of tuples (name, host, external attributes, data), deflated or stored;
// `unseekable`, through standard output piped into the file, so that every
// entry gets a data descriptor. The attributes are set once the entry is
// written, since zipfile would turn 0 into 0600.
std::string python_zip(const std::string& entries, bool unseekable, bool stored = false) {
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

struct Writer {
  const char* label;
  const char* command;  // the tool needed to make the archive
  std::string make;     // makes out.zip in a work directory holding src/
  bool marks;           // whether any entry records no Unix mode
  bool descriptors;     // whether entries give their sizes after the data
  bool stub;            // bytes in front, which unzip -t reads with a warning (exit code 1)
};

// Archives as real writers make them: with data descriptors, in MS-DOS's
// attributes, with Unix modes that stay, ZIP64, a stub in front, over 64 MiB.
const Writer kWriters[] = {
    {"Info-ZIP zip, Unix modes kept", "zip", "zip -q -r out.zip src", false, false, false},
    {"Info-ZIP zip to a pipe, data descriptors", "zip", "zip -q -r - src | cat > out.zip", false,
     true, false},
    {"jar, MS-DOS host, data descriptors", "jar", "jar cfM out.zip -C src .", true, true, false},
    {"jar, stored", "jar", "jar cf0M out.zip -C src .", true, false, false},
    {"bsdtar, data descriptors", "bsdtar", "bsdtar -a -cf out.zip src", false, true, false},
    {"7-Zip, Unix modes kept", "7z", "7z a -tzip -bd -bso0 out.zip src", false, false, false},
    {"Python to an unseekable stream, MS-DOS host and no modes", "python3",
     python_zip("[(\"d/\",0,0x10,b\"\"),(\"d/run.sh\",0,0x20,b\"echo hi\\n\"),"
                "(\"d/plain\",3,0,b\"x\"*5000),(\"d/private\",3,0o100600<<16,b\"secret\")]",
                true),
     true, true, false},
    {"a stub in front, offsets as the archive's own", "zip",
     "zip -q -r a.zip src && printf '#!/bin/sh\\nexit 0\\n' > out.zip && cat a.zip >> out.zip",
     false, false, true},
    {"a stub in front, offsets adjusted by zip -A", "zip",
     "jar cfM a.zip -C src . && printf 'MZ stub' > out.zip && cat a.zip >> out.zip && "
     "zip -q -A out.zip",
     true, false, false},
    {"ZIP64 end record, 65,536 entries", "python3",
     python_zip("[(\"%05d\"%i+(\"/\" if i%2 else \"\"),0,0,b\"\") for i in range(65536)]", false),
     true, false, false},
    {"over 64 MiB, stored", "python3",
     python_zip("[(\"big.bin\",0,0,bytes(64<<20)),(\"tail\",3,0o100644<<16,b\"t\")]", false, true),
     true, false, false},
};

class Writers : public testing::TestWithParam<Writer> {};

// Archives that unzip -t and Python's zipfile read are repaired: exactly the
// entries without a Unix mode are marked, and a second run changes nothing.
TEST_P(Writers, AreRepaired) {
  const Writer& w = GetParam();
  ASSERT_TRUE(installed(w.command));
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_EQ(shell(dir.path, "{ " + w.make + "; } >/dev/null"), 0);
  ASSERT_TRUE(python_reads(dir, "out.zip"));
  const int unzip_exit = w.stub ? 1 : 0;
  ASSERT_EQ(shell(dir.path, "unzip -tqq out.zip >/dev/null 2>&1"), unzip_exit);
  const std::string input = read_file(dir / "out.zip");
  bool descriptors = false;  // bit 3 of the flags of an entry in the directory
  for (size_t at = 0; (at = input.find(kDirectoryHeaderSignature, at)) < input.size() - 9; ++at)
    descriptors = descriptors || (input[at + 8] & 8) != 0;
  EXPECT_EQ(descriptors, w.descriptors);
  const Expected expected = predict_unix(input);
  EXPECT_EQ(expected.trace.find(" set\n") != std::string::npos, w.marks) << expected.trace;
  expect_unix_run(dir, "out.zip");
  EXPECT_EQ(shell(dir.path, "unzip -tqq out.zip.fixed.zip >/dev/null 2>&1"), unzip_exit);
}

INSTANTIATE_TEST_SUITE_P(Unix, Writers, testing::ValuesIn(kWriters), ByLabel());

class Extraction : public testing::TestWithParam<Extractor> {};

// What an extractor makes of a repaired archive: every entry without a mode
// as rwxr-xr-x, a directory as a directory, and an entry that had a mode with
// that mode: a link stays a link, a private file private.
TEST_P(Extraction, AppliesTheModes) {
  const Extractor& e = GetParam();
  ASSERT_TRUE(installed(e.label));
  Workdir dir;
  ASSERT_EQ(
      shell(dir.path, python_zip("[(\"d/\",0,0x10,b\"\"),(\"d/run.sh\",0,0x20,b\"echo hi\\n\"),"
                                 "(\"d/jar.txt\",0,0,b\"j\"),(\"plain\",3,0,b\"p\"),"
                                 "(\"d/empty/\",3,0x10,b\"\"),"
                                 "(\"d/private\",3,0o100600<<16,b\"secret\"),"
                                 "(\"d/link\",3,0o120777<<16,b\"run.sh\")]",
                                 false)),
      0);
  Result r = run_dorvane({"-nu", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(shell(dir.path, "umask 022 && " + std::string(e.extract)), 0);

  const struct {
    const char* path;
    mode_t mode;  // type and permissions, as lstat gives them
  } expected[] = {
      {"x/d", S_IFDIR | 0755},      {"x/d/run.sh", S_IFREG | 0755}, {"x/d/jar.txt", S_IFREG | 0755},
      {"x/plain", S_IFREG | 0755},  {"x/d/empty", S_IFDIR | 0755},  {"x/d/private", S_IFREG | 0600},
      {"x/d/link", S_IFLNK | 0777},
  };
  for (const auto& entry : expected) {
    struct stat st;
    ASSERT_EQ(lstat((dir / entry.path).c_str(), &st), 0) << entry.path;
    EXPECT_EQ(st.st_mode & (S_IFMT | 07777), entry.mode) << std::oct << entry.path;
  }
  char target[16] = {};
  EXPECT_EQ(readlink((dir / "x/d/link").c_str(), target, sizeof target - 1), 6);
  EXPECT_STREQ(target, "run.sh");
  EXPECT_EQ(read_file(dir / "x/d/run.sh"), "echo hi\n");
}

INSTANTIATE_TEST_SUITE_P(Unix, Extraction, testing::ValuesIn(kExtractors), ByLabel());

// One entry, "a.txt", whose directory header gives its local header at
// `local`; the end record states `stated` entries and names `disk` as this
// disk and the directory's.
std::string one_entry(uint32_t local = 0, uint32_t stated = 1, uint32_t disk = 0) {
  std::string zip;
  put_local_header(zip, "a.txt", "abcdefg");
  const auto directory = static_cast<uint32_t>(zip.size());
  put_directory_header(zip, "a.txt", kMadeByDos, 0x20, local);
  const auto size = static_cast<uint32_t>(zip.size()) - directory;
  put_end_record(zip, stated, size, directory);
  zip[zip.size() - 22 + 4] = static_cast<char>(disk);
  zip[zip.size() - 22 + 6] = static_cast<char>(disk);
  return zip;
}

// Two entries, the second's local header at `second_local`.
std::string two_entries(uint32_t second_local) {
  std::string zip;
  put_local_header(zip, "a.txt", "abcdefg");
  put_local_header(zip, "b.txt", "abcdefg");
  const auto directory = static_cast<uint32_t>(zip.size());
  put_directory_header(zip, "a.txt", kMadeByDos, 0x20, 0);
  put_directory_header(zip, "b.txt", kMadeByUnix, 0x81A40000, second_local);
  put_end_record(zip, 2, static_cast<uint32_t>(zip.size()) - directory, directory);
  return zip;
}

// A ZIP64 end record and its locator in front of the end record of
// `zip` (one entry, no comment), the locator naming `disks` disks.
std::string with_zip64(std::string zip, uint32_t disks) {
  std::string end = zip.substr(zip.size() - 22);
  zip.resize(zip.size() - 22);
  const auto record_at = static_cast<uint64_t>(zip.size());
  auto field = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(end[at + i]);
    return v;
  };
  const uint32_t size = field(12), offset = field(16);
  zip += "PK\x06\x06"s;
  put64(zip, 44);      // the record's length after this field
  put16(zip, 0x031E);  // version made by
  put16(zip, 45);      // version needed
  put32(zip, 0);       // this disk
  put32(zip, 0);       // the disk of the directory
  put64(zip, 1);       // entries on this disk
  put64(zip, 1);       // entries in all
  put64(zip, size);
  put64(zip, offset);
  zip += "PK\x06\x07"s;
  put32(zip, 0);  // the disk of the zip64 end record
  put64(zip, record_at);
  put32(zip, disks);
  return zip + end;
}

// The trace of the one entry of one_entry(), marked; and of the same entry
// in a refused archive, where nothing is marked.
const std::string kMarkedA = "central directory\n filename:a.txt\n mode:100755 set\n\n";
const std::string kKeptA = "central directory\n filename:a.txt\n mode:000000 kept\n\n";

// Archives made by hand: those --unix refuses, with the broken-archive
// message and nothing written, after the trace of the entries that passed;
// and the least it accepts.
TEST(Unix, HandMadeArchives) {
  const std::string good = one_entry();
  const size_t end = good.size() - 22;
  // The bytes of `good` with `bytes` at `at`.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string zip = good;
    zip.replace(at, bytes.size(), bytes);
    return zip;
  };

  const struct {
    const char* label;
    std::string bytes;
    std::string trace;  // of a refused archive
    bool refused = true;
  } cases[] = {
      {"an empty file", "", ""},
      {"no end record", good.substr(0, good.size() - 22), ""},
      {"the end record cut short", good.substr(0, good.size() - 1), ""},
      {"a directory past the end of the file", patched(end + 17, "\x01"), ""},  // offset + 256
      {"the directory larger than the file", patched(end + 14, "\x01"), ""},    // size + 65,536
      {"a directory that holds no directory header", patched(end - 51, "PK\x05\x05"s), ""},
      {"more entries stated than the directory holds", one_entry(0, 2), kKeptA},
      {"no local header where the entry says", one_entry(7), ""},
      {"a local header offset past the end", one_entry(0xFFFFFF00), ""},
      {"the second entry's local header missing", two_entries(3), kKeptA},
      {"a split archive", one_entry(0, 1, 1), ""},
      {"a zip64 locator naming two disks", with_zip64(good, 2), ""},
      {"the end record alone", kEndOnly, "end  of  central directory\n\n", false},
      {"a zip64 locator naming one disk", with_zip64(good, 1),
       kMarkedA + "zip64 end  of  central directory\n\nend  of  central directory\n\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workdir dir;
    write_file(dir / "in.zip", c.bytes);
    keep_as_seed(c.bytes);
    Result r = run_dorvane({"-nu", "in.zip"}, {.cwd = dir.path});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "in.zip"), c.bytes);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, c.trace + kBrokenText);
      EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in.zip"});
    } else {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, c.trace + kDoneText);
      EXPECT_TRUE(same_bytes(read_file(dir / "in.zip.fixed.zip"), predict_unix(c.bytes).repaired));
    }
  }
}

// Several archives with --unix, one of them missing and one broken: each as
// if it were alone, then one prompt; exit code 1.
TEST(Unix, SeveralArchives) {
  Workdir dir;
  ASSERT_TRUE(make_tree(dir));
  ASSERT_TRUE(installed("jar"));
  ASSERT_EQ(shell(dir.path, "zip -q -r zip.zip src && jar cfM jar.zip -C src ."), 0);
  write_file(dir / "broken.zip", one_entry(7));
  const std::vector<std::string> names = {"jar.zip", "missing.zip", "broken.zip", "zip.zip"};

  std::string together;
  std::vector<std::string> outputs;
  for (const std::string& name : names) {
    together += run_dorvane({"-nu", name}, {.cwd = dir.path}).out;
    const std::string output = dir / (name + ".fixed.zip");
    outputs.push_back(file_exists(output) ? read_file(output) : "(none)");
    unlink(output.c_str());
  }
  EXPECT_EQ(outputs[0], predict_unix(read_file(dir / "jar.zip")).repaired);
  EXPECT_EQ(outputs[1], "(none)");
  EXPECT_EQ(outputs[2], "(none)");

  std::vector<std::string> args = {"-u"};
  args.insert(args.end(), names.begin(), names.end());
  Result r = run_dorvane(args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(r.out, together + kPromptText));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string output = dir / (names[i] + ".fixed.zip");
    EXPECT_TRUE(same_bytes(file_exists(output) ? read_file(output) : "(none)", outputs[i]))
        << names[i];
  }
}

}  // namespace
