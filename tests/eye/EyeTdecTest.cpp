#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/Waveforms.h"

namespace {

constexpr int kSamplesPerUi = 32;
constexpr double kEyeStart = 0.15;  // crossing of edges over the first 0.3 UI

// A folded NRZ eye (times over two UI) of a PRBS7 record with optical-like
// levels 0.1 V and 0.6 V.
struct NrzEye {
    std::vector<double> times;
    std::vector<double> volts;
    double max = 0.0;
    double min = 0.0;
};

NrzEye MakeEye(double noise)
{
    testsupport::WaveformOptions options;
    options.samplesPerUi = kSamplesPerUi;
    options.levels = {0.1, 0.6};
    options.edgeFraction = 0.3;
    options.noiseSigma = noise;
    const testsupport::Waveform w = testsupport::MakeNrz(testsupport::PrbsBits(7, 127 * 8), options);
    NrzEye eye;
    eye.volts = w.volts;
    for (size_t i = 0; i < w.volts.size(); ++i) {
        eye.times.push_back(static_cast<double>(i % (2 * kSamplesPerUi)) / kSamplesPerUi);
    }
    eye.max = MathFunctions::Max(eye.volts);
    eye.min = MathFunctions::Min(eye.volts);
    return eye;
}

class EyeTdec : public ::testing::Test {
protected:
    double Tdec(const NrzEye& e, double scopeNoise = 0.0)
    {
        double tdec = 0.0;
        engine->CalculateTdec(e.times, e.volts, scopeNoise, kEyeStart, 0.6, 0.1, e.max, e.min, 0.5, tdec);
        return tdec;
    }
    std::unique_ptr<EyeMeasurements> engine = std::make_unique<EyeMeasurements>();
};

TEST_F(EyeTdec, EmptyRecordGivesMinusOne)
{
    double tdec = 5.0;
    engine->CalculateTdec({}, {}, 0.0, kEyeStart, 0.6, 0.1, 0.6, 0.1, 0.5, tdec);
    EXPECT_EQ(tdec, -1.0);
}

TEST_F(EyeTdec, PenaltyIsFiniteAndGrowsWithTheNoise)
{
    double previous = -1e9;
    for (double noise : {0.01, 0.02, 0.04, 0.06}) {
        const double tdec = Tdec(MakeEye(noise));
        ASSERT_TRUE(std::isfinite(tdec)) << noise;
        EXPECT_GT(tdec, previous) << noise;
        previous = tdec;
    }
    // A little noise on an open eye costs little; the penalty is of the order
    // of the Gaussian closure 10 log10(0.25 / (0.96 · 3.8906 · sigma)).
    const double small = Tdec(MakeEye(0.01));
    EXPECT_GT(small, -1.0);
    EXPECT_LT(small, 2.0);
}

TEST_F(EyeTdec, PenaltyDoesNotDependOnTheSampleUnit)
{
    // The same eye in volts, millivolts and in watts of an optical record of
    // some microwatts: TDEC is a ratio and stays the same.
    const NrzEye e = MakeEye(0.02);
    const double reference = Tdec(e);
    ASSERT_TRUE(std::isfinite(reference));
    for (double scale : {1e3, 1e-4, 1e-5, 1e-6}) {
        NrzEye scaled = e;
        for (double& v : scaled.volts) {
            v *= scale;
        }
        double tdec = 0.0;
        engine->CalculateTdec(scaled.times, scaled.volts, 0.0, kEyeStart, 0.6 * scale, 0.1 * scale,
                              e.max * scale, e.min * scale, 0.5 * scale, tdec);
        EXPECT_NEAR(tdec, reference, 1e-3) << scale;
    }
}

TEST_F(EyeTdec, WindowWithoutBothLevelsIsNotMeasured)
{
    NrzEye e = MakeEye(0.01);
    // Nothing at or below the threshold in either window.
    for (size_t i = 0; i < e.volts.size(); ++i) {
        e.volts[i] = 0.6 + 0.001 * static_cast<double>(i % 7);
    }
    EXPECT_TRUE(std::isnan(Tdec(e)));
}

// Histogram bins 0, 0.01, ... 0.99 V for the noise search.
std::vector<double> VoltageBins()
{
    std::vector<double> bins(100);
    for (int k = 0; k < 100; ++k) {
        bins[static_cast<size_t>(k)] = k * 0.01;
    }
    return bins;
}

TEST_F(EyeTdec, NoiseSearchFindsTheGaussianSigmaOfTwoImpulses)
{
    // Both levels 0.25 from the threshold: error ratio Q(0.25 / sigma).
    const std::vector<double> bins = VoltageBins();
    std::vector<double> upper(101, 0.0), lower(101, 0.0);
    upper[75] = 1.0;
    lower[25] = 1.0;
    const double sigma = engine->FindMinSigma(1.0, upper, lower, 0.5, bins, 5e-5);
    EXPECT_NEAR(sigma, 0.25 / 3.8906, 1e-3);
    EXPECT_NEAR(engine->calculateError(sigma, upper, lower, 0.5, bins), 5e-5, 1e-9);
    // A small sigma leaves well separated levels almost error free; sigma 0
    // at a bin on the threshold is not a number.
    EXPECT_LT(engine->calculateError(0.01, upper, lower, 0.5, bins), 1e-30);
    std::vector<double> onThreshold(101, 0.0);
    onThreshold[50] = 1.0;
    EXPECT_TRUE(std::isnan(engine->calculateError(0.0, onThreshold, lower, 0.5, bins)));
}

TEST_F(EyeTdec, UnreachableTargetEndsTheNoiseSearchWithNaN)
{
    const std::vector<double> bins = VoltageBins();
    // Upper samples on the threshold: the error ratio never falls below 0.25.
    std::vector<double> upper(101, 0.0), lower(101, 0.0);
    upper[50] = 1.0;
    lower[25] = 1.0;
    EXPECT_TRUE(std::isnan(engine->FindMinSigma(1.0, upper, lower, 0.5, bins, 5e-5)));
}

}  // namespace
