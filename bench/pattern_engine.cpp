// Costs of the pattern engine on a 16,384-sample PRBS7 capture: storing an
// acquisition, rebuilding and decoding its period, and locating its edges.

#include <benchmark/benchmark.h>

#include <vector>

#include "Prbs7Capture.h"
#include "scope/pattern/PatternMeasurements.h"

namespace {

constexpr int kPatternLength = bench::kPrbs7Length;
constexpr size_t kSamples = bench::kPrbs7Samples;
constexpr double kRate = 25.78125;

using Capture = bench::Prbs7Capture;

// PRBS7 at ±0.25 V with edges over 0.4 UI and 10 mV of noise.
Capture MakeCapture() { return bench::MakePrbs7Capture(0.4, 0.01, 0.0, 7u); }

// Shared by the benchmarks below so that they work on identical settings. The levels 0.25 and
// -0.25 must match those of the capture, and kSamples the length of its two vectors.
void Initialize(PatternMeasurements& engine, Capture& c)
{
    engine.InitializeData(c.x, c.y, static_cast<int>(kSamples), 0.0, kPatternLength, kRate, 0.25, -0.25, 0.24,
                          -0.24, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
}

}  // namespace

static void BM_InitializeData(benchmark::State& state)
{
    Capture capture = MakeCapture();
    PatternMeasurements engine;
    Initialize(engine, capture);
    // One full measurement before timing means that the timed calls store into an engine that has
    // already processed a period, as in a running series of acquisitions.
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    for (auto _ : state) {
        Initialize(engine, capture);
        benchmark::DoNotOptimize(engine.waveform.data());
    }
}
BENCHMARK(BM_InitializeData);

static void BM_DoPatternMeasurements(benchmark::State& state)
{
    Capture capture = MakeCapture();
    PatternMeasurements engine;
    // Stored once outside the loop, so the passes repeat the measurement on the same acquisition
    // and storing it is not timed.
    Initialize(engine, capture);
    for (auto _ : state) {
        engine.DoPatternMeasurements(nullptr, 0.0, false);
        benchmark::DoNotOptimize(engine.symbols.data());
    }
}
BENCHMARK(BM_DoPatternMeasurements)->Unit(benchmark::kMillisecond);

static void BM_LocateRiseAndFall(benchmark::State& state)
{
    Capture capture = MakeCapture();
    PatternMeasurements engine;
    Initialize(engine, capture);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    // A separate object, filled only after the measurement above has run.
    _PatternMainPoints record = engine.GetPatternMainPoints();
    for (auto _ : state) {
        // The output lists belong to the record that is also passed in, so from the second pass on
        // they still hold the previous results when the call starts.
        engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                                 &record.highThresholdTimes);
        benchmark::DoNotOptimize(record.crossingTimes.data());
    }
}
BENCHMARK(BM_LocateRiseAndFall)->Unit(benchmark::kMicrosecond);
