#pragma once
// The PRBS7 capture of the pattern benchmarks: 16,384 samples of one period
// at ±0.25 V with linear edges, optional Gaussian timing jitter of every
// sample and Gaussian voltage noise, from a seeded std::mt19937.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "signal/PRBS.h"

namespace bench {

constexpr int kPrbs7Length = 127;
constexpr size_t kPrbs7Samples = 16384;

struct Prbs7Capture {
    std::vector<double> x;  // pattern phase, k / 16384
    std::vector<double> y;  // volts
};

inline Prbs7Capture MakePrbs7Capture(double edgeUi, double noiseSigma, double jitterUi, uint32_t seed)
{
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, noiseSigma > 0.0 ? noiseSigma : 1.0);
    std::normal_distribution<double> jitter(0.0, jitterUi > 0.0 ? jitterUi : 1.0);
    auto level = [&](long long j) {
        return bits[static_cast<size_t>(((j % kPrbs7Length) + kPrbs7Length) % kPrbs7Length)] == '1' ? 0.25 : -0.25;
    };
    Prbs7Capture c;
    for (size_t k = 0; k < kPrbs7Samples; ++k) {
        const double phase = static_cast<double>(k) / kPrbs7Samples;
        double t = phase * kPrbs7Length;
        if (jitterUi > 0.0) {
            t -= jitter(generator);
        }
        const long long j = static_cast<long long>(std::floor(t));
        double y = level(j - 1);
        for (long long m = j; m <= j + 1; ++m) {
            y += (level(m) - level(m - 1)) * std::clamp((t - m) / edgeUi + 0.5, 0.0, 1.0);
        }
        if (noiseSigma > 0.0) {
            y += noise(generator);
        }
        c.x.push_back(phase);
        c.y.push_back(y);
    }
    return c;
}

}  // namespace bench
