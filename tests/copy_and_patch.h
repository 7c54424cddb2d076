// SPDX-License-Identifier: MIT
// A repair in a copy as --unix makes one, with a patch step of the tests'
// own, over the fake file system (cli/save_test.cc) or the system's
// (tests/save_on_disk_test.cc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/save.h"
#include "tests/fake_files.h"

// `count` bytes of the letters a to z over and over.
inline std::string repeated(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// What the patch step of a test does: it reads the whole copy, writes kPatch
// at kPatchAt where the copy is long enough, and returns `verdict`. First it
// changes the input, which must not reach the output.
constexpr std::string_view kPatch = "PATCH";
constexpr uint64_t kPatchAt = 5;

struct Patcher {
  FakeFiles* fake;  // or nullptr for the system's files
  Outcome verdict;
  int calls = 0;
  bool held = false;      // interrupts were held at the call
  std::string seen = "";  // the copy as the patch step read it
};

inline Outcome patch_copy(void* context, Disk& disk, File copy, uint64_t length) {
  Patcher& p = *static_cast<Patcher*>(context);
  ++p.calls;
  if (p.fake != nullptr) {
    p.held = p.fake->held;
    p.fake->files[path_of("in.zip")] = "changed while the copy is patched";
  }
  p.seen.assign(length, '\0');
  if (!read_all_at(disk, copy, 0, reinterpret_cast<uint8_t*>(p.seen.data()), length))
    return Outcome::read_failed;
  if (length >= kPatchAt + kPatch.size() &&
      !write_all_at(disk, copy, kPatchAt, reinterpret_cast<const uint8_t*>(kPatch.data()),
                    kPatch.size()))
    return Outcome::write_failed;
  return p.verdict;
}

struct CopyAndPatch {
  const Input* input;
  Outcome (*patch)(void* context, Disk& disk, File copy, uint64_t length);
  void* context;
};

// The save of a copy of `input`, patched by `patch`: as --unix makes its
// output.
inline Outcome repair_in_copy(Disk& disk, Interrupts& interrupts, const PathChar* input,
                              const PathChar* output,
                              Outcome (*patch)(void*, Disk&, File, uint64_t), void* context) {
  Input in;
  Outcome outcome = open_input(disk, input, &in);
  if (outcome != Outcome::done) return outcome;
  CopyAndPatch c{&in, patch, context};
  outcome = save_with(
      disk, interrupts, output,
      [](void* context, Disk& disk, Interrupts& interrupts, File copy) {
        const CopyAndPatch& c = *static_cast<const CopyAndPatch*>(context);
        uint64_t length = 0;
        const Outcome copied = copy_input(disk, interrupts, *c.input, copy, &length);
        return copied == Outcome::done ? c.patch(c.context, disk, copy, length) : copied;
      },
      &c);
  close_input(disk, in);
  return outcome;
}
