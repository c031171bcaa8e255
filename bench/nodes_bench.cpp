// Download counts per second on one catalogue of 1,000 records: one node against eight nodes
// (processes) counting at once, each count as a finished download makes it (the records of the
// path found, read and written again under the exclusive lock). "Eight nodes, one path" all
// count the same file; "eight nodes, own paths" each its own. The reference without the lock
// ("one node, no lock") gives the lock's own cost. counts_per_second is the total of all nodes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/searches.h"
#include "harness/fakes.h"

namespace tarvex {
namespace {

constexpr int kRecords = 1000;
constexpr int kCountsPerNode = 400;

std::string PathOf(int i) { return "/srv/files/FILE" + std::to_string(i) + ".ZIP"; }

void WriteCatalogue() {
  std::string content(kRecordSize, '\0');
  for (int i = 1; i < kRecords; ++i) {
    FileRecord record;
    record.recordNumber = i;
    record.path = PathOf(i);
    record.name = "FILE" + std::to_string(i) + ".ZIP";
    record.size = "123456";
    record.description[0] = "Description of file number " + std::to_string(i);
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(kDatabaseName, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

void CountDownloadOf(const std::string& path) {
  CatalogueLock hold(LockKind::Exclusive);
  for (std::int32_t n : RecordsWithPath(path)) {
    ReadRecord(n, CurrentRecord);
    ++CurrentRecord.downloads;
    CurrentRecord.recordNumber = n - 1;
    WriteRecord(CurrentRecord);
  }
}

// Locks that lock nothing: what the counts cost without coordination.
class NoLocks : public FakeLocks {
 public:
  int Lock(const std::string&, LockKind, int, const LockPause&, LockHandle&) override {
    return ENOENT;
  }
  int LockOpenFile(FileHandle, const FileIdentity&, const std::string&, LockKind, int,
                   const LockPause&, LockHandle&) override {
    return ENOENT;
  }
};

struct Ground {
  std::string directory;
  std::string previous;
  FakePlatform fakes;
  NoLocks none;

  explicit Ground(bool locked) {
    char pattern[] = "/tmp/tarvex-nodes-bench-XXXXXX";
    directory = mkdtemp(pattern);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    fakes.Install();
    if (!locked) ThePlatform().locks = &none;
    WriteCatalogue();
  }
  ~Ground() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
};

void Nodes(benchmark::State& state, int nodes, bool samePath, bool locked) {
  Ground ground(locked);
  std::int64_t counts = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int node = 0; node < nodes; ++node) {
      pid_t pid = fork();
      if (pid == 0) {
        const std::string path = PathOf(samePath ? 500 : 500 + node);
        for (int i = 0; i < kCountsPerNode; ++i) CountDownloadOf(path);
        _exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    counts += std::int64_t(nodes) * kCountsPerNode;
  }
  state.counters["counts_per_second"] =
      benchmark::Counter(double(counts), benchmark::Counter::kIsRate);
}

void OneNodeNoLock(benchmark::State& state) { Nodes(state, 1, true, false); }
void OneNode(benchmark::State& state) { Nodes(state, 1, true, true); }
void EightNodesOnePath(benchmark::State& state) { Nodes(state, 8, true, true); }
void EightNodesOwnPaths(benchmark::State& state) { Nodes(state, 8, false, true); }

BENCHMARK(OneNodeNoLock)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneNode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EightNodesOnePath)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EightNodesOwnPaths)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
