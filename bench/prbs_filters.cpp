// Costs of the pattern generator, the PAM4 pattern recovery and the
// reference-receiver filter construction.

#include <benchmark/benchmark.h>

#include <vector>

#include "signal/Filters.h"
#include "signal/PRBS.h"

static void BM_IdealPrbs16(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PRBS::GetIdealPrbsSequenceNRZ(16));
    }
}
BENCHMARK(BM_IdealPrbs16);

static void BM_Pam4Recovery127(benchmark::State& state)
{
    const std::string b = PRBS::GetIdealPrbsSequenceNRZ(127);
    std::vector<double> record;
    for (size_t i = 0; i < 127; ++i) {
        // Two bits make one of four levels: 1 and 0 give 2, 1 and 1 give 3. The second bit comes
        // from the same sequence 37 places on, wrapping at its end, so i = 100 pairs with bit 10.
        const double level = 2.0 * (b[i] - '0') + (b[(i + 37) % 127] - '0');
        // 32 equal samples per symbol make 4064 in all, without edges or noise. The recovery call
        // receives the symbol count but not the 32.
        record.insert(record.end(), 32, level);
    }
    PRBS prbs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(prbs.GetIdealPrbsSequencePAM4(record, 127, false));
    }
}
BENCHMARK(BM_Pam4Recovery127);

static void BM_DefaultCutoff4(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Filters::GetDefaultCutoff(4, false));
    }
}
BENCHMARK(BM_DefaultCutoff4);

static void BM_BesselThomsonFilter(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The sample period in seconds, about 0.588 ps for 64 samples per symbol, while the rate
    // argument is in GBd.
    const double period = 1.0 / 26.5625e9 / 64;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Filters::GetBesselThomsonFrequencyDomainFilter(26.5625, period, 4, 75.0, false, n, false, 0));
    }
}
// 8128 is 127 * 64, one PRBS7 period at 64 samples per symbol; 65536 is a power of two.
BENCHMARK(BM_BesselThomsonFilter)->Arg(8128)->Arg(65536);

static void BM_GaussianKernel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Filters::GetGaussianFilter(26.5625, 40.0, 64, n, false, 0.2, 50));
    }
}
BENCHMARK(BM_GaussianKernel)->Arg(8128)->Arg(65536);
