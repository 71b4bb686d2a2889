/*
 * Checks two TDECQ searches, a grid search and a threshold-optimised one, on synthetic PAM4 eyes
 * with known levels and noise. MakeEye folds a generated waveform, Settings describes that same
 * eye, and the fixture helpers pass both to the engine, which writes its results through a raw
 * pointer. Slot 0 holds the TDECQ in both result arrays. The arrays start at -7.0, so a test can
 * tell a result that was written from one left alone. Absolute values get loose tolerances, while
 * growth with noise, noise subtraction and window indices are checked more strictly.
 */
#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/Waveforms.h"

namespace {

constexpr int kSamplesPerUi = 32;
constexpr double kEyeStart = 0.15;  // crossing of edges over the first 0.3 UI
// Has to equal the outer level spacing of the generated waveform, since the expected thresholds
// are derived from it: a third of 0.6 puts the outer ones 0.2 V either side of the mean.
constexpr double kOma = 0.6;        // levels -0.3 .. 0.3 V

// A folded PAM4 eye (times over two UI) of PRBS7-based symbols.
struct Pam4Eye {
    // Paired with volts by index, so both vectors need the same length.
    std::vector<double> times;
    std::vector<double> volts;
};

Pam4Eye MakeEye(double noise)
{
    testsupport::WaveformOptions options;
    options.samplesPerUi = kSamplesPerUi;
    options.edgeFraction = 0.3;
    options.noiseSigma = noise;
    const std::vector<int> symbols = testsupport::BitsToPam4(testsupport::PrbsBits(7, 127 * 8));
    const testsupport::Waveform w = testsupport::MakePam4(symbols, options);
    Pam4Eye eye;
    eye.volts = w.volts;
    for (size_t i = 0; i < w.volts.size(); ++i) {
        // Folds by sample index: sample 70 becomes 70 % 64 = 6, or 0.1875 UI. Times run from 0 to
        // 63/32, and the samples stay in acquisition order rather than in time order.
        eye.times.push_back(static_cast<double>(i % (2 * kSamplesPerUi)) / kSamplesPerUi);
    }
    return eye;
}

// Fields not set here keep their defaults: no scope noise, no equaliser taps and fixed thresholds.
// Tests change one aspect at a time from this baseline.
TDECQPARAMS Settings()
{
    TDECQPARAMS s;
    s.oma = kOma;
    s.eyeStart = kEyeStart;
    s.samplesPerUi = kSamplesPerUi;
    return s;
}

class EyeTdecq : public ::testing::Test {
protected:
    std::vector<double> GridSearch(const Pam4Eye& e, const TDECQPARAMS& s)
    {
        // The engine gets a bare pointer without a size, so the vector must already have room for
        // the five results.
        std::vector<double> out(5, -7.0);
        engine->CalculateTdecq_optimized(e.times, e.volts, {}, s, false, out.data());
        return out;
    }
    std::vector<double> ThresholdOptimised(const Pam4Eye& e, const TDECQPARAMS& s)
    {
        // This search has a longer result layout than the grid search; the tests read it up to
        // index 18, so 19 slots are needed.
        std::vector<double> out(19, -7.0);
        engine->CalculateTdecq_threshold_optimized(e.times, e.volts, {}, s, false, out.data());
        return out;
    }
    std::unique_ptr<EyeMeasurements> engine = std::make_unique<EyeMeasurements>();
};

TEST_F(EyeTdecq, GridSearchOfANoiseFreeEyeIsAboutZero)
{
    const std::vector<double> out = GridSearch(MakeEye(0.0), Settings());
    EXPECT_NEAR(out[0], 0.0, 0.3);
    // With no taps set there is no noise enhancement, which is a factor of exactly 1.
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST_F(EyeTdecq, ThresholdOptimisedTdecqOfANoiseFreeEye)
{
    const Pam4Eye e = MakeEye(0.0);
    const std::vector<double> out = ThresholdOptimised(e, Settings());
    EXPECT_NEAR(out[0], 0.0, 0.3);
    EXPECT_EQ(out[17], 0.0);
    EXPECT_EQ(out[18], 1.0);
    // Fixed thresholds: the mean and one third of the OMA either side.
    const double mean = MathFunctions::Average(const_cast<std::vector<double>&>(e.volts));
    EXPECT_NEAR(out[8], mean - kOma / 3, 1e-12);
    EXPECT_NEAR(out[9], mean, 1e-12);
    EXPECT_NEAR(out[10], mean + kOma / 3, 1e-12);
    // Both windows lie inside the one UI handed to the model.
    for (int i = 3; i <= 6; ++i) {
        EXPECT_GE(out[static_cast<size_t>(i)], 1.0) << i;
    }
    // The grid search agrees.
    EXPECT_NEAR(GridSearch(e, Settings())[0], out[0], 0.3);
}

TEST_F(EyeTdecq, ThresholdOptimisedTdecqGrowsWithAddedNoise)
{
    // Lies far below any plausible TDECQ, so the first noise step passes the comparison and later
    // steps are held against their predecessor.
    double previous = -1e9;
    for (double noise : {0.0, 0.005, 0.01, 0.015}) {
        const std::vector<double> out = ThresholdOptimised(MakeEye(noise), Settings());
        ASSERT_TRUE(std::isfinite(out[0])) << noise;
        EXPECT_GT(out[0], previous) << noise;
        previous = out[0];
    }
    // Searching the thresholds can only find a smaller TDECQ.
    TDECQPARAMS adjust = Settings();
    adjust.thresholdAdjust = true;
    const Pam4Eye e = MakeEye(0.01);
    const std::vector<double> adjusted = ThresholdOptimised(e, adjust);
    // The fixed thresholds are the reference here; the small allowance covers rounding when the
    // search ends at the same result.
    EXPECT_LE(adjusted[0], ThresholdOptimised(e, Settings())[0] + 1e-12);
    // The lowest threshold may move by at most 1 % of the OMA, here 0.006 V around mean - 0.2 V.
    EXPECT_NEAR(adjusted[8], MathFunctions::Average(const_cast<std::vector<double>&>(e.volts)) - kOma / 3,
                kOma / 100 + 1e-9);
}

TEST_F(EyeTdecq, ThresholdOptimisedNoiseAndEmptyRecord)
{
    const Pam4Eye e = MakeEye(0.005);
    TDECQPARAMS s = Settings();
    s.scopeNoise = 0.01;
    s.noiseToRemove = 0.006;
    s.subtractNoise = true;
    // Quadrature: sqrt(0.01² - 0.006²) = sqrt(0.000064) = 0.008.
    EXPECT_NEAR(ThresholdOptimised(e, s)[17], 0.008, 1e-15);
    s.noiseToRemove = 0.01;
    EXPECT_EQ(ThresholdOptimised(e, s)[17], 0.0);

    std::vector<double> out(19, -7.0);
    engine->CalculateTdecq_threshold_optimized({}, {}, {}, Settings(), false, out.data());
    EXPECT_EQ(out, std::vector<double>(19, -7.0));
    // One time against two amplitudes cannot be paired, so it is treated like the empty record.
    engine->CalculateTdecq_threshold_optimized({0.5}, {0.1, 0.2}, {}, Settings(), false, out.data());
    EXPECT_EQ(out, std::vector<double>(19, -7.0));
}

TEST_F(EyeTdecq, OneUnitIntervalFromTheEyeStartIsHandedToTheModel)
{
    // One PAM4 eye with a stray sample on either side of the selected UI: a
    // sample just before the eye start would come first in time order and
    // move every window index; the one at exactly eyeStart + 1 UI comes last.
    Pam4Eye e;
    const double levels[4] = {-0.3, -0.1, 0.1, 0.3};
    for (int i = 0; i < 4000; ++i) {
        // Times span 0.45 to just under 0.85 UI, well inside the selected UI. As 400 is a multiple
        // of 4, a given phase carries the same level in all its ten repeats.
        e.times.push_back(kEyeStart + 0.3 + 0.4 * (i % 400) / 400.0);
        e.volts.push_back(levels[i % 4]);
    }
    const std::vector<double> reference = ThresholdOptimised(e, Settings());
    Pam4Eye withEdges = e;
    withEdges.times.push_back(kEyeStart + 1.0);
    withEdges.volts.push_back(0.3);
    withEdges.times.push_back(kEyeStart - 1e-12);
    withEdges.volts.push_back(0.3);
    const std::vector<double> out = ThresholdOptimised(withEdges, Settings());
    // Slots 3 and 5 are window indices, so they are compared exactly: a single extra sample sorted
    // in front would shift them by one.
    EXPECT_EQ(out[3], reference[3]);
    EXPECT_EQ(out[5], reference[5]);
    EXPECT_NEAR(out[0], reference[0], 0.05);
}

TEST_F(EyeTdecq, GridSearchGrowsWithAddedNoise)
{
    double previous = -1e9;
    for (double noise : {0.0, 0.005, 0.01, 0.015}) {
        const std::vector<double> out = GridSearch(MakeEye(noise), Settings());
        ASSERT_TRUE(std::isfinite(out[0])) << noise;
        EXPECT_GT(out[0], previous) << noise;
        previous = out[0];
    }
}

TEST_F(EyeTdecq, InstrumentNoiseIsReducedInQuadrature)
{
    const Pam4Eye e = MakeEye(0.005);
    // Noise to remove that equals or exceeds the scope noise must give 0 and not the root of a
    // negative number, as with 0.01² - 0.02².
    struct Case {
        double scopeNoise;
        double toRemove;
        bool subtract;
        double expected;
    };
    const Case cases[] = {
        {0.01, 0.006, true, 0.008},
        {0.01, 0.006, false, 0.01},
        {0.01, 0.01, true, 0.0},
        {0.01, 0.02, true, 0.0},
        {0.0, 0.006, true, 0.0},
    };
    double withNoise = 0.0;
    for (const Case& c : cases) {
        TDECQPARAMS s = Settings();
        s.scopeNoise = c.scopeNoise;
        s.noiseToRemove = c.toRemove;
        s.subtractNoise = c.subtract;
        const std::vector<double> out = GridSearch(e, s);
        EXPECT_NEAR(out[2], c.expected, 1e-15) << c.scopeNoise << " " << c.toRemove;
        // Exact comparison works because both sides come from the same literal; it picks the row
        // with subtraction switched off.
        if (c.expected == 0.01) {
            withNoise = out[0];
        }
    }
    // Instrument noise is part of the tolerated noise: TDECQ falls.
    EXPECT_LT(withNoise, GridSearch(e, Settings())[0]);
}

TEST_F(EyeTdecq, EqualiserNoiseEnhancementIsHandedToTheModel)
{
    TDECQPARAMS s = Settings();
    s.symbolRate = 26.5625;
    s.equalizerTaps.assign(17, 0.0);
    // The taps sum to 1, so a constant level passes unchanged, while noise uncorrelated between
    // them grows by sqrt(1.6² + 0.6²), about 1.71. The record itself is the same in both searches,
    // so the TDECQ difference comes from the settings.
    s.equalizerTaps[0] = 1.6;
    s.equalizerTaps[16] = -0.6;
    s.equalizerLength = 17;
    const Pam4Eye e = MakeEye(0.005);
    const std::vector<double> out = GridSearch(e, s);
    EXPECT_GT(out[1], 1.2);
    // Noise enhancement costs TDECQ.
    EXPECT_GT(out[0], GridSearch(e, Settings())[0]);
}

TEST_F(EyeTdecq, EmptyOrMismatchedRecordLeavesTheResultsAlone)
{
    std::vector<double> out(5, -7.0);
    engine->CalculateTdecq_optimized({}, {}, {}, Settings(), false, out.data());
    EXPECT_EQ(out, std::vector<double>(5, -7.0));
    // Fewer times than amplitudes.
    const Pam4Eye e = MakeEye(0.0);
    std::vector<double> times = e.times;
    times.resize(times.size() / 2);
    engine->CalculateTdecq_optimized(times, e.volts, {}, Settings(), false, out.data());
    EXPECT_EQ(out, std::vector<double>(5, -7.0));
}

TEST_F(EyeTdecq, DegenerateOmaEndsBothSearches)
{
    const Pam4Eye e = MakeEye(0.005);
    for (double oma : {0.0, -0.6, std::nan("")}) {
        TDECQPARAMS s = Settings();
        s.oma = oma;
        const std::vector<double> grid = GridSearch(e, s);
        const std::vector<double> optimised = ThresholdOptimised(e, s);
        // Asks just that the search returns and writes something; NaN also passes, as it compares
        // unequal to -7.0.
        EXPECT_NE(grid[0], -7.0) << oma;
        EXPECT_NE(optimised[0], -7.0) << oma;
    }
}

TEST_F(EyeTdecq, ResampledPatternRecordIsFoldedBeforeTheSearch)
{
    // Two copies of one period of the pattern, in acquisition order.
    const Pam4Eye e = MakeEye(0.0);
    const size_t period = 127 * kSamplesPerUi;
    std::vector<double> amplitudes(e.volts.begin(), e.volts.begin() + static_cast<long>(period));
    amplitudes.insert(amplitudes.end(), amplitudes.begin(), amplitudes.end());
    std::vector<double> keys(amplitudes.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<double>(i);
    }
    // All times are zero and carry no phase, so the eye position has to come from the keys and the
    // pattern.
    const std::vector<double> times(amplitudes.size(), 0.0);
    std::vector<double> out(5, -7.0);
    engine->CalculateTdecq_optimized(times, amplitudes, keys, Settings(), true, out.data());
    EXPECT_NEAR(out[0], GridSearch(e, Settings())[0], 0.3);
}

}  // namespace
