// PAM4 eye measurements on a located eye: the four level means and their
// noise, the three eye heights (from the level statistics or from the samples
// at the eye centre), the three crossing widths, the timing skew of the eyes
// and the worst vertical eye closure.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>

#include "eye/EyeMeasurements_Internal.h"

using eyeinternal::CentreTime;
using eyeinternal::MidVoltage;
using eyeinternal::kNaN;
using eyeinternal::PairedCount;
using eyeinternal::Put;
using eyeinternal::SlotOf;

namespace {

// Level of a sample: 3 above the upper eye's mid-voltage, 2 above the middle
// eye's, 1 above the lower eye's, else 0 (NaN included).
int LevelOf(double v, double vLower, double vMiddle, double vUpper)
{
    // Testing from the top down lets the first hit decide. With mid-voltages -0.2, 0 and 0.2, a
    // sample of 0.1 fails the first test and passes the second, so it is level 2. The comparisons
    // are strict, so a sample of exactly 0.2 is also level 2, not 3.
    if (v > vUpper) {
        return 3;
    }
    if (v > vMiddle) {
        return 2;
    }
    if (v > vLower) {
        return 1;
    }
    return 0;
}

// Holds borrowed pointers to the corner points of the three eyes and owns nothing, so the points
// must outlive it. EyesOf fills it by position from slots 4, 5 and 6, so reordering the members
// would silently swap the eyes.
struct Pam4Eyes {
    const _DataPoint* upper;
    const _DataPoint* lower;
    const _DataPoint* middle;
    // The eyes are used only as a full set. Callers test this before they take a mid-voltage or
    // centre time, because one missing eye leaves the levels undivided.
    bool valid() const { return upper != nullptr && lower != nullptr && middle != nullptr; }
};

Pam4Eyes EyesOf(const _MatrixMainPoints& points) { return {SlotOf(points, 4), SlotOf(points, 5), SlotOf(points, 6)}; }

// Sums and sample counts of the four levels in the window around tc.
void SumLevels(const std::vector<double>& t, const std::vector<double>& v, const Pam4Eyes& eyes, double tc, double w,
               double sum[4], double count[4])
{
    // Adds to sum and count without clearing them, so the caller must pass zeroed arrays. The
    // three mid-voltages are fetched once, ahead of the sample loop.
    const double vLower = MidVoltage(eyes.lower);
    const double vMiddle = MidVoltage(eyes.middle);
    const double vUpper = MidVoltage(eyes.upper);
    const size_t n = PairedCount(t, v);
    for (size_t i = 0; i < n; ++i) {
        // The window is open at both ends. Writing the test as a negated "inside" also skips a
        // time that is NaN, since every comparison with NaN is false.
        if (!(tc - w < t[i] && t[i] < tc + w)) {
            continue;
        }
        const int level = LevelOf(v[i], vLower, vMiddle, vUpper);
        sum[level] += v[i];
        count[level] += 1.0;
    }
}

}  // namespace

void EyeMeasurements::CalculateEyeLevelsPam4(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                             const _MatrixMainPoints& points, double* level0, double* level1,
                                             double* level2, double* level3)
{
    // The zeros go out first, so a record without all three eyes reports four levels of 0 rather
    // than NaN.
    double* out[4] = {level0, level1, level2, level3};
    for (double* p : out) {
        Put(p, 0.0);
    }
    const Pam4Eyes eyes = EyesOf(points);
    if (!eyes.valid()) {
        return;
    }
    double sum[4] = {}, count[4] = {};
    // levelWindowPercent is the full width of the window in percent of a UI, and dividing by 200
    // gives the half-width. A value of 10 gives 0.05, which takes samples from tc - 0.05 to tc +
    // 0.05.
    SumLevels(times_, voltages_, eyes, CentreTime(eyes.middle), levelWindowPercent / 200.0, sum, count);
    for (int k = 0; k < 4; ++k) {
        // A level without samples is reported as 0, which the caller cannot tell from a true mean
        // of 0.
        Put(out[k], count[k] > 0.0 ? sum[k] / count[k] : 0.0);
    }
}

void EyeMeasurements::CalculateEyeLevelsPam4_New(const std::vector<double>& times_,
                                                 const std::vector<double>& voltages_, const _MatrixMainPoints& points,
                                                 double windowPercent, double* level0, double* level1, double* level2,
                                                 double* level3, double* sigma0, double* sigma1, double* sigma3,
                                                 double* sigma2)
{
    double* means[4] = {level0, level1, level2, level3};
    // The parameter list has sigma3 ahead of sigma2. This array restores the numeric order, so
    // index k means the same level in means and sigmas.
    double* sigmas[4] = {sigma0, sigma1, sigma2, sigma3};
    for (int k = 0; k < 4; ++k) {
        Put(means[k], 0.0);
        Put(sigmas[k], 0.0);
    }
    const Pam4Eyes eyes = EyesOf(points);
    if (!eyes.valid()) {
        // With an eye missing, the sigmas become NaN while the means keep the 0 written above, so
        // the sigmas are what tells a failed measurement apart.
        for (double* p : sigmas) {
            Put(p, kNaN);
        }
        return;
    }
    const double tc = CentreTime(eyes.middle);
    const double w = windowPercent / 200.0;
    double sum[4] = {}, count[4] = {};
    // First of two passes. The means must be complete before deviations from them can be summed.
    SumLevels(times_, voltages_, eyes, tc, w, sum, count);
    double mean[4];
    for (int k = 0; k < 4; ++k) {
        mean[k] = count[k] > 0.0 ? sum[k] / count[k] : 0.0;
    }

    // The second pass uses the same mid-voltages and window as SumLevels. They must stay
    // identical, or a sample would be compared with the mean of a level it was not counted in.
    const double vLower = MidVoltage(eyes.lower);
    const double vMiddle = MidVoltage(eyes.middle);
    const double vUpper = MidVoltage(eyes.upper);
    double squares[4] = {};
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        if (!(tc - w < times_[i] && times_[i] < tc + w)) {
            continue;
        }
        const double v = voltages_[i];
        const int level = LevelOf(v, vLower, vMiddle, vUpper);
        squares[level] += (v - mean[level]) * (v - mean[level]);
    }
    for (int k = 0; k < 4; ++k) {
        Put(means[k], mean[k]);
        // This is the population deviation, divided by the count and not the count less one.
        // Samples 1 and 3 have mean 2, squares 2 and sigma 1. A level without samples divides 0 by
        // 0, so its sigma is NaN beside a mean of 0.
        Put(sigmas[k], std::sqrt(squares[k] / count[k]));
    }
}

namespace {

// One eye from the levels below and above it, three sigmas in from each; a
// closed eye has height 0 with both edges at the midpoint.
void HeightFromLevels(double lowLevel, double lowSigma, double highLevel, double highSigma, double* top,
                      double* base, double* height)
{
    // Levels 0 and 1 with sigmas of 0.1 give a top of 0.7, a base of 0.3 and a height of 0.4. With
    // sigmas of 0.2 the edges cross at 0.4 and 0.6, so both become 0.5 and the height 0.
    double t = highLevel - 3.0 * highSigma;
    double b = lowLevel + 3.0 * lowSigma;
    double h = t - b;
    // A NaN height fails this test, so a NaN level or sigma reaches the outputs instead of passing
    // for a closed eye.
    if (h < 0.0) {
        h = 0.0;
        const double mid = (t + b) * 0.5;
        t = mid;
        b = mid;
    }
    Put(top, t);
    Put(base, b);
    Put(height, h);
}

}  // namespace

void EyeMeasurements::CalculateEyeHeightPam4_New(double level0, double level1, double level3, double level2,
                                                 double sigma0, double sigma1, double sigma3, double sigma2,
                                                 double* lowerTop, double* lowerBase, double* lowerHeight,
                                                 double* middleTop, double* middleBase, double* middleHeight,
                                                 double* upperTop, double* upperBase, double* upperHeight)
{
    // Level 3 and sigma 3 come before level 2 and sigma 2 in the parameters, and callers must keep
    // that order. Levels 1 and 2 each bound two eyes, so noise on them lowers two heights.
    HeightFromLevels(level0, sigma0, level1, sigma1, lowerTop, lowerBase, lowerHeight);
    HeightFromLevels(level1, sigma1, level2, sigma2, middleTop, middleBase, middleHeight);
    HeightFromLevels(level2, sigma2, level3, sigma3, upperTop, upperBase, upperHeight);
}

void EyeMeasurements::CalculateEyeHeightPam4(int windowPercent, const std::vector<double>& times_,
                                             const std::vector<double>& voltages_, const _MatrixMainPoints& points,
                                             double* lowerTop, double* lowerBase, double* lowerHeight,
                                             double* middleTop, double* middleBase, double* middleHeight,
                                             double* upperTop, double* upperBase, double* upperHeight)
{
    // Edges in the order they are tried: lowerTop, lowerBase, middleTop,
    // middleBase, upperTop, upperBase.
    double edge[6] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    const Pam4Eyes eyes = EyesOf(points);
    const _DataPoint* right = SlotOf(points, 3);
    if (eyes.valid() && right != nullptr) {
        // The window is centred midway between the bottom and top points of slot 3, not on the
        // middle eye as in the level measurements.
        const double tc = (right[EYE_POINT_BOTTOM].x + right[EYE_POINT_TOP].x) * 0.5;
        const double w = windowPercent / 200.0;
        const double mid[3] = {MidVoltage(eyes.lower), MidVoltage(eyes.middle), MidVoltage(eyes.upper)};
        const size_t n = PairedCount(times_, voltages_);
        for (size_t i = 0; i < n; ++i) {
            if (!(tc - w < times_[i] && times_[i] < tc + w)) {
                continue;
            }
            const double v = voltages_[i];
            for (int eye = 0; eye < 3; ++eye) {
                double& top = edge[2 * eye];
                double& base = edge[2 * eye + 1];
                // A top moves down to the nearest sample above the mid-voltage and a base moves up
                // to the nearest below it. The isnan test admits the first sample, as a comparison
                // with NaN would reject it. A sample equal to the mid-voltage moves neither edge.
                if (v > mid[eye] && (std::isnan(top) || v < top)) {
                    top = v;
                    break;
                }
                if (v < mid[eye] && (std::isnan(base) || v > base)) {
                    base = v;
                    break;
                }
            }
        }
    }
    Put(lowerTop, edge[0]);
    Put(lowerBase, edge[1]);
    // A top lies strictly above its mid-voltage and a base strictly below, so a height here is
    // positive or, if either edge found no sample, NaN. Missing points make all nine outputs NaN.
    Put(lowerHeight, edge[0] - edge[1]);
    Put(middleTop, edge[2]);
    Put(middleBase, edge[3]);
    Put(middleHeight, edge[2] - edge[3]);
    Put(upperTop, edge[4]);
    Put(upperBase, edge[5]);
    Put(upperHeight, edge[4] - edge[5]);
}

void EyeMeasurements::CalculateEyeWidthPam4(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                            const _MatrixMainPoints& points, double dataRate_, double* lowerWidth,
                                            double* lowerEnd, double* lowerStart, double* middleWidth,
                                            double* middleEnd, double* middleStart, double* upperWidth,
                                            double* upperEnd, double* upperStart)
{
    const _DataPoint* left = SlotOf(points, 2);
    const _DataPoint* right = SlotOf(points, 3);
    double* widths[3] = {lowerWidth, middleWidth, upperWidth};
    // The parameters list each eye as width, end, start. These arrays sort them by kind, so one
    // index serves the loop below.
    double* starts[3] = {lowerStart, middleStart, upperStart};
    double* ends[3] = {lowerEnd, middleEnd, upperEnd};
    if (left == nullptr || right == nullptr) {
        for (int k = 0; k < 3; ++k) {
            Put(widths[k], kNaN);
            Put(starts[k], kNaN);
            Put(ends[k], kNaN);
        }
        return;
    }
    // The search box grows with the distance between the facing points of the left and right
    // slots. A gap of 0.6 UI gives a half-width of (0.6 + 1) / 4 = 0.4 UI.
    const double gap = MathFunctions::Abs(right[EYE_POINT_LEFT].x - left[EYE_POINT_RIGHT].x);
    const double timeHalfWidth = (gap + 1.0) / 4.0;
    // Two percent of the voltage range on either side of the level: a range of 0.5 gives 0.01.
    const double voltageHalfHeight = 0.02 * points.voltageRange;
    // Lower, middle and upper eye, each centred on its own crossing level.
    const double levels[3] = {points.crossingLevels[1], points.crossingLevels[2], points.crossingLevels[0]};
    for (int k = 0; k < 3; ++k) {
        // Starting from NaN means that a value the search does not set is reported as NaN. high
        // and low only satisfy the call and are dropped.
        double width = kNaN, start = kNaN, end = kNaN, high = 0.0, low = 0.0;
        eyeinternal::WidthWithinBox(times_, voltages_, points.crossingTime, levels[k], timeHalfWidth,
                                    voltageHalfHeight, 1, &width, &start, &end, &high, &low, 44);
        // Turns UI into time: 0.5 UI at a rate of 50 gives 10, in picoseconds if the rate is in
        // gigabaud.
        Put(widths[k], MathFunctions::Abs(width * 1000.0 / dataRate_));
        // The start is reported one UI later than found and the end as found. The width comes from
        // the search itself, not from these two.
        Put(starts[k], start + 1.0);
        Put(ends[k], end);
    }
}

void EyeMeasurements::CalculatePAM4EyesSkew(_MatrixMainPoints points, double dataRate_, double* skew)
{
    // The caller provides room for three values, in the order lower, middle, upper.
    if (skew == nullptr) {
        return;
    }
    const Pam4Eyes eyes = EyesOf(points);
    if (!eyes.valid()) {
        std::fill(skew, skew + 3, kNaN);
        return;
    }
    const double tL = CentreTime(eyes.lower);
    const double tM = CentreTime(eyes.middle);
    const double tU = CentreTime(eyes.upper);
    // Skew is measured against the mean of the three centres, so the three values add up to 0
    // apart from rounding. Centres 0.48, 0.50 and 0.55 have mean 0.51, which at a rate of 50 gives
    // -0.6, -0.2 and 0.8.
    const double mean = (tM + tL + tU) / 3.0;
    skew[0] = (tL - mean) / dataRate_ * 1000.0;
    skew[1] = (tM - mean) / dataRate_ * 1000.0;
    skew[2] = (tU - mean) / dataRate_ * 1000.0;
}

double EyeMeasurements::CalculateVerticalEyeClosurePam4(bool optical, double a1, double b1, double a2, double b2,
                                                        double a3, double b3)
{
    // The largest ratio, that of the most closed eye, decides. A worst ratio of 2 gives about 3.01
    // dB for an optical signal and 6.02 dB for an electrical one; a ratio of 1 gives 0 dB.
    const double r = std::max({a1 / b1, a2 / b2, a3 / b3});
    return (optical ? 10.0 : 20.0) * std::log10(r);
}
