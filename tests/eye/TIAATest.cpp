#include "eye/TIAA.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Eye from 0 V to 1 V crossing at 0.5 V: samples count when within ±0.1 V.
struct Tracker {
    TIAA tiaa;
    std::vector<double> results = std::vector<double>(16, -7.0);
    int count = -5;
    double minimum = 0, maximum = 0;

    void Run(std::vector<double> times, std::vector<double> volts, int sampleCount, double expected, int window,
             int step, int capacity = 16) {
        tiaa.GetTIA(times, volts, sampleCount, 1.0, 0.0, expected, 0.5, window, step, results.data(), capacity,
                    &count, &minimum, &maximum);
    }
};

}  // namespace

TEST(TIAA, WindowResultWeightsEachBinByItsCount) {
    Tracker t;
    t.Run({1.50, 1.502, 1.60}, {0.5, 0.5, 0.5}, 3, 1.5, 3, 3);
    ASSERT_EQ(t.count, 1);
    EXPECT_NEAR(t.results[0], (2 * 3.002 + 1.60) / 5, 1e-12);
    EXPECT_NEAR(t.results[0], 1.5208, 1e-12);
    EXPECT_EQ(t.results[1], t.results[0]);
    EXPECT_EQ(t.results[2], -7.0);
    EXPECT_EQ(t.tiaa.binCounts[100], 2);
    EXPECT_EQ(t.tiaa.binCounts[133], 1);
    EXPECT_EQ(t.minimum, t.results[0]);
    EXPECT_EQ(t.maximum, t.results[0]);
}

TEST(TIAA, SampleTimesUnwrapAroundTheExpectedCrossing) {
    Tracker t;
    // 0.45 UI seen from 1.5: 0.45 is outside (1.2, 1.8), 1.45 inside, bin 83.
    t.Run({0.45}, {0.5}, 1, 1.5, 1, 1);
    EXPECT_EQ(t.results[0], 1.45);
    EXPECT_EQ(t.tiaa.binCounts[83], 1);
    // Near the end of the interval the next whole UI is used.
    t.Run({0.02}, {0.5}, 1, 1.95, 1, 1);
    EXPECT_DOUBLE_EQ(t.results[0], 2.02);
}

TEST(TIAA, OnlySamplesStrictlyInsideTheLevelBandCount) {
    Tracker t;
    t.Run({1.4, 1.5, 1.6}, {0.6, 0.59, 0.4}, 3, 1.5, 3, 3);  // 0.5 ± 0.1 excludes 0.6 and 0.4
    EXPECT_EQ(t.results[0], 1.5);
    // No sample in range: 0.0, and the next window starts from 0.0.
    t.Run({1.5, 1.5, 0.1, 0.1}, {0.9, 0.9, 0.5, 0.5}, 4, 1.5, 2, 2);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.results[0], 0.0);
    EXPECT_DOUBLE_EQ(t.results[1], 0.1);
    EXPECT_EQ(t.minimum, 0.0);
    EXPECT_DOUBLE_EQ(t.maximum, 0.1);
}

TEST(TIAA, WindowsOverlapAndFollowTheWander) {
    // The crossing drifts from 1.50 to 1.53 UI over the record; every sample
    // sits on the level.
    const int n = 1280;
    std::vector<double> times(n), volts(n, 0.5);
    for (int i = 0; i < n; ++i) times[i] = 1.50 + 0.03 * i / n;

    Tracker t;
    t.Run(times, volts, 1024, 1.5, 1024, 256);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.results[1], t.results[0]);

    t.Run(times, volts, n, 1.5, 1024, 256);
    ASSERT_EQ(t.count, 2);  // windows at 0 and 256
    EXPECT_GT(t.results[1], t.results[0]);
    EXPECT_NEAR(t.results[0], 1.512, 0.002);
    EXPECT_NEAR(t.results[1], 1.518, 0.002);
    EXPECT_EQ(t.minimum, t.results[0]);
    EXPECT_EQ(t.maximum, t.results[1]);
    EXPECT_EQ(t.results[2], t.results[1]);
}

TEST(TIAA, StopsAtTheCapacityOfTheResults) {
    std::vector<double> times(100, 1.5), volts(100, 0.5);
    Tracker t;
    // Ten windows would run; four slots hold three windows and the repeat.
    t.Run(times, volts, 100, 1.5, 10, 10, 4);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.results[3], t.results[2]);
    EXPECT_EQ(t.results[4], -7.0);

    // A sample count beyond the vectors is limited to them.
    t.Run(times, volts, 1000, 1.5, 10, 10);
    EXPECT_EQ(t.count, 10);
}

TEST(TIAA, FewerSamplesThanOneWindowRunsNothing) {
    std::vector<double> times(100, 1.5), volts(100, 0.5);
    Tracker t;
    t.Run(times, volts, 100, 1.5, 1024, 256);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.minimum, 3000);
    EXPECT_EQ(t.maximum, -3000);
    for (double r : t.results) EXPECT_EQ(r, -7.0);
    // Steps or windows that are not positive run nothing either.
    t.Run(times, volts, 100, 1.5, 10, 0);
    EXPECT_EQ(t.count, 0);
    t.Run(times, volts, 100, 1.5, 0, 10);
    EXPECT_EQ(t.count, 0);
}
