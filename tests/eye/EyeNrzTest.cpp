/*
 * Checks the NRZ measurements of EyeMeasurements in two ways. Synthetic PRBS7 eyes, already folded
 * and located by the support code, show that levels, height, crossing, jitter and edges come out
 * near the values put in. Hand-built records and short sample lists then pin exact window limits
 * and the results for empty or unusable input. Times are in UI, voltages in volts, and jitter and
 * edge durations in ps. The calls build on each other: top and base feed the crossing search, and
 * the crossing level feeds the jitter measurement.
 */
#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/EyeFolder.h"
#include "support/LocatedEye.h"

namespace {

using testsupport::FoldedEye;
using testsupport::LocatedEye;

const double kRate = 25.0;  // GBd: 1 UI = 40 ps

LocatedEye LocateNrz(double noiseSigma, double jitterSigmaUi)
{
    return testsupport::LocateEye(testsupport::NrzPrbs7Eye(noiseSigma, jitterSigmaUi), kRate, NRZ);
}

// A record whose left eye ends and right eye starts at the given times, with
// the main eye between bottom and top voltages.
_MatrixMainPoints Record(double leftEyeRight, double rightEyeLeft, double bottom, double top)
{
    _MatrixMainPoints m;
    // Each slots entry picks a row of points. Entries 0 and 2 both pick row 0, the left eye, and
    // entry 3 picks row 1, the right eye.
    m.slots[0] = 0;
    m.slots[2] = 0;
    m.slots[3] = 1;
    // The side points sit at mid-height, so Record(..., 0.2, 0.8) puts them at 0.5 V. The crossing
    // test relies on that level.
    m.points[0][EYE_POINT_LEFT] = {0.1, (bottom + top) / 2};
    m.points[0][EYE_POINT_RIGHT] = {leftEyeRight, (bottom + top) / 2};
    m.points[0][EYE_POINT_BOTTOM] = {0.5, bottom};
    m.points[0][EYE_POINT_TOP] = {0.5, top};
    m.points[1][EYE_POINT_LEFT] = {rightEyeLeft, (bottom + top) / 2};
    m.points[1][EYE_POINT_RIGHT] = {1.9, (bottom + top) / 2};
    m.partitionsX = 180;
    m.partitionsY = 80;
    // The double copies must agree with the integer partition counts above, and maxVoltage with
    // minVoltage plus voltageRange.
    m.partitionsXd = 180.0;
    m.partitionsYd = 80.0;
    m.minVoltage = 0.0;
    m.voltageRange = 1.0;
    m.maxVoltage = 1.0;
    return m;
}

TEST(EyeNrz, LevelsHeightCrossingAndSnrOfTheSyntheticEye)
{
    LocatedEye l = LocateNrz(0.01, 0.0);
    EyeMeasurements& e = *l.eye;

    double one = 0, zero = 0, sigmaOne = 0, sigmaZero = 0;
    // The amplitude is the returned value, while the rails and their deviations come back through
    // the pointers and are reused by the height and SNR calls below.
    const double amplitude = e.CalculateEyeAmplitudeNrz(l.f.times, l.f.volts, l.m, &one, &zero, &sigmaOne, &sigmaZero);
    EXPECT_NEAR(one, 1.0, 0.005);
    EXPECT_NEAR(zero, 0.0, 0.005);
    EXPECT_NEAR(sigmaOne, 0.01, 0.001);
    EXPECT_NEAR(sigmaZero, 0.01, 0.001);
    EXPECT_DOUBLE_EQ(amplitude, one - zero);

    double innerTop = 0, innerBase = 0, height = 0;
    // The sample vectors are empty because the height needs only the rail statistics: (1.0 - 3 *
    // 0.01) - (0.0 + 3 * 0.01) = 0.94.
    e.CalculateEyeHeightNrz({}, {}, 0, l.m, &innerTop, &innerBase, &height, &one, &zero, &sigmaOne, &sigmaZero);
    EXPECT_NEAR(height, 0.94, 0.01);

    double top = 0, base = 0, topBaseAmplitude = 0;
    e.CalculateTopBase(l.f.times, l.f.volts, static_cast<int>(l.f.times.size()), l.m, &top, &base, &topBaseAmplitude);
    EXPECT_NEAR(top, 1.0, 0.01);
    EXPECT_NEAR(base, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(topBaseAmplitude, top - base);

    double crossingTime = 0, crossingLevel = 0;
    // Uses the top and base measured just above, so CalculateTopBase has to run first.
    e.CalculateCrossingNRZ(l.f.times, l.f.volts, l.m, top, base, &crossingTime, &crossingLevel);
    EXPECT_NEAR(crossingTime, 1.0, 0.01);
    EXPECT_NEAR(crossingLevel, 0.5, 0.02);

    // Signal over the sum of the two rail deviations.
    double snr = 0;
    e.CalculateSNR(l.f.times, l.f.volts, l.m, one, zero, 0.0, &snr);
    // 1.0 / (0.01 + 0.01) = 50. The tolerance of 3 leaves room for the spread of the estimated
    // deviations.
    EXPECT_NEAR(snr, 50.0, 3.0);

    double omaOne = 0, omaZero = 0;
    const double oma = e.CalculateOma(20, l.f.times, l.f.volts, l.m, &omaOne, &omaZero);
    EXPECT_NEAR(omaOne, 1.0, 0.01);
    EXPECT_NEAR(omaZero, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(oma, omaOne - omaZero);
}

TEST(EyeNrz, JitterIsSmallAndGrowsWithTimingNoise)
{
    double peakToPeak[2], rms[2];
    const double jitter[2] = {0.0, 0.02};
    // Both runs share the same amplitude noise, so the difference between them comes from the
    // timing noise alone.
    for (int k = 0; k < 2; ++k) {
        LocatedEye l = LocateNrz(0.01, jitter[k]);
        double crossingTime = 0, crossingLevel = 0, start = 0, end = 0;
        // The nominal rails 1.0 and 0.0 are passed in, which keeps this test independent of
        // CalculateTopBase. The level found here is where the jitter is then measured.
        l.eye->CalculateCrossingNRZ(l.f.times, l.f.volts, l.m, 1.0, 0.0, &crossingTime, &crossingLevel);
        l.eye->CalculateJitterNrz(l.f.times, l.f.volts, l.m, kRate, crossingLevel, &peakToPeak[k], &start, &end,
                                  &rms[k]);
        ASSERT_TRUE(std::isfinite(peakToPeak[k]));
        ASSERT_TRUE(std::isfinite(rms[k]));
        // The box around the crossing at 1 UI, start and end in UI.
        EXPECT_LT(start, 1.0);
        EXPECT_GT(end, 1.0);
    }
    // At 40 ps per UI this limit is 0.05 UI.
    EXPECT_LT(peakToPeak[0], 2.0);  // ps
    // Timing noise of 0.02 UI (0.8 ps rms) widens the crossing by several ps.
    EXPECT_GT(peakToPeak[1], peakToPeak[0] + 2.0);
    EXPECT_GT(rms[1], rms[0] + 0.3);
}

TEST(EyeNrz, JitterOfATenthOfAUiAtTwentyFiveGBdIsFourPs)
{
    // Crossing samples from 0.95 to 1.05 UI (and their copies around 0 and
    // 2 UI, as a folded record holds them).
    _MatrixMainPoints m = Record(1.0, 1.0, 0.2, 0.8);
    // Record does not set crossingTime, so it is given here for the jitter call to work around.
    m.crossingTime = 1.0;
    std::vector<double> t, v;
    for (int i = 0; i <= 50; ++i) {
        // Folding splits the cluster: i = 0 gives phase 0.95, while i = 50 gives 0.05, whose copy
        // one UI later lies at 1.05. Only with the copies does an unbroken cluster around 1 UI
        // exist.
        const double phase = std::fmod(0.95 + i * 0.002 + 1.0, 1.0);
        t.push_back(phase);
        t.push_back(phase + 1.0);
        v.push_back(0.5);
        v.push_back(0.5);
    }
    auto eye = std::make_unique<EyeMeasurements>();
    double peakToPeak = 0, start = 0, end = 0, rms = 0;
    eye->CalculateJitterNrz(t, v, m, kRate, 0.5, &peakToPeak, &start, &end, &rms);
    // (1.05 - 0.95) UI * 40 ps = 4 ps. The deviation is only required to be positive.
    EXPECT_NEAR(peakToPeak, 4.0, 1e-6);
    EXPECT_NEAR(start, 0.95, 1e-9);
    EXPECT_NEAR(end, 1.05, 1e-9);
    EXPECT_GT(rms, 0.0);
}

TEST(EyeNrz, RiseAndFallTimesFollowTheEdges)
{
    LocatedEye l = LocateNrz(0.01, 0.0);
    double fall = 0, rise = 0, fallStart = 0, fallEnd = 0, riseStart = 0, riseEnd = 0;
    l.eye->CalculateRiseFallTime(l.f.times, l.f.volts, 0, l.m, kRate, 1.0, 0.0, 0.2, 0.8, &fall, &rise, &fallStart,
                                 &fallEnd, &riseStart, &riseEnd);
    // 20 % to 80 % of a 0.4-UI linear edge: 0.24 UI = 9.6 ps.
    EXPECT_NEAR(rise, 9.6, 1.0);
    EXPECT_NEAR(fall, 9.6, 1.0);
    // Both edges cross near 1 UI, so each must start before it and end after it.
    EXPECT_LT(riseStart, 1.0);
    EXPECT_GT(riseEnd, 1.0);
    EXPECT_LT(fallStart, 1.0);
    EXPECT_GT(fallEnd, 1.0);

    // No sample in the high band: its medians are 0.
    l.eye->CalculateRiseFallTime(l.f.times, l.f.volts, 0, l.m, kRate, 1.0, 0.0, 0.2, 5.0, &fall, &rise, &fallStart,
                                 &fallEnd, &riseStart, &riseEnd);
    // A rising edge ends and a falling edge starts in the high band, so these are the two times
    // that become 0 when the threshold of 5.0 lies above the whole signal.
    EXPECT_EQ(riseEnd, 0.0);
    EXPECT_EQ(fallStart, 0.0);
}

TEST(EyeNrz, EyeHeightFromTheRailStatistics)
{
    // The first four fields are inputs and the last three the expected results.
    struct Case {
        double one, zero, sigmaOne, sigmaZero, innerTop, innerBase, height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each inner rail lies three deviations inside its level: 1.0 - 3 * 0.1 = 0.7 and 0.0 + 3 *
    // 0.1 = 0.3. In the second row the rails cross at 0.4 and 0.6; they are reported as they are,
    // but the height is held at 0. A NaN level passes into its own inner rail, and the height is
    // again 0.
    const Case cases[] = {
        {1.0, 0.0, 0.1, 0.1, 0.7, 0.3, 0.4},
        {1.0, 0.0, 0.2, 0.2, 0.4, 0.6, 0.0},
        {1.0, nan, 0.1, 0.1, 0.7, nan, 0.0},
    };
    auto eye = std::make_unique<EyeMeasurements>();
    // Taken by value because the call wants non-const pointers to the rail values.
    for (Case c : cases) {
        // Starting from -1 proves that an expected height of 0 was really written.
        double innerTop = 0, innerBase = 0, height = -1;
        eye->CalculateEyeHeightNrz({}, {}, 0, eye->mainPoints, &innerTop, &innerBase, &height, &c.one, &c.zero,
                                   &c.sigmaOne, &c.sigmaZero);
        EXPECT_NEAR(innerTop, c.innerTop, 1e-12);
        // EXPECT_NEAR fails on NaN even when both sides are NaN, so that case needs its own check.
        if (std::isnan(c.innerBase)) {
            EXPECT_TRUE(std::isnan(innerBase));
        } else {
            EXPECT_NEAR(innerBase, c.innerBase, 1e-12);
        }
        EXPECT_NEAR(height, c.height, 1e-12);
    }
}

TEST(EyeNrz, CrossingBoxIsAtLeastOnePercentOfTheAmplitudeTall)
{
    // Side points at 0.5 V: with top - base = 0.5 the box is 0.4975 ... 0.5025 V
    // and 0.85 ... 1.15 UI.
    const _MatrixMainPoints m = Record(0.9, 1.1, 0.2, 0.8);
    // The samples probe the limits of the box: 0.503 V is just too high, 0.4976 V just inside,
    // 0.86 UI inside and 0.84 UI outside. Three of the five remain and are averaged.
    const std::vector<double> t = {1.0, 1.0, 1.0, 0.86, 0.84};
    const std::vector<double> v = {0.502, 0.503, 0.4976, 0.5, 0.5};
    auto eye = std::make_unique<EyeMeasurements>();
    double time = 0, level = 0;
    eye->CalculateCrossingNRZ(t, v, m, 0.75, 0.25, &time, &level);
    EXPECT_DOUBLE_EQ(time, (1.0 + 1.0 + 0.86) / 3);
    EXPECT_DOUBLE_EQ(level, (0.502 + 0.4976 + 0.5) / 3);

    // The only sample is at 0.5 UI, outside the box. Both outputs are reset to 0 and do not keep
    // the means from the call before.
    eye->CalculateCrossingNRZ({0.5}, {0.5}, m, 0.75, 0.25, &time, &level);
    EXPECT_EQ(time, 0.0);
    EXPECT_EQ(level, 0.0);
}

TEST(EyeNrz, TopBaseSecondPassAndEmphasisFallback)
{
    struct Case {
        const char* name;
        double leftEyeRight, rightEyeLeft;
        std::vector<double> t, v;
        double top, base;
    };
    // A fresh engine has an empty matrix, so the first pass weighs nothing and
    // the second pass counts the samples of the crossing region (all but the
    // last two).
    const Case cases[] = {
        {"second pass", 0.9, 1.1, {1.0, 1.0, 1.9, 1.9}, {0.95, 0.05, 0.5, 0.5}, 0.95, 0.05},
        {"no rail samples", 0.9, 1.1, {1.0, 1.0, 1.9, 1.9}, {0.5, 0.5, 0.5, 0.5}, 0.9, 0.1},
        // 1.2 and 0.8 swap round the crossing into 0.2 ... 1.8 UI.
        {"wrapped window", 1.2, 0.8, {0.3, 0.3, 1.9, 1.9}, {0.95, 0.05, 0.5, 0.5}, 0.95, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _MatrixMainPoints m = Record(c.leftEyeRight, c.rightEyeLeft, 0.2, 0.8);
        // These levels are the fallback when the crossing region holds no sample near a rail, as
        // in the second case, where its samples lie at 0.5 V.
        m.upperEmphasisLevel = 0.9;
        m.lowerEmphasisLevel = 0.1;
        // A new engine for each case keeps its matrix empty, which the expected values depend on.
        auto eye = std::make_unique<EyeMeasurements>();
        double top = 0, base = 0, amplitude = 0;
        eye->CalculateTopBase(c.t, c.v, static_cast<int>(c.t.size()), m, &top, &base, &amplitude);
        EXPECT_DOUBLE_EQ(top, c.top);
        EXPECT_DOUBLE_EQ(base, c.base);
        EXPECT_DOUBLE_EQ(amplitude, c.top - c.base);
    }
}

TEST(EyeNrz, VrmsRemovesTheInstrumentNoise)
{
    auto eye = std::make_unique<EyeMeasurements>();
    const std::vector<double> s = {0.005, -0.005};
    double vrms = -1;
    // Noise is removed in squares: sqrt(0.005^2 - 0.003^2) = 0.004. When the noise equals the
    // signal, as in the next call, the result is 0.
    eye->CalculateVrms(s, {0, 0}, &vrms, 0.003);
    EXPECT_NEAR(vrms, 0.004, 1e-12);
    eye->CalculateVrms(s, {0, 0}, &vrms, 0.005);
    EXPECT_EQ(vrms, 0.0);
    // Only the length of the reference counts: two zeros are added.
    eye->CalculateVrms(s, {0, 0, 0, 0}, &vrms, 0.0);
    // The squares sum to 2 * 0.005^2 and are divided by 4 samples, giving 0.005 / sqrt(2).
    EXPECT_NEAR(vrms, 0.005 / std::sqrt(2.0), 1e-12);
    // An empty signal gives NaN even though the reference has a length.
    eye->CalculateVrms({}, {0, 0}, &vrms, 0.0);
    EXPECT_TRUE(std::isnan(vrms));
}

TEST(EyeNrz, EmptyLevelWindowGivesNaN)
{
    auto eye = std::make_unique<EyeMeasurements>();
    const _MatrixMainPoints m = Record(0.9, 1.1, 0.2, 0.8);
    double one = 0, zero = 0, sigmaOne = 0, sigmaZero = 0, snr = 0;
    // The single sample at 1.9 UI lies outside the level window, so there is nothing to average
    // and the levels, deviations and amplitude are NaN.
    const double amplitude = eye->CalculateEyeAmplitudeNrz({1.9}, {0.5}, m, &one, &zero, &sigmaOne, &sigmaZero);
    EXPECT_TRUE(std::isnan(amplitude));
    EXPECT_TRUE(std::isnan(one));
    EXPECT_TRUE(std::isnan(sigmaZero));
    // The engine's own record and the argument are made equal, so the SNR call finds the same
    // geometry in either.
    eye->mainPoints = m;
    eye->CalculateSNR({1.9}, {0.5}, m, 1.0, 0.0, 0.0, &snr);
    EXPECT_TRUE(std::isnan(snr));

    // A record naming a slot outside the table reads nothing.
    _MatrixMainPoints bad = m;
    // One index lies past the end of the table and the other below its start, so both bounds are
    // tested.
    bad.slots[0] = 5000;
    bad.slots[3] = -1;
    EXPECT_TRUE(std::isnan(eye->CalculateEyeAmplitudeNrz({0.5}, {0.5}, bad, &one, &zero, &sigmaOne, &sigmaZero)));
    EXPECT_TRUE(std::isnan(eye->CalculateOma(20, {0.5}, {0.5}, bad, &one, &zero)));
}

}  // namespace
