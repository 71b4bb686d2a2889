#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A locked record folded onto one pattern period draws a clean waveform: at
// any phase the samples sit on one level or on one edge. The test bins the
// period, picks the bins of largest voltage spread and asks whether around
// them every voltage band stays within less than a symbol of phase.

namespace {

constexpr int kRounds = 45;
constexpr double kRoundFactor = 0.95;
constexpr double kBinGuard = 1e-10;
constexpr double kBandSpanLimit = 0.95;  // symbols

// Odd patterns, doubled patterns and whole multiples of a PRBS period use
// 7 bins per symbol and 7 voltage bands; other even patterns 8 and 16.
bool CoarseGrid(int patternLength, bool flag) {
    return patternLength % 2 != 0 || flag || PRBS::CheckIfPRBSMultiple(patternLength) > 0;
}

struct PhaseBin {
    long long index;
    double hi;
    double lo;
};

// The local check on the common length of x and y.
bool BandsStayWithinSymbol(const std::vector<double>& x, const std::vector<double>& y, int patternLength,
                           double centre, double yMin, double yMax, bool flag) {
    const int bands = CoarseGrid(patternLength, flag) ? 7 : 16;
    const double halfWindow = 0.5 / patternLength;
    const double bandWidth = (yMax - yMin + kBinGuard) / bands;
    double maxPhase[16];
    double minPhase[16];
    bool used[16] = {};
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t j = 0; j < count; ++j) {
        const double phase = x[j];
        if (!(phase > centre - halfWindow && phase < centre + halfWindow)) {
            continue;
        }
        const double band = std::floor((y[j] - yMin) / bandWidth);
        if (!(band >= 0.0 && band < bands)) {
            continue;  // outside the given voltage range, or not a number
        }
        const int h = static_cast<int>(band);
        if (!used[h]) {
            used[h] = true;
            maxPhase[h] = minPhase[h] = phase;
        } else {
            maxPhase[h] = std::max(maxPhase[h], phase);
            minPhase[h] = std::min(minPhase[h], phase);
        }
    }
    const double limit = kBandSpanLimit / patternLength;
    for (int h = 0; h < bands; ++h) {
        if (used[h] && maxPhase[h] - minPhase[h] > limit) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool QXDSOAPI::ValidatePatternLock(std::vector<double> x, std::vector<double> y, int patternLength, bool flag) {
    if (configuration.lockValidationOff || x.empty() || y.empty() || patternLength <= 0) {
        return false;
    }
    const long long binCount = static_cast<long long>(CoarseGrid(patternLength, flag) ? 7 : 8) * patternLength;
    const auto xRange = std::minmax_element(x.begin(), x.end());
    const auto yRange = std::minmax_element(y.begin(), y.end());
    const double xMin = *xRange.first;
    const double yMin = *yRange.first;
    const double yMax = *yRange.second;
    const double span = yMax - yMin;
    const double width = (*xRange.second - xMin + kBinGuard) / static_cast<double>(binCount);

    // Global binning of the first B samples; only bins that receive a sample
    // are kept, in ascending bin order.
    const std::size_t binned = static_cast<std::size_t>(
        std::min<long long>(binCount, static_cast<long long>(std::min(x.size(), y.size()))));
    std::vector<PhaseBin> bins;
    bins.reserve(binned);
    for (std::size_t j = 0; j < binned; ++j) {
        const double k = std::floor((x[j] - xMin) / width);
        if (!(k >= 0.0 && k < static_cast<double>(binCount)) || std::isnan(y[j])) {
            continue;
        }
        bins.push_back({static_cast<long long>(k), y[j], y[j]});
    }
    std::sort(bins.begin(), bins.end(), [](const PhaseBin& a, const PhaseBin& b) { return a.index < b.index; });
    std::vector<PhaseBin> merged;
    for (const PhaseBin& bin : bins) {
        if (!merged.empty() && merged.back().index == bin.index) {
            merged.back().hi = std::max(merged.back().hi, bin.hi);
            merged.back().lo = std::min(merged.back().lo, bin.lo);
        } else {
            merged.push_back(bin);
        }
    }

    double factor = 1.0;
    for (int round = 0; round < kRounds; ++round) {
        factor *= kRoundFactor;
        const double threshold = span * factor;
        bool checked = false;
        for (const PhaseBin& bin : merged) {
            if (!(bin.hi - bin.lo > threshold)) {
                continue;
            }
            checked = true;
            const double centre = xMin + (static_cast<double>(bin.index) + 0.5) * width;
            if (!BandsStayWithinSymbol(x, y, patternLength, centre, yMin, yMax, flag)) {
                return false;
            }
        }
        if (checked) {
            return true;
        }
    }
    return true;
}

bool QXDSOAPI::ValidatePatternLock(std::vector<double> x, std::vector<double> y) {
    return ValidatePatternLock(std::move(x), std::move(y), configuration.patternLength,
                               configuration.doubledQPattern);
}

bool QXDSOAPI::ValidatePatternLock() {
    return ValidatePatternLock(patternPhase, voltage, configuration.patternLength, false);
}

bool QXDSOAPI::CheckPatternXValue(std::vector<double> x, std::vector<double> y, int patternLength, double centre,
                                  double yMin, double yMax, bool flag) {
    if (patternLength <= 0) {
        return true;  // no window around the centre holds a sample
    }
    return BandsStayWithinSymbol(x, y, patternLength, centre, yMin, yMax, flag);
}
