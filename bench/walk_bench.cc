// SPDX-License-Identifier: MIT
// The record walk alone, in memory: an archive of 65,535 empty stored
// entries with names of 28 bytes, walked with its trace sent to a sink that
// discards it. Reports records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "repair/walk.h"
#include "tests/archives.h"

namespace {

constexpr int kEntries = 65535;

std::string entry_name(int i) {
  char name[32];
  snprintf(name, sizeof name, "dir%02d/file-%013d.txt", i % 100, i);
  return name;
}

// Local headers, then the central directory, then its end record.
std::string make_archive() {
  std::string zip;
  std::string directory;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = entry_name(i);
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    put_local_header(zip, name, "");
    put_directory_header(directory, name, kMadeByUnix, 0x81A40000 /* rw-r--r-- */, offset);
  }
  const uint32_t start = static_cast<uint32_t>(zip.size());
  zip += directory;
  put_end_record(zip, kEntries, static_cast<uint32_t>(directory.size()), start);
  return zip;
}

void discard(void*, const char*, size_t) {}

void BM_WalkRecords(benchmark::State& state) {
  std::string zip = make_archive();
  auto* image = reinterpret_cast<uint8_t*>(zip.data());
  static Trace trace;
  trace_reset(trace, discard, nullptr, static_cast<NameEscape>(state.range(0)));
  for (auto _ : state) {
    WalkOutcome outcome = walk_records(image, zip.size(), trace);
    trace_flush(trace);
    benchmark::DoNotOptimize(outcome);
    if (outcome != WalkOutcome::walk_complete) state.SkipWithError("the archive did not walk");
  }
  const double records = 2.0 * kEntries + 1;
  state.counters["records/s"] =
      benchmark::Counter(records, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * zip.size()));
}
// Argument: the NameEscape, 0 names as stored, 1 in caret notation (a
// terminal), 2 also with UTF-8 C1 controls escaped (a UTF-8 terminal).
BENCHMARK(BM_WalkRecords)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
