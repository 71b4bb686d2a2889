#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include "signal/Filters.h"
#include "signal/HDMI_CtleGainMap.h"

namespace {

constexpr double kPi = 3.141592653589793;

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Bin b of the DFT of the taps: the sampled response at b·df, where the
// response engine's grid spacing is fs/(size - 1).
std::complex<double> Bin(const std::vector<double>& taps, double bin)
{
    std::complex<double> sum(0.0, 0.0);
    const double n = static_cast<double>(taps.size());
    for (size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k] * std::polar(1.0, -2.0 * kPi * static_cast<double>(k) * bin / n);
    }
    return sum;
}

// The response at half the symbol rate: bin (size - 1)/(2·samplesPerUI).
std::complex<double> AtHalfRate(const std::vector<double>& taps, int samplesPerUI)
{
    return Bin(taps, static_cast<double>(taps.size() - 1) / (2.0 * samplesPerUI));
}

}  // namespace

TEST(FiltersCtle, HdmiGainMapHoldsTheEightSettings)
{
    HDMI_CtleGainMap map;
    const std::map<int, double> expected = {{1, 1.35}, {2, 1.57}, {3, 1.8},  {4, 2.05},
                                            {5, 2.32}, {6, 2.63}, {7, 2.97}, {8, 3.34}};
    EXPECT_EQ(map.gains, expected);
}

TEST(FiltersCtle, PeakingFormsAreUnityAtHalfTheSymbolRate)
{
    const double rate = 26.5625;
    const int spu = 16;
    for (double peaking : {1.0, 4.5, 9.0}) {
        const std::vector<double> ieee = Filters::GetCTLEFilter_IEEE802_3bs(rate, spu, peaking);
        const std::vector<double> generic = Filters::GetCTLEFilter(rate, spu, peaking);
        for (const std::vector<double>* taps : {&ieee, &generic}) {
            ASSERT_FALSE(taps->empty()) << peaking;
            EXPECT_EQ(taps->size() % 2, 1u);
            // The taps sum to the DC gain G, and the peaking is the rise from DC
            // to half the symbol rate, where the gain is 1.
            const double dc = Sum(*taps);
            EXPECT_NEAR(std::abs(AtHalfRate(*taps, spu)), 1.0, 2e-5) << peaking;
            EXPECT_NEAR(20.0 * std::log10(1.0 / dc), peaking, 1e-3) << peaking;
            EXPECT_NEAR(std::abs(Bin(*taps, 0.0)), dc, 1e-6);
        }
    }
}

TEST(FiltersCtle, FreeFormSumsToItsDcGainAndReducesToOnePole)
{
    const double rate = 26.5625;
    const int spu = 16;
    const std::vector<double> free =
        Filters::GetCTLEFilter_IEEE802_3bs(rate, spu, 6.0, 0.7, 10.0, 26.5625, 4.0, 0.66, 0.66);
    ASSERT_FALSE(free.empty());
    EXPECT_EQ(free.size() % 2, 1u);
    EXPECT_NEAR(Sum(free), 0.7, 1e-5);

    // zero1 = pole1 and zero2 = pole3 leave dcGain·p2/(s + p2).
    const double pole2 = 13.0;
    const std::vector<double> lowPass =
        Filters::GetCTLEFilter_IEEE802_3bs(rate, spu, 3.0, 0.5, 10.0, pole2, 10.0, 2.0, 2.0);
    ASSERT_FALSE(lowPass.empty());
    EXPECT_NEAR(Sum(lowPass), 0.5, 1e-5);
    const double df = rate * 1e9 * spu / static_cast<double>(lowPass.size() - 1);
    for (double bin : {3.0, 40.0, 200.0}) {
        const double f = bin * df;
        const double expected = 0.5 * pole2 * 1e9 / std::hypot(f, pole2 * 1e9);
        EXPECT_NEAR(std::abs(Bin(lowPass, bin)), expected, 1e-6) << bin;
    }
}

TEST(FiltersCtle, CornerSearchTowardsDcGivesAnEmptyResponse)
{
    // A negative peaking drives the corner towards 0 Hz: the transform would
    // be unbounded.
    EXPECT_TRUE(Filters::GetCTLEFilter_IEEE802_3bs(26.5625, 16, -3.0, 1.0, 10.0, 26.5625, 4.0, 0.66, 0.66).empty());
    EXPECT_TRUE(Filters::GetCTLEFilter_IEEE802_3bs(0.0, 16, 3.0).empty());
    EXPECT_TRUE(Filters::GetCTLEFilter(26.5625, 0.0, 3.0).empty());
}

TEST(FiltersCtle, Hdmi21HasUnitDcGainAndRejectsUnknownSettings)
{
    for (int setting = 1; setting <= 8; ++setting) {
        const std::vector<double> taps = Filters::GetCTLEFilter_HDMI_2_1(6.0, 16, setting);
        ASSERT_FALSE(taps.empty()) << setting;
        EXPECT_EQ(taps.size() % 2, 1u);
        EXPECT_NEAR(Sum(taps), 1.0, 1e-5) << setting;
    }
    // The boost above the second pole grows with the setting.
    const std::vector<double> low = Filters::GetCTLEFilter_HDMI_2_1(6.0, 16, 1);
    const std::vector<double> high = Filters::GetCTLEFilter_HDMI_2_1(6.0, 16, 8);
    const double binLow = (low.size() - 1) * 3e9 / (6e9 * 16);
    const double binHigh = (high.size() - 1) * 3e9 / (6e9 * 16);
    EXPECT_GT(std::abs(Bin(high, binHigh)), std::abs(Bin(low, binLow)));
    for (double setting : {0.0, 0.5, 9.0, -1.0, std::nan("")}) {
        EXPECT_TRUE(Filters::GetCTLEFilter_HDMI_2_1(6.0, 16, setting).empty()) << setting;
    }
}

TEST(FiltersCtle, Hdmi20FollowsItsGainCurveAndIsRotatedByAQuarter)
{
    Filters filters;
    // fs = 102.4 GHz and n = 1024: a 0.1 GHz grid, 513 points, 1025 taps.
    const std::vector<double> taps = filters.GetCTLEFilter_HDMI_2_0(6.4, 16, 1024);
    ASSERT_EQ(taps.size(), 1025u);
    EXPECT_NEAR(Sum(taps), std::pow(10.0, 1.0 / 20.0), 1e-5);
    // A zero-phase response peaks at index 0 before the rotation by 256.
    const auto peak = std::max_element(taps.begin(), taps.end()) - taps.begin();
    EXPECT_EQ(peak, 256);
    for (int k = 1; k < 200; ++k) {
        EXPECT_NEAR(taps[static_cast<size_t>(256 + k)], taps[static_cast<size_t>(256 - k)], 1e-6);
    }
    // About 4.15 dB at 3 GHz (bin 30); the magnitude ignores the rotation.
    EXPECT_NEAR(20.0 * std::log10(std::abs(Bin(taps, 30.0))), 4.15, 0.01);
    EXPECT_TRUE(filters.GetCTLEFilter_HDMI_2_0(6.4, 16, 0).empty());
    EXPECT_TRUE(filters.GetCTLEFilter_HDMI_2_0(6.4, 16, -5).empty());
}
