// NRZ eye measurements on a located eye: one and zero levels with their
// noise, top and base from the crossing region, eye height, the crossing
// point, signal-to-noise ratio, vertical eye closure and an rms voltage.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>

#include "eye/EyeMeasurements_Internal.h"

using eyeinternal::CentreTime;
using eyeinternal::MidVoltage;
using eyeinternal::Kept;
using eyeinternal::kNaN;
using eyeinternal::PairedCount;
using eyeinternal::SamplesInWindow;
using eyeinternal::Put;
using eyeinternal::SlotOf;

// Turns a located eye and its sampled record into NRZ figures, mostly by averaging samples inside
// small windows placed from the eye's corner points. Results feed later steps through arguments:
// the eye height reads one, zero and both sigmas through its pointers, so they must be filled
// first; the signal-to-noise ratio measures noise about the levels it is given, and top and base
// set the least height of the crossing box. CalculateTopBase also reads hitCount and overwrites
// the member rowHistogram, so its calls on one object must not overlap. A missing eye slot gives
// NaN, or 0 for the crossing.
double EyeMeasurements::CalculateEyeAmplitudeNrz(const std::vector<double>& times_,
                                                 const std::vector<double>& voltages_, const _MatrixMainPoints& points,
                                                 double* one, double* zero, double* sigmaOne, double* sigmaZero)
{
    const _DataPoint* eye = SlotOf(points, 0);
    if (eye == nullptr) {
        Put(one, kNaN);
        Put(zero, kNaN);
        Put(sigmaOne, kNaN);
        Put(sigmaZero, kNaN);
        return kNaN;
    }
    const double tc = CentreTime(eye);
    const double vm = MidVoltage(eye);
    // The percentage spans the whole window and w is half of it: 20 percent gives w = 0.1, a
    // window from tc - 0.1 to tc + 0.1.
    const double w = levelWindowPercent / 200.0;
    const size_t n = PairedCount(times_, voltages_);

    // Which level a sample of the window belongs to is taken without a
    // branch.
    std::vector<size_t> window;
    SamplesInWindow(times_, n, tc - w, tc + w, window);
    double sumOne = 0.0, sumZero = 0.0;
    double nOne = 0.0, nZero = 0.0;
    for (size_t i : window) {
        const double v = voltages_[i];
        // A sample exactly at vm counts towards the one level; CalculateSNR puts such a sample in
        // its lower group.
        const bool low = vm > v;
        sumZero += Kept(low, v);
        nZero += Kept(low, 1.0);
        sumOne += Kept(!low, v);
        nOne += Kept(!low, 1.0);
    }
    // An empty group is not tested for: 0 / 0 gives NaN, which carries on into that level's sigma
    // and the returned amplitude.
    const double levelOne = sumOne / nOne;
    const double levelZero = sumZero / nZero;

    double squaresOne = 0.0, squaresZero = 0.0;
    // The deviations need the finished means, hence a second loop. It must split the window by the
    // same test as the first, or nOne and nZero would no longer be the right divisors.
    for (size_t i : window) {
        const double v = voltages_[i];
        const bool low = vm > v;
        squaresZero += Kept(low, (v - levelZero) * (v - levelZero));
        squaresOne += Kept(!low, (v - levelOne) * (v - levelOne));
    }
    Put(one, levelOne);
    Put(zero, levelZero);
    Put(sigmaOne, std::sqrt(squaresOne / nOne));
    Put(sigmaZero, std::sqrt(squaresZero / nZero));
    return levelOne - levelZero;
}

// Top and base are weighted means of the samples between the two crossing corners, with weights
// looked up by voltage row. The weights come from the hit matrix first, then from a histogram of
// the samples themselves, and if that fails too the emphasis levels stored in points are used.
void EyeMeasurements::CalculateTopBase(const std::vector<double>& times_, const std::vector<double>& voltages_, int n,
                                       const _MatrixMainPoints& points, double* top, double* base, double* amplitude)
{
    const _DataPoint* leftEye = SlotOf(points, 2);
    const _DataPoint* rightEye = SlotOf(points, 3);
    const _DataPoint* mainEye = SlotOf(points, 0);
    if (leftEye == nullptr || rightEye == nullptr || mainEye == nullptr) {
        Put(top, kNaN);
        Put(base, kNaN);
        Put(amplitude, kNaN);
        return;
    }

    double tL = leftEye[EYE_POINT_RIGHT].x;
    double tR = rightEye[EYE_POINT_LEFT].x;
    if (tR < tL && tL > 1.0 && tR < 1.0) {
        tL -= 1.0;
        tR += 1.0;
    }
    const int columns = points.partitionsX;
    const int rows = points.partitionsY;
    const int cL = XToMatrix(tL, columns);
    const int cR = XToMatrix(tR, columns);
    const double vB = mainEye[EYE_POINT_BOTTOM].y;
    const double vT = mainEye[EYE_POINT_TOP].y;
    auto rowOf = [&](double v) { return eyeinternal::RowOf(v, rows, points.voltageRange, points.minVoltage); };
    const int rB = rowOf(vB);
    const int rT = rowOf(vT);

    // Rows and columns outside the matrices hold no hits.
    auto inRows = [](int r) { return (r >= 0) & (r < kMatrixRows); };
    // lastRow is inclusive, hence the - 1: a larger partitionsY must not index past the matrix
    // rows.
    const int lastRow = std::min(partitionsY, kMatrixRows - 1);
    std::fill(std::begin(rowHistogram), std::end(rowHistogram), 0);
    // cL is included and cR is not: columns 40 and 44 add up 40 to 43. If both times fall in the
    // same column, the histogram stays zero.
    for (int c = std::max(cL, 0); c < cR && c < kMatrixColumns; ++c) {
        // Below the eye and from its top row up; the rows of the opening are
        // left out.
        for (int r = 0; r < rB && r <= lastRow; ++r) {
            rowHistogram[r] += hitCount[c][r];
        }
        for (int r = std::max(rT, 0); r <= lastRow; ++r) {
            rowHistogram[r] += hitCount[c][r];
        }
    }

    const size_t count = PairedCount(times_, voltages_, std::max(n, 0));
    std::vector<size_t> window;
    SamplesInWindow(times_, count, tL, tR, window);
    eyeinternal::WeightedLevels sums;
    // The weight lookup reads rowHistogram when the pass runs, so the histogram must be complete
    // before each call; the second call sees the rebuilt counts.
    auto weighPass = [&](double lowLimit, double highLimit) {
        eyeinternal::WeighLevels(window, voltages_, lowLimit, highLimit, kMatrixRows - 1, rowOf,
                                 [this](int r) { return rowHistogram[r]; }, sums);
    };

    weighPass(vB, vT);
    double levelTop = 0.0;
    double levelBase = 0.0;
    // Both groups need weight, since each mean divides by its own; one group without any is enough
    // to discard the pass.
    if (sums.lowWeight > 0.0 && sums.highWeight > 0.0) {
        levelTop = sums.highSum / sums.highWeight;
        levelBase = sums.lowSum / sums.lowWeight;
    } else {
        // Second pass: fixed thresholds and one count per sample in the region.
        const double vB2 = lowerFraction * points.voltageRange + points.minVoltage;
        // The fraction is taken of the full voltage range: 0.75 of a range of 0.8 starting at -0.4
        // gives 0.2.
        const double vT2 = upperFraction * points.voltageRange + points.minVoltage;
        // The hit sums of the first pass are still in the member array and would mix with the
        // sample counts.
        std::fill(std::begin(rowHistogram), std::end(rowHistogram), 0);
        // Adding 2 to i avoids count - 2, which would wrap round for a record of fewer than two
        // samples. With count 5, i runs from 0 to 2.
        for (size_t i = 0; i + 2 < count; ++i) {
            const double t = times_[i];
            // The negated form also drops NaN times, as every comparison with NaN is false.
            if (!(tL < t && t < tR)) {
                continue;
            }
            const int r = rowOf(voltages_[i]);
            if (inRows(r) && !std::isnan(voltages_[i])) {
                rowHistogram[r] += 1;
            }
        }
        weighPass(vB2, vT2);
        if (sums.lowWeight > 0.0 && sums.highWeight > 0.0) {
            levelTop = sums.highSum / sums.highWeight;
            levelBase = sums.lowSum / sums.lowWeight;
        } else {
            levelTop = points.upperEmphasisLevel;
            levelBase = points.lowerEmphasisLevel;
        }
    }
    Put(top, levelTop);
    Put(base, levelBase);
    Put(amplitude, levelTop - levelBase);
}

void EyeMeasurements::CalculateEyeHeightNrz(const std::vector<double>&, const std::vector<double>&, int,
                                            const _MatrixMainPoints&, double* innerTop, double* innerBase,
                                            double* height, double* one, double* zero, double* sigmaOne,
                                            double* sigmaZero)
{
    const double o = one != nullptr ? *one : kNaN;
    const double z = zero != nullptr ? *zero : kNaN;
    const double so = sigmaOne != nullptr ? *sigmaOne : kNaN;
    const double sz = sigmaZero != nullptr ? *sigmaZero : kNaN;
    const double t = o - 3.0 * so;
    const double b = z + 3.0 * sz;
    Put(innerTop, t);
    Put(innerBase, b);
    // A closed eye gives 0, never a negative height. A null or NaN input also ends here as 0,
    // because the comparison fails, while the inner level it enters becomes NaN.
    Put(height, t > b ? t - b : 0.0);
}

// The crossing point is the mean time and mean voltage of the samples in a box around the two
// facing eye corners.
void EyeMeasurements::CalculateCrossingNRZ(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                           const _MatrixMainPoints& points, double top, double base,
                                           double* crossingTime, double* crossingLevel)
{
    const _DataPoint* leftEye = SlotOf(points, 2);
    const _DataPoint* rightEye = SlotOf(points, 3);
    if (leftEye == nullptr || rightEye == nullptr) {
        Put(crossingTime, 0.0);
        Put(crossingLevel, 0.0);
        return;
    }
    double hi = std::max(leftEye[EYE_POINT_RIGHT].y, rightEye[EYE_POINT_LEFT].y);
    double lo = std::min(leftEye[EYE_POINT_RIGHT].y, rightEye[EYE_POINT_LEFT].y);
    const double h = (top - base) * 0.01;
    // Corners at nearly equal voltage would leave almost no box, so it grows evenly to 1 percent
    // of top - base. With h = 0.008 and a height of 0.002, each side moves by 0.003.
    if (h > hi - lo) {
        const double grow = (h - (hi - lo)) / 2.0;
        hi += grow;
        lo -= grow;
    }
    const double tA = rightEye[EYE_POINT_LEFT].x;
    const double tB = leftEye[EYE_POINT_RIGHT].x;
    const double tlo = std::min(tA, tB) - 0.05;
    const double thi = std::max(tA, tB) + 0.05;

    double sumT = 0.0, sumV = 0.0;
    double m = 0.0;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        // Both windows are narrow: one rarely taken branch.
        if (!((tlo < t) & (t < thi) & (lo < v) & (v < hi))) {
            continue;
        }
        sumT += t;
        sumV += v;
        m += 1.0;
    }
    // An empty box gives 0 rather than NaN, so a result of 0 can also mean that no sample was
    // found.
    Put(crossingTime, m > 0.0 ? sumT / m : 0.0);
    Put(crossingLevel, m > 0.0 ? sumV / m : 0.0);
}

void EyeMeasurements::CalculateSNR(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                   const _MatrixMainPoints&, double one, double zero, double, double* snr)
{
    const _DataPoint* eye = SlotOf(mainPoints, 0);
    if (eye == nullptr) {
        Put(snr, kNaN);
        return;
    }
    const double tc = CentreTime(eye);
    const double vm = MidVoltage(eye);
    double upper = 0.0, lower = 0.0, nUpper = 0.0, nLower = 0.0;
    std::vector<size_t> window;
    SamplesInWindow(times_, PairedCount(times_, voltages_), tc - 0.1, tc + 0.1, window);
    for (size_t i : window) {
        const double v = voltages_[i];
        const bool high = v > vm;
        // Deviations are taken from the level passed in, not from the mean of this window, so an
        // offset between the two counts as noise.
        upper += Kept(high, (v - one) * (v - one));
        nUpper += Kept(high, 1.0);
        lower += Kept(!high, (v - zero) * (v - zero));
        nLower += Kept(!high, 1.0);
    }
    // A plain ratio, not decibels: levels 0.8 apart with 0.02 of noise on each give 20. If either
    // group is empty the result is NaN.
    Put(snr, (one - zero) / (std::sqrt(upper / nUpper) + std::sqrt(lower / nLower)));
}

double EyeMeasurements::CalculateVerticalEyeClosureNrz(bool optical, double a, double b)
{
    // The factor depends on the kind of signal: a ratio of 2 gives about 3 dB for optical and 6 dB
    // otherwise.
    return (optical ? 10.0 : 20.0) * std::log10(a / b);
}

void EyeMeasurements::CalculateVrms(std::vector<double> samples, std::vector<double> reference, double* vrms,
                                    double noise)
{
    if (samples.empty()) {
        Put(vrms, kNaN);
        return;
    }
    samples.resize(reference.size(), 0.0);
    const double s = MathFunctions::Std(samples);
    // Noise is removed as a difference of squares: s = 5 and noise = 3 give 4. The test keeps the
    // root's argument from going negative when noise is the larger.
    Put(vrms, s > noise ? std::sqrt(s * s - noise * noise) : 0.0);
}
