// Pattern engine: vertical noise of a pattern-locked acquisition split into a
// deterministic part (from the rebuilt period and the level spreads of the
// eye) and a random part (the raw samples against the rebuilt period), the
// random part scaled to a target BER.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "eye/EyeRecordAccess.h"
#include "scope/pattern/PatternMeasurements.h"
#include "signal/Convolution.h"

using EyeRecordAccess::kNaN;
using EyeRecordAccess::MidVoltage;
using EyeRecordAccess::PairedCount;
using EyeRecordAccess::Put;
using EyeRecordAccess::SlotOf;

namespace {

constexpr double kLevelSigmas = 3.0;

// Eye-diagram time of the middle of the right-hand eye (between its bottom
// and top points), moved by the crossing-time shift and half a UI.
double RightEyeCentre(const _DataPoint* right, double shift)
{
    return (right[EYE_POINT_BOTTOM].x + right[EYE_POINT_TOP].x) / 2.0 + shift + 0.5;
}

double SymbolPhase(double length, double x) { return std::fmod(length * x, 1.0); }

bool InWindow(double phase, double lo, double hi) { return lo <= phase && phase <= hi; }

// Sum of squared differences of record samples from a reference.
struct Residuals {
    double sum = 0.0;
    long long count = 0;
    double Rms() const { return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : kNaN; }
    int Count() const { return count > INT32_MAX ? INT32_MAX : static_cast<int>(count); }
};

// The samples of the record (x in [0, 1), present in y) whose symbol phase
// lies in [lo, hi], each against reference(k, x), k being the index of the
// period point at or before x. None when the period holds fewer than
// samplesPerBit x length points.
template <typename Reference>
Residuals RecordAgainstPeriod(const std::vector<double>& x, const std::vector<double>& y, int samplesPerBit,
                              int length, size_t periodSize, double lo, double hi, Reference reference)
{
    Residuals r;
    const double periodPoints = static_cast<double>(samplesPerBit) * length;
    if (samplesPerBit < 1 || length < 1 || static_cast<double>(periodSize) < periodPoints) {
        return r;
    }
    const size_t samples = PairedCount(x, y);
    for (size_t i = 0; i < samples; ++i) {
        const double position = x[i];
        if (!(position >= 0.0 && position < 1.0) || !InWindow(SymbolPhase(length, position), lo, hi)) {
            continue;
        }
        const double scaled = position * periodPoints;
        if (!(scaled < periodPoints)) {
            continue;  // rounds onto the end of the period
        }
        const double d = y[i] - reference(static_cast<size_t>(scaled), position);
        r.sum += d * d;
        ++r.count;
    }
    return r;
}

}  // namespace

void PatternMeasurements::GetNoiseDecomposition(std::vector<double> record, std::vector<double> kernel,
                                                int samplesPerUI, int window, _MatrixMainPoints eye,
                                                _PatternMainPoints pattern, double ber, double* deterministicNoise,
                                                double* randomNoiseRms, double* randomNoisePp, double* totalNoise,
                                                double crossingTime, double oneSigma, double zeroSigma,
                                                bool prbsPatternFlag)
{
    const std::vector<double> filtered = Convolution::CircularConv(record, std::move(kernel));
    double deterministic = kNaN;
    double zeroSpread = kNaN;
    double oneSpread = kNaN;
    CalculateDeterministicNoise(window, eye, std::move(pattern), &deterministic, &zeroSpread, &oneSpread, oneSigma,
                                zeroSigma, crossingTime);
    Put(deterministicNoise, deterministic);
    const double rms = filters.MeasureTotalNoise(filtered, std::move(record), symbolRate, patternLength,
                                                 samplesPerUI, coding, prbsPatternFlag);
    Put(randomNoiseRms, rms);
    const double peakToPeak = GetK4BER(ber) * rms;
    Put(randomNoisePp, peakToPeak);
    Put(totalNoise, peakToPeak + deterministic);
}

void PatternMeasurements::CalculateDeterministicNoise(int window, _MatrixMainPoints eye, _PatternMainPoints pattern,
                                                      double* deterministicNoise, double* zeroSpread,
                                                      double* oneSpread, double oneSigma, double zeroSigma,
                                                      double crossingTime)
{
    const _DataPoint* right = SlotOf(eye, 3);
    const _DataPoint* main = SlotOf(eye, 0);
    if (right == nullptr || main == nullptr) {
        Put(deterministicNoise, kNaN);
        Put(zeroSpread, kNaN);
        Put(oneSpread, kNaN);
        return;
    }
    const double h = window / 200.0;
    const double s = 0.5 - crossingTime;
    const double c = RightEyeCentre(right, s);
    // The shift enters once inside c and once more after the remainder.
    const double lo = s + std::fmod(c - h, 1.0);
    const double hi = s + std::fmod(c + h, 1.0);
    const double threshold = MidVoltage(main);

    double oneSum = 0.0;
    double zeroSum = 0.0;
    long long ones = 0;
    long long zeros = 0;
    const double length = pattern.patternLength;
    for (const _DataPoint& point : pattern.waveform) {
        if (!InWindow(SymbolPhase(length, point.x), lo, hi)) {
            continue;
        }
        if (point.y > threshold) {
            oneSum += point.y;
            ++ones;
        } else {
            zeroSum += point.y;
            ++zeros;
        }
    }
    const double m1 = ones > 0 ? oneSum / static_cast<double>(ones) : kNaN;
    const double m0 = zeros > 0 ? zeroSum / static_cast<double>(zeros) : kNaN;
    const double inner1 = m1 - kLevelSigmas * oneSigma;
    const double inner0 = m0 + kLevelSigmas * zeroSigma;
    Put(deterministicNoise, (m1 - m0) - (inner1 - inner0));
    Put(zeroSpread, inner0 - m0);
    Put(oneSpread, m1 - inner1);
}

int PatternMeasurements::CalculateRandomNoiseNrz(int window, _MatrixMainPoints eye, _PatternMainPoints pattern,
                                                 double* randomNoise, double crossingTime)
{
    const _DataPoint* right = SlotOf(eye, 3);
    if (right == nullptr) {
        Put(randomNoise, kNaN);
        return 0;
    }
    const double h = window / 200.0;
    const double s = 0.5 - crossingTime;
    const double c = RightEyeCentre(right, s);
    const std::vector<_DataPoint>& period = pattern.waveform;
    const Residuals r = RecordAgainstPeriod(*xRecord, *yRecord, samplesPerBit, pattern.patternLength, period.size(),
                                            std::fmod(c - h, 1.0), std::fmod(c + h, 1.0),
                                            [&](size_t k, double position) {
                                                const _DataPoint& p = period[k];
                                                // After the last point comes the first point of the next period.
                                                const bool wraps = k + 1 >= period.size();
                                                const _DataPoint& q = wraps ? period[0] : period[k + 1];
                                                return InterpolateX(position, p.x, p.y, wraps ? q.x + 1.0 : q.x,
                                                                    q.y);
                                            });
    Put(randomNoise, r.Rms());
    return r.Count();
}

int PatternMeasurements::CalculateRandomNoisePam4(int window, _MatrixMainPoints eye, double* randomNoise)
{
    Put(randomNoise, kNaN);
    const _DataPoint* main = SlotOf(eye, 0);
    if (main == nullptr) {
        return 0;
    }
    const double h = window / 200.0;
    // The eye-diagram time of the centre is compared with symbol phases as it is.
    const double c = EyeRecordAccess::CentreTime(main);
    const Residuals r = RecordAgainstPeriod(*xRecord, *yRecord, samplesPerBit, patternLength, waveform.size(), c - h,
                                            c + h, [&](size_t k, double position) {
                                                const double y1 = waveform[k].y;
                                                const double y2 =
                                                    k + 1 < waveform.size() ? waveform[k + 1].y : waveform[0].y;
                                                // Nominal positions of the two points, not their stored ones.
                                                const double t1 = static_cast<double>(k) / samplesPerBit / patternLength;
                                                const double t2 =
                                                    static_cast<double>(k + 1) / samplesPerBit / patternLength;
                                                return InterpolateX(position, t1, y1, t2, y2);
                                            });
    Put(randomNoise, r.Rms());
    return r.Count();
}
