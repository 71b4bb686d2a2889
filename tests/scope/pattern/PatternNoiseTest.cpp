#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/LocatedEye.h"
#include "support/PatternCapture.h"
#include "support/Waveforms.h"

using testsupport::MakePatternCapture;
using testsupport::PatternCapture;
using testsupport::PatternCaptureOptions;

namespace {

constexpr double kRate = 10.0;  // GBd
constexpr int kWindow = 20;     // % of a UI
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The located NRZ eye of a PRBS7 at ±0.25 V with its crossings at 0.5 and
// 1.5 UI: the main (and right-hand) eye is centred on 1 UI.
const _MatrixMainPoints& NrzEye()
{
    static const testsupport::LocatedEye located = [] {
        testsupport::EyeOptions o;
        o.levels = {-0.25, 0.25};
        o.noiseSigma = 0.01;
        o.crossingUi = 0.5;
        return testsupport::LocateEye(testsupport::FoldEye(testsupport::PrbsPeriod(7), o), kRate, NRZ);
    }();
    return located.m;
}

// A PRBS7 capture of the same signal and the engine holding its period.
struct Analysed {
    PatternCapture capture;
    PatternMeasurements engine;
    _PatternMainPoints period;
};

void Analyse(Analysed& a, double noiseSigma = 0.01)
{
    PatternCaptureOptions o;
    o.levels = {-0.25, 0.25};
    o.edgeUi = 0.4;
    o.noiseSigma = noiseSigma;
    a.capture = MakePatternCapture(testsupport::PrbsSymbolText(7), o);
    a.engine.InitializeData(a.capture.x, a.capture.y, static_cast<int>(a.capture.x.size()), 0.0, 127, kRate, 0.25,
                            -0.25, 0.24, -0.24, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    a.engine.DoPatternMeasurements(nullptr, 0.0, false);
    a.period = a.engine.GetPatternMainPoints();
}

// An eye record by hand: the main eye's four points in slot 0, the right-hand
// eye's in slot 1 (centre time centre, its bottom and top at -0.2 and 0.2 V).
_MatrixMainPoints HandEye(double rightCentre, double mainLeft = 0.0, double mainRight = 0.0)
{
    _MatrixMainPoints m;
    m.slots[0] = 0;
    m.slots[3] = 1;
    m.points[0][EYE_POINT_LEFT] = {mainLeft, 0.0};
    m.points[0][EYE_POINT_RIGHT] = {mainRight, 0.0};
    m.points[0][EYE_POINT_BOTTOM] = {0.0, -0.2};
    m.points[0][EYE_POINT_TOP] = {0.0, 0.2};
    m.points[1][EYE_POINT_BOTTOM] = {rightCentre, -0.2};
    m.points[1][EYE_POINT_TOP] = {rightCentre, 0.2};
    return m;
}

// A one-symbol period of the given voltages, equally spaced over [0, 1).
_PatternMainPoints HandPeriod(const std::vector<double>& volts)
{
    _PatternMainPoints p;
    p.patternLength = 1;
    for (size_t k = 0; k < volts.size(); ++k) {
        p.waveform.push_back({static_cast<double>(k) / volts.size(), volts[k]});
    }
    return p;
}

// The engine reads x and y (kept alive by the caller) against that period.
void Hold(PatternMeasurements& engine, const std::vector<double>& x, const std::vector<double>& y,
          const _PatternMainPoints& period)
{
    engine.xRecord = &x;
    engine.yRecord = &y;
    engine.patternLength = period.patternLength;
    engine.samplesPerBit = static_cast<int>(period.waveform.size());
    engine.waveform = period.waveform;
}

double DeterministicNoise(PatternMeasurements& engine, const _MatrixMainPoints& eye, const _PatternMainPoints& period,
                          double crossingTime, double oneSigma = 0.01, double zeroSigma = 0.02)
{
    double dn = -1, zeroSpread = -1, oneSpread = -1;
    engine.CalculateDeterministicNoise(kWindow, eye, period, &dn, &zeroSpread, &oneSpread, oneSigma, zeroSigma,
                                       crossingTime);
    return dn;
}

}  // namespace

TEST(PatternNoise, DeterministicNoiseIsThreeSigmasOfBothLevels)
{
    Analysed a;
    Analyse(a);
    struct Case {
        double oneSigma, zeroSigma, noise;
    };
    for (const Case& c : {Case {0.01, 0.02, 0.09}, Case {0.0, 0.0, 0.0}, Case {0.004, 0.001, 0.015}}) {
        SCOPED_TRACE(c.noise);
        double dn = -1, zeroSpread = -1, oneSpread = -1;
        a.engine.CalculateDeterministicNoise(kWindow, NrzEye(), a.period, &dn, &zeroSpread, &oneSpread, c.oneSigma,
                                             c.zeroSigma, 0.5);
        EXPECT_NEAR(dn, c.noise, 1e-12);
        EXPECT_NEAR(zeroSpread, 3.0 * c.zeroSigma, 1e-12);
        EXPECT_NEAR(oneSpread, 3.0 * c.oneSigma, 1e-12);
    }

    // A threshold below the whole period leaves the zero group empty.
    _MatrixMainPoints low = NrzEye();
    low.points[low.slots[0]][EYE_POINT_BOTTOM].y = -2.0;
    low.points[low.slots[0]][EYE_POINT_TOP].y = -1.0;
    EXPECT_TRUE(std::isnan(DeterministicNoise(a.engine, low, a.period, 0.5)));
    // So does a point exactly at the threshold: it joins the zero group.
    _PatternMainPoints atThreshold = HandPeriod(std::vector<double>(100, 0.25));
    atThreshold.waveform[50].y = 0.0;
    EXPECT_FALSE(std::isnan(DeterministicNoise(a.engine, HandEye(1.0), atThreshold, 0.5)));
    atThreshold.waveform[50].y = 0.01;
    EXPECT_TRUE(std::isnan(DeterministicNoise(a.engine, HandEye(1.0), atThreshold, 0.5)));
}

TEST(PatternNoise, DecompositionScalesTheRandomNoiseByK)
{
    Analysed a;
    Analyse(a);
    const int spu = a.engine.samplesPerBit;
    const std::vector<double> kernel =
        Filters::GetGaussianFilter(kRate, 80.0, spu, static_cast<int>(a.capture.y.size()), false, 0.0, 0.0);
    struct Case {
        double ber;
        double k;
    };
    for (const Case& c : {Case {1e-12, 14.069}, Case {1e-3, 6.18}, Case {2e-4, 7.438}}) {
        SCOPED_TRACE(c.ber);
        double dn = -1, rms = -1, pp = -1, total = -1;
        a.engine.GetNoiseDecomposition(a.capture.y, kernel, spu, kWindow, NrzEye(), a.period, c.ber, &dn, &rms, &pp,
                                       &total, 0.5, 0.01, 0.02, true);
        EXPECT_NEAR(dn, 0.09, 1e-12);
        EXPECT_GT(rms, 0.005);  // the capture carries 10 mV of noise
        EXPECT_LT(rms, 0.015);
        EXPECT_EQ(pp, c.k * rms);
        EXPECT_EQ(total, pp + dn);
    }

    // Without a zero group the deterministic and total noise are NaN, the
    // random noise is still measured.
    _MatrixMainPoints low = NrzEye();
    low.points[low.slots[0]][EYE_POINT_BOTTOM].y = -2.0;
    low.points[low.slots[0]][EYE_POINT_TOP].y = -1.0;
    double dn = -1, rms = -1, pp = -1, total = -1;
    a.engine.GetNoiseDecomposition(a.capture.y, kernel, spu, kWindow, low, a.period, 1e-12, &dn, &rms, &pp, &total,
                                   0.5, 0.01, 0.02, true);
    EXPECT_TRUE(std::isnan(dn));
    EXPECT_TRUE(std::isnan(total));
    EXPECT_GT(rms, 0.005);
    EXPECT_EQ(pp, 14.069 * rms);

    // A NaN BER has no K; null outputs are skipped; an empty record measures nothing.
    a.engine.GetNoiseDecomposition(a.capture.y, kernel, spu, kWindow, NrzEye(), a.period, kNaN, &dn, &rms, &pp,
                                   &total, 0.5, 0.01, 0.02, true);
    EXPECT_TRUE(std::isnan(pp));
    EXPECT_TRUE(std::isnan(total));
    a.engine.GetNoiseDecomposition(a.capture.y, kernel, spu, kWindow, NrzEye(), a.period, 1e-12, nullptr, nullptr,
                                   nullptr, nullptr, 0.5, 0.01, 0.02, true);
    a.engine.GetNoiseDecomposition({}, {}, spu, kWindow, _MatrixMainPoints(), _PatternMainPoints(), 1e-12, &dn, &rms,
                                   &pp, &total, 0.5, 0.01, 0.02, true);
    EXPECT_EQ(rms, 0.0);
}

TEST(PatternNoise, WindowsFollowTheCrossingTime)
{
    // Deterministic noise: one zero point among ones is in the window or not.
    PatternMeasurements engine;
    struct Case {
        double crossingTime;
        double zeroPhase;
        bool inWindow;
    };
    // Crossing at 0.5 UI: both windows [0.4, 0.6]. At 0.4 UI: the random
    // noise window [0.5, 0.7], the deterministic one 0.1 UI later, [0.6, 0.8].
    const Case cases[] = {
        {0.5, 0.45, true}, {0.5, 0.65, false}, {0.4, 0.45, false},
        {0.4, 0.65, true}, {0.4, 0.75, true},  {0.4, 0.85, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.crossingTime) + " " + std::to_string(c.zeroPhase));
        _PatternMainPoints period = HandPeriod(std::vector<double>(100, 0.25));
        period.waveform[static_cast<size_t>(c.zeroPhase * 100)].y = -0.25;
        EXPECT_EQ(std::isnan(DeterministicNoise(engine, NrzEye(), period, c.crossingTime)), !c.inWindow);
    }

    // Random noise against a flat period: 10 mV below phase 0.5, 30 mV above.
    std::vector<double> x, y;
    for (int j = 0; j < 200; ++j) {
        x.push_back(j / 200.0 + 0.0025);
        y.push_back(x.back() < 0.5 ? 0.01 : 0.03);
    }
    const _PatternMainPoints flat = HandPeriod(std::vector<double>(100, 0.0));
    Hold(engine, x, y, flat);
    double rn = -1;
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(kWindow, NrzEye(), flat, &rn, 0.5), 40);
    EXPECT_NEAR(rn, std::sqrt(0.0005), 1e-12);
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(kWindow, NrzEye(), flat, &rn, 0.4), 40);
    EXPECT_NEAR(rn, 0.03, 1e-12);
}

TEST(PatternNoise, RandomNoiseNrzBoundsAndTheLastPoint)
{
    PatternMeasurements engine;
    // Period points (0, 0), (0.25, 1), (0.5, 2), (0.75, 3): beyond the last
    // point the line runs toward (1, 0), the first point one period later.
    const _PatternMainPoints period = HandPeriod({0.0, 1.0, 2.0, 3.0});
    struct Case {
        const char* name;
        double rightCentre;
        int window;
        std::vector<double> x, y;
        int count;
        double rms;
    };
    const double off = 1.0 / 1024;
    const Case cases[] = {
        // Window [0.375, 0.625] (centre 1.0, 25 % of a UI): both bounds count.
        {"bounds", 1.0, 25, {0.375 - off, 0.375, 0.625, 0.625 + off}, {9, 1.5 + 0.01, 2.5 - 0.01, 9}, 2, 0.01},
        // Window [0.725, 0.975] holds the last point's interval.
        {"last point", 0.35, 25, {0.8, 0.875}, {2.4 + 0.02, 1.5 - 0.02}, 2, 0.02},
        // Centre 2.0: lo = 0.875 above hi = 0.125 selects nothing.
        {"lo above hi", 1.5, 25, {0.0, 0.1, 0.5, 0.9, 0.95}, {1, 1, 1, 1, 1}, 0, kNaN},
        // Outside [0, 1) no sample is used, whatever its phase.
        {"outside the period", 1.0, 25, {-0.5, 1.5, 1.0, kNaN}, {1, 1, 1, 1}, 0, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hold(engine, c.x, c.y, period);
        double rn = -1;
        EXPECT_EQ(engine.CalculateRandomNoiseNrz(c.window, HandEye(c.rightCentre), period, &rn, 0.5), c.count);
        if (std::isnan(c.rms)) {
            EXPECT_TRUE(std::isnan(rn));
        } else {
            EXPECT_NEAR(rn, c.rms, 1e-12);
        }
    }
    // The deterministic window of the "lo above hi" eye selects nothing either.
    EXPECT_TRUE(std::isnan(DeterministicNoise(engine, HandEye(1.5), period, 0.5)));

    // A period shorter than samplesPerBit x pattern length, a y shorter than x,
    // and an eye without valid slots: nothing is used, nothing is read past.
    const std::vector<double> x {0.5, 0.55};
    const std::vector<double> y {2.0};
    Hold(engine, x, y, period);
    double rn = -1;
    engine.samplesPerBit = 8;
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(25, HandEye(1.0), period, &rn, 0.5), 0);
    EXPECT_TRUE(std::isnan(rn));
    engine.samplesPerBit = 4;
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(25, HandEye(1.0), period, &rn, 0.5), 1);
    _MatrixMainPoints broken = HandEye(1.0);
    broken.slots[3] = kEyeSlotCount;
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(25, broken, period, &rn, 0.5), 0);
    EXPECT_TRUE(std::isnan(rn));
    EXPECT_EQ(engine.CalculateRandomNoiseNrz(25, HandEye(1.0), period, nullptr, 0.5), 1);
    broken.slots[0] = -1;
    double dn = 0, zs = 0, os = 0;
    engine.CalculateDeterministicNoise(25, broken, period, &dn, &zs, &os, 0.01, 0.01, 0.5);
    EXPECT_TRUE(std::isnan(dn));
}

TEST(PatternNoise, RandomNoisePam4UsesTheMainEyeCentreAndNominalPositions)
{
    PatternMeasurements engine;
    // Stored positions are off by 0.3: only the nominal k / 4 may enter.
    _PatternMainPoints period = HandPeriod({0.0, 1.0, 2.0, 3.0});
    for (_DataPoint& p : period.waveform) p.x += 0.3;
    // Main eye from 0.9 to 1.1 UI: centre 1.0, window [0.9, 1.1], so of the
    // phases in [0, 1) only [0.9, 1). References toward (1, 0): 1.2, 0.6, 0.12.
    const _MatrixMainPoints eye = HandEye(0.0, 0.9, 1.1);
    const std::vector<double> x {0.85, 0.9, 0.95, 0.99, 1.9, 0.05};
    const std::vector<double> y {50.0, 1.2 + 0.02, 0.6 - 0.02, 0.12 + 0.02, 50.0, 50.0};
    Hold(engine, x, y, period);
    double rn = -1;
    EXPECT_EQ(engine.CalculateRandomNoisePam4(kWindow, eye, &rn), 3);
    EXPECT_NEAR(rn, 0.02, 1e-12);

    // Nothing in the window, or a period too short: NaN, count 0.
    EXPECT_EQ(engine.CalculateRandomNoisePam4(kWindow, HandEye(0.0, 0.3, 0.3), &rn), 0);
    EXPECT_TRUE(std::isnan(rn));
    engine.samplesPerBit = 5;
    rn = -1;
    EXPECT_EQ(engine.CalculateRandomNoisePam4(kWindow, eye, &rn), 0);
    EXPECT_TRUE(std::isnan(rn));
    PatternMeasurements fresh;
    EXPECT_EQ(fresh.CalculateRandomNoisePam4(kWindow, eye, nullptr), 0);
}
