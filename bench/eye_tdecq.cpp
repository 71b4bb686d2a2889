// Cost of the TDECQ measurement steps of the eye engine that run on every
// acquisition: the Q threshold, the noise enhancement of the equaliser and
// the whole threshold-optimised measurement on a folded PAM4 eye.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "eye/EyeMeasurements.h"

namespace {

void BM_QThreshold(benchmark::State& state)
{
    EyeMeasurements eye;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eye.CalCulate_QT(4.8e-4));
    }
}
BENCHMARK(BM_QThreshold)->Unit(benchmark::kMillisecond);

void BM_NoiseEnhancement(benchmark::State& state)
{
    EyeMeasurements eye;
    TDECQPARAMS s;
    s.symbolRate = 26.5625;
    s.samplesPerUi = 128;
    s.equalizerTaps.assign(5 * 128, 0.0);
    s.equalizerTaps[0] = 1.2;
    s.equalizerTaps[128] = -0.2;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(eye.CalculateCeq(s, n, 5 * 128));
    }
}
BENCHMARK(BM_NoiseEnhancement)->Arg(127 * 128)->Arg(2 * 127 * 128)->Unit(benchmark::kMillisecond);

void BM_ThresholdOptimisedTdecq(benchmark::State& state)
{
    // Folded noisy PAM4 eye of 127 symbols at 128 samples per UI.
    const int sps = 128;
    const double levels[4] = {-0.3, -0.1, 0.1, 0.3};
    std::vector<double> times, volts;
    std::srand(7);
    for (int i = 0; i < 2 * 127 * sps; ++i) {
        const int symbol = (i / sps * 7 + i / sps / 3) % 4;
        const double noise = 0.01 * ((std::rand() / static_cast<double>(RAND_MAX)) - 0.5);
        times.push_back(static_cast<double>(i % (2 * sps)) / sps);
        volts.push_back(levels[symbol] + noise);
    }
    EyeMeasurements eye;
    TDECQPARAMS s;
    s.oma = 0.6;
    s.eyeStart = 0.0;
    double out[19];
    for (auto _ : state) {
        eye.CalculateTdecq_threshold_optimized(times, volts, {}, s, false, out);
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(BM_ThresholdOptimisedTdecq)->Unit(benchmark::kMillisecond);

}  // namespace
