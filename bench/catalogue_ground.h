#pragma once
// What the catalogue benchmarks share: TARVEX.DAT of the size a benchmark's argument asks for,
// and the plain sequential read of it that an operation is measured against in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace tarvex {
class FakePlatform;
}

namespace tarvex::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// TARVEX.DAT read once from start to end in 64 KiB blocks, through the same file layer.
void ReadSequentially();

double Median(std::vector<double> values);
double Best(const std::vector<double>& values);

// The catalogue sizes every catalogue benchmark runs at: 1,000, 10,000 and 32,767 records (the
// format's limit, placeholder included).
void CatalogueSizes(benchmark::internal::Benchmark* benchmark);

struct CatalogueGround {
  void (*write)(int count);  // writes TARVEX.DAT of that many records
  int records = 0;           // in TARVEX.DAT now
  double sequentialSeconds = 0;

  // The catalogue of state.range(0) records (written only when the size changes), and the best
  // of 50 sequential reads of it, printed as a guide.
  void Use(benchmark::State& state);

  // The operation timed over the state's iterations, each one beside a baseline run just before
  // it, so both see the machine as it is at that moment; the counter "x_sequential" is the
  // operation's median time divided by the baseline's median (one sequential read unless
  // another baseline is given). The same statistic on both sides: a mean against a best would
  // make the baseline divided by itself come out above 1 on a busy machine.
  template <typename Operation, typename Baseline = void (*)()>
  void RunAgainst(benchmark::State& state, Operation operation,
                  Baseline baseline = ReadSequentially, const char* counter = "x_sequential") {
    Use(state);
    std::vector<double> operationSeconds, baselineSeconds;
    for (auto _ : state) {
      state.PauseTiming();
      Clock::time_point start = Clock::now();
      baseline();
      baselineSeconds.push_back(SecondsSince(start));
      state.ResumeTiming();
      start = Clock::now();
      operation();
      operationSeconds.push_back(SecondsSince(start));
    }
    state.counters["baseline_ms"] = Median(baselineSeconds) * 1000;
    state.counters[counter] = Median(operationSeconds) / Median(baselineSeconds);
    state.counters["x_best"] = Best(operationSeconds) / Best(baselineSeconds);
  }
};

// A catalogue benchmark's main: a scratch folder in /tmp as the door directory, the fakes
// installed (handed to prepare, which runs before the benchmarks) and a session of a caller at
// 14,400 bps with time to spare; finish, when given, runs after them. The folder goes at the end.
int RunCatalogueBenchmarks(int argc, char** argv, void (*prepare)(FakePlatform& fakes),
                           void (*finish)() = nullptr);

}  // namespace tarvex::bench
