/*
 * Times one sampling-plan search and one decimal division, each on fixed inputs. The plan's
 * outputs are declared inside the loop, so each pass starts from zeros, while the decimal operands
 * are built once before timing.
 */
#include "clock/Si5326V3.h"
#include "clock/decimal.h"

#include <benchmark/benchmark.h>

static void BM_CoherentSamplingPlan(benchmark::State& state) {
    QXDSO::Si5326V3 planner;
    for (auto _ : state) {
        double fs = 0;
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        benchmark::DoNotOptimize(
            planner.GetBestSampling(16384, 5000, 9, 10.3125, 156.25, 127, 2, &fs, &a, &b, &c, &d, &e));
        benchmark::DoNotOptimize(fs);
    }
}
BENCHMARK(BM_CoherentSamplingPlan);

static void BM_DecimalDivide(benchmark::State& state) {
    QXDSO::Decimal x(14200), y(937.5);
    for (auto _ : state) benchmark::DoNotOptimize(x / y);
}
BENCHMARK(BM_DecimalDivide);
