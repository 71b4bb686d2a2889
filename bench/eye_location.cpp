// Costs of locating an eye in a folded record and of the box search behind
// the jitter and PAM4 width measurements.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "signal/PRBS.h"

namespace {

// A PRBS7 NRZ eye, levels 0 and 1 V, 0.4-UI edges, 10 mV noise, 128 phases per
// UI, folded to 0 ... 2 UI with the crossings at 0, 1 and 2 UI.
void NrzEye(std::vector<double>& times, std::vector<double>& volts)
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(127);
    const size_t n = bits.size();
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    const int phases = 128;
    for (size_t k = 0; k < n; ++k) {
        const double before = bits[(k + n - 1) % n] - '0';
        const double now = bits[k] - '0';
        const double after = bits[(k + 1) % n] - '0';
        for (int p = 0; p < phases; ++p) {
            const double t = static_cast<double>(p) / phases;
            double v = now;
            if (t < 0.2) v = before + (now - before) * (t + 0.2) / 0.4;
            if (t > 0.8) v = now + (after - now) * (t - 0.8) / 0.4;
            v += noise(rng);
            times.push_back(t);
            volts.push_back(v);
            times.push_back(t + 1.0);
            volts.push_back(v);
        }
    }
}

void BM_LocateNrzEye(benchmark::State& state)
{
    std::vector<double> t, v;
    NrzEye(t, v);
    auto eye = std::make_unique<EyeMeasurements>();
    for (auto _ : state) {
        eye->InitializeData(t, v, static_cast<int>(t.size()), 25.0, 0.2, 0.8, 20, NRZ, 0);
        benchmark::DoNotOptimize(eye->DoInitMeasurements({}, 0, {}, false, false));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_LocateNrzEye)->Unit(benchmark::kMicrosecond);

void BM_NrzJitter(benchmark::State& state)
{
    std::vector<double> t, v;
    NrzEye(t, v);
    auto eye = std::make_unique<EyeMeasurements>();
    eye->InitializeData(t, v, static_cast<int>(t.size()), 25.0, 0.2, 0.8, 20, NRZ, 0);
    const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);
    double pp = 0, start = 0, end = 0, rms = 0;
    for (auto _ : state) {
        eye->CalculateJitterNrz(t, v, m, 25.0, 0.5, &pp, &start, &end, &rms);
        benchmark::DoNotOptimize(pp);
    }
}
BENCHMARK(BM_NrzJitter)->Unit(benchmark::kMicrosecond);

}  // namespace
