// Costs of the jitter split and of the jitter decomposition of a pattern
// period: the split of 10,000 residuals (one 262,143-point transform), and the
// whole decomposition of a 16,384-sample PRBS7 capture with Gaussian edge
// jitter (edge fits over the period's lists, then the split).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Prbs7Capture.h"
#include "scope/pattern/DualGaussianRms.h"
#include "scope/pattern/PatternMeasurements.h"

namespace {

constexpr int kPatternLength = bench::kPrbs7Length;
constexpr size_t kSamples = bench::kPrbs7Samples;
constexpr double kRate = 10.3125;
constexpr double kJitterUi = 0.0103125;  // 1 ps rms

}  // namespace

static void BM_SplitRjAndPj(benchmark::State& state)
{
    std::mt19937 generator(5u);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> residuals(10000);
    for (double& r : residuals) r = gauss(generator);
    double pjPp = 0.0, pj = 0.0, rj = 0.0;
    for (auto _ : state) {
        DualGaussianRms::SplitRjAndPj(residuals, 1.0, &pjPp, &pj, &rj);
        benchmark::DoNotOptimize(rj);
    }
}
BENCHMARK(BM_SplitRjAndPj)->Unit(benchmark::kMillisecond);

static void BM_GetJitterDecomposition(benchmark::State& state)
{
    // PRBS7 at ±0.25 V, edges over 0.5 UI, every sample displaced by the jitter.
    bench::Prbs7Capture capture = bench::MakePrbs7Capture(0.5, 0.0, kJitterUi, 11u);
    PatternMeasurements engine;
    engine.InitializeData(capture.x, capture.y, static_cast<int>(kSamples), 0.0, kPatternLength, kRate, 0.25, -0.25,
                          0.24, -0.24, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    _PatternMainPoints record = engine.GetPatternMainPoints();
    engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                             &record.highThresholdTimes);
    double out[12] = {};
    for (auto _ : state) {
        engine.GetJitterDecomposition(1000.0, _MatrixMainPoints(), record, 250.0, 1e-12, 1.0, 1.0, 0.0, &out[0],
                                      &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8],
                                      &out[9], &out[10], &out[11]);
        benchmark::DoNotOptimize(out[11]);
    }
}
BENCHMARK(BM_GetJitterDecomposition)->Unit(benchmark::kMillisecond);
