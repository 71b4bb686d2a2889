#include <cmath>
#include <complex>
#include <exception>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/Filters.h"

namespace {

// A flat transfer value from 1 to 100 GHz.
Filters::SparamMap Flat(std::complex<double> value)
{
    Filters::SparamMap map;
    for (int k = 1; k <= 100; ++k) {
        map[k * 1e9] = value;
    }
    return map;
}

void ExpectImpulse(const std::vector<double>& r, double height, size_t length)
{
    ASSERT_EQ(r.size(), length);
    EXPECT_NEAR(r[0], height, 1e-6);
    for (size_t i = 1; i < r.size(); ++i) {
        EXPECT_NEAR(r[i], 0.0, 1e-6) << i;
    }
}

}  // namespace

TEST(FiltersSparamImpulse, FlatTransferGivesAUnitImpulse)
{
    // 10 GBd, 8 points over one symbol: the grid reaches 3/7 of 80 GHz.
    ExpectImpulse(Filters::ConvertSparamFilterDataToImpulseResponse(10.0, 8, 1, Flat(1.0), false, 0, 0, false, 0),
                  1.0, 7);
    // m = 3 is odd: one zero bin in the middle of the spectrum 1 1 1 0 1 1.
    const auto six = Filters::ConvertSparamFilterDataToImpulseResponse(10.0, 6, 1, Flat(1.0), false, 0, 0, false, 0);
    ASSERT_EQ(six.size(), 6u);
    // Inverse of 1 1 1 0 1 1: (5 - (-1)^i) / 6 at i = 0 and -(-1)^i / 6 elsewhere.
    EXPECT_NEAR(six[0], 5.0 / 6.0, 1e-6);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_NEAR(six[i], (i % 2 == 0 ? -1.0 : 1.0) / 6.0, 1e-6) << i;
    }
    // Inverted 0.5 becomes 2; the two unused arguments change nothing.
    const auto inverted =
        Filters::ConvertSparamFilterDataToImpulseResponse(10.0, 8, 1, Flat(0.5), true, 0, 0, true, 17);
    ExpectImpulse(inverted, 2.0, 7);
}

TEST(FiltersSparamImpulse, DelayedTransferGivesADelayedImpulse)
{
    // A 100 ps delay at 10 GBd with 16 samples per symbol over 64 symbols:
    // 1024 points, L = 1023 samples of 100/16 ps, so the impulse sits near
    // sample 16 (up to the grid's slight stretch, n - 1 against n).
    Filters::SparamMap map;
    const double tau = 100e-12;
    for (int k = 0; k <= 800; ++k) {
        const double f = k * 0.1e9;
        map[f] = std::polar(1.0, -2.0 * 3.14159265358979323846 * f * tau);
    }
    const auto r = Filters::ConvertSparamFilterDataToImpulseResponse(10.0, 1024, 64, map, false, 0, 0, false, 0);
    ASSERT_EQ(r.size(), 1023u);
    size_t peak = 0;
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i] > r[peak]) {
            peak = i;
        }
    }
    EXPECT_EQ(peak, 16u);
    EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0), 1.0, 1e-5);
}

TEST(FiltersSparamImpulse, TooFewPointsThrowAPointer)
{
    for (int n : {1, 0, -4}) {
        try {
            Filters::ConvertSparamFilterDataToImpulseResponse(10.0, n, 1, Flat(1.0), false, 0, 0, false, 0);
            ADD_FAILURE() << "no exception for n = " << n;
        } catch (std::exception* e) {
            ASSERT_NE(e, nullptr);
            delete e;
        }
    }
}

TEST(FiltersSparamImpulse, ProcessImpulseResponseCentresAndNormalises)
{
    // Long enough for the centred peak to lie past the baseline stretch.
    const int n = 30000;
    std::vector<double> response(n, 0.01);
    response[300] = -1.0;
    response[5000] = 0.5;
    const std::vector<double> r = Filters::ProcessImpulseResponse(response, {1.0}, n);
    ASSERT_EQ(r.size(), static_cast<size_t>(n));
    // Negated, the peak moved to n/2 - 1, the baseline removed and unit sum.
    size_t peak = 0;
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i] > r[peak]) {
            peak = i;
        }
    }
    EXPECT_EQ(peak, static_cast<size_t>(n / 2 - 1));
    EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0), 1.0, 1e-9);
    // The other pulse keeps its distance (4700 samples later) and its sign.
    EXPECT_LT(r[(n / 2 - 1 + 4700) % n], 0.0);
    EXPECT_NEAR(r[(n / 2 - 1 + 4700) % n] / r[peak], -0.49 / 1.01, 1e-4);
    EXPECT_NEAR(r[0], 0.0, 1e-6);

    // Equal magnitudes: the smallest value is the peak.
    std::vector<double> tie(n, 0.0);
    tie[100] = 1.0;
    tie[200] = -1.0;
    tie[300] = -0.5;
    const std::vector<double> t = Filters::ProcessImpulseResponse(tie, {1.0}, n);
    ASSERT_EQ(t.size(), static_cast<size_t>(n));
    EXPECT_GT(t[n / 2 - 1], 0.0);
    EXPECT_LT(t[n / 2 - 1 - 100], 0.0);
}

TEST(FiltersSparamImpulse, ProcessImpulseResponseNeedsItsBaselineStretch)
{
    EXPECT_TRUE(Filters::ProcessImpulseResponse(std::vector<double>(10000, 1.0), {1.0}, 10000).empty());
    EXPECT_TRUE(Filters::ProcessImpulseResponse({}, {1.0}, 0).empty());
    EXPECT_EQ(Filters::ProcessImpulseResponse(std::vector<double>(10001, 0.5), {1.0}, 10001).size(), 10001u);
}

TEST(FiltersSparamImpulse, TouchstoneChannelAndItsInverse)
{
    // 1 GBd, 4 samples per symbol: the grid reaches just under the file's
    // last frequency (2 GHz). The taps sum to the value at 0 Hz.
    const std::string path = std::string(ORLISCA_TEST_DATA_DIR) + "/touchstone/Clarity_example.S2P";
    const Filters::SparamMap channel = Filters::loadSparamFile(path, Filters::PortOrder12_34, 0, 0.0);
    ASSERT_FALSE(channel.empty());
    const double dc = std::abs(channel.begin()->second);
    for (bool invert : {false, true}) {
        const auto r = Filters::ConvertSparamFilterDataToImpulseResponse(1.0, 1024, 256, channel, invert, 30, 45,
                                                                        false, 0);
        ASSERT_EQ(r.size(), 1023u);
        for (double v : r) {
            ASSERT_TRUE(std::isfinite(v));
        }
        EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0), invert ? 1.0 / dc : dc, 1e-4) << invert;
    }
}
