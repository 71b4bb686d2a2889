// Costs of the pattern engine on a 16,384-sample PRBS7 capture: storing an
// acquisition, rebuilding and decoding its period, and locating its edges.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "signal/PRBS.h"

namespace {

constexpr int kPatternLength = 127;
constexpr size_t kSamples = 16384;
constexpr double kRate = 25.78125;

struct Capture {
    std::vector<double> x;
    std::vector<double> y;
};

// PRBS7 at ±0.25 V with edges over 0.4 UI and 10 mV of noise.
Capture MakeCapture()
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
    std::mt19937 generator(7u);
    std::normal_distribution<double> noise(0.0, 0.01);
    auto level = [&](long long j) {
        return bits[static_cast<size_t>((j + kPatternLength) % kPatternLength)] == '1' ? 0.25 : -0.25;
    };
    Capture c;
    for (size_t k = 0; k < kSamples; ++k) {
        const double phase = static_cast<double>(k) / kSamples;
        const double t = phase * kPatternLength;
        const long long j = static_cast<long long>(t);
        double y = level(j - 1);
        for (long long m = j; m <= j + 1; ++m) {
            y += (level(m) - level(m - 1)) * std::clamp((t - m) / 0.4 + 0.5, 0.0, 1.0);
        }
        c.x.push_back(phase);
        c.y.push_back(y + noise(generator));
    }
    return c;
}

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
    _PatternMainPoints record = engine.GetPatternMainPoints();
    for (auto _ : state) {
        engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                                 &record.highThresholdTimes);
        benchmark::DoNotOptimize(record.crossingTimes.data());
    }
}
BENCHMARK(BM_LocateRiseAndFall)->Unit(benchmark::kMicrosecond);
