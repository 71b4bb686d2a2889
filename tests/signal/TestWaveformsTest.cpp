// Checks of the shared waveform fixture itself: later tests trust it.
#include "support/Waveforms.h"

#include <gtest/gtest.h>

#include <numeric>

#include "signal/MathFunctions.h"

using namespace testsupport;

TEST(TestWaveforms, PrbsHasMaximalPeriodAndBalance) {
    for (int order : {7, 9, 11, 15}) {
        auto p = PrbsPeriod(order);
        const size_t period = (size_t{1} << order) - 1;
        ASSERT_EQ(p.size(), period);
        EXPECT_EQ(std::accumulate(p.begin(), p.end(), size_t{0}), (period + 1) / 2) << order;
        // The longest run of ones is the order itself.
        int run = 0, longest = 0;
        // Two periods are walked so that a run crossing from the end of the sequence to its start
        // is counted whole.
        for (size_t i = 0; i < 2 * period; ++i) {
            run = p[i % period] ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_EQ(longest, order);
        auto twice = PrbsBits(order, 2 * period);
        EXPECT_TRUE(std::equal(p.begin(), p.end(), twice.begin() + static_cast<long>(period))) << order;
    }
    EXPECT_TRUE(PrbsBits(8, 10).empty());
    EXPECT_TRUE(PrbsBits(7, 10, 0).empty());
}

TEST(TestWaveforms, Pam4MappingAndWaveformShape) {
    // Bits pair up with the high bit first, and the ninth bit, having no partner, is dropped.
    EXPECT_EQ(BitsToPam4({0, 0, 0, 1, 1, 0, 1, 1, 1}), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(BitsToPam4({0, 0, 0, 1, 1, 0, 1, 1}, true), (std::vector<int>{0, 1, 3, 2}));

    WaveformOptions o;
    o.samplesPerUi = 4;
    auto w = MakePam4({0, 3, 1}, o);
    ASSERT_EQ(w.volts.size(), 12u);
    // Symbols 0 to 3 lie 0.2 apart from -0.3 to 0.3, so the final symbol 1 sits at -0.1.
    EXPECT_EQ(w.volts[0], -0.3);
    EXPECT_EQ(w.volts[4], 0.3);
    EXPECT_EQ(w.volts[11], -0.1);
    EXPECT_DOUBLE_EQ(w.time[4], w.uiSeconds);

    o.noiseSigma = 0.01;
    auto a = MakeNrz(PrbsPeriod(7), o), b = MakeNrz(PrbsPeriod(7), o);
    EXPECT_EQ(a.volts, b.volts);  // fixed seed
    // 64 ones and 63 zeros at plus and minus 0.25 leave one bit in excess, a mean of 0.25 / 127.
    // Noise of 0.01 over 508 samples moves it by about 0.0004, well within the tolerance.
    EXPECT_NEAR(MathFunctions::Average(a.volts), 0.25 / 127, 0.002);
}
