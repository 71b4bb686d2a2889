/*
 * Checks the planning of record lengths, the pairwise normal random values and the text forms of
 * the input structs. DataConfiguration gets a wanted rate and frequency and must return a sample
 * count, the adjusted rate and frequency and a time axis, or 0 with its outputs left alone. The
 * random tests replay the C library generator from the same seed, so they share its global state
 * and the value randGaussian keeps between calls. That kept value has to be drained before a test
 * can compare single draws.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "awg/WaveformBuilder.h"
#include "awg/WaveformBuilderRandom.h"

namespace {

// The first four fields are the request, the last three the expected plan. keepLineRate decides
// which quantity gives way when no whole number of periods fits: the frequency when true, the line
// rate when false.
struct PlanCase {
    double lineRate;
    double osr;
    double frequency;
    bool keepLineRate;
    int length;
    double plannedLineRate;
    double plannedFrequency;
};

}  // namespace

TEST(DataConfiguration, PlansWholePeriodsInMultiplesOf120) {
    // Expected values worked out by hand from the planning rule.
    const PlanCase cases[] = {
        {25e9, 1.0, 1e9, true, 600, 25e9, 1e9},
        {25e9, 1.0, 1e9, false, 600, 25e9, 1e9},
        {25e9, 1.0, 1.234e9, true, 1560, 25e9, 77 * 25e9 / 1560},
        {25e9, 1.0, 1.234e9, false, 1560, 1560 * 1.234e9 / 77, 1.234e9},
        {30e9, 1.0, 30e9 / 33600, true, 33600, 30e9, 30e9 / 33600},
        {30e9, 1.0, 15e9, true, 120, 30e9, 15e9},
        {25e9, 1.0, 3e6, false, 16680, 25.02e9, 3e6},
        {30e9, 1.5, 1e9, true, 360, 30e9, 1e9},
        // 600 samples would hold 9 periods at 66.7e9, outside the accepted range.
        {64e9, 1.0, 1e9, false, 960, 64e9, 1e9},
    };
    // At 25e9, 1560 samples hold 77.0016 periods of 1.234e9, planned as 77. Keeping the line rate
    // lowers the frequency to about 1.23397e9; keeping the frequency raises the line rate to about
    // 25.0005e9. For 3e6, 16680 samples (2 periods) and 33360 (4 periods) both give 25.02e9, and
    // the shorter record is expected.
    for (const PlanCase& c : cases) {
        std::vector<double> axis(33600, 0.0);
        // Negative start values cannot pass for a planned rate or frequency.
        double lineRate = -1.0;
        double frequency = -1.0;
        const int length = WaveformBuilder::DataConfiguration(c.lineRate, c.osr, c.frequency, c.keepLineRate, 120,
                                                              280, lineRate, frequency, axis.data());
        SCOPED_TRACE(testing::Message() << c.lineRate << " " << c.osr << " " << c.frequency << " " << c.keepLineRate);
        EXPECT_EQ(length, c.length);
        EXPECT_DOUBLE_EQ(lineRate, c.plannedLineRate);
        EXPECT_DOUBLE_EQ(frequency, c.plannedFrequency);
        // The time axis is k × Ts' at the planned rate; the rest stays zero.
        const double ts = 1e12 / (c.osr * lineRate);
        // Compared exactly, so the axis has to be computed as k times the step in ps (40 ps at
        // 25e9), not by adding up steps, which would collect rounding errors.
        for (int k = 0; k < length; ++k) ASSERT_EQ(axis[k], k * ts) << k;
        for (int k = length; k < 33600; ++k) ASSERT_EQ(axis[k], 0.0) << k;
        // Whole periods: length × frequency / S is an integer.
        const double periods = length * frequency / (lineRate * c.osr);
        EXPECT_NEAR(periods, std::round(periods), 1e-9);
    }
}

TEST(DataConfiguration, NoPlanOrBadArgumentsWriteNothing) {
    // At 25e9 the 1e6 request would fit, with one period in 25,080 samples at 25.08e9, so those
    // rows fail for their own bad argument. 281 × 120 = 33,720 and 141 × 240 = 33,840 both exceed
    // the 33,600 points of the axis.
    struct Bad {
        double lineRate;
        int granularity;
        int steps;
        bool nullAxis;
    };
    // A 10e9 line rate with the frequency kept needs line rates below 25e9;
    // the others are malformed requests.
    const Bad cases[] = {
        {10e9, 120, 280, false}, {25e9, 120, 0, false}, {25e9, 120, -3, false},
        {25e9, 0, 280, false},   {25e9, 120, 281, false}, {25e9, 240, 141, false}, {25e9, 120, 280, true},
    };
    for (const Bad& c : cases) {
        std::vector<double> axis(33600, 7.0);
        double lineRate = 123.0;
        double frequency = 456.0;
        EXPECT_EQ(WaveformBuilder::DataConfiguration(c.lineRate, 1.0, 1e6, false, c.granularity, c.steps, lineRate,
                                                     frequency, c.nullAxis ? nullptr : axis.data()),
                  0);
        EXPECT_EQ(lineRate, 123.0);
        EXPECT_EQ(frequency, 456.0);
        for (double v : axis) ASSERT_EQ(v, 7.0);
    }
    // Other granularities work within the axis.
    std::vector<double> axis(33600, 0.0);
    // One period of 1e9 at 25e9 is exactly 25 samples, the first multiple of 25.
    double lineRate = 0;
    double frequency = 0;
    EXPECT_EQ(WaveformBuilder::DataConfiguration(25e9, 1.0, 1e9, true, 25, 10, lineRate, frequency, axis.data()), 25);
}

namespace {

// The polar method by hand, on the same C library generator.
void DrawPair(double& first, double& second) {
    double u = 0;
    double v = 0;
    double w = 0;
    // Rejects points outside the unit circle, and w = 0, where the logarithm has no finite value.
    // u must be drawn before v to consume the generator in the same order.
    do {
        u = 2.0 * std::rand() / 2147483647.0 - 1.0;
        v = 2.0 * std::rand() / 2147483647.0 - 1.0;
        w = u * u + v * v;
    } while (!(w > 0 && w < 1));
    const double s = std::sqrt(-2.0 * std::log(w) / w);
    first = u * s;
    second = v * s;
}

// Leaves randGaussian with no cached value.
void DrainCachedValue() {
    std::srand(5);
    // Deviation 1 and mean 0 return the raw value, either a kept one or the first of a new pair.
    const double x = randGaussian(1.0, 0.0);
    std::srand(5);
    double a = 0;
    double b = 0;
    DrawPair(a, b);
    // The comparison is exact, so DrawPair has to round just as randGaussian does.
    if (x == a) randGaussian(1.0, 0.0);  // it drew a new pair: take its second value
}

}  // namespace

TEST(RandGaussian, ReturnsBothValuesOfAPairOnSuccessiveCalls) {
    DrainCachedValue();
    std::srand(17);
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    DrawPair(a1, b1);
    DrawPair(a2, b2);
    // Reseeding makes randGaussian repeat the two pairs just drawn by hand.
    std::srand(17);
    EXPECT_DOUBLE_EQ(randGaussian(2.0, 10.0), 10.0 + 2.0 * a1);
    EXPECT_DOUBLE_EQ(randGaussian(2.0, 10.0), 10.0 + 2.0 * b1);
    // The third call draws a new pair, the fourth returns its second value.
    EXPECT_DOUBLE_EQ(randGaussian(1.0, 0.0), a2);
    EXPECT_DOUBLE_EQ(randGaussian(1.0, 0.0), b2);
}

TEST(RandGaussian, HasTheRequestedMomentsOverManyDraws) {
    std::srand(3);
    const int n = 200000;
    double sum = 0;
    double sq = 0;
    for (int i = 0; i < n; ++i) {
        const double x = randGaussian(3.0, 1.0);
        sum += x;
        sq += x * x;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sq / n - mean * mean);
    // The standard error of the mean is 3/√200000 ≈ 0.007, so 0.03 leaves more than four of them.
    EXPECT_NEAR(mean, 1.0, 0.03);
    EXPECT_NEAR(sd, 3.0, 0.03);
}

TEST(TextForms, InputDataInDefaultFormatting) {
    inputData in;
    in.lineRate = 25e9;
    in.osrFactor = 1.5;
    // Default stream precision keeps six significant digits, so this prints as 1.23457e+09.
    in.frequency = 1.234567891e9;
    in.amplitude = 127;
    in.phase = 0.5;
    in.keepLineRate = true;
    std::ostringstream os;
    os << in;
    EXPECT_EQ(os.str(), "[2.5e+10,1.5,1.23457e+09,127,0.5,1]");
    in.keepLineRate = false;
    std::ostringstream os2;
    os2 << "x" << in << "y";
    EXPECT_EQ(os2.str(), "x[2.5e+10,1.5,1.23457e+09,127,0.5,0]y");
}

TEST(TextForms, PrbsAdvancedInputsJoinTapsWithSemicolons) {
    PRBSAdvInputs adv;
    adv.firEnable = true;
    for (int i = 0; i < 15; ++i) adv.firTaps[i] = i == 3 ? -1000 : i;
    adv.noiseEnable = true;
    adv.noiseSigma = 2.5;
    adv.randomJitterEnable = false;
    adv.randomJitter = 0.3;
    adv.sinusoidalJitter1Enable = true;
    adv.sinusoidalJitter2Enable = false;
    adv.sinusoidalJitter1Amplitude = 10;
    adv.sinusoidalJitter2Amplitude = 1.0 / 3;
    adv.sinusoidalJitter1Frequency = 3;
    adv.sinusoidalJitter2Frequency = 7;
    adv.bandwidth = 35e9;
    // The interference fields and the channel file are set here but do not appear in the expected
    // text, which ends with the bandwidth.
    adv.interferenceEnable = true;
    adv.interferenceAmplitude = 9;
    adv.sparamFile = "channel.s2p";
    std::ostringstream os;
    os << adv;
    EXPECT_EQ(os.str(), "[1,0;1;2;-1000;4;5;6;7;8;9;10;11;12;13;14,1,2.5,0,0.3,1,0,10,0.333333,3,7,3.5e+10]");
}
