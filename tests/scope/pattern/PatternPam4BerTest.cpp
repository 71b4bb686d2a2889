#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "scope/pattern/PatternMeasurements.h"
#include "support/LocatedEye.h"
#include "support/PatternCapture.h"
#include "support/Waveforms.h"

using testsupport::MakePatternCapture;
using testsupport::PatternCapture;
using testsupport::PatternCaptureOptions;

namespace {

constexpr double kRate = 25.0;  // GBd: one UI is 40 ps
constexpr double kUiPs = 40.0;
constexpr int kWindow = 20;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The located PAM4 eye of the eye tests: levels 0, 1/3, 2/3, 1 V, crossings
// at 0.5 and 1.5 UI.
const _MatrixMainPoints& Pam4Eye()
{
    static const testsupport::LocatedEye located =
        testsupport::LocateEye(testsupport::Pam4Eye(0.01), kRate, PAM4);
    return located.m;
}

struct Analysed {
    PatternCapture capture;
    PatternMeasurements engine;
};

// A PAM4 capture of 127 symbols (PRBS7 bit pairs) on the given levels,
// bottom to top, with edges over 0.4 UI; the engine holds its rebuilt period.
void Analyse(Analysed& a, std::vector<double> levels, double noiseSigma, double jitterSigmaUi = 0.0)
{
    PatternCaptureOptions o;
    o.levels = {levels[0], levels[1], levels[3], levels[2]};  // by symbol character '0', '1', '2', '3'
    o.edgeUi = 0.4;
    o.noiseSigma = noiseSigma;
    o.jitterSigmaUi = jitterSigmaUi;
    a.capture = MakePatternCapture(testsupport::Pam4SymbolText(testsupport::PrbsBits(7, 254)), o);
    const double span = levels[3] - levels[0];
    a.engine.InitializeData(a.capture.x, a.capture.y, static_cast<int>(a.capture.x.size()), 0.0, 127, kRate,
                            levels[3], levels[0], levels[2], levels[1], levels[0] + span / 2, 0.2, 0.8, PAM4,
                            levels[0] + span / 6, levels[0] + 5 * span / 6);
    a.engine.DoPatternMeasurements(nullptr, 0.0, false);
}

const std::vector<double> kUnitLevels {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};

struct Three {
    double middle = -1, upper = -1, lower = -1;
};

Three Widths(PatternMeasurements& engine, const _MatrixMainPoints& eye, double rjFs, double ber,
             std::vector<double> levels = kUnitLevels)
{
    Three w;
    engine.CalculateEyeWidthsBERPam4(rjFs, eye, levels[0], levels[1], levels[2], levels[3], ber, &w.middle,
                                     &w.upper, &w.lower);
    return w;
}

Three Heights(PatternMeasurements& engine, const _MatrixMainPoints& eye, double ber)
{
    Three h;
    engine.CalculateEyeHeightsBERPam4(kWindow, eye, ber, &h.middle, &h.upper, &h.lower);
    return h;
}

}  // namespace

TEST(PatternPam4Ber, WidthsAreThePeriodsWidthsLessTheRandomJitterAtTheBer)
{
    Analysed a;
    Analyse(a, kUnitLevels, 0.0);

    // The rebuilt period as a two-UI eye, every t first and then every t + 1.
    std::vector<double> times, volts;
    for (int pass = 0; pass < 2; ++pass) {
        for (const _DataPoint& p : a.engine.waveform) {
            times.push_back(std::fmod(127 * p.x + 0.5, 1.0) + pass);
            volts.push_back(p.y);
        }
    }
    double closure[3], scratch = 0;
    EyeMeasurements::CalculateEyeWidthPam4(times, volts, Pam4Eye(), kRate, &closure[0], &scratch, &scratch,
                                           &closure[1], &scratch, &scratch, &closure[2], &scratch, &scratch);
    const Three period = Widths(a.engine, Pam4Eye(), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(period.lower, kUiPs - closure[0]);
    EXPECT_DOUBLE_EQ(period.middle, kUiPs - closure[1]);
    EXPECT_DOUBLE_EQ(period.upper, kUiPs - closure[2]);
    for (double w : {period.lower, period.middle, period.upper}) {
        EXPECT_GT(w, 15.0);  // clean edges over 0.4 UI leave most of the UI open
        EXPECT_LT(w, kUiPs);
    }

    struct Case {
        double rjFs, ber, jitterPs;
    };
    // 500 fs at 1e-12: 14.069 x 0.5 ps; 2 ps at 1e-3: 6.18 x 2 ps.
    for (const Case& c : {Case {500.0, 1e-12, 7.0345}, Case {2000.0, 1e-3, 12.36}, Case {0.0, 1e-3, 0.0}}) {
        SCOPED_TRACE(c.rjFs);
        const Three w = Widths(a.engine, Pam4Eye(), c.rjFs, c.ber);
        EXPECT_NEAR(w.middle, period.middle - c.jitterPs, 1e-9);
        EXPECT_NEAR(w.upper, period.upper - c.jitterPs, 1e-9);
        EXPECT_NEAR(w.lower, period.lower - c.jitterPs, 1e-9);
    }
    // More jitter than opening: 0, never negative.
    const Three closed = Widths(a.engine, Pam4Eye(), 1e6, 1e-12);
    EXPECT_EQ(closed.middle, 0.0);
    EXPECT_EQ(closed.upper, 0.0);
    EXPECT_EQ(closed.lower, 0.0);

    // The four levels are not used.
    const Three other = Widths(a.engine, Pam4Eye(), 500.0, 1e-12, {kNaN, 5.0, -5.0, 1e9});
    const Three usual = Widths(a.engine, Pam4Eye(), 500.0, 1e-12);
    EXPECT_EQ(other.middle, usual.middle);
    EXPECT_EQ(other.upper, usual.upper);
    EXPECT_EQ(other.lower, usual.lower);

    // An eye without its left and right eyes has NaN closures, kept NaN.
    _MatrixMainPoints broken = Pam4Eye();
    broken.slots[2] = -1;
    const Three nan = Widths(a.engine, broken, 500.0, 1e-12);
    EXPECT_TRUE(std::isnan(nan.middle));
    EXPECT_TRUE(std::isnan(nan.upper));
    EXPECT_TRUE(std::isnan(nan.lower));
    a.engine.CalculateEyeWidthsBERPam4(500.0, Pam4Eye(), 0, 0, 0, 0, 1e-12, nullptr, nullptr, nullptr);
}

TEST(PatternPam4Ber, HeightsAreThePeriodsHeightsLessTheRandomNoiseAtTheBer)
{
    Analysed a;
    Analyse(a, kUnitLevels, 0.01);
    double rn = 0;
    ASSERT_GT(a.engine.CalculateRandomNoisePam4(kWindow, Pam4Eye(), &rn), 0);
    ASSERT_GT(rn, 0.0);

    // The rebuilt period as a two-UI eye, t and t + 1 of each point in turn.
    std::vector<double> times, volts;
    for (const _DataPoint& p : a.engine.waveform) {
        const double t = std::fmod(127 * p.x + 0.5, 1.0);
        times.insert(times.end(), {t, t + 1.0});
        volts.insert(volts.end(), {p.y, p.y});
    }
    double height[3], scratch = 0;
    EyeMeasurements::CalculateEyeHeightPam4(kWindow, times, volts, Pam4Eye(), &scratch, &scratch, &height[0],
                                            &scratch, &scratch, &height[1], &scratch, &scratch, &height[2]);
    for (double k : {2.563, 6.18, 14.069}) {
        SCOPED_TRACE(k);
        const double ber = k == 2.563 ? 1e-1 : k == 6.18 ? 1e-3 : 1e-12;
        const Three h = Heights(a.engine, Pam4Eye(), ber);
        EXPECT_DOUBLE_EQ(h.lower, std::max(0.0, height[0] - k * rn));
        EXPECT_DOUBLE_EQ(h.middle, std::max(0.0, height[1] - k * rn));
        EXPECT_DOUBLE_EQ(h.upper, std::max(0.0, height[2] - k * rn));
        EXPECT_GT(h.middle, 0.1);
    }

    // Noise of 80 mV closes every eye at 1e-16: 0, never negative.
    Analysed noisy;
    Analyse(noisy, kUnitLevels, 0.08);
    const Three closed = Heights(noisy.engine, Pam4Eye(), 1e-16);
    EXPECT_EQ(closed.middle, 0.0);
    EXPECT_EQ(closed.upper, 0.0);
    EXPECT_EQ(closed.lower, 0.0);

    // Without valid eye slots the heights are NaN and stay NaN.
    _MatrixMainPoints broken = Pam4Eye();
    broken.slots[0] = kEyeSlotCount + 3;
    const Three nan = Heights(a.engine, broken, 1e-12);
    EXPECT_TRUE(std::isnan(nan.middle));
    EXPECT_TRUE(std::isnan(nan.upper));
    EXPECT_TRUE(std::isnan(nan.lower));
    a.engine.CalculateEyeHeightsBERPam4(kWindow, Pam4Eye(), 1e-12, nullptr, nullptr, nullptr);
}

TEST(PatternPam4Ber, RandomJitterOfTheSamplesBetweenLevels)
{
    // Levels -3, -1, 1, 3 V: the bands lie within 0.1 V of -2, 0 and 2 V.
    Analysed a;
    Analyse(a, {-3.0, -1.0, 1.0, 3.0}, 0.0, 1.0 / kUiPs);  // 1 ps rms of edge jitter
    long long inBands = 0;
    for (double v : a.capture.y) {
        if (std::fabs(v + 2.0) < 0.1 || std::fabs(v) < 0.1 || std::fabs(v - 2.0) < 0.1) ++inBands;
    }
    ASSERT_GT(inBands, 100);
    double rj = -1;
    EXPECT_EQ(a.engine.CalculateRandomJitterPam4(-3.0, -1.0, 1.0, 3.0, &rj), inBands);
    EXPECT_NEAR(rj, 1.0, 0.15);

    // Only voltages in a band enter: 0.5 V, 1.5 V, the levels themselves and NaN do not.
    PatternMeasurements engine;
    const std::vector<double> x {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    const std::vector<double> y {0.5, 0.05, -1.95, 2.08, 1.5, -3.0, kNaN, 1.0};
    engine.xRecord = &x;
    engine.yRecord = &y;
    engine.patternLength = a.engine.patternLength;
    engine.samplesPerBit = a.engine.samplesPerBit;
    engine.symbolRate = kRate;
    engine.waveform = a.engine.waveform;
    EXPECT_EQ(engine.CalculateRandomJitterPam4(-3.0, -1.0, 1.0, 3.0, &rj), 3);
    EXPECT_TRUE(std::isfinite(rj));

    // Nothing in any band: NaN, count 0; levels in the wrong order form empty bands.
    const std::vector<double> none {0.5, 1.5};
    engine.yRecord = &none;
    EXPECT_EQ(engine.CalculateRandomJitterPam4(-3.0, -1.0, 1.0, 3.0, &rj), 0);
    EXPECT_TRUE(std::isnan(rj));
    engine.yRecord = &y;
    EXPECT_EQ(engine.CalculateRandomJitterPam4(3.0, 1.0, -1.0, -3.0, &rj), 0);
    EXPECT_EQ(engine.CalculateRandomJitterPam4(-3.0, -1.0, 1.0, 3.0, nullptr), 3);
}
