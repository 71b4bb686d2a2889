#include <algorithm>
#include <cmath>

#include "scope/api/QXDSOAPI.h"
#include "scope/api/RecordLayout.h"

// Crossing wander: the timing of the sampled signal drifts against the strobe
// over a long record. The crossing is tracked in overlapping windows and every
// sample is moved so that the crossing of its window lands on 0.5 UI.

namespace {

using recordlayout::Frac;

constexpr int kWindow = 1024;
constexpr int kStep = 256;
constexpr double kOffset = 80.5;  // keeps the sum positive; the half centres the crossing

// The level half-way between the record's own upper and lower levels: the
// means of the samples above and below the middle of the record's range.
// NaN samples are passed over; a record without both halves gives NaN.
double MidLevel(const std::vector<double>& volts, std::size_t n) {
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(volts[i])) continue;
        lowest = std::min(lowest, volts[i]);
        highest = std::max(highest, volts[i]);
    }
    const double split = 0.5 * (lowest + highest);
    double upper = 0, lower = 0;
    std::size_t above = 0, below = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = volts[i];
        if (v > split) {
            upper += v;
            ++above;
        } else if (v <= split) {
            lower += v;
            ++below;
        }
    }
    if (above == 0 || below == 0) return std::nan("");
    return 0.5 * (upper / static_cast<double>(above) + lower / static_cast<double>(below));
}

}  // namespace

void QXDSOAPI::ApplyWander() {
    const int half = eyeAnalysisLength / 2;
    const std::size_t n = recordLength > 0 ? static_cast<std::size_t>(recordLength) : 0;
    const int patternLength = configuration.patternLength;
    if (half <= 0 || n < 4096 || n < static_cast<std::size_t>(half) || patternLength <= 0 ||
        eyeTime.size() < 2 * n || patternPhase.size() < n || voltage.size() < n) {
        return;
    }

    // The short eye that locates the crossing: the first half-length samples, twice.
    const std::size_t shortLength = static_cast<std::size_t>(half);
    std::vector<double> shortTimes(2 * shortLength);
    std::vector<double> shortVolts(2 * shortLength);
    for (std::size_t i = 0; i < shortLength; ++i) {
        shortTimes[i] = eyeTime[i];
        shortTimes[shortLength + i] = eyeTime[i] + 1.0;
        shortVolts[i] = shortVolts[shortLength + i] = voltage[i];
    }
    windowCount = 0;
    eyeMeasurements.InitializeData(shortTimes, shortVolts, 2 * half, configuration.dataRate,
                                   configuration.nrzWindowStart, configuration.nrzWindowEnd,
                                   configuration.levelWindow, static_cast<E_SIGNAL_CODING>(currentCoding),
                                   configuration.eyeAnalysisSetting);
    // The eye is located on the short eye as loaded, without the engine's
    // filter-and-resample pass: that pass takes one period of the length of
    // the phase vector (the whole record) and would pad the 4096 loaded
    // samples with zeros and sort them by phases of other samples; with only
    // the short eye's phases the record's Gaussian kernel, built for the
    // whole record, no longer fits. Either way the located eye, and with it
    // the crossing, would be wrong (often 0).
    locatedEye = eyeMeasurements.DoInitMeasurements(patternPhase, patternLength, gaussianKernel, false, false);
    eyeMeasurements.CalculateCrossingNRZ(shortTimes, shortVolts, locatedEye, locatedEye.maxVoltage,
                                         locatedEye.minVoltage, &crossingTime, &crossingLevel);
    // The tracker follows the crossing at the record's mid level. The level
    // found in the short eye depends on where its located eyes end; on a
    // sparse eye with single-row level traces an eye can run along the trace
    // past the crossing, and a crossing level near a level puts the tracker's
    // samples on the two edges instead of on the crossing.
    crossingLevel = MidLevel(voltage, n);
    if (!std::isfinite(crossingTime) || !std::isfinite(crossingLevel)) {
        return;
    }

    // One crossing per window that ends within the record, and the last again.
    const std::size_t windows = (n - kWindow) / kStep + 1;
    windowCrossings.assign(windows + 1, 0.0);
    tiaa.GetTIA(eyeTime, voltage, static_cast<int>(n), locatedEye.maxVoltage, locatedEye.minVoltage, crossingTime,
                crossingLevel, kWindow, kStep, windowCrossings.data(), static_cast<int>(windowCrossings.size()),
                &windowCount, &windowCrossingMin, &windowCrossingMax);
    if (windowCount <= 0) {
        return;
    }
    const std::size_t last = static_cast<std::size_t>(windowCount);
    if (!std::all_of(windowCrossings.begin(), windowCrossings.begin() + static_cast<std::ptrdiff_t>(last + 1),
                     [](double c) { return std::isfinite(c); })) {
        return;
    }

    for (std::size_t i = 0; i < n; ++i) {
        // Samples of the first window use it; later ones the window whose last
        // quarter holds them.
        const std::size_t k = i < static_cast<std::size_t>(kWindow) ? 0 : std::min(i / kStep - 3, last);
        const double c = windowCrossings[k];
        eyeTime[i] = Frac(kOffset - c + eyeTime[i]);
        patternPhase[i] = Frac(kOffset - c / patternLength + patternPhase[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        eyeTime[n + i] = eyeTime[i] + 1.0;
    }
}
