#include "cli/driver.h"

#include <cstdlib>
#include <cstring>

#include "cli/files.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/pause.h"
#include "repair/walk.h"

namespace {

// Static storage: the system hands it over zeroed, and the pages a small
// archive never touches cost neither time nor memory.
alignas(kImageAlignment) uint8_t image[kImageCapacity];

Trace console;

void to_output(void*, const char* bytes, size_t count) { output_write(bytes, count); }

void trace_decimal(Trace& trace, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  trace_text(trace, std::string_view(digits + sizeof digits - n, n));
}

[[noreturn]] void finish(std::string_view message, int exit_code) {
  trace_text(console, message);
  trace_flush(console);
  wait_for_key();
  std::exit(exit_code);
}

}  // namespace

void run_driver(int argc, char** argv) {
  console.sink = to_output;
  console.caret_controls = output_start();

  if (argc != 2) finish(kUsage, 0);
  const char* input = argv[1];
  const size_t input_len = strlen(input);
  if (input_len > kInputPathMax) finish(kNameTooLong, 1);

  char output[kOutputPathCapacity];
  memcpy(output, input, input_len);
  memcpy(output + input_len, kOutputSuffix.data(), kOutputSuffix.size());
  output[input_len + kOutputSuffix.size()] = '\0';

  uint64_t length = 0;
  switch (load_input(input, image, kImageCapacity, &length)) {
    case LoadStatus::loaded:
      break;
    case LoadStatus::not_found:
      finish(kNotFound, 1);
    case LoadStatus::read_failed:
      finish(kReadFailed, 1);
    case LoadStatus::too_large:
      trace_text(console, kTooLargeHead);
      trace_decimal(console, length);
      finish(kTooLargeTail, 1);
  }

  if (walk_records(image, length, console) == WalkOutcome::walk_broken) finish(kBroken, 1);
  // The trace is on the console before the save, however long that takes.
  trace_flush(console);
  if (!save_output(output, image, length)) finish(kWriteFailed, 1);
  finish(kDone, 0);
}
