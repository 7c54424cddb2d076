// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cli/files.h"
#include "cli/image.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/pause.h"
#include "repair/walk.h"

namespace {

// Static storage: the system hands it over zeroed, and the pages a small
// archive never touches cost neither time nor memory.
ArchiveImage image;

// The trace, written to standard output a buffer at a time.
Trace trace;

void to_output(void*, const char* bytes, size_t count) { output_write(bytes, count); }

// The size message with the input's length in decimal in place of %d.
size_t too_large_message(uint64_t length, char* text) {
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + length % 10);
    length /= 10;
  } while (length != 0);
  char* at = std::copy(kTooLargeHead.begin(), kTooLargeHead.end(), text);
  at = std::copy_n(digits + sizeof digits - n, n, at);
  at = std::copy(kTooLargeTail.begin(), kTooLargeTail.end(), at);
  return static_cast<size_t>(at - text);
}

// The trace so far, then the message, then the key wait.
[[noreturn]] void finish(std::string_view message, int exit_code) {
  trace_flush(trace);
  output_message(message);
  wait_for_key();
  std::exit(exit_code);
}

}  // namespace

void run_driver(int argc, PathChar** argv) {
  // First: output_open() readies standard output for everything below.
  const NameEscape escape = output_open();
  trace_reset(trace, to_output, nullptr, escape);

  if (argc != 2) finish(kUsage, 0);
  const PathChar* input = argv[1];
  const size_t input_len = std::char_traits<PathChar>::length(input);
  if (input_len > kInputPathMax) finish(kNameTooLong, 1);

  PathChar output[kOutputPathCapacity];
  PathChar* suffix = std::copy_n(input, input_len, output);
  *std::copy(kOutputSuffix.begin(), kOutputSuffix.end(), suffix) = 0;

  uint64_t length = 0;
  switch (load_input(input, image.bytes, kImageCapacity, &length)) {
    case LoadStatus::loaded:
      break;
    case LoadStatus::not_found:
      finish(kNotFound, 1);
    case LoadStatus::read_failed:
      finish(kReadFailed, 1);
    case LoadStatus::too_large: {
      char text[kTooLarge.size() + 20];
      finish(std::string_view(text, too_large_message(length, text)), 1);
    }
  }

  image.length = length;
  if (walk_records(image.bytes, image.length, trace) == WalkOutcome::walk_broken)
    finish(kBroken, 1);
  // The trace is shown before the save, however long that takes.
  trace_flush(trace);
  if (!save_output(output, image.bytes, image.length)) finish(kWriteFailed, 1);
  finish(kDone, 0);
}
