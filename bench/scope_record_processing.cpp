// Costs of the scope record processing on records of 16384 samples: the
// pattern-lock test, the pattern alignment, the crossing-wander correction and
// the step edge alignment.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scope/api/QXDSOAPI.h"

namespace {

constexpr int kSamples = 16384;

// One period of the PRBS7 as 0/1.
std::vector<int> Prbs7() {
    std::vector<int> bits;
    // Any character other than '1' counts as 0. FillLockedRecord indexes this vector with values
    // up to patternLength - 1, so the pattern length must not exceed the number of bits returned.
    for (const char ch : PRBS::GetIdealPrbsSequenceNRZ(7)) bits.push_back(ch == '1' ? 1 : 0);
    return bits;
}

// An NRZ PRBS7 record on the default equivalent-time axis, linear edges of
// 0.3 UI, the symbol boundaries at eye time 0.3.
void FillLockedRecord(QXDSOAPI& api) {
    // The length has to be set before CalculateXValues, which takes no arguments and prepares the
    // phases read below.
    api.recordLength = kSamples;
    api.currentCoding = NRZ;
    api.CalculateXValues();
    const int n = api.recordLength;
    const int p = api.configuration.patternLength;
    const std::vector<int> bits = Prbs7();
    for (int i = 0; i < n; ++i) {
        // Phase times p is the position in UI. Subtracting 0.3 moves the symbol boundary there,
        // and adding p keeps the fmod argument positive: with p = 127, phase 0 gives s = 126.7,
        // hence bit 126 at u = 0.7.
        double s = std::fmod(api.patternPhase[static_cast<size_t>(i)] * p - 0.3 + p, p);
        const int k = static_cast<int>(s) % p;
        const double u = s - k;
        const double here = bits[static_cast<size_t>(k)] ? 0.25 : -0.25;
        const double before = bits[static_cast<size_t>((k + p - 1) % p)] ? 0.25 : -0.25;
        const double after = bits[static_cast<size_t>((k + 1) % p)] ? 0.25 : -0.25;
        double v = here;
        // Each edge is split between two symbols: its first half lies in the last 0.15 UI of one,
        // its second half in the first 0.15 UI of the next. For a 0 to 1 change v is -0.25 at u =
        // 0.85, 0 at the boundary and 0.25 at u = 0.15, so the halves meet without a jump.
        if (u < 0.15) {
            v = before + (here - before) * (0.5 + u / 0.3);
        } else if (u > 0.85) {
            v = here + (after - here) * (u - 0.85) / 0.3;
        }
        // The record is stored twice, at i and at n + i, so voltage must already hold 2n values
        // here.
        api.voltage[static_cast<size_t>(i)] = api.voltage[static_cast<size_t>(n + i)] = v;
    }
    // n / p is an integer division: 16384 samples over 127 symbols give 129.
    api.gaussianKernel = Filters::GetGaussianFilter(api.configuration.dataRate, 80.0, n / p, n, false, 0.2, 50.0);
}

void BM_ValidatePatternLock(benchmark::State& state) {
    QXDSOAPI api;
    FillLockedRecord(api);
    for (auto _ : state) {
        benchmark::DoNotOptimize(api.ValidatePatternLock());
    }
}
BENCHMARK(BM_ValidatePatternLock)->Unit(benchmark::kMillisecond);

void BM_CorrectAndAlignSequence(benchmark::State& state) {
    QXDSOAPI api;
    FillLockedRecord(api);
    const std::vector<double> eye = api.eyeTime, volts = api.voltage, phase = api.patternPhase;
    for (auto _ : state) {
        // The call receives copies, so each pass aligns the same unaligned record. The three
        // copies are timed too.
        std::vector<double> e = eye, v = volts, p = phase;
        api.CorrectAndAlignSequence(e, v, p, kSamples);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_CorrectAndAlignSequence)->Unit(benchmark::kMillisecond);

void BM_ApplyWander(benchmark::State& state) {
    QXDSOAPI api;
    FillLockedRecord(api);
    const std::vector<double> eye = api.eyeTime, phase = api.patternPhase;
    for (auto _ : state) {
        // ApplyWander works on the members, so both axes are put back first; otherwise a pass
        // could start from the result of the one before.
        api.eyeTime = eye;
        api.patternPhase = phase;
        api.ApplyWander();
        benchmark::DoNotOptimize(api.eyeTime.data());
    }
}
BENCHMARK(BM_ApplyWander)->Unit(benchmark::kMillisecond);

void BM_AlignByEdge(benchmark::State& state) {
    QXDSOAPI api;
    // A 40-sample rise at sample 5000 and a slow way back; the reference
    // rises from its first sample.
    auto step = [](int start) {
        std::vector<double> v(kSamples, 0.0);
        for (int k = 0; k < 9000; ++k) {
            // The level climbs by 1/40 a sample, stays at 1 up to k = 6000 and falls to 0 over the
            // next 3000, so k = 7500 gives 0.5. The modulo below wraps a step that would run past
            // the end of the record.
            const double level = k < 40 ? k / 40.0 : (k < 6000 ? 1.0 : 1.0 - (k - 6000) / 3000.0);
            v[static_cast<size_t>((start + k) % kSamples)] = level;
        }
        return v;
    };
    api.tdrReference = step(0);
    // Three taps centred on index 0, with the last entry standing for index -1 in circular order.
    // They sum to 1, so the smoothing keeps the level, and their symmetry adds no shift.
    api.tdrKernel.assign(kSamples, 0.0);
    api.tdrKernel[0] = 0.5;
    api.tdrKernel[1] = api.tdrKernel[kSamples - 1] = 0.25;
    const std::vector<double> record = step(5000);
    for (auto _ : state) {
        std::vector<double> r = record;
        api.AlignByEdge(r);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_AlignByEdge)->Unit(benchmark::kMillisecond);

}  // namespace
