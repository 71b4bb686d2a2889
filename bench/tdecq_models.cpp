// Timing of the two TDECQ models on a 127-symbol PAM4 cloud at 32 samples
// per symbol, with the settings the TDECQ measurement passes them, and of
// the Gaussian-sum kernel of their error ratios beside its reference, the
// same sums taken term by term with one exp() per bin.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "models/optim_tdecq/optim_tdecq.h"
#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"
#include "models/common/GaussianSum.h"
#include "signal/PRBS.h"

namespace {

struct Cloud {
    std::vector<double> times;
    std::vector<double> amplitudes;
};

// PRBS7 taken two bits a symbol (127 symbols on the levels 0..3), 32 samples
// per symbol, a linear edge over the first 0.2 UI, Gaussian noise of 0.05,
// folded into one unit interval and sorted by time. (The benchmark programs
// link only the library, so the test fixtures' clouds are not at hand.)
const Cloud& cloud()
{
    static const Cloud c = [] {
        const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
        const size_t period = bits.size();
        const int nSymbols = 127;
        const int sps = 32;
        std::vector<double> levels(nSymbols);
        for (int s = 0; s < nSymbols; ++s) {
            const int msb = bits[(2 * static_cast<size_t>(s)) % period] == '1';
            const int lsb = bits[(2 * static_cast<size_t>(s) + 1) % period] == '1';
            levels[static_cast<size_t>(s)] = 2 * msb + lsb;
        }
        std::mt19937 gen(7);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::vector<std::pair<double, double>> points;
        for (int s = 0; s < nSymbols; ++s) {
            const double now = levels[static_cast<size_t>(s)];
            const double before = levels[static_cast<size_t>((s + nSymbols - 1) % nSymbols)];
            for (int j = 0; j < sps; ++j) {
                const double t = static_cast<double>(j) / sps;
                const double v = t < 0.2 ? before + (now - before) * (t / 0.2) : now;
                points.emplace_back(t, v + noise(gen));
            }
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Cloud out;
        for (const auto& p : points) {
            out.times.push_back(p.first);
            out.amplitudes.push_back(p.second);
        }
        return out;
    }();
    return c;
}

std::vector<double> evenlySpaced(double a, double b, int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        v[static_cast<size_t>(k)] = a + (b - a) * k / (n - 1);
    }
    return v;
}

// Grid search: phases eye position +-0.2 UI in steps of 0.01 (41), 1000 bins,
// range(0) lower and upper threshold values around 0.5 and 2.5.
void BM_OptimTdecq(benchmark::State& state)
{
    std::vector<double> times = cloud().times;
    std::vector<double> amps = cloud().amplitudes;
    const int nThresholds = static_cast<int>(state.range(0));
    const double step = 0.1;
    const double th1Start = 0.5 - step * (nThresholds - 1) / 2;
    const double th3Start = 2.5 - step * (nThresholds - 1) / 2;
    // The end sits half a step beyond the last value so the truncated count is exact.
    const double th1End = th1Start + step * (nThresholds - 0.5);
    const double th3End = th3Start + step * (nThresholds - 0.5);
    double out[7];
    for (auto _ : state) {
        optim_tdecq(-0.2, 0.01, 0.2, th1Start, step, th1End, th3Start, step, th3End, times.data(), amps.data(), 1000,
                    static_cast<int>(times.size()), 1.5, 3.0, 0.0, 4.8e-4, 3.414, 1.0, &out[0], &out[1], &out[2],
                    &out[3], &out[4], &out[5], &out[6]);
        benchmark::DoNotOptimize(out[2]);
    }
}
BENCHMARK(BM_OptimTdecq)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Threshold optimisation: 3000 bins, 3 passes from -0.16 .. 0.16 UI in steps
// of 0.04, windows at 0.45 and 0.55 UI +-0.02, range(0) values per threshold.
void BM_TdecqThresholdOptim(benchmark::State& state)
{
    std::vector<double> times = cloud().times;
    std::vector<double> amps = cloud().amplitudes;
    const auto [lo, hi] = std::minmax_element(amps.begin(), amps.end());
    std::vector<double> bins = evenlySpaced(*lo, *hi, 3000);
    const int n = static_cast<int>(state.range(0));
    const double step = 0.1;
    const double half = step * (n - 1) / 2;
    double phase[3] = {-0.16, 0.04, 0.16};
    double th1[3] = {0.5 - half, step, 0.5 + half};
    double th2[3] = {1.5 - half, step, 1.5 + half};
    double th3[3] = {2.5 - half, step, 2.5 + half};
    double windowA[2] = {0.43, 0.47};
    double windowB[2] = {0.53, 0.57};
    double result[17];
    for (auto _ : state) {
        tdecq_threshold_Optim(phase, th1, th2, th3, windowA, windowB, times.data(), amps.data(), bins.data(), 3000, 3,
                              1e-8, 1.5, 3.0, 0.0, 4.8e-4, 3.414, 1.0, static_cast<int>(times.size()), result);
        benchmark::DoNotOptimize(result[0]);
    }
}
BENCHMARK(BM_TdecqThresholdOptim)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The tail masses of the cloud's histogram about the middle threshold on n
// evenly spaced bins, and the noises a search tries for them.
struct Tails {
    std::vector<double> centres;
    std::vector<double> masses;
};

Tails tails(int n)
{
    const std::vector<double>& a = cloud().amplitudes;
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    Tails out;
    out.centres = evenlySpaced(*lo, *hi, n);
    std::vector<double> h(static_cast<size_t>(n), 0.0);
    const double step = (*hi - *lo) / (n - 1);
    for (double v : a) {
        h[static_cast<size_t>(std::lround((v - *lo) / step))] += 1.0 / a.size();
    }
    const size_t split = static_cast<size_t>(n / 2);
    out.masses.assign(h.size(), 0.0);
    double s = 0.0;
    for (size_t i = split; i-- > 0;) {
        out.masses[i] = (s += h[i]);
    }
    s = 0.0;
    for (size_t i = split; i < h.size(); ++i) {
        out.masses[i] = (s += h[i]);
    }
    return out;
}

const double kNoises[] = {0.01, 0.03, 0.05, 0.08, 0.1, 0.12, 0.146, 0.2};

void BM_GaussianSum(benchmark::State& state)
{
    const Tails t = tails(static_cast<int>(state.range(0)));
    const bool even = GaussianSum::EvenlySpaced(t.centres.data(), t.centres.size());
    for (auto _ : state) {
        double total = 0.0;
        for (double sigma : kNoises) {
            const double w = sigma * 1.4142135623730951;
            total += GaussianSum::Sum(t.centres.data(), t.masses.data(), t.masses.size(), 1.5, w, even);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_GaussianSum)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Reference: the same sums term by term.
void BM_GaussianSumTermByTerm(benchmark::State& state)
{
    const Tails t = tails(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double total = 0.0;
        for (double sigma : kNoises) {
            const double w = sigma * 1.4142135623730951;
            double sum = 0.0;
            for (size_t i = 0; i < t.masses.size(); ++i) {
                const double z = (t.centres[i] - 1.5) / w;
                sum += std::exp(-(z * z)) * t.masses[i];
            }
            total += sum;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_GaussianSumTermByTerm)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
