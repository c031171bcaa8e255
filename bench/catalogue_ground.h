#pragma once
// What the catalogue benchmarks share: TARVEX.DAT of the size a benchmark's argument asks for,
// and the plain sequential read of it that an operation is measured against in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

namespace tarvex::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// TARVEX.DAT read once from start to end in 64 KiB blocks, through the same file layer.
void ReadSequentially();

// The catalogue sizes every catalogue benchmark runs at: 1,000, 10,000 and 32,767 records (the
// format's limit, placeholder included).
void CatalogueSizes(benchmark::internal::Benchmark* benchmark);

struct CatalogueGround {
  void (*write)(int count);  // writes TARVEX.DAT of that many records
  int records = 0;           // in TARVEX.DAT now
  double sequentialSeconds = 0;

  // The catalogue of state.range(0) records (written only when the size changes), and the best
  // of 50 sequential reads of it.
  void Use(benchmark::State& state);

  // The operation timed over the state's iterations; the counter "x_sequential" is its mean
  // time divided by the sequential read's.
  template <typename Operation>
  void RunAgainst(benchmark::State& state, Operation operation) {
    Use(state);
    double total = 0;
    for (auto _ : state) {
      Clock::time_point start = Clock::now();
      operation();
      total += SecondsSince(start);
    }
    state.counters["x_sequential"] = total / double(state.iterations()) / sequentialSeconds;
  }
};

}  // namespace tarvex::bench
