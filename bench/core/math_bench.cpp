/*
 * Times the fixed-point cosine, the angle-and-length routine and the random generator, one call
 * per iteration, keeping the results alive so the calls are not optimised away.
 */
#include <benchmark/benchmark.h>

#include "core/core.h"

static void BM_CosFixed(benchmark::State& state) {
  unsigned a = 0, sum = 0;
  for (auto _ : state) {
    sum += static_cast<unsigned>(CosFixed(static_cast<int>(a & 0xFFFF)));
    // 977 is odd, so the masked angle visits all 65536 values before repeating.
    a += 977;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CosFixed);

static void BM_Atan2LenFixed(benchmark::State& state) {
  unsigned x = 3, y = 70000;
  int angle = 0, length = 0;
  for (auto _ : state) {
    Atan2LenFixed(&angle, &length, static_cast<int>(x % 200000) - 100000, static_cast<int>(y % 200000) - 100000);
    benchmark::DoNotOptimize(angle);
    benchmark::DoNotOptimize(length);
    x += 1237;
    y += 311;
  }
}
BENCHMARK(BM_Atan2LenFixed);

static void BM_Random(benchmark::State& state) {
  uint32_t sum = 0;
  for (auto _ : state) sum += Random(1000);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Random);

BENCHMARK_MAIN();
