// Harmonic and intermodulation distortion on demand: THD of the spectrum the
// frequency engine holds, THD of a repeating pattern given as vectors, the
// intermodulation products of a two-tone signal and the repeating factor of a
// 64-bit pattern word.

#include <cstdint>
#include <limits>
#include <utility>

#include "scope/api/QXDSOAPI.h"

namespace {

// The value every result of a distortion that cannot be measured carries.
constexpr double kNoDistortion = QXDSOAPI::kNotMeasured;

}  // namespace

double QXDSOAPI::GetTHD(int harmonics, E_THD_MODE mode) {
    try {
        return frequencyMeasurements.CalculateTHD(configuration.patternLength, harmonics, mode);
    } catch (...) {
        return kNoDistortion;
    }
}

double QXDSOAPI::GetTHD(std::vector<double> times, std::vector<double> values, unsigned long word, int harmonics,
                        E_THD_MODE mode, bool recompute) {
    try {
        int fundamental = static_cast<int>(configuration.clockMode) == 3 ? GetRepeatingFactor(word)
                                                                          : configuration.patternLength / 2;
        if (fundamental == 0) {
            fundamental = 1;
        }
        PatternMeasurements::THDPARAMS params;
        params.fundamentalBin = fundamental;
        params.rawSamples = configuration.patternProcessing;
        params.harmonicCount = harmonics;
        params.mode = mode;
        return patternMeasurements.CalculateTHD(std::move(times), std::move(values), params, recompute);
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

_IMDResult QXDSOAPI::GetIMD(int order, double f1GHz, double f2GHz) {
    try {
        return frequencyMeasurements.CalculateIMD(order, f1GHz, f2GHz);
    } catch (...) {
        return _IMDResult{kNoDistortion, kNoDistortion, kNoDistortion};
    }
}

int QXDSOAPI::GetRepeatingFactor(unsigned long word) {
    const uint64_t w = static_cast<uint64_t>(word);
    for (int e = 1; e <= 32; e *= 2) {
        const uint64_t period = w >> (64 - e);
        uint64_t repeated = 0;
        for (int k = 0; k < 64 / e; ++k) {
            repeated = (repeated << e) | period;
        }
        if (repeated == w) {
            return 64 / e;
        }
    }
    return 1;
}
