// Catalogue maintenance at the format's limit (32,767 records, placeholder included, one file
// in ten deleted): packing against a plain copy of the file (read in blocks, written, flushed
// to disk, renamed into place, as a pack must), and the duplicate check of Add Files and the
// record editor's search, each for a text that is nowhere, against one sequential read. The
// counters "x_copy" and "x_sequential" are the operation's time divided by the reference's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "catalogue/pack.h"
#include "catalogue/searches.h"
#include "harness/fakes.h"

namespace tarvex {
namespace {

constexpr int kRecords = 32767;
constexpr std::size_t kBlock = 64 * 1024;
constexpr const char* kOriginal = "ORIGINAL.DAT";
constexpr const char* kCopy = "COPY.DAT";

using Clock = std::chrono::steady_clock;

double sequentialSeconds = 0;
double copySeconds = 0;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void WriteOriginal() {
  std::string content(kRecordSize, '\0');
  content.reserve(std::size_t(kRecords) * kRecordSize);
  for (int i = 1; i < kRecords; ++i) {
    FileRecord record;
    record.recordNumber = i;
    record.deleted = i % 10 == 0 ? 1 : 0;
    record.name = "FILE" + std::to_string(i) + ".ZIP";
    record.path = "/srv/files/" + record.name;
    record.size = std::to_string(1000 + i * 37 % 900000);
    record.date = "03/05/96";
    record.description[0] = "Description of file number " + std::to_string(i);
    record.description[1] = "A second line that says a little more";
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(kOriginal, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

void RestoreCatalogue() {
  std::filesystem::copy_file(kOriginal, kDatabaseName,
                             std::filesystem::copy_options::overwrite_existing);
}

// Reads TARVEX.DAT in blocks; with a copy, writes every block to COPY.DAT, flushes it to disk
// and renames it over TARVEX.DAT.
void ReadThrough(bool copy) {
  static std::vector<char> buffer(kBlock);
  Files& files = TheFiles();
  FileHandle in, out;
  files.Open(kDatabaseName, OpenMode::ReadWrite, in);
  if (copy) files.Create(kCopy, out);
  std::size_t got = 0, written = 0;
  do {
    files.Read(in, buffer.data(), buffer.size(), got);
    if (copy) files.Write(out, buffer.data(), got, written);
  } while (got == buffer.size());
  files.Close(in);
  if (!copy) return;
  files.Flush(out);
  files.Close(out);
  files.Rename(kCopy, kDatabaseName);
  files.SyncFolder("");
}

double Best(bool copy) {
  double best = 1e9;
  for (int run = 0; run < 20; ++run) {
    RestoreCatalogue();
    Clock::time_point start = Clock::now();
    ReadThrough(copy);
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

void PlainCopy(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    RestoreCatalogue();
    Clock::time_point start = Clock::now();
    ReadThrough(true);
    total += SecondsSince(start);
  }
  state.counters["x_copy"] = total / double(state.iterations()) / copySeconds;
}

void Pack(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    RestoreCatalogue();
    Clock::time_point start = Clock::now();
    PackDatabase();
    total += SecondsSince(start);
  }
  state.counters["x_copy"] = total / double(state.iterations()) / copySeconds;
}

template <typename Operation>
void AgainstSequential(benchmark::State& state, Operation operation) {
  RestoreCatalogue();
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    operation();
    total += SecondsSince(start);
  }
  state.counters["x_sequential"] = total / double(state.iterations()) / sequentialSeconds;
}

void SequentialRead(benchmark::State& state) {
  AgainstSequential(state, [] { ReadThrough(false); });
}

void DuplicateCheckNotFound(benchmark::State& state) {
  AgainstSequential(state, [] {
    benchmark::DoNotOptimize(CountLivePathMatches("/srv/files/NOWHERE.ZIP"));
  });
}

void EditorSearchNotFound(benchmark::State& state) {
  AgainstSequential(state, [] { benchmark::DoNotOptimize(FindNameContaining("NOWHERE")); });
}

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(SequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(DuplicateCheckNotFound)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorSearchNotFound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  using namespace tarvex;
  // Beside the build rather than in /tmp, which may be a memory file system where a flush to
  // disk costs nothing.
  std::filesystem::path previous = std::filesystem::current_path();
  std::string pattern = (previous / "tarvex-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  std::filesystem::current_path(pattern);
  FakePlatform fakes;
  fakes.Install();
  WriteOriginal();
  copySeconds = Best(true);
  sequentialSeconds = Best(false);
  std::printf("catalogue: %d records (one in ten deleted), %d bytes; plain copy %.3f ms, "
              "one sequential read %.3f ms\n",
              kRecords, kRecords * kRecordSize, copySeconds * 1000, sequentialSeconds * 1000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  return 0;
}
