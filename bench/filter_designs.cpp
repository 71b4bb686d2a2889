// Costs of the filter designs on one pattern period: CTLE responses, DFE and
// FFE least squares and the normalising filter.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "signal/Filters.h"
#include "signal/PRBS.h"

namespace {

// One period of a PRBS7 NRZ record through a slow Gaussian channel, with
// short linear edges.
std::vector<double> SlowPrbs7(int samplesPerUI)
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(127);
    std::vector<double> record;
    for (char b : bits) {
        // Each bit is held for samplesPerUI equal samples, so 16 samples per UI give 127 * 16 =
        // 2032 samples with vertical steps. The edges get their slope only from the filter below,
        // which changes the record in place.
        record.insert(record.end(), static_cast<size_t>(samplesPerUI), b == '1' ? 0.25 : -0.25);
    }
    Filters::ApplyGaussianFilter(&record, 26.5625, 15.0, samplesPerUI);
    return record;
}

}  // namespace

static void BM_CtleIeeePeaking(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Filters::GetCTLEFilter_IEEE802_3bs(53.125, 32, static_cast<double>(state.range(0))));
    }
}
BENCHMARK(BM_CtleIeeePeaking)->Arg(3)->Arg(9);

static void BM_DfeEstimated(benchmark::State& state)
{
    const std::vector<double> w = SlowPrbs7(16);
    Filters filters;
    for (auto _ : state) {
        // The vector's length carries the tap count, 1 or 5. Taps and delay are made anew on each
        // pass, so no pass starts from the values of the one before, and this small allocation is
        // part of the measured time.
        std::vector<double> taps(static_cast<size_t>(state.range(0)), 0.0);
        double delay = 0.0;
        benchmark::DoNotOptimize(filters.GetApplyDfe(w, 127, 16, 26.5625, delay, taps, NRZ, false));
    }
}
BENCHMARK(BM_DfeEstimated)->Arg(1)->Arg(5);

static void BM_FfeDesign(benchmark::State& state)
{
    const std::vector<double> w = SlowPrbs7(16);
    Filters filters;
    for (auto _ : state) {
        // The 127 symbols and 16 samples per symbol must match the record from SlowPrbs7(16),
        // whose length is their product.
        benchmark::DoNotOptimize(filters.GetFFEAutomaticCoefficients(w, 26.5625, 127, 16,
                                                                     static_cast<int>(state.range(0)), 1, NRZ, false));
    }
}
BENCHMARK(BM_FfeDesign)->Arg(5)->Arg(15);

static void BM_NormalizingFilter(benchmark::State& state)
{
    const int spu = static_cast<int>(state.range(0));
    const std::vector<double> w = SlowPrbs7(spu);
    std::vector<double> timePs(w.size());
    for (size_t i = 0; i < timePs.size(); ++i) {
        // Sample times in picoseconds: a symbol at 26.5625 GBd lasts 1000 / 26.5625 = 37.65 ps, so
        // 16 samples per symbol lie 2.35 ps apart.
        timePs[i] = static_cast<double>(i) * (1000.0 / 26.5625) / spu;
    }
    // The same sequence that SlowPrbs7 modulates, so the symbols agree with the waveform bit for
    // bit.
    const std::string symbols = PRBS::GetIdealPrbsSequenceNRZ(127);
    Filters filters;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filters.GenerateNormalizingFilter(w, timePs, 26.5625, spu, 127, 0.4, NRZ, symbols,
                                                                   true, false, false, true, 30));
    }
}
BENCHMARK(BM_NormalizingFilter)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
