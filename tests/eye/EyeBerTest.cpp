#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

class EyeBer : public ::testing::Test {
protected:
    std::unique_ptr<EyeMeasurements> eye = std::make_unique<EyeMeasurements>();
};

TEST_F(EyeBer, ErrorRatioExponentInterpolatesTheKTable)
{
    struct Case {
        double k;
        double exponent;
    };
    const Case cases[] = {
        {2.563, -1.0}, {4.653, -2.0}, {16.444, -16.0},
        {8.53, -5.0},  {(8.53 + 9.507) / 2, -5.5}, {9.0185, -5.5},
        {7.438, -4.0},  // a table entry belongs to the lower pair
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(eye->GetBerFromK(c.k), c.exponent, 1e-9) << c.k;
    }
    EXPECT_TRUE(std::isnan(eye->GetBerFromK(2.5)));
    EXPECT_TRUE(std::isnan(eye->GetBerFromK(16.5)));
    EXPECT_TRUE(std::isnan(eye->GetBerFromK(std::nan(""))));
}

TEST_F(EyeBer, CumulativeDistributionIsFoldedAtTheThreshold)
{
    const std::vector<double> pdf = {0.1, 0.2, 0.3, 0.4};
    struct Case {
        int index;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {2, {0.3, 0.2, 0.3, 0.7}},
        {0, {0.1, 0.3, 0.6, 1.0}},
        {4, {1.0, 0.9, 0.7, 0.4}},
        {9, {1.0, 0.9, 0.7, 0.4}},   // past the end: everything lies left of it
        {-3, {0.1, 0.3, 0.6, 1.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> out = {42.0};  // appended to, not cleared
        eye->calculate_cum_func(pdf, c.index, out);
        ASSERT_EQ(out.size(), 5u) << c.index;
        EXPECT_EQ(out[0], 42.0);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i + 1], c.expected[i], 1e-12) << c.index << " " << i;
        }
    }

    std::vector<double> out1, out2, out3;
    eye->cum_prob_func(pdf, 1, 0, 3, out1, out2, out3);
    EXPECT_EQ(out1.size(), 4u);
    EXPECT_TRUE(out2.empty());
    EXPECT_EQ(out3.size(), 4u);
}

TEST_F(EyeBer, SymbolErrorRatioOfAnEmptyAxisIsZero)
{
    EXPECT_EQ(eye->CalculateSER(0.01, 1.0, {}, {}, {}, 0.1, 0.2, 0.3, {}, 0.001), std::vector<double>(3, 0.0));
    // Distributions shorter than the axis contribute only where they exist.
    const std::vector<double> ser = eye->CalculateSER(0.01, 1.0, {1.0}, {}, {1.0, 1.0}, 0.0, 0.0, 0.0,
                                                      {0.0, 0.0, 0.0}, 0.001);
    ASSERT_EQ(ser.size(), 3u);
    EXPECT_GT(ser[0], 0.0);
    EXPECT_EQ(ser[1], 0.0);
    EXPECT_NEAR(ser[2], 2 * ser[0], 1e-15);
}

TEST_F(EyeBer, QThresholdOfTheTdecqTarget)
{
    EXPECT_NEAR(eye->CalCulate_QT(4.8e-4), 3.414, 2e-3);
    // A target the smallest sigma already meets takes one bin as sigma.
    EXPECT_DOUBLE_EQ(eye->CalCulate_QT(0.0), 5000.00000000055);
    // A smaller error ratio needs a larger Q.
    EXPECT_GT(eye->CalCulate_QT(1e-6), eye->CalCulate_QT(4.8e-4));
}

TEST_F(EyeBer, KeptQThresholdsMatchTheirTargets)
{
    // More targets than are kept, in turn and again: each gives what a
    // thread of its own (nothing kept) computes for it.
    const double targets[] = {4.8e-4, 1e-6, 0.0, 4.8e-4, 1e-3, 2.4e-4, 0.1, 1e-6};
    std::vector<double> fresh;
    for (double t : targets) {
        double qt = 0.0;
        std::thread([&] { qt = EyeMeasurements().CalCulate_QT(t); }).join();
        fresh.push_back(qt);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < std::size(targets); ++k) {
            EXPECT_EQ(eye->CalCulate_QT(targets[k]), fresh[k]) << targets[k] << " pass " << pass;
        }
    }
}

TEST_F(EyeBer, QThresholdMeetsLargeTargetsInsideTheBracket)
{
    // The ideal four-level model rebuilt from the engine's own routines: the
    // sigma behind each Qt must give the target error ratio.
    const int points = 70001;
    std::vector<double> x(points);
    x[0] = -0.6666666666666666;
    for (int k = 1; k < points; ++k) {
        x[static_cast<size_t>(k)] = (k * 0.0001 - 2) / 3;
    }
    const double delta = x[1] - x[0];
    std::vector<double> p(points, 0.0);
    for (double level : {0.0, 0.3333333333333333, 0.6666666666666666, 1.0, 1.3333333333333333}) {
        p[static_cast<size_t>(std::lround((level - x[0]) / delta) + 1)] = 0.25;
    }
    const double t[3] = {1.0 / 6, 0.5, 5.0 / 6};
    int idx[3];
    for (int i = 0; i < 3; ++i) {
        idx[i] = static_cast<int>(std::lround((t[i] - x[0]) / delta)) + 1;
    }
    std::vector<double> c1, c2, c3;
    eye->cum_prob_func(p, idx[0], idx[1], idx[2], c1, c2, c3);

    double previous = std::numeric_limits<double>::infinity();
    for (double target : {4.8e-4, 0.05, 0.1, 0.2, 0.3, 0.31}) {
        const double qt = eye->CalCulate_QT(target);
        ASSERT_TRUE(std::isfinite(qt)) << target;
        EXPECT_LT(qt, previous) << target;
        previous = qt;
        const std::vector<double> ser =
            eye->CalculateSER(0.16666666666666666 / qt, 1.0, c1, c2, c3, t[0], t[1], t[2], x, delta);
        EXPECT_NEAR(ser[0] + ser[1] + ser[2], target, 1e-9) << target;
    }
}

TEST_F(EyeBer, UnreachableQThresholdTargetEndsWithNaN)
{
    // Above the error ratio at the top of the sigma bracket (about 0.3113).
    EXPECT_TRUE(std::isnan(eye->CalCulate_QT(0.32)));
    EXPECT_TRUE(std::isnan(eye->CalCulate_QT(0.9)));
    EXPECT_TRUE(std::isnan(eye->CalCulate_QT(5.0)));
}

}  // namespace

namespace {

TEST(EyeBerSweep, VerticalOpeningAtTheExponentMinusFive)
{
    EyeMeasurements eye;
    double height = 0.0, centre = 0.0;
    eye.Construct_IEEE_MIDCDF0_MIDCDF1(1.0, 0.0, 0.01, 0.002, &height, &centre);
    // The one swept K whose exponent rounds to -5 lies just above 8.53
    // (2.563 + 597 steps of 0.01).
    EXPECT_NEAR(height, 1.0 - 8.533 * 0.01 - 0.002, 1e-9);
    EXPECT_NEAR(centre, 0.5, 1e-12);

    double h2 = 0.0, c2 = 0.0;
    eye.Construct_IEEE_MIDCDF0_MIDCDF1(1.0, 0.0, std::nan(""), 0.0, &h2, &c2);
    EXPECT_TRUE(std::isnan(h2));
    EXPECT_TRUE(std::isnan(c2));
}

TEST(EyeBerSweep, HorizontalCentreAtTheExponentMinusThree)
{
    EyeMeasurements eye;
    eye.dataRate = 50.0;
    double centre = 0.0;
    // Symmetric about the middle of the span: the centre is span / 2 turned
    // by the data rate.
    eye.Construct_IEEE_MID0CDFL_MID0CDFR(2.0, 0.1, 1.0, &centre);
    EXPECT_NEAR(centre, 0.5 * 50.0 / 1000 * 1.0, 1e-12);
}

}  // namespace
