// SPDX-License-Identifier: MIT
// The real dorvane binary with -x, -a and --check, run without a terminal on
// archives that real writers make at test time; and the modes that
// extractors then give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/process.h"

namespace {

using ::PrintTo;

// Makes src/ in `dir` as a broken build leaves it: a script and a program
// without their execute bit, a program told by its name alone, a text file
// with one, a private file, a link.
bool make_bundle_tree(const Workdir& dir) {
  return shell(dir.path,
               "mkdir -p src/bin src/lib && cd src && "
               "printf '#!/bin/sh\\necho run\\n' > bin/run && chmod 644 bin/run && "
               "printf 'echo boot\\n' > bootstrap && chmod 644 bootstrap && "
               "printf '\\177ELF\\002\\001\\001\\000' > lib/prog && chmod 644 lib/prog && "
               "printf 'read me\\n' > readme.txt && chmod 755 readme.txt && "
               "printf '{}' > secret.json && chmod 600 secret.json && "
               "seq 1 20000 > lib/numbers.txt && ln -s readme.txt link") == 0;
}

// A writer of out.zip from src/, and whether it stores the link as one.
struct Writer {
  const char* label;
  const char* tool;  // the command it needs
  std::string make;  // run in the work directory
  bool links;
};

// Python's zipfile from every file of src/, its host and attributes set by
// `fix`, a Python statement over the ZipInfo `i`.
std::string python_writer(const std::string& fix) {
  return "cd src && python3 -c 'import os,zipfile\n"
         "z=zipfile.ZipFile(\"../out.zip\",\"w\",zipfile.ZIP_DEFLATED)\n"
         "for d,ds,fs in sorted(os.walk(\".\")):\n"
         " for n in sorted(ds+fs):\n"
         "  p=os.path.normpath(os.path.join(d,n))\n"
         "  if os.path.islink(p): continue\n"
         "  i=zipfile.ZipInfo.from_file(p)\n"
         "  " +
         fix +
         "\n"
         "  z.writestr(i,b\"\" if i.is_dir() else open(p,\"rb\").read())\n'";
}

const Writer kWriters[] = {
    {"python", "python3", python_writer("pass"), false},
    {"python with the host of Windows", "python3",
     python_writer("i.create_system=0; i.external_attr=0x10 if i.is_dir() else 0x20"), false},
    {"zip with links", "zip", "cd src && zip -qry ../out.zip .", true},
    {"zip, ZIP64 and streamed", "zip", "cd src && zip -qry -fz - . > ../out.zip", true},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf out.zip -C src .", true},
    {"jar", "jar", "jar cfM out.zip -C src .", false},
};

class RulesOnWriters : public testing::TestWithParam<Writer> {};

// `dorvane -n -x bootstrap -a` gives programs 0755, other files 0644,
// directories 0755 and keeps links, whichever extractor reads its output;
// -u beside the rules changes nothing, and --check after it reports nothing.
TEST_P(RulesOnWriters, GiveRightModesAfterExtraction) {
  const Writer& w = GetParam();
  ASSERT_TRUE(installed(w.tool));
  Workdir dir;
  ASSERT_TRUE(make_bundle_tree(dir));
  ASSERT_EQ(shell(dir.path, w.make), 0);
  keep_as_seed(read_file(dir / "out.zip"));

  const Result r = run_dorvane({"-n", "-x", "bootstrap", "-a", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nout.zip: repaired into out.zip.fixed.zip (changed: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("bootstrap (pattern 1)\n"), std::string::npos) << r.out;
  const std::string output = read_file(dir / "out.zip.fixed.zip");

  const Result with_u =
      run_dorvane({"-nu", "--exec=bootstrap", "--auto", "--", "out.zip"}, {.cwd = dir.path});
  EXPECT_EQ(with_u.out, r.out);
  EXPECT_EQ(read_file(dir / "out.zip.fixed.zip"), output) << "-u changed what the rules write";

  const Result check =
      run_dorvane({"-nc", "-xbootstrap", "-a", "out.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_TRUE(check.out.starts_with("out.zip.fixed.zip: 0 of ")) << check.out;

  for (const Extractor& e : kExtractors) {
    if (!have_command(e.label)) {
      ADD_FAILURE() << e.label << " is missing";
      continue;
    }
    SCOPED_TRACE(e.label);
    ASSERT_EQ(shell(dir.path, std::string("rm -rf x && umask 022 && ") + e.extract), 0);
    for (const char* program : {"x/bin/run", "x/bootstrap", "x/lib/prog"})
      EXPECT_EQ(mode_of(dir / program), S_IFREG | 0755u) << program;
    for (const char* file : {"x/readme.txt", "x/secret.json", "x/lib/numbers.txt"})
      EXPECT_EQ(mode_of(dir / file), S_IFREG | 0644u) << file;
    for (const char* directory : {"x/bin", "x/lib"})
      EXPECT_EQ(mode_of(dir / directory), S_IFDIR | 0755u) << directory;
    if (w.links) {
      EXPECT_TRUE(S_ISLNK(mode_of(dir / "x/link")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RulesOnWriters, testing::ValuesIn(kWriters), ByLabel());

// --check over several archives: the report of each, and the status of
// diff: 0 when nothing would change, 1 when something would, 2 when an
// archive cannot be read. It writes nothing and leaves every input as it is.
struct Check {
  const char* label;
  std::vector<std::string> args;  // after "-n"
  int exit_code;
  std::string out;
  std::string err;
  // The lines of the same run with --json as json_as_text gives them back.
  std::string json;
};

const Check kChecks[] = {
    {"an archive that needs the rules",
     {"-c", "-a", "needs.zip"},
     1,
     "100644 -> 100755  run (content)\n"
     "------ -> 100644  notes.txt (default, content not read)\n" +
         checked_line("needs.zip", 2, 3),
     "",
     "needs.zip run 100644 100755 content\n"
     "needs.zip notes.txt ------ 100644 default\n"
     "needs.zip: 2 of 3 would_change\n"},
    {"--unix's rule alone",
     {"--check", "needs.zip"},
     1,
     "------ -> 100755  notes.txt (unix)\n" + checked_line("needs.zip", 1, 3),
     "",
     "needs.zip notes.txt ------ 100755 unix\n"
     "needs.zip: 1 of 3 would_change\n"},
    {"a pattern and a negated one",
     {"-c", "-x", "*", "-x", "!notes.txt", "needs.zip"},
     1,
     "100644 -> 100755  run (pattern 1)\n"
     "------ -> 100644  notes.txt (default)\n" +
         checked_line("needs.zip", 2, 3),
     "",
     "needs.zip run 100644 100755 pattern 1\n"
     "needs.zip notes.txt ------ 100644 default\n"
     "needs.zip: 2 of 3 would_change\n"},
    {"an archive already right",
     {"-ca", "right.zip"},
     0,
     checked_line("right.zip", 0, 1),
     "",
     "right.zip: 0 of 1 unchanged\n"},
    {"right, then one that needs them",
     {"-ca", "right.zip", "needs.zip"},
     1,
     heading_line("right.zip") + checked_line("right.zip", 0, 1) + heading_line("needs.zip") +
         "100644 -> 100755  run (content)\n"
         "------ -> 100644  notes.txt (default, content not read)\n" +
         checked_line("needs.zip", 2, 3),
     "",
     "right.zip: 0 of 1 unchanged\n"
     "needs.zip run 100644 100755 content\n"
     "needs.zip notes.txt ------ 100644 default\n"
     "needs.zip: 2 of 3 would_change\n"},
    {"a broken one among them",
     {"-ca", "broken.zip", "right.zip"},
     2,
     heading_line("broken.zip") + heading_line("right.zip") + checked_line("right.zip", 0, 1),
     error_line("broken.zip", kBrokenEnglish),
     "broken.zip: failed broken\n"
     "right.zip: 0 of 1 unchanged\n"},
    {"a missing one",
     {"-c", "missing.zip"},
     2,
     "",
     error_line("missing.zip", kNotFoundEnglish),
     "missing.zip: failed not_found\n"},
    // -q keeps standard output empty of text; --json's lines are what a
    // program asked for.
    {"quiet: the status alone",
     {"-qc", "needs.zip", "right.zip"},
     1,
     "",
     "",
     "needs.zip notes.txt ------ 100755 unix\n"
     "needs.zip: 1 of 3 would_change\n"
     "right.zip: 0 of 1 unchanged\n"},
    {"control bytes in names, escaped: one entry a line",
     {"-c", "odd.zip"},
     1,
     "------ -> 100755  a^Jb (unix)\n"
     "------ -> 100755  e^[[1m^M (unix)\n" +
         checked_line("odd.zip", 2, 2),
     "",
     "odd.zip a\nb ------ 100755 unix\n"
     "odd.zip e\x1b[1m\r ------ 100755 unix\n"
     "odd.zip: 2 of 2 would_change\n"},
    // Modes that macOS records: --unix keeps them, marked as made on Unix; -a
    // keeps the link and decides the file.
    {"--unix, modes recorded",
     {"-c", "mac.zip"},
     1,
     "100755 -> 100755  tool (recorded)\n"
     "120777 -> 120777  current (recorded)\n" +
         checked_line("mac.zip", 2, 2),
     "",
     "mac.zip tool 100755 100755 recorded\n"
     "mac.zip current 120777 120777 recorded\n"
     "mac.zip: 2 of 2 would_change\n"},
    {"-a, modes recorded",
     {"-ca", "mac.zip"},
     1,
     "100755 -> 100644  tool (default)\n"
     "120777 -> 120777  current (link)\n" +
         checked_line("mac.zip", 2, 2),
     "",
     "mac.zip tool 100755 100644 default\n"
     "mac.zip current 120777 120777 link\n"
     "mac.zip: 2 of 2 would_change\n"},
};

// The archives the rows of kChecks name, in `dir`: the bytes of needs.zip.
std::string write_check_archives(const Workdir& dir) {
  std::string needs = make_archive({{"d/", kMadeByUnix, 0x41ED0010},
                                    {"run", kMadeByUnix, 0x81A40000, "#!/bin/sh\n"},
                                    {"notes.txt", kMadeByDos, 0x20, "x"}})
                          .bytes;
  write_file(dir / "needs.zip", needs);
  write_file(dir / "right.zip", make_archive({{"a.txt", kMadeByUnix, 0x81A40000, "a"}}).bytes);
  write_file(dir / "broken.zip", "PK\x03\x04 not an archive");
  write_file(
      dir / "odd.zip",
      make_archive({{"a\nb", kMadeByDos, 0x20, "x"}, {"e\x1b[1m\r", kMadeByDos, 0x20, "y"}}).bytes);
  write_file(dir / "mac.zip", make_archive({{"tool", kMadeByMacos, 0x81ED0000, "text"},
                                            {"current", kMadeByMacos, 0xA1FF0000, "tool"}})
                                  .bytes);
  return needs;
}

// Reads the JSON Lines of --check --json back with Python's json module,
// and gives each object as a line of text: an entry as "ARCHIVE NAME NOW
// AFTER REASON [PATTERN]", a summary as "ARCHIVE: CHANGED of ENTRIES OUTCOME"
// or "ARCHIVE: failed ERROR". Names are the bytes restored from their
// *_bytes field where there is one. "(not JSON Lines)" where a line is no
// JSON object, a key is unknown or the text does not end in a line feed.
std::string json_as_text(const std::string& json) {
  Workdir dir;
  write_file(dir / "in.jsonl", json);
  write_file(
      dir / "read.py",
      "import json,sys\n"
      "lines=open('in.jsonl','rb').read().split(b'\\n')\n"
      "assert lines.pop()==b''\n"
      "entry={'type','archive','name','mode_now','mode_after','reason'}\n"
      "summary={'type','archive','outcome'}\n"
      "out=b''\n"
      "for line in lines:\n"
      "  o=json.loads(line)\n"
      "  assert line.isascii()\n"
      "  raw=lambda k: bytes.fromhex(o[k+'_bytes']) if k+'_bytes' in o else o[k].encode()\n"
      "  for k in ('archive','name'):\n"
      "    if k+'_bytes' in o:\n"
      "      try: raw(k).decode(); sys.exit(1)\n"
      "      except UnicodeDecodeError: pass\n"
      "  if o['type']=='entry':\n"
      "    assert entry<=set(o)<=entry|{'name_bytes','archive_bytes','pattern','content_read'}\n"
      "    tail=' %s %s %s' % (o['mode_now'] or '------', o['mode_after'], o['reason'])\n"
      "    if 'pattern' in o: tail+=' %d' % o['pattern']\n"
      "    out+=raw('archive')+b' '+raw('name')+tail.encode()+b'\\n'\n"
      "  else:\n"
      "    assert o['type']=='summary' and summary<=set(o)\n"
      "    if o['outcome']=='failed': tail='failed '+o['error']\n"
      "    else: tail='%d of %d %s' % (o['changed'], o['entries'], o['outcome'])\n"
      "    out+=raw('archive')+b': '+tail.encode()+b'\\n'\n"
      "open('out.txt','wb').write(out)\n");
  if (shell(dir.path, "python3 read.py") != 0) return "(not JSON Lines)";
  return read_file(dir / "out.txt");
}

class CheckRuns : public testing::TestWithParam<Check> {};

TEST_P(CheckRuns, ReportAndWriteNothing) {
  const Check& c = GetParam();
  Workdir dir;
  const std::string needs = write_check_archives(dir);
  const std::vector<std::string> before = list_dir(dir.path);

  // As text, then as JSON: the same status and errors.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"-n"};
    if (json) args.push_back("--json");
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_dorvane(args, {.cwd = dir.path});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(json ? json_as_text(r.out) : r.out, json ? c.json : c.out) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_dir(dir.path), before) << "a file was written";
    EXPECT_EQ(read_file(dir / "needs.zip"), needs);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckRuns, testing::ValuesIn(kChecks), ByLabel());

// The arguments of a --check run as those of the repair it predicts: without
// -c, --check and --json, with -u: --check without rules predicts --unix,
// not the walk, and beside rules -u changes nothing.
std::vector<std::string> without_check(const std::vector<std::string>& args) {
  std::vector<std::string> repair = {"-u"};
  for (std::string arg : args) {
    if (arg == "--check" || arg == "--json") continue;
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      std::erase(arg, 'c');
      if (arg == "-") continue;
    }
    repair.push_back(arg);
  }
  return repair;
}

// --check's report as the repair prints it: each summary "NAME: N of M
// entries would change" as "NAME: repaired into NAME.fixed.zip (changed: N,
// kept: M - N)"; every other line the same.
std::string as_repaired(const std::string& report) {
  std::string out;
  size_t from = 0;
  for (size_t end = report.find('\n'); end != std::string::npos;
       from = end + 1, end = report.find('\n', from)) {
    const std::string line = report.substr(from, end - from);
    const size_t of = line.find(" of ");
    const size_t colon = line.rfind(": ", of);
    if (!line.ends_with(" entries would change") || of == std::string::npos ||
        colon == std::string::npos) {
      out += line + "\n";
      continue;
    }
    const uint64_t changed = std::stoull(line.substr(colon + 2, of - colon - 2));
    const uint64_t entries = std::stoull(line.substr(of + 4));
    out += repaired_line(line.substr(0, colon), changed, entries - changed);
  }
  return out;
}

// What --check predicts is what the repair prints: the same lines for each
// entry, the same headings and errors; the repair's status 1 only where an
// archive fails.
TEST_P(CheckRuns, PredictWhatTheRepairLists) {
  const Check& c = GetParam();
  Workdir dir;
  write_check_archives(dir);
  std::vector<std::string> args = {"-n"};
  const std::vector<std::string> repair = without_check(c.args);
  args.insert(args.end(), repair.begin(), repair.end());
  const Result r = run_dorvane(args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, c.exit_code == 2 ? 1 : 0);
  EXPECT_EQ(r.out, as_repaired(c.out));
  EXPECT_EQ(r.err, c.err);
}

// Names that are not UTF-8, the archive's own included, come back from
// --json byte for byte; the text report keeps each on one line.
TEST(CheckJson, NamesThatAreNotUtf8AreKept) {
  Workdir dir;
  // Windows has no file name of bytes that are not UTF-8.
  const std::string archive = kUnderWine ? "plain.zip" : "b\xff\nd.zip";
  const std::vector<std::string> names = {"caf\xe9.sh", "\x83\x74\x83\x40", "ok\xe5\xae\x9f",
                                          "x\ny\xff", "\xf0\x9f\x98\x80"};
  std::vector<Entry> entries;
  std::string expected;
  for (const std::string& name : names) {
    entries.push_back({name, kMadeByDos, 0x20, "x"});
    expected += archive + " " + name + " ------ 100755 unix\n";
  }
  write_file(dir / archive, make_archive(entries).bytes);
  const Result r = run_dorvane({"-nc", "--json", "--", archive}, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(json_as_text(r.out), expected + archive + ": 5 of 5 would_change\n") << r.out;
  EXPECT_EQ(r.err, "");

  const Result text = run_dorvane({"-nc", "--", archive}, {.cwd = dir.path});
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 6) << text.out;
}

// Names stored with a leading "./", as bsdtar writes a directory's, match
// the patterns written as extractors write the names out.
TEST(Modes, NamesStoredWithADotSlash) {
  ASSERT_TRUE(installed("bsdtar"));
  Workdir dir;
  ASSERT_EQ(
      shell(dir.path,
            "mkdir -p src/bin src/tools && echo echo > src/bin/run && echo x > src/tools/go &&"
            " chmod 644 src/bin/run src/tools/go && bsdtar --format zip -cf x.zip -C src ."),
      0);
  const Result r =
      run_dorvane({"-nc", "-x", "/bin/run", "-x", "tools/go", "x.zip"}, {.cwd = dir.path});
  EXPECT_EQ(r.err, "") << "a pattern matched nothing";
  EXPECT_NE(r.out.find("100644 -> 100755  ./bin/run (pattern 1)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("100644 -> 100755  ./tools/go (pattern 2)\n"), std::string::npos) << r.out;
}

// A pattern that matches no file of an archive is named on standard error
// with the archive, even with -q; the run and its status go on as without
// the warning.
struct Unmatched {
  const char* label;
  std::vector<std::string> args;
  int exit_code;
  std::string err;
  std::string locale = "C";
};

std::string unmatched_line(std::string_view archive, std::string_view pattern) {
  return error_line(archive, "pattern '" + std::string(pattern) + "' matches no file\n");
}

const Unmatched kUnmatched[] = {
    {"a mistyped pattern",
     {"-nq", "-x", "bootstap", "a.zip"},
     0,
     unmatched_line("a.zip", "bootstap")},
    {"with --check, beside one that matches",
     {"-nqc", "-x", "bootstap", "-x", "bootstrap", "a.zip"},
     1,
     unmatched_line("a.zip", "bootstap")},
    {"with --check --json",
     {"-nqc", "--json", "-x", "zz", "a.zip"},
     1,
     unmatched_line("a.zip", "zz")},
    {"a negated one", {"-nq", "-x", "*", "-x", "!zz", "a.zip"}, 0, unmatched_line("a.zip", "!zz")},
    {"one that names a directory only",
     {"-nq", "-x", "bin/", "a.zip"},
     0,
     unmatched_line("a.zip", "bin/")},
    {"each archive for itself",
     {"-nq", "-x", "run", "a.zip", "b.zip"},
     0,
     unmatched_line("b.zip", "run")},
    {"none for an archive that fails",
     {"-nq", "-x", "zz", "broken.zip"},
     1,
     error_line("broken.zip", kBrokenEnglish)},
    {"in the reader's language",
     {"-nq", "-x", "zz", "a.zip"},
     0,
     "dorvane: a.zip: パターン 'zz' に合うファイルがありません\n",
     "ja_JP.UTF-8"},
};

class UnmatchedPatterns : public testing::TestWithParam<Unmatched> {};

TEST_P(UnmatchedPatterns, AreNamed) {
  const Unmatched& c = GetParam();
  Workdir dir;
  write_file(dir / "a.zip", make_archive({{"bin/", kMadeByDos, 0x10},
                                          {"bin/run", kMadeByDos, 0x20, "#!/bin/sh\n"},
                                          {"bootstrap", kMadeByDos, 0x20, "x"}})
                                .bytes);
  write_file(dir / "b.zip", make_archive({{"notes.txt", kMadeByUnix, 0x81A40000, "x"}}).bytes);
  write_file(dir / "broken.zip", "PK\x03\x04 not an archive");
  const Result r = run_dorvane(c.args, {.cwd = dir.path, .locale = c.locale});
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnmatchedPatterns, testing::ValuesIn(kUnmatched), ByLabel());

}  // namespace

namespace {

// An archive as PowerShell's Compress-Archive writes one (host MS-DOS,
// attributes 0x20, '\' in names, a directory ending in '\'), with entries
// beside it as 7-Zip, macOS and a bzip2 writer record them, made by Python's
// zipfile; with data descriptors where written to a pipe (deflated and
// without a Unicode Path field there, since unzip refuses the stored, bzip2
// and extra-field entries Python streams).
std::string windows_zip(bool unseekable) {
  return "python3 -c 'import sys,zipfile,zlib\n"
         "S,D,B=zipfile.ZIP_STORED,zipfile.ZIP_DEFLATED,zipfile.ZIP_BZIP2\n"
         "elf=b\"\\x7fELF\\x02\\x01\\x01\\x00\"\n"
         "u=b\"\\x75\\x70\\x0e\\x00\\x01\"+zlib.crc32(b\"uni\\\\p.txt\").to_bytes(4,\"little\")"
         "+b\"uni\\\\p.txt\"\n" +
         std::string(unseekable ? "S=B=D\nu=b\"\"\n" : "") + "z=zipfile.ZipFile(" +
         std::string(unseekable ? "sys.stdout.buffer" : "\"out.zip\"") +
         ",\"w\")\n"
         "for n,h,a,d,m,e in [(\"lib\\\\\",0,0x10,b\"\",S,b\"\"),"
         "(\"lib\\\\helper.js\",0,0x20,b\"exports.a=1\\n\"*50,D,b\"\"),"
         "(\"bin\\\\run.sh\",0,0x20,b\"#!/bin/sh\\necho hi\\n\",S,b\"\"),"
         "(\"utf\\\\\\u00e9.txt\",0,0x20,b\"e\",D,b\"\"),"
         "(\"uni\\\\p.txt\",0,0x20,b\"u\",S,u),"
         "(\"7z/prog\",0,0o100755<<16|0x8020,elf,D,b\"\"),"
         "(\"7z/dir/\",0,0o40755<<16|0x8010,b\"\",S,b\"\"),"
         "(\"7z/link\",0,0o120777<<16|0x8020,b\"prog\",S,b\"\"),"
         "(\"bz/prog\",3,0o100755<<16,elf,B,b\"\"),"
         "(\"mac/link\",19,0o120777<<16,b\"target\",S,b\"\")]:\n"
         "  i=zipfile.ZipInfo(n,(2026,12,12,0,0,0))\n"
         "  i.create_system=h\n"
         "  i.compress_type=m\n"
         "  i.extra=e\n"
         "  z.writestr(i,d)\n"
         "  i.external_attr=a\n"
         "z.close()'" +
         (unseekable ? " | cat > out.zip" : "");
}

class WindowsNames : public testing::TestWithParam<bool> {};

// -a on that archive: every extractor gives the same tree, '\' as
// separators, programs 0755 (the bzip2 one by its recorded mode), files
// 0644, directories 0755, links as links; unzip without a warning; Python
// reads every member; only names' '\', the hosts, the attributes and the
// Unicode Path's CRC-32 change; a second run changes nothing.
TEST_P(WindowsNames, ExtractAsTheTreeTheyName) {
  for (const char* tool : {"python3", "unzip", "bsdtar", "7z"}) ASSERT_TRUE(installed(tool));
  Workdir dir;
  ASSERT_EQ(shell(dir.path, windows_zip(GetParam())), 0);
  keep_as_seed(read_file(dir / "out.zip"));

  const Result r = run_dorvane({"-nv", "-a", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" filename:lib\\helper.js\n new name:lib/helper.js\n mode:100644 set"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" filename:lib\\\n new name:lib/\n mode:040755 set (directory)"),
            std::string::npos);
  if (!GetParam()) {
    EXPECT_NE(r.out.find(" filename:bz/prog\n mode:100755 kept (content not read, recorded)"),
              std::string::npos);
  }
  EXPECT_NE(r.out.find(" filename:mac/link\n mode:120777 set (link)"), std::string::npos);
  EXPECT_NE(r.out.find("out.zip: 5 names: '\\' made '/'\n"), std::string::npos) << r.out;
  const Result listed = run_dorvane({"-n", "-a", "out.zip"}, {.cwd = dir.path});
  EXPECT_NE(listed.out.find("------ -> 100644  lib\\helper.js -> lib/helper.js (default)\n"),
            std::string::npos)
      << listed.out;
  const std::string input = read_file(dir / "out.zip");
  const std::string output = read_file(dir / "out.zip.fixed.zip");

  // Only the named bytes: '\' to '/', and in the local headers beside them
  // the 4 bytes of the Unicode Path's CRC-32 alone.
  ASSERT_EQ(output.size(), input.size());
  const size_t central = input.find("PK\x01\x02");
  size_t other = 0;
  for (size_t i = 0; i < central; ++i)
    if (input[i] != output[i] && !(input[i] == '\\' && output[i] == '/')) ++other;
  EXPECT_EQ(other, GetParam() ? 0u : 4u) << "bytes of local headers other than names and a CRC-32";

  for (const Extractor& e : kExtractors) {
    SCOPED_TRACE(e.label);
    ASSERT_EQ(shell(dir.path, std::string("rm -rf x && umask 022 && ") + e.extract + " >log 2>&1"),
              0)
        << read_file(dir / "log");
    if (std::string(e.label) == "unzip") {
      EXPECT_EQ(read_file(dir / "log"), "");
    }
    for (const char* program : {"x/bin/run.sh", "x/7z/prog", "x/bz/prog"})
      EXPECT_EQ(mode_of(dir / program), S_IFREG | 0755u) << program;
    for (const char* file : {"x/lib/helper.js", "x/utf/\xC3\xA9.txt", "x/uni/p.txt"})
      EXPECT_EQ(mode_of(dir / file), S_IFREG | 0644u) << file;
    for (const char* directory : {"x/lib", "x/7z/dir"})
      EXPECT_EQ(mode_of(dir / directory), S_IFDIR | 0755u) << directory;
    for (const char* link : {"x/7z/link", "x/mac/link"})
      EXPECT_TRUE(S_ISLNK(mode_of(dir / link))) << link;
  }
  // bsdtar from a pipe, which reads the local headers alone.
  ASSERT_EQ(shell(dir.path, "rm -rf x && mkdir x && cat out.zip.fixed.zip | bsdtar -xf - -C x"), 0);
  for (const char* file : {"x/lib/helper.js", "x/bin/run.sh", "x/uni/p.txt"})
    EXPECT_TRUE(S_ISREG(mode_of(dir / file))) << file;

  EXPECT_EQ(shell(dir.path,
                  "python3 -c 'import zipfile\n"
                  "z=zipfile.ZipFile(\"out.zip.fixed.zip\")\n"
                  "assert z.testzip() is None\n"
                  "assert \"lib/helper.js\" in z.namelist()'"),
            0);

  // Java, which knows no bzip2, where the archive has none.
  if (GetParam() && have_command("jar")) {
    EXPECT_EQ(shell(dir.path, "jar tf out.zip.fixed.zip | grep -qx lib/helper.js"), 0);
  }

  const Result again = run_dorvane({"-n", "-a", "out.zip.fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.zip.fixed.zip.fixed.zip"), output);
  EXPECT_EQ(run_dorvane({"-nca", "out.zip.fixed.zip"}, {.cwd = dir.path}).exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowsNames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "data_descriptors" : "seekable";
                         });

// Names that cannot be told apart are kept whole: one that may be CP932
// (表 is 95 5C) and one whose local header says another name. The trace
// and --check say why; nothing changes.
TEST(WindowsNames, AmbiguousNamesKeptWhole) {
  ASSERT_TRUE(installed("python3"));
  Workdir dir;
  ASSERT_EQ(shell(dir.path,
                  "python3 -c 'import zipfile\n"
                  "z=zipfile.ZipFile(\"out.zip\",\"w\")\n"
                  "for n in (\"d\\\\XX.txt\",\"a\\\\b.txt\"):\n"
                  "  i=zipfile.ZipInfo(n,(2026,12,12,0,0,0))\n"
                  "  i.create_system=0\n"
                  "  i.external_attr=0x20\n"
                  "  z.writestr(i,b\"x\")\n"
                  "z.close()\n"
                  "b=open(\"out.zip\",\"rb\").read().replace(b\"XX\",b\"\\x95\\x5c\")\n"
                  "b=b.replace(b\"a\\\\b.txt\",b\"a/b.txt\",1)\n"
                  "open(\"out.zip\",\"wb\").write(b)'"),
            0);
  const std::string input = read_file(dir / "out.zip");
  const Result r = run_dorvane({"-nv", "--unix", "out.zip"}, {.cwd = dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(" mode:000000 kept (name may be CP932)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" mode:000000 kept (local header's name differs)"), std::string::npos);
  EXPECT_EQ(read_file(dir / "out.zip.fixed.zip"), input);
  const Result check = run_dorvane({"-nc", "out.zip"}, {.cwd = dir.path});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.out,
            "------ -> ------  d\\\x95\\.txt (kept: name may be CP932)\n"
            "------ -> ------  a\\b.txt (kept: local header's name differs)\n" +
                checked_line("out.zip", 0, 2));
  // The repair lists them as --check does.
  const Result listed = run_dorvane({"-nu", "out.zip"}, {.cwd = dir.path});
  EXPECT_EQ(listed.out,
            check.out.substr(0, check.out.rfind("out.zip: ")) + repaired_line("out.zip", 0, 2));
}

// Archives that extractors already read right: --check finds nothing.
TEST(WindowsNames, AlreadyRightArchivesPassTheCheck) {
  Workdir dir;
  ASSERT_EQ(shell(dir.path,
                  "mkdir -p src/bin && printf '#!/bin/sh\\n' > src/bin/run && "
                  "chmod 755 src/bin/run && printf 'a' > src/a.txt && "
                  "chmod 644 src/a.txt && chmod 755 src src/bin"),
            0);
  for (const char* make : {"bsdtar --format zip -cf out.zip -C src .",
                           "cd src && 7z a -tzip -bd -bso0 ../out.zip ."}) {
    SCOPED_TRACE(make);
    ASSERT_EQ(shell(dir.path, std::string("rm -f out.zip && ") + make), 0);
    for (const char* option : {"-nca", "-nc"}) {
      const Result r = run_dorvane({option, "out.zip"}, {.cwd = dir.path});
      EXPECT_EQ(r.exit_code, 0) << option << "\n" << r.out;
    }
  }
}

}  // namespace
