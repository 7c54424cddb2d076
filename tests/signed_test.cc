// SPDX-License-Identifier: MIT
// The real dorvane binary on signed archives made at test time with
// Python's zipfile: every run that reads the central directory refuses an
// archive whose signature covers it, writes nothing and leaves it as it
// was; a JAR's signature, which covers the contents alone, is no obstacle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/archives.h"
#include "tests/case_name.h"
#include "tests/fs.h"
#include "tests/messages.h"
#include "tests/process.h"

namespace {

using ::PrintTo;

constexpr std::string_view kSignedEnglish = "signed: a change would break its signature\n";

// Moves out.zip to `name`, with an APK Signing Block of one pair put
// between its last entry and its central directory, and the directory's
// offset in the end record moved past it.
std::string with_signing_block(const std::string& name) {
  return "python3 -c 'import struct\n"
         "b=open(\"out.zip\",\"rb\").read()\n"
         "e=b.rfind(b\"PK\\x05\\x06\")\n"
         "cd=struct.unpack_from(\"<I\",b,e+16)[0]\n"
         "pair=struct.pack(\"<QI\",4+9,0x7109871a)+b\"signature\"\n"
         "size=len(pair)+8+16\n"
         "block=struct.pack(\"<Q\",size)+pair+struct.pack(\"<Q\",size)+b\"APK Sig Block 42\"\n"
         "b=b[:cd]+block+b[cd:e+16]+struct.pack(\"<I\",cd+len(block))+b[e+20:]\n"
         "open(\"" +
         name + "\",\"wb\").write(b)' && rm out.zip";
}

struct SignedArchive {
  const char* label;
  std::string name;  // of the archive in the work directory
  std::string make;  // makes it there
  bool refused;
};

const SignedArchive kSigned[] = {
    {"APK signed with a signing block", "app.apk",
     python_zip("[(\"AndroidManifest.xml\",0,0x20,b\"<manifest/>\"),"
                "(\"classes.dex\",0,0x20,b\"dex\\n035\\0\"),"
                "(\"lib/arm64-v8a/libapp.so\",0,0x20,b\"\\x7fELF\\2\\1\\1\\0\")]",
                false) +
         " && " + with_signing_block("app.apk"),
     true},
    {"MSIX with AppxSignature.p7x", "app.msix",
     python_zip("[(\"AppxManifest.xml\",0,0x20,b\"<Package/>\"),"
                "(\"app/app.exe\",0,0x20,b\"MZ\"),"
                "(\"AppxBlockMap.xml\",0,0x20,b\"<BlockMap/>\"),"
                "(\"[Content_Types].xml\",0,0x20,b\"<Types/>\"),"
                "(\"AppxSignature.p7x\",0,0x20,b\"PKCX0\")]",
                false) +
         " && mv out.zip app.msix",
     true},
    {"NuGet package with .signature.p7s", "pkg.nupkg",
     python_zip("[(\"pkg.nuspec\",0,0x20,b\"<package/>\"),"
                "(\"lib/net8.0/pkg.dll\",0,0x20,b\"MZ\"),"
                "(\"[Content_Types].xml\",0,0x20,b\"<Types/>\"),"
                "(\".signature.p7s\",0,0x20,b\"0\\x82\")]",
                false) +
         " && mv out.zip pkg.nupkg",
     true},
    {"JAR signed in META-INF", "app.jar",
     python_zip("[(\"META-INF/MANIFEST.MF\",0,0x20,b\"Manifest-Version: 1.0\\n\"),"
                "(\"META-INF/APP.SF\",0,0x20,b\"Signature-Version: 1.0\\n\"),"
                "(\"META-INF/APP.RSA\",0,0x20,b\"0\\x82\"),"
                "(\"app/Main.class\",0,0x20,b\"\\xca\\xfe\\xba\\xbe\"),"
                "(\"app/plugin.xml\",0,0x20,b\"<plugin/>\")]",
                false) +
         " && mv out.zip app.jar",
     false},
};

// A run that reads the central directory, and its exit status on a
// refused archive (2: a check).
struct CentralRun {
  const char* label;
  std::vector<std::string> options;
  int refused_exit;
};

const CentralRun kRuns[] = {
    {"--unix", {"-nu"}, 1},  {"-x", {"-n", "-x", "*.xml"}, 1},         {"-a", {"-na"}, 1},
    {"--check", {"-nc"}, 2}, {"--check --json", {"-nc", "--json"}, 2},
};

class Signed : public testing::TestWithParam<SignedArchive> {};

// Each run on a signed archive: its message on standard error and nothing
// else (no trace, no summary; --json's summary names the error), its exit
// status, the archive as it was and no file beside it. The JAR is repaired.
TEST_P(Signed, EveryCentralRunRefuses) {
  const SignedArchive& a = GetParam();
  ASSERT_TRUE(installed("python3"));
  Workdir dir;
  ASSERT_EQ(shell(dir.path, a.make), 0);
  const std::string bytes = read_file(dir / a.name);
  keep_as_seed(bytes);
  for (const CentralRun& run : kRuns) {
    SCOPED_TRACE(run.label);
    std::vector<std::string> args = run.options;
    args.push_back(a.name);
    const Result r = run_dorvane(args, {.cwd = dir.path});
    EXPECT_EQ(read_file(dir / a.name), bytes);
    const bool check = run.refused_exit == 2;
    if (!a.refused) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, check ? 1 : 0) << "every entry would change";
      std::vector<std::string> left = {a.name};
      if (!check) left.push_back(a.name + ".fixed.zip");
      EXPECT_EQ(list_dir(dir.path), left);
      unlink((dir / (a.name + ".fixed.zip")).c_str());
      continue;
    }
    EXPECT_EQ(r.err, error_line(a.name, kSignedEnglish));
    EXPECT_EQ(r.exit_code, run.refused_exit);
    const bool json = run.options.back() == "--json";
    EXPECT_EQ(r.out, json ? "{\"type\":\"summary\",\"archive\":\"" + a.name +
                                "\",\"outcome\":\"failed\",\"error\":\"signed\"}\n"
                          : "");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{a.name});
  }
}

INSTANTIATE_TEST_SUITE_P(Signed, Signed, testing::ValuesIn(kSigned), ByLabel());

}  // namespace
