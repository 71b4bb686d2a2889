// Speed of the transform and the circular convolution on record lengths the
// eye and filter code use (2^14 and 2^16 points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"

namespace {

std::vector<double> Record(size_t n) {
    std::vector<double> v(n);
    uint32_t s = 0x5eed;
    for (size_t i = 0; i < n; ++i) {
        // The unsigned product wraps modulo 2^32, which is the generator's modulus. The level is
        // taken from the top bit because the low bits of such a generator repeat after short
        // periods.
        s = s * 1664525u + 1013904223u;
        v[i] = (s >> 31) ? 0.25 : -0.25;
    }
    return v;
}

void BM_Forward(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> r = Record(static_cast<size_t>(n));
    const std::vector<std::complex<double>> input(r.begin(), r.end());
    std::vector<std::complex<double>> x;
    for (auto _ : state) {
        state.PauseTiming();  // a fresh record each time, so values never grow
        // After the first pass x already has the right size, so the assignment reuses its storage.
        x = input;
        state.ResumeTiming();
        benchmark::DoNotOptimize(FFT_IFFT::Forward(x.data(), n));
        // Makes the compiler treat the transformed values in x as read, so their stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CircularConv(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<double> signal = Record(n);
    std::vector<double> kernel(64);
    // A decaying exponential with a constant of 8 samples: 0.125 at i = 0, about 0.046 at i = 8,
    // and a sum of about 1.06.
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = std::exp(-static_cast<double>(i) / 8.0) / 8.0;
    for (auto _ : state) benchmark::DoNotOptimize(Convolution::CircularConv(signal, kernel));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(BM_Forward)->Arg(1 << 14)->Arg(1 << 16);
BENCHMARK(BM_CircularConv)->Arg(1 << 14)->Arg(1 << 16);
