// Costs of the mask margin search, the crossing-wander tracker and the
// Touchstone reader on records and files of realistic size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "eye/EyeMask.h"
#include "eye/TIAA.h"
#include "signal/Filters.h"

namespace {

// A noisy NRZ eye folded over 0..2 UI: levels ±0.25 V, crossings at 0.5 and 1.5 UI.
void MakeEye(size_t n, std::vector<double>& t, std::vector<double>& v) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> phase(0.0, 2.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::bernoulli_distribution bit(0.5);
    t.resize(n);
    v.resize(n);
    for (size_t i = 0; i < n; ++i) {
        t[i] = phase(rng);
        const double level = bit(rng) ? 0.25 : -0.25;
        const double edge = std::fabs(std::fmod(t[i], 1.0) - 0.5) < 0.1 ? std::fmod(t[i], 1.0) * 2 - 1 : 1.0;
        v[i] = level * edge + noise(rng);
    }
}

}  // namespace

static void BM_MaskMarginSearch(benchmark::State& state) {
    std::vector<double> t, v;
    MakeEye(static_cast<size_t>(state.range(0)), t, v);
    EyeMask mask;
    for (auto _ : state) {
        int failing = 0;
        double margin = 0;
        mask.FindMaxMargin(t, v, static_cast<int>(t.size()), 1e-3, &failing, &margin, 0.5, 0.25, -0.25, 0.2, 0.4,
                           0.6, 0.8, 0, 0, 0, -0.1, 0.1, -0.4, 0.4, 0, 0);
        benchmark::DoNotOptimize(margin);
    }
}
BENCHMARK(BM_MaskMarginSearch)->Arg(100000);

static void BM_CrossingWander(benchmark::State& state) {
    std::vector<double> t, v;
    MakeEye(static_cast<size_t>(state.range(0)), t, v);
    TIAA tiaa;
    std::vector<double> results(1024);
    for (auto _ : state) {
        int count = 0;
        double lo = 0, hi = 0;
        tiaa.GetTIA(t, v, static_cast<int>(t.size()), 0.25, -0.25, 1.5, 0.0, 1024, 256, results.data(),
                    static_cast<int>(results.size()), &count, &lo, &hi);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_CrossingWander)->Arg(200000);

static void BM_ReadFourPortFile(benchmark::State& state) {
    // A folder of its own, so no fixed name in /tmp is written through.
    char folder[] = "/tmp/orlisca_bench_XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/channel.s4p";
    {
        std::ofstream out(path);
        out << "! benchmark file\n# GHz S RI R 50\n";
        for (int k = 1; k <= state.range(0); ++k) {
            out << 0.01 * k;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) out << " 0." << (r + 1) << (c + 1) << " -0.0" << k % 10;
                out << "\n";
            }
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Filters::loadSparamFile(path, Filters::PortOrder12_34, 0, 0.0));
    }
    std::remove(path.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_ReadFourPortFile)->Arg(2000);
