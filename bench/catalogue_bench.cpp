// The catalogue at the format's limit (32,767 records, placeholder included): drawing a list
// page, the name search of the download-entry prompt when the name is nowhere, and a full
// count-and-read scan, each against one plain sequential read of the same file. The counter
// "x_sequential" is the operation's time divided by the sequential read's.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browse/browse_prompt.h"
#include "browse/file_list.h"
#include "catalogue/database.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "platform/text_screen.h"

namespace tarvex {
namespace {

constexpr int kRecords = 32767;
constexpr std::size_t kBlock = 64 * 1024;

using Clock = std::chrono::steady_clock;

double sequentialSeconds = 0;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void WriteCatalogue() {
  std::string content(kRecordSize, '\0');
  content.reserve(std::size_t(kRecords) * kRecordSize);
  for (int i = 1; i < kRecords; ++i) {
    FileRecord record;
    record.recordNumber = i;
    record.name = "FILE" + std::to_string(i) + ".ZIP";
    record.path = "/srv/files/" + record.name;
    record.size = std::to_string(1000 + i * 37 % 900000);
    record.date = "03/05/96";
    record.downloads = i % 120;
    record.description[0] = "Description of file number " + std::to_string(i);
    record.description[1] = "A second line that says a little more";
    if (i % 3 == 0) record.description[2] = "A third line";
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(kDatabaseName, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

// The same file read once from start to end in large blocks, through the same file layer.
void ReadSequentially() {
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

double MeasureSequential() {
  double best = 1e9;
  for (int run = 0; run < 50; ++run) {
    Clock::time_point start = Clock::now();
    ReadSequentially();
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

template <typename Operation>
void RunAgainstSequential(benchmark::State& state, Operation operation) {
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    operation();
    total += SecondsSince(start);
  }
  state.counters["x_sequential"] = total / double(state.iterations()) / sequentialSeconds;
}

void SequentialRead(benchmark::State& state) { RunAgainstSequential(state, ReadSequentially); }

// Page 1 as ListFiles draws it: seven records read one by one and written as entries.
void ListPage(benchmark::State& state) {
  RunAgainstSequential(state, [] {
    CountRecords();
    ListView.pageOffset = 0;
    for (int index = 2; index <= 8; ++index) {
      ReadRecord(index, CurrentRecord);
      WriteListEntry();
    }
  });
}

void NameSearchNotFound(benchmark::State& state) {
  RunAgainstSequential(state, [] {
    std::int32_t found = FindRecordByName("NOWHERE.ZIP");
    benchmark::DoNotOptimize(found);
  });
}

void CountAndReadAll(benchmark::State& state) {
  RunAgainstSequential(state, [] {
    CountRecords();
    for (std::int32_t index = 1; index <= RecordCount; ++index) ReadRecord(index, CurrentRecord);
  });
}

// The same scan through one opening in large blocks, as the name search reads.
void CountAndScanAllInBlocks(benchmark::State& state) {
  RunAgainstSequential(state, [] {
    CountRecords();
    ScanRecords(1, RecordCount, [](const RecordBytes&) { return false; });
  });
}

BENCHMARK(SequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(NameSearchNotFound)->Unit(benchmark::kMillisecond);
BENCHMARK(CountAndReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(CountAndScanAllInBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  using namespace tarvex;
  char pattern[] = "/tmp/tarvex-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(pattern);
  FakePlatform fakes;
  fakes.Install();
  ResetSession();
  ResetScreen();
  DoorSession.lineSpeed = 14400;
  WriteCatalogue();
  sequentialSeconds = MeasureSequential();
  std::printf("catalogue: %d records, %d bytes; one sequential read: %.3f ms\n", kRecords,
              kRecords * kRecordSize, sequentialSeconds * 1000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  return 0;
}
