// Costs of locating an eye in a folded record, of the NRZ measurement set on
// it and of the box search behind the jitter and PAM4 width measurements,
// with a plain 2-D histogram of the same samples into the same grid as the
// reference the location and the measurements are held against.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "signal/PRBS.h"

namespace {

// A PRBS7 NRZ eye, levels 0 and 1 V, 0.4-UI edges, 10 mV noise, the given
// phases per UI, folded to 0 ... 2 UI with the crossings at 0, 1 and 2 UI.
void NrzEyeAt(int phases, std::vector<double>& times, std::vector<double>& volts)
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(127);
    const size_t n = bits.size();
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.01);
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

// The same at 128 phases per UI (32512 samples).
void NrzEye(std::vector<double>& times, std::vector<double>& volts) { NrzEyeAt(128, times, volts); }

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

// A folded NRZ record of 16384 samples as an equivalent-time scope takes
// them: PRBS7 bits at random phases over 0 ... 2 UI, levels 0 and 1 V,
// 0.4-UI edges, 10 mV noise.
void NrzEye16k(std::vector<double>& times, std::vector<double>& volts)
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(127);
    const size_t n = bits.size();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> phase(0.0, 2.0);
    std::uniform_int_distribution<size_t> bit(0, n - 1);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (int i = 0; i < 16384; ++i) {
        const double t = phase(rng);
        const size_t k = bit(rng);
        const double before = bits[(k + n - 1) % n] - '0';
        const double now = bits[k] - '0';
        const double after = bits[(k + 1) % n] - '0';
        const double u = t - std::floor(t);
        double v = now;
        if (u < 0.2) v = before + (now - before) * (u + 0.2) / 0.4;
        if (u > 0.8) v = now + (after - now) * (u - 0.8) / 0.4;
        times.push_back(t);
        volts.push_back(v + noise(rng));
    }
}

// Eye location and the NRZ measurement set, as a host runs them on every
// acquisition.
void BM_LocationAndNrzSet(benchmark::State& state)
{
    std::vector<double> t, v;
    NrzEye16k(t, v);
    auto eye = std::make_unique<EyeMeasurements>();
    const double rate = 25.0;
    for (auto _ : state) {
        eye->InitializeData(t, v, static_cast<int>(t.size()), rate, 0.2, 0.8, 20, NRZ, 0);
        const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);
        double one = 0, zero = 0, sOne = 0, sZero = 0;
        const double amplitude = eye->CalculateEyeAmplitudeNrz(t, v, m, &one, &zero, &sOne, &sZero);
        double innerTop = 0, innerBase = 0, height = 0;
        eye->CalculateEyeHeightNrz(t, v, 0, m, &innerTop, &innerBase, &height, &one, &zero, &sOne, &sZero);
        double top = 0, base = 0, topBase = 0;
        eye->CalculateTopBase(t, v, static_cast<int>(t.size()), m, &top, &base, &topBase);
        double crossingTime = 0, crossingLevel = 0;
        eye->CalculateCrossingNRZ(t, v, m, top, base, &crossingTime, &crossingLevel);
        double snr = 0;
        eye->CalculateSNR(t, v, m, one, zero, 0, &snr);
        double pp = 0, start = 0, end = 0, rms = 0;
        eye->CalculateJitterNrz(t, v, m, rate, crossingLevel, &pp, &start, &end, &rms);
        double fall = 0, rise = 0, fs = 0, fe = 0, rs = 0, re = 0;
        eye->CalculateRiseFallTime(t, v, 0, m, rate, amplitude, zero, 0.2, 0.8, &fall, &rise, &fs, &fe, &rs, &re);
        double omaOne = 0, omaZero = 0;
        const double oma = eye->CalculateOma(20, t, v, m, &omaOne, &omaZero);
        double a0 = 0;
        eye->CalculateOpticalA0(t, v, m, a0);
        benchmark::DoNotOptimize(pp + rise + oma + a0 + snr + height);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_LocationAndNrzSet)->Unit(benchmark::kMicrosecond);

// Reference: a plain 2-D histogram of the same samples into the same 181 x 81
// grid, done the way numpy's histogram2d does it: the range of each axis,
// evenly spaced edges, each coordinate's bin found among the edges (the last
// edge closing the last bin), one count per sample.
void BM_Histogram2dReference(benchmark::State& state)
{
    std::vector<double> t, v;
    NrzEye16k(t, v);
    const int nx = EyeMeasurements::kMatrixColumns;
    const int ny = EyeMeasurements::kMatrixRows;
    std::vector<int> counts(static_cast<size_t>(nx * ny));
    auto edgesOf = [](const std::vector<double>& x, int bins) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        std::vector<double> e(static_cast<size_t>(bins) + 1);
        for (int k = 0; k <= bins; ++k) {
            e[static_cast<size_t>(k)] = *lo + (*hi - *lo) * k / bins;
        }
        return e;
    };
    auto binOf = [](const std::vector<double>& e, double x) {
        if (x == e.back()) {
            return static_cast<int>(e.size()) - 2;
        }
        return static_cast<int>(std::upper_bound(e.begin(), e.end(), x) - e.begin()) - 1;
    };
    for (auto _ : state) {
        const std::vector<double> ex = edgesOf(t, nx);
        const std::vector<double> ey = edgesOf(v, ny);
        std::fill(counts.begin(), counts.end(), 0);
        for (size_t i = 0; i < t.size(); ++i) {
            const int c = binOf(ex, t[i]);
            const int r = binOf(ey, v[i]);
            if (c >= 0 && c < nx && r >= 0 && r < ny) {
                counts[static_cast<size_t>(c * ny + r)] += 1;
            }
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_Histogram2dReference)->Unit(benchmark::kMicrosecond);

}  // namespace
