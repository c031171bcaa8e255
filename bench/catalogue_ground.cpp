/*
 * Prepares the scratch folder and catalogue, and supplies the baseline read and the statistics for
 * timing operations. RunCatalogueBenchmarks enters the folder before any benchmark runs, since the
 * catalogue is opened by name in the current directory. Use then writes it whenever the requested
 * size changes.
 */
#include "bench/catalogue_ground.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "catalogue/database.h"
#include "catalogue/file_record.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "platform/platform.h"
#include "screen/text_screen.h"

namespace tarvex::bench {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ReadSequentially() {
  // Static, so only the first call pays for the allocation.
  static std::vector<char> buffer(kBlock);
  FileHandle file;
  TheFiles().Open(kDatabaseName, OpenMode::ReadWrite, file);
  std::size_t got = 0;
  std::size_t total = 0;
  do {
    TheFiles().Read(file, buffer.data(), buffer.size(), got);
    total += got;
  } while (got == buffer.size());
  TheFiles().Close(file);
  benchmark::DoNotOptimize(total);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  // Orders only as far as the middle element, on a copy. An even count gives the upper middle: 4,
  // 1, 3, 2 yields 3.
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
  return values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void CatalogueSizes(benchmark::internal::Benchmark* benchmark) {
  for (int count : {1000, 10000, 32767}) benchmark->Arg(count);
}

void CatalogueGround::Use(benchmark::State& state) {
  const int count = int(state.range(0));
  // Runs of the same size share one file, so an operation that changed it would affect later ones.
  if (count == records) return;
  write(count);
  records = count;
  double best = 1e9;
  for (int run = 0; run < 50; ++run) {
    Clock::time_point start = Clock::now();
    ReadSequentially();
    best = std::min(best, SecondsSince(start));
  }
  sequentialSeconds = best;
  std::printf("catalogue: %d records, %d bytes; one sequential read: %.3f ms\n", count,
              count * kRecordSize, sequentialSeconds * 1000);
}

int RunCatalogueBenchmarks(int argc, char** argv, void (*prepare)(FakePlatform& fakes),
                           void (*finish)()) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/tarvex-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(pattern);
  FakePlatform platform;
  platform.Install();
  ResetSession();
  ResetScreen();
  DoorSession.lineSpeed = 14400;
  DoorSession.minutesLeft = 1000;
  prepare(platform);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs while the scratch folder is still current and the fakes are still alive.
  if (finish) finish();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  return 0;
}

}  // namespace tarvex::bench
