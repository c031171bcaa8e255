// The output path to the caller on the real Linux layer: one list page (seven two-line entries
// in colour, as the caller's browse shows them) drawn by the door's console onto a pty line,
// with a caller on the master side reading as fast as it can.
//   OutputPageCpu          processor time of the door's thread per page
//   OutputPageSystemCalls  system calls of the door per page, counted by strace in a child
//                          door process (the count of a run without pages taken off)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_door.h"
#include "browse/file_list.h"
#include "catalogue/database.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

constexpr const char* kChildPagesVariable = "TARVEX_BENCH_PAGES";

using bench::CallerPty;

// The caller reads everything the door sends until told to stop; counts the bytes.
struct Reader {
  std::atomic<bool> stop{false};
  std::atomic<long> bytes{0};
  std::thread thread;

  void Start(int master) {
    thread = std::thread([this, master] {
      char buffer[65536];
      while (!stop) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 20) != 1) continue;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) bytes += got;
      }
    });
  }
  void Stop() {
    stop = true;
    thread.join();
  }
};

// The door's side: the real clock, files and line, the headless terminal.
bool StartDoor(const std::string& slave) { return bench::StartDoor(slave, true); }

// One list page as the caller sees it: a cleared screen and seven entries.
void DrawPage() {
  NewPage();
  for (int row = 1; row <= 7; ++row) {
    CurrentRecord = FileRecord{};
    CurrentRecord.recordNumber = row + 1;
    CurrentRecord.path = "files/GAME" + std::to_string(row) + ".ZIP";
    CurrentRecord.name = "GAME" + std::to_string(row) + ".ZIP";
    CurrentRecord.size = "1234567";
    CurrentRecord.date = "03/07/94";
    CurrentRecord.downloads = 12;
    CurrentRecord.description[0] = "A fine game of space and trade, in colour";
    CurrentRecord.description[1] = "with ANSI graphics and sound blaster";
    WriteListEntry();
  }
  ComFlush();
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

void OutputPageCpu(benchmark::State& state) {
  CallerPty caller;
  if (!caller.Open() || !StartDoor(caller.slave)) {
    state.SkipWithError("cannot open the pty line");
    return;
  }
  Reader reader;
  reader.Start(caller.master);
  double cpu = 0;
  long pages = 0;
  for (auto _ : state) {
    double cpu0 = ThreadCpuSeconds();
    DrawPage();
    cpu += ThreadCpuSeconds() - cpu0;
    ++pages;
  }
  ComClose();
  reader.Stop();
  state.counters["cpu_us_per_page"] = 1e6 * cpu / double(pages);
  state.counters["bytes_per_page"] = double(reader.bytes) / double(pages);
  caller.Close();
}
BENCHMARK(OutputPageCpu)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The door's system calls for a run of the given number of pages, with a caller reading;
// false when strace could not count them. Writes to the line are counted apart.
bool CountSystemCalls(int pages, long& calls, long& writes) {
  CallerPty caller;
  if (!caller.Open()) return false;
  char summary[] = "/tmp/tarvex-bench-strace-XXXXXX";
  int summaryFd = mkstemp(summary);
  if (summaryFd < 0) return false;
  close(summaryFd);
  char self[4096];
  ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return false;
  self[selfLength] = '\0';
  Reader reader;
  reader.Start(caller.master);
  pid_t child = fork();
  if (child == 0) {
    setenv(kChildPagesVariable, std::to_string(pages).c_str(), 1);
    setenv("TARVEX_COM1", caller.slave.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-f", "-c", "-o", summary, self, nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  reader.Stop();
  caller.Close();
  std::ifstream in(summary);
  std::string line;
  calls = -1;
  writes = 0;
  // strace -c: "% time seconds usecs/call calls [errors] syscall", and a "total" line.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string percent, seconds, perCall, count, fifth, sixth;
    if (!(words >> percent >> seconds >> perCall >> count >> fifth)) continue;
    words >> sixth;
    const std::string name = sixth.empty() ? fifth : sixth;
    if (name == "total") calls = std::atol(count.c_str());
    if (name == "write" || name == "writev" || name == "sendto") writes += std::atol(count.c_str());
  }
  unlink(summary);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && calls >= 0;
}

void OutputPageSystemCalls(benchmark::State& state) {
  constexpr int kPages = 20;
  long base = 0, baseWrites = 0, calls = 0, writes = 0;
  for (auto _ : state) {
    if (!CountSystemCalls(0, base, baseWrites) || !CountSystemCalls(kPages, calls, writes)) {
      state.SkipWithError("strace could not count the door's system calls");
      return;
    }
  }
  state.counters["syscalls_per_page"] = double(calls - base) / kPages;
  state.counters["writes_per_page"] = double(writes - baseWrites) / kPages;
}
BENCHMARK(OutputPageSystemCalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The door process that strace watches: draws the pages and ends.
int RunChildDoor(int pages) {
  if (!StartDoor(GetEnvironment("TARVEX_COM1"))) return 1;
  for (int page = 0; page < pages; ++page) DrawPage();
  ComClose();
  return 0;
}

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
  if (const char* pages = std::getenv(tarvex::kChildPagesVariable))
    return tarvex::RunChildDoor(std::atoi(pages));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
