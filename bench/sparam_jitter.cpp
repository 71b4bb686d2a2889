// Costs of the S-parameter resampling and impulse response, the PAM4 TIE and
// random-jitter model and the periodic-jitter spur removal.

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "models/GenerateTIERJ_PAM4/GenerateTIERJ_PAM4.h"
#include "models/interpolate_Sparameters/interpolate_Sparameters.h"
#include "signal/Filters.h"

namespace {

const double kPi = 3.14159265358979323846;

// A lossy 50 ps line sampled every 50 MHz up to 50 GHz.
Filters::SparamMap Channel()
{
    Filters::SparamMap map;
    for (int k = 1; k <= 1000; ++k) {
        const double f = k * 50e6;
        // The magnitude falls to exp(-1.25), about 0.29 or -10.9 dB, at 50 GHz. The phase turns by
        // half a cycle for every 10 GHz, since 10 GHz times 50 ps is 0.5. The first point is 50
        // MHz, so the map has no value at zero frequency.
        map[f] = std::polar(std::exp(-f / 40e9), -2.0 * kPi * f * 50e-12);
    }
    return map;
}

}  // namespace

static void BM_InterpolateSparameters1000To8192(benchmark::State& state)
{
    // The interpolation takes plain arrays and their lengths, so the map is split into frequencies
    // and values before timing starts.
    std::vector<double> f;
    std::vector<std::complex<double>> s;
    for (const auto& p : Channel()) {
        f.push_back(p.first);
        s.push_back(p.second);
    }
    std::vector<double> g(8192);
    for (size_t j = 0; j < g.size(); ++j) {
        // The targets are about 6.1 MHz apart, from 0 to just under 50 GHz. The first nine, up to
        // 48.8 MHz, lie below the lowest source point, so the run also covers targets outside the
        // source range; none lies above it.
        g[j] = j * 50e9 / 8192;
    }
    std::vector<std::complex<double>> out(g.size());
    for (auto _ : state) {
        interpolate_Sparameters(f.data(), s.data(), g.data(), out.data(), static_cast<int>(f.size()),
                                static_cast<int>(g.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_InterpolateSparameters1000To8192);

static void BM_SparamImpulseResponse16k(benchmark::State& state)
{
    const Filters::SparamMap map = Channel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Filters::ConvertSparamFilterDataToImpulseResponse(25.0, 127 * 128, 127, map, false, 30, 45, false, 0));
    }
}
BENCHMARK(BM_SparamImpulseResponse16k);

static void BM_TieRj127x128(benchmark::State& state)
{
    // A 10 GBd clock-like pattern with sine-shaped edges, 128 samples per UI.
    const int n = 127 * 128;
    std::vector<double> t(n), s(n), r(n), tie(n), index(n);
    for (int i = 0; i < n; ++i) {
        t[i] = i * 1e-10 / 128;
        // A sine period of 256 samples is two UI, so the reference crosses zero once per UI. The
        // signal lags it by 0.3 sample, which at 100 ps / 128 per sample is about 0.23 ps at every
        // crossing.
        r[i] = std::sin(2.0 * kPi * i / 256.0);
        s[i] = std::sin(2.0 * kPi * (i - 0.3) / 256.0);
    }
    double rj = 0.0;
    for (auto _ : state) {
        GenerateTIERJ_PAM4(t.data(), s.data(), r.data(), 10.0, 0.1, tie.data(), index.data(), &rj, n);
        benchmark::DoNotOptimize(rj);
    }
}
BENCHMARK(BM_TieRj127x128);

static void BM_RemovePj64Blocks(benchmark::State& state)
{
    // 1 GBd, 10 symbols, 6400 MHz strobe: a stretch of 16384 samples qualifies.
    std::vector<double> record(512 * 64 - 2);
    for (size_t i = 0; i < record.size(); ++i) {
        // The tones have 16 and 100 cycles per 1024 samples, the second 20 dB weaker. A stretch of
        // 16384 samples holds exactly 256 and 1600 cycles, so both fall on whole bins of a
        // transform of that length.
        record[i] = std::cos(2.0 * kPi * 16.0 * i / 1024.0) + 0.1 * std::cos(2.0 * kPi * 100.0 * i / 1024.0);
    }
    for (auto _ : state) {
        // Remove_PJ gets a pointer to the record, so each pass hands it a new copy with both tones
        // still present; the copy is timed as well.
        std::vector<double> x = record;
        Filters::Remove_PJ(&x, 10, 64, 1.0, 6400.0);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_RemovePj64Blocks);
