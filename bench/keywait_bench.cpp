// The key wait on the real Linux layer, with the caller on a pseudo-terminal pair:
//   KeyWaitIdle      processor time the wait uses while nobody types (% of one core)
//   KeyWaitEchoLatency  time from the caller's byte to its echo (DoorReadKey + DoorWrite)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "doorkit/console.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kStopByte = 0x04;

// The caller's side of the line, on the master of the pty pair whose slave the door opens.
struct KeyCaller : bench::CallerPty {
  void Send(std::uint8_t b) {
    if (write(master, &b, 1) != 1) std::perror("write");
  }
  // Waits up to a second for one byte from the door; -1 when none came.
  int Receive() {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 1000) != 1) return -1;
    std::uint8_t b;
    return read(master, &b, 1) == 1 ? b : -1;
  }
  void Flush() {
    while (true) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 0) != 1) return;
      std::uint8_t buffer[256];
      if (read(master, buffer, sizeof buffer) <= 0) return;
    }
  }
};

// The door's side: the real clock, the headless terminal and the real line on the pty slave.
bool StartDoor(KeyCaller& caller) {
  return caller.Open() && bench::StartDoor(caller.slave, false);
}

void StopDoor(KeyCaller& caller) {
  ComClose();
  caller.Close();
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

void KeyWaitIdle(benchmark::State& state) {
  KeyCaller caller;
  if (!StartDoor(caller)) {
    state.SkipWithError("cannot open the pty line");
    return;
  }
  double cpuPercent = 0;
  for (auto _ : state) {
    std::thread typist([&caller] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      caller.Send('x');
    });
    double cpu0 = ThreadCpuSeconds();
    auto wall0 = Clock::now();
    std::uint8_t key = DoorReadKey();
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    double cpu = ThreadCpuSeconds() - cpu0;
    typist.join();
    benchmark::DoNotOptimize(key);
    cpuPercent = 100.0 * cpu / wall;
  }
  state.counters["cpu_pct_of_core"] = cpuPercent;
  StopDoor(caller);
}
BENCHMARK(KeyWaitIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void KeyWaitEchoLatency(benchmark::State& state) {
  KeyCaller caller;
  if (!StartDoor(caller)) {
    state.SkipWithError("cannot open the pty line");
    return;
  }
  std::thread door([] {
    try {
      while (true) {
        std::uint8_t c = DoorReadKey();
        if (c == kStopByte) return;
        DoorWrite(std::string(1, char(c)));
      }
    } catch (const ProgramExit&) {
    }
  });
  std::vector<double> micros;
  int lost = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Give the door time to settle back into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    caller.Flush();
    state.ResumeTiming();
    auto sent = Clock::now();
    caller.Send('a');
    int echo = caller.Receive();
    double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
    if (echo == 'a') micros.push_back(us);
    else ++lost;
  }
  caller.Send(kStopByte);
  door.join();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  state.counters["lost"] = lost;
  StopDoor(caller);
}
BENCHMARK(KeyWaitEchoLatency)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
