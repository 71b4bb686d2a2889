// Pattern engine: the three PAM4 eyes of the rebuilt period extrapolated to a
// target BER (widths less the random jitter, heights less the random noise,
// each scaled by K), and the random jitter of the samples between two levels.

#include <cmath>
#include <cstdint>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "eye/EyeRecordAccess.h"
#include "scope/pattern/PatternMeasurements.h"

using EyeRecordAccess::kNaN;
using EyeRecordAccess::PairedCount;
using EyeRecordAccess::Put;

namespace {

constexpr double kBandLow = 0.45;   // of the step between two adjacent levels
constexpr double kBandHigh = 0.55;

struct TwoUiEye {
    std::vector<double> times;  // UI, 0 up to 2
    std::vector<double> volts;
};

// The rebuilt period as an eye diagram two UI wide: each point at its eye
// time t = fmod(length x + 0.5, 1) (a symbol boundary at 0.5) and again at
// t + 1. Block order lists every t first, then every t + 1; interleaved order
// gives t and t + 1 of one point before the next point.
TwoUiEye EyeOfPeriod(const std::vector<_DataPoint>& period, int length, bool interleaved)
{
    const size_t n = period.size();
    TwoUiEye eye;
    eye.times.resize(2 * n);
    eye.volts.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double t = std::fmod(length * period[i].x + 0.5, 1.0);
        const size_t first = interleaved ? 2 * i : i;
        const size_t second = interleaved ? 2 * i + 1 : n + i;
        eye.times[first] = t;
        eye.times[second] = t + 1.0;
        eye.volts[first] = period[i].y;
        eye.volts[second] = period[i].y;
    }
    return eye;
}

// What is left of an opening after the extent at the BER: never negative, NaN kept.
double LessExtent(double opening, double extent)
{
    const double left = opening - extent;
    return left < 0.0 ? 0.0 : left;
}

bool InBand(double v, double g, double h)
{
    return g + kBandLow * (h - g) <= v && v <= g + kBandHigh * (h - g);
}

}  // namespace

void PatternMeasurements::CalculateEyeWidthsBERPam4(double randomJitterRmsFs, _MatrixMainPoints eye,
                                                    double /*zeroLevel*/, double /*oneLevel*/,
                                                    double /*threeLevel*/, double /*twoLevel*/, double ber,
                                                    double* middleWidth, double* upperWidth, double* lowerWidth)
{
    TwoUiEye diagram = EyeOfPeriod(waveform, patternLength, false);
    double lower = kNaN, middle = kNaN, upper = kNaN, scratch = 0.0;
    EyeMeasurements::CalculateEyeWidthPam4(std::move(diagram.times), std::move(diagram.volts), eye, symbolRate,
                                           &lower, &scratch, &scratch, &middle, &scratch, &scratch, &upper,
                                           &scratch, &scratch);
    const double ui = 1000.0 / symbolRate;
    const double jitterPp = GetK4BER(ber) * randomJitterRmsFs / 1000.0;
    Put(middleWidth, LessExtent(ui - middle, jitterPp));
    Put(upperWidth, LessExtent(ui - upper, jitterPp));
    Put(lowerWidth, LessExtent(ui - lower, jitterPp));
}

void PatternMeasurements::CalculateEyeHeightsBERPam4(int window, _MatrixMainPoints eye, double ber,
                                                     double* middleHeight, double* upperHeight,
                                                     double* lowerHeight)
{
    TwoUiEye diagram = EyeOfPeriod(waveform, patternLength, true);
    double lower = kNaN, middle = kNaN, upper = kNaN, scratch = 0.0;
    EyeMeasurements::CalculateEyeHeightPam4(window, std::move(diagram.times), std::move(diagram.volts), eye,
                                            &scratch, &scratch, &lower, &scratch, &scratch, &middle, &scratch,
                                            &scratch, &upper);
    double noise = kNaN;
    CalculateRandomNoisePam4(window, eye, &noise);
    const double noisePp = GetK4BER(ber) * noise;
    Put(middleHeight, LessExtent(middle, noisePp));
    Put(upperHeight, LessExtent(upper, noisePp));
    Put(lowerHeight, LessExtent(lower, noisePp));
}

int PatternMeasurements::CalculateRandomJitterPam4(double level0, double level1, double level2, double level3,
                                                   double* randomJitter)
{
    Put(randomJitter, kNaN);
    const std::vector<double>& x = *xRecord;
    const std::vector<double>& y = *yRecord;
    const size_t samples = PairedCount(x, y);
    const double ui = 1000.0 / symbolRate;
    double sum = 0.0;
    long long count = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double v = y[i];
        if (!InBand(v, level1, level2) && !InBand(v, level2, level3) && !InBand(v, level0, level1)) {
            continue;
        }
        const double crossing = GetPtbX(x[i], v);
        const double e = (std::fmod(patternLength * x[i] + 0.5, 1.0) - 0.5) * ui - crossing;
        sum += e * e;
        ++count;
    }
    Put(randomJitter, count > 0 ? std::sqrt(sum / static_cast<double>(count)) : kNaN);
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}
