#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "signal/PRBS.h"
#include "support/Waveforms.h"

namespace {

constexpr double kRate = 26.5625;
constexpr int kSpu = 16;
constexpr int kLength = 127;

// Two periods of a PAM4 pattern from the order-7 PRBS, 2·b[i] + b[i + 37],
// with ±a on alternate samples. Through the two-tap mean [0.5, 0.5] the
// alternation cancels on the flat stretches, so the total noise is a.
std::vector<double> TwoPeriods(double a)
{
    const std::string b = PRBS::GetIdealPrbsSequenceNRZ(kLength);
    std::vector<int> symbols;
    for (int i = 0; i < kLength; ++i) {
        symbols.push_back(2 * (b[static_cast<size_t>(i)] - '0') + (b[static_cast<size_t>((i + 37) % kLength)] - '0'));
    }
    testsupport::WaveformOptions o;
    o.samplesPerUi = kSpu;
    o.symbolRateGBd = kRate;
    o.edgeFraction = 0.3;
    std::vector<double> period = testsupport::MakePam4(symbols, o).volts;
    for (size_t i = 0; i < period.size(); ++i) {
        period[i] += (i % 2 == 0) ? a : -a;
    }
    std::vector<double> both(period);
    both.insert(both.end(), period.begin(), period.end());
    return both;
}

struct Heights {
    double middle = -1, upper = -1, lower = -1, noise = -1;
};

Heights Measure(EyeMeasurements& eye, double a, double ber, double sigma)
{
    Heights h;
    eye.CalculateEyeHeightsBERPam4_New(_MatrixMainPoints{}, TwoPeriods(a), {0.5, 0.5}, ber, kLength, kSpu, false,
                                       0.0, 1.0, 3.0, 2.0, sigma, sigma, sigma, sigma, &h.middle, &h.upper, &h.lower,
                                       &h.noise);
    return h;
}

}  // namespace

class EyeHeightsBerPam4 : public ::testing::Test {
protected:
    void SetUp() override
    {
        eye = std::make_unique<EyeMeasurements>();
        eye->dataRate = kRate;
        eye->signalCoding = PAM4;
    }
    std::unique_ptr<EyeMeasurements> eye;
};

TEST_F(EyeHeightsBerPam4, HeightsShrinkByKTimesTheTotalNoise)
{
    // Three-sigma heights of 0.4, K(1e-12) = 14.069.
    const Heights small = Measure(*eye, 0.01, 1e-12, 0.1);
    EXPECT_NEAR(small.noise, 0.01, 2e-4);
    for (double height : {small.middle, small.upper, small.lower}) {
        EXPECT_NEAR(height, 0.4 - 14.069 * small.noise, 1e-9);
        EXPECT_NEAR(height, 0.25931, 3e-3);
    }
    // At 3.2e-12 the exponent rounds to -11: K = 13.412.
    const Heights other = Measure(*eye, 0.01, 3.2e-12, 0.1);
    EXPECT_NEAR(other.middle, 0.4 - 13.412 * other.noise, 1e-9);

    // 0.4 - 14.069 · 0.05 < 0: every eye is closed.
    const Heights large = Measure(*eye, 0.05, 1e-12, 0.1);
    EXPECT_NEAR(large.noise, 0.05, 1e-3);
    EXPECT_EQ(large.middle, 0.0);
    EXPECT_EQ(large.upper, 0.0);
    EXPECT_EQ(large.lower, 0.0);
}

TEST_F(EyeHeightsBerPam4, ClosedAndUnknownEyesStayAsTheyAre)
{
    // Sigmas of 0.2 close every eye in the level statistics already.
    const Heights closed = Measure(*eye, 0.0, 1e-12, 0.2);
    EXPECT_EQ(closed.middle, 0.0);
    EXPECT_EQ(closed.upper, 0.0);
    EXPECT_EQ(closed.lower, 0.0);
    // A clean record has no noise to take off.
    const Heights clean = Measure(*eye, 0.0, 1e-12, 0.1);
    EXPECT_NEAR(clean.noise, 0.0, 1e-6);
    EXPECT_NEAR(clean.middle, 0.4, 1e-5);
    const Heights unknown = Measure(*eye, 0.01, 1e-12, std::nan(""));
    EXPECT_TRUE(std::isnan(unknown.middle));
    EXPECT_TRUE(std::isnan(unknown.upper));
    EXPECT_TRUE(std::isnan(unknown.lower));
}

TEST_F(EyeHeightsBerPam4, TooShortRecordsAndMissingOutputsDoNotFail)
{
    double middle = -1, upper = -1, lower = -1, noise = -1;
    eye->CalculateEyeHeightsBERPam4_New(_MatrixMainPoints{}, {0.1}, {1.0}, 1e-12, kLength, kSpu, false, 0.0, 1.0,
                                        3.0, 2.0, 0.1, 0.1, 0.1, 0.1, &middle, &upper, &lower, &noise);
    EXPECT_EQ(noise, 0.0);
    EXPECT_NEAR(middle, 0.4, 1e-12);
    eye->CalculateEyeHeightsBERPam4_New(_MatrixMainPoints{}, TwoPeriods(0.01), {0.5, 0.5}, 1e-12, kLength, kSpu,
                                        false, 0.0, 1.0, 3.0, 2.0, 0.1, 0.1, 0.1, 0.1, nullptr, nullptr, &lower,
                                        nullptr);
    EXPECT_NEAR(lower, 0.25931, 3e-3);
}
