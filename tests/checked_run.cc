// SPDX-License-Identifier: MIT
#include "tests/checked_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/archives.h"
#include "tests/messages.h"
#include "tests/process.h"
#include "tests/same_bytes.h"

// The listing is taken before the run, so that a completed run may add only the .fixed.zip file
// and a refused one nothing.
void expect_run(const Workdir& dir, const std::string& name, const Expected& expected) {
  ASSERT_TRUE(expected.predictable) << name << ": the test cannot predict this archive's run";
  const std::string input = read_file(dir / name);
  keep_as_seed(input);
  std::vector<std::string> files = list_dir(dir.path);
  // A UTF-8 locale: names in any characters reach the Windows build intact.
  Result r = run_dorvane({name}, {.cwd = dir.path, .locale = "C.UTF-8"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(read_file(dir / name), input)) << "the input of " << name << " changed";
  if (expected.completes) {
    EXPECT_EQ(r.exit_code, 0);
    // Standard output must be exactly the predicted trace, then the done text or, on refusal, the
    // broken-archive text, then the prompt.
    EXPECT_EQ(r.out, expected.trace + kDoneText + kPromptText);
    EXPECT_TRUE(same_bytes(read_file(dir / (name + ".fixed.zip")), expected.repaired))
        << "output of " << name << " differs from the prediction";
    files.push_back(name + ".fixed.zip");
    // The list is sorted again after the push, so that it can equal the listing taken after the
    // run.
    std::sort(files.begin(), files.end());
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, expected.trace + kBrokenText + kPromptText);
  }
  EXPECT_EQ(list_dir(dir.path), files);
}

void expect_unix_run(const Workdir& dir, const std::string& name) {
  const std::string input = read_file(dir / name);
  keep_as_seed(input);
  // Here the prediction comes from the input itself, through predict_unix, where expect_run takes
  // it from the caller.
  const Expected expected = predict_unix(input);
  ASSERT_TRUE(expected.predictable) << name << ": the test cannot predict this archive's run";
  std::vector<std::string> files = list_dir(dir.path);
  files.push_back(name + ".fixed.zip");
  std::sort(files.begin(), files.end());

  Result r = run_dorvane({"-nuv", name}, {.cwd = dir.path, .locale = "C.UTF-8"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(
      same_bytes(r.out, expected.trace + repaired_line(name, expected.changed, expected.kept)));
  EXPECT_TRUE(same_bytes(read_file(dir / name), input)) << "the input changed";
  const std::string output = read_file(dir / (name + ".fixed.zip"));
  EXPECT_TRUE(same_bytes(output, expected.repaired)) << "the output differs from the prediction";
  EXPECT_EQ(list_dir(dir.path), files);
  // Python's zipfile must open the output and testzip must find no entry with a bad CRC.
  EXPECT_TRUE(python_reads(dir, name + ".fixed.zip"));

  // A second run over the output must mark nothing and reproduce it byte for byte, so the repair
  // is a fixed point.
  Result again = run_dorvane({"-nuv", name + ".fixed.zip"}, {.cwd = dir.path});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out.find(" set\n"), std::string::npos) << "a second run marked an entry";
  EXPECT_TRUE(same_bytes(read_file(dir / (name + ".fixed.zip.fixed.zip")), output))
      << "a second run changed the output";
}

bool python_reads(const Workdir& dir, const std::string& name) {
  return shell(dir.path,
               "python3 -c 'import sys,zipfile\n"
               "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' '" +
                   name + "'") == 0;
}

namespace {

// Reads and removes the output file of `name` in `dir`: "(none)" where none was written.
std::string take_output(const Workdir& dir, const std::string& name) {
  const std::string path = dir / (name + ".fixed.zip");
  const std::string output = file_exists(path) ? read_file(path) : "(none)";
  // The file is removed so the next run of the same name starts without it; where none was
  // written, unlink simply fails.
  unlink(path.c_str());
  return output;
}

}  // namespace

// Each archive is run on its own with the same options, and its standard output, standard error
// and output file are collected in the order of `names`.
RunsAlone run_each_alone(const Workdir& dir, const std::vector<std::string>& options,
                         const std::vector<std::string>& names) {
  RunsAlone alone;
  for (const std::string& name : names) {
    std::vector<std::string> args = options;
    args.push_back(name);
    const Result r = run_dorvane(args, {.cwd = dir.path});
    alone.outs.push_back(r.out);
    alone.errs.push_back(r.err);
    alone.outputs.push_back(take_output(dir, name));
  }
  return alone;
}

void expect_together_as_alone(const Workdir& dir, const std::vector<std::string>& options,
                              const std::vector<std::string>& names, const RunsAlone& alone) {
  std::vector<std::string> args = options;
  args.insert(args.end(), names.begin(), names.end());
  Result r = run_dorvane(args, {.cwd = dir.path});
  EXPECT_EQ(r.exit_code, 1);
  std::string out;
  std::string err;
  for (size_t i = 0; i < names.size(); ++i) {
    out += heading_line(names[i]) + alone.outs[i];
    err += alone.errs[i];
  }
  EXPECT_TRUE(same_bytes(r.out, out));
  EXPECT_EQ(r.err, err);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(same_bytes(take_output(dir, names[i]), alone.outputs[i])) << names[i];
}
