/*
 * Checks the PAM4 measurements of EyeMeasurements: four levels, the heights, widths and skew of
 * the three eyes between them, and vertical eye closure. Synthetic eyes with two amounts of noise
 * or jitter show that results match the levels put in and move the right way as the signal gets
 * worse. Tables of level statistics and a hand-filled record then pin the arithmetic exactly.
 * Arrays run from the lowest level or eye to the highest, although several calls take their
 * arguments in another order.
 */
#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/EyeFolder.h"
#include "support/LocatedEye.h"

namespace {

using testsupport::FoldedEye;
using testsupport::LocatedEye;

// 1 UI = 1000 / 26.5625 = 37.65 ps, the factor behind the ps values below.
const double kRate = 26.5625;

LocatedEye LocatePam4(double noiseSigma, double jitterSigmaUi)
{
    return testsupport::LocateEye(testsupport::Pam4Eye(noiseSigma, jitterSigmaUi), kRate, PAM4);
}

struct Heights {
    double lower[3], middle[3], upper[3];  // top, base, height
};

// Lets the tests index levels and deviations from 0 to 3. The call itself takes the top level
// before the second highest, hence the order 0, 1, 3, 2.
Heights FromLevels(const double level[4], const double sigma[4])
{
    Heights h;
    EyeMeasurements::CalculateEyeHeightPam4_New(level[0], level[1], level[3], level[2], sigma[0], sigma[1], sigma[3],
                                                sigma[2], &h.lower[0], &h.lower[1], &h.lower[2], &h.middle[0],
                                                &h.middle[1], &h.middle[2], &h.upper[0], &h.upper[1], &h.upper[2]);
    return h;
}

TEST(EyePam4, LevelsAndHeightsOfTheSyntheticEye)
{
    double heightsLevels[2][3], heightsSamples[2][3];
    const double noise[2] = {0.005, 0.02};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(noise[k]);
        LocatedEye l = LocatePam4(noise[k], 0.0);
        double level[4], sigma[4];
        // The levels are returned in the order 0, 1, 2, 3 but the deviations as 0, 1, 3, 2, so the
        // last two sigma pointers are exchanged to keep sigma[i] with level[i]. The rails have
        // equal noise here, so the checks below would not notice a mix-up.
        l.eye->CalculateEyeLevelsPam4_New(l.f.times, l.f.volts, l.m, 20.0, &level[0], &level[1], &level[2],
                                          &level[3], &sigma[0], &sigma[1], &sigma[3], &sigma[2]);
        double plain[4];
        l.eye->CalculateEyeLevelsPam4(l.f.times, l.f.volts, l.m, &plain[0], &plain[1], &plain[2], &plain[3]);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // Four evenly spaced levels from 0 to 1 V: 0, 0.333, 0.667 and 1.
            EXPECT_NEAR(level[i], i / 3.0, 0.005);
            EXPECT_NEAR(sigma[i], noise[k], noise[k] * 0.1);
            EXPECT_DOUBLE_EQ(plain[i], level[i]);  // the engine's window is 20 % as well
        }

        const Heights h = FromLevels(level, sigma);
        // Three groups of top, base and height, one per eye, so eye e starts at s[3 * e].
        double s[9];
        EyeMeasurements::CalculateEyeHeightPam4(20, l.f.times, l.f.volts, l.m, &s[0], &s[1], &s[2], &s[3], &s[4],
                                                &s[5], &s[6], &s[7], &s[8]);
        const double* fromLevels[3] = {h.lower, h.middle, h.upper};
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(e);
            // The level spacing less three deviations on either side: 0.303 V for noise of 0.005
            // and 0.213 V for 0.02.
            EXPECT_NEAR(fromLevels[e][2], 1.0 / 3.0 - 6.0 * noise[k], 0.01);
            heightsLevels[k][e] = fromLevels[e][2];
            // From the extreme samples at the centre: the inner rails.
            EXPECT_GT(s[3 * e], s[3 * e + 1]);
            EXPECT_DOUBLE_EQ(s[3 * e + 2], s[3 * e] - s[3 * e + 1]);
            // Extreme samples vary more than averages do, so the tolerance grows with the noise.
            EXPECT_NEAR(s[3 * e + 2], 1.0 / 3.0 - 6.0 * noise[k], 3.0 * noise[k]);
            heightsSamples[k][e] = s[3 * e + 2];
        }
    }
    for (int e = 0; e < 3; ++e) {
        // The expected drop is 6 * (0.02 - 0.005) = 0.09 V, so 0.05 leaves a margin.
        EXPECT_LT(heightsLevels[1][e], heightsLevels[0][e] - 0.05);
        EXPECT_LT(heightsSamples[1][e], heightsSamples[0][e] - 0.05);
    }
}

TEST(EyePam4, CrossingWidthsGrowWithTimingNoise)
{
    double widths[2][3];
    const double jitter[2] = {0.0, 0.05};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(jitter[k]);
        LocatedEye l = LocatePam4(0.01, jitter[k]);
        double w[3], start[3], end[3];
        // Each eye's outputs come as width, end, start, with the end before the start.
        EyeMeasurements::CalculateEyeWidthPam4(l.f.times, l.f.volts, l.m, kRate, &w[0], &end[0], &start[0], &w[1],
                                               &end[1], &start[1], &w[2], &end[2], &start[2]);
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(e);
            ASSERT_TRUE(std::isfinite(w[e]));
            EXPECT_GT(w[e], 0.0);
            // Half a UI, about 18.8 ps.
            EXPECT_LT(w[e], 1000.0 / kRate / 2);
            // Starts come back one UI later; the box brackets the crossing at 0.5 UI.
            EXPECT_LT(start[e] - 1.0, 0.5);
            EXPECT_GT(end[e], 0.5);
            // The start must be moved back one UI before subtracting. For example, start 1.4 and
            // end 0.6 give 0.6 - 0.4 = 0.2 UI, or 7.53 ps.
            EXPECT_NEAR(w[e], (end[e] - (start[e] - 1.0)) * 1000.0 / kRate, 1e-9);
            widths[k][e] = w[e];
        }
    }
    for (int e = 0; e < 3; ++e) {
        EXPECT_GT(widths[1][e], widths[0][e] + 2.0);  // ps
    }
}

TEST(EyePam4, HeightsFromLevelStatistics)
{
    struct Case {
        double sigma[4];  // levels 0, 1, 2, 3
        double lower[3], middle[3], upper[3];
    };
    const double levels[4] = {0.0, 1.0, 2.0, 3.0};
    // Inner rails lie three deviations inside each level. In the second row the middle eye would
    // have its top at 2 - 0.6 = 1.4 and its base at 1 + 0.6 = 1.6. Crossed rails like these are
    // both replaced by their midpoint, 1.5, and the height is 0. The NRZ height differs, as it
    // leaves crossed rails apart.
    const Case cases[] = {
        {{0.1, 0.1, 0.1, 0.1}, {0.7, 0.3, 0.4}, {1.7, 1.3, 0.4}, {2.7, 2.3, 0.4}},
        {{0.1, 0.2, 0.2, 0.1}, {0.4, 0.3, 0.1}, {1.5, 1.5, 0.0}, {2.7, 2.6, 0.1}},
        {{0.3, 0.3, 0.1, 0.1}, {0.5, 0.5, 0.0}, {1.8, 1.8, 0.0}, {2.7, 2.3, 0.4}},
    };
    for (const Case& c : cases) {
        const Heights h = FromLevels(levels, c.sigma);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(h.lower[i], c.lower[i], 1e-12);
            EXPECT_NEAR(h.middle[i], c.middle[i], 1e-12);
            EXPECT_NEAR(h.upper[i], c.upper[i], 1e-12);
        }
    }
    const double nanSigma[4] = {0.1, std::nan(""), 0.1, 0.1};
    // A NaN deviation reaches the height here, where the NRZ calculation returns 0 for a NaN rail.
    EXPECT_TRUE(std::isnan(FromLevels(levels, nanSigma).lower[2]));
}

TEST(EyePam4, EmptyLevelWindowGivesZeroMeansAndNaNDeviations)
{
    LocatedEye l = LocatePam4(0.01, 0.0);
    double level[4], sigma[4];
    // A sample at 0 UI falls in none of the level windows. The means are then 0 and not NaN, so
    // only the deviations tell an empty window from a true level of 0 V.
    l.eye->CalculateEyeLevelsPam4_New({0.0}, {0.5}, l.m, 20.0, &level[0], &level[1], &level[2], &level[3],
                                      &sigma[0], &sigma[1], &sigma[3], &sigma[2]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(level[i], 0.0);
        EXPECT_TRUE(std::isnan(sigma[i]));
    }
    double s[9];
    EyeMeasurements::CalculateEyeHeightPam4(20, {0.0}, {0.5}, l.m, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6],
                                            &s[7], &s[8]);
    EXPECT_TRUE(std::isnan(s[0]));
    EXPECT_TRUE(std::isnan(s[8]));
}

TEST(EyePam4, SkewOfTheThreeEyeCentres)
{
    _MatrixMainPoints m;
    // Entries 4, 5 and 6 name the upper, lower and middle eye. The rows are deliberately not in
    // eye order, so reading points without going through slots would give wrong skews.
    m.slots[4] = 1;
    m.slots[5] = 2;
    m.slots[6] = 0;
    const double centres[3] = {0.50, 0.52, 0.48};  // slots 0 (middle), 1 (upper), 2 (lower)
    for (int s = 0; s < 3; ++s) {
        // Left and right lie equally far from the centre, so their mean gives the centre back.
        m.points[s][EYE_POINT_LEFT].x = centres[s] - 0.3;
        m.points[s][EYE_POINT_RIGHT].x = centres[s] + 0.3;
    }
    double skew[3];
    EyeMeasurements::CalculatePAM4EyesSkew(m, kRate, skew);
    // Skew is measured against the middle eye, in the order lower, middle, upper: (0.48 - 0.50) *
    // 37.65 ps = -0.753 ps.
    EXPECT_NEAR(skew[0], -0.753, 0.001);
    EXPECT_NEAR(skew[1], 0.0, 1e-9);
    EXPECT_NEAR(skew[2], 0.753, 0.001);
}

TEST(EyePam4, VerticalEyeClosures)
{
    // The result follows the worst eye, whose ratio is 3 / 1: 20 * log10(3) = 9.542 dB. With the
    // flag true the factor is 10, which gives half the value.
    EXPECT_NEAR(EyeMeasurements::CalculateVerticalEyeClosurePam4(false, 2, 1, 3, 1, 1.5, 1), 9.542, 0.001);
    EXPECT_NEAR(EyeMeasurements::CalculateVerticalEyeClosurePam4(true, 2, 1, 3, 1, 1.5, 1), 4.771, 0.001);
    // The ratio 0.2 / 0.1 = 2 gives 6.021 dB with factor 20 and 3.010 dB with factor 10.
    EXPECT_NEAR(EyeMeasurements::CalculateVerticalEyeClosureNrz(false, 0.2, 0.1), 6.021, 0.001);
    EXPECT_NEAR(EyeMeasurements::CalculateVerticalEyeClosureNrz(true, 0.2, 0.1), 3.010, 0.001);
}

}  // namespace
