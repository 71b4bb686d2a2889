#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

TEST_F(EyeBer, UnreachableQThresholdTargetEndsWithNaN)
{
    // Above the error ratio at the top of the sigma bracket.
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
