// Costs of the scope record's time axis and of the pattern time base on a
// record of 262,144 samples (record factor 512).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scope/api/QXDSOAPI.h"

namespace {

constexpr int kSamples = 262144;

void BM_CalculateXValues(benchmark::State& state) {
    QXDSOAPI api;
    api.recordLength = kSamples;
    for (auto _ : state) {
        api.CalculateXValues();
        benchmark::DoNotOptimize(api.eyeTime.data());
    }
    // Items are samples, so the reported rate is samples per second.
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CalculateXValues)->Unit(benchmark::kMillisecond);

void BM_ApplyPTB(benchmark::State& state) {
    QXDSOAPI api;
    api.recordLength = kSamples;
    // The division drops the remainder: a pattern length of 127 gives 2064 samples per UI and
    // leaves 16 samples over.
    api.configuration.samplesPerUi = kSamples / api.configuration.patternLength;
    api.CalculateXValues();
    std::vector<double> volts(kSamples);
    // The voltage follows the pattern phase, five sine cycles per unit of phase, so
    // CalculateXValues has to fill patternPhase first.
    for (int i = 0; i < kSamples; ++i) volts[i] = std::sin(6.283185307179586 * 5.0 * api.patternPhase[i]);
    const std::vector<double> phases = api.patternPhase;
    for (auto _ : state) {
        // Phases and voltages are restored before each call so that no pass works on already
        // processed data. Pausing the timer keeps these two large copies out of the result.
        state.PauseTiming();
        api.patternPhase = phases;
        api.voltage = volts;
        state.ResumeTiming();
        api.ApplyPTB();
        benchmark::DoNotOptimize(api.voltage.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ApplyPTB)->Unit(benchmark::kMillisecond);

}  // namespace
