#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(EyeWidth, WrappedWindowMeasuresAcrossTheUiBoundary)
{
    // Centre 0.9 UI, half width 0.3: the window 0.6 ... 0.2 wraps; the samples
    // at 0.7 and 0.1 give the width 0.4 from 0.7 to 1.1.
    const std::vector<double> t = {0.7, 0.1, 0.8};
    const std::vector<double> v = {0.5, 0.5, 0.5};
    double width = 0, start = 0, end = 0, high = 0, low = 0;
    EyeMeasurements::CalculateWidthWithinBox(t, v, 0.9, 0.5, 0.3, 0.01, 1, &width, &start, &end, &high, &low, 3);
    EXPECT_NEAR(width, 0.4, 1e-12);
    EXPECT_EQ(start, 0.7);
    EXPECT_NEAR(end, 1.1, 1e-12);
    EXPECT_DOUBLE_EQ(low, 0.49);
    EXPECT_DOUBLE_EQ(high, 0.51);
}

TEST(EyeWidth, WidthIsTheMedianOverTheBins)
{
    // Bins of 0.2 V from 0.2 V; their widths 0.2, 0.3 and 0.5 UI.
    const std::vector<double> t = {0.3, 0.5, 0.2, 0.5, 0.2, 0.7};
    const std::vector<double> v = {0.3, 0.3, 0.5, 0.5, 0.7, 0.7};
    double width = 0, start = 0, end = 0;
    EyeMeasurements::CalculateWidthWithinBox(t, v, 0.5, 0.5, 0.4, 0.3, 3, &width, &start, &end, 6);
    EXPECT_NEAR(width, 0.3, 1e-12);
    EXPECT_EQ(start, 0.2);
    EXPECT_EQ(end, 0.5);

    // The rms form: the times strictly inside 0.2 ... 0.5 UI within the box.
    double rms = 0;
    EyeMeasurements::CalculateWidthWithinBox(t, v, 0.5, 0.5, 0.4, 0.3, 3, &width, &start, &end, 6, &rms);
    EXPECT_NEAR(rms, 0.0, 1e-12);  // only 0.3 lies strictly inside
    const std::vector<double> t2 = {0.1, 0.2, 0.4, 0.9};
    const std::vector<double> v2 = {0.5, 0.5, 0.5, 0.5};
    EyeMeasurements::CalculateWidthWithinBox(t2, v2, 0.5, 0.5, 0.45, 0.1, 1, &width, &start, &end, 4, &rms);
    EXPECT_NEAR(width, 0.8, 1e-12);
    EXPECT_NEAR(rms, 0.1, 1e-12);  // 0.2 and 0.4
}

TEST(EyeWidth, AnyBinCountNeedsOnlyTheFilledBins)
{
    // Bins far more than samples: the box holds two samples in one bin.
    const std::vector<double> t = {0.3, 0.5, 0.9};
    const std::vector<double> v = {0.5, 0.5, 0.5};
    double width = 0, start = 0, end = 0;
    EyeMeasurements::CalculateWidthWithinBox(t, v, 0.5, 0.5, 0.25, 0.1, INT_MAX, &width, &start, &end, 2);
    EXPECT_NEAR(width, 0.2, 1e-12);
    EXPECT_EQ(start, 0.3);
    EXPECT_EQ(end, 0.5);

    // Wrapped around 0.9 UI: 0.7 and 0.1 in one bin, 0.8 in another.
    const std::vector<double> tw = {0.7, 0.1, 0.8};
    const std::vector<double> vw = {0.5, 0.5, 0.505};
    EyeMeasurements::CalculateWidthWithinBox(tw, vw, 0.9, 0.5, 0.3, 0.01, 1 << 30, &width, &start, &end, 3);
    EXPECT_NEAR(width, 0.4, 1e-12);
    EXPECT_EQ(start, 0.7);
    EXPECT_NEAR(end, 1.1, 1e-12);
}

TEST(EyeWidth, BoxWithoutEnoughSamplesGivesNaNAfterOneHundredPasses)
{
    double width = 0, start = 0, end = 0, high = 0, low = 0;
    EyeMeasurements::CalculateWidthWithinBox({0.5}, {0.9}, 0.5, 0.5, 0.1, 1e-6, 1, &width, &start, &end, &high, &low,
                                             44);
    EXPECT_TRUE(std::isnan(width));
    EXPECT_TRUE(std::isnan(start));
    EXPECT_TRUE(std::isnan(end));
    EXPECT_NEAR((high - low) / 2e-6, std::pow(1.1, 99), 1e-6 * std::pow(1.1, 99));

    // No voltage centre or no bin: no box at all.
    high = low = 7.0;
    EyeMeasurements::CalculateWidthWithinBox({0.5}, {0.5}, 0.5, std::nan(""), 0.1, 0.1, 1, &width, &start, &end,
                                             &high, &low, 1);
    EXPECT_TRUE(std::isnan(width));
    EXPECT_EQ(high, 7.0);
    EyeMeasurements::CalculateWidthWithinBox({0.5}, {0.5}, 0.5, 0.5, 0.1, 0.1, 0, &width, &start, &end, 1);
    EXPECT_TRUE(std::isnan(width));
}

TEST(EyeWidth, OpticalA0UsesSharesOfTheGroupCount)
{
    // Main eye centred on 0.5 UI and 0.5 V; at its centre 998 samples at 1.0 V
    // and 2 at 1.2 V above, 2 at -0.2 V and 998 at 0.0 V below.
    _MatrixMainPoints m;
    m.points[0][EYE_POINT_LEFT] = {0.4, 0.5};
    m.points[0][EYE_POINT_RIGHT] = {0.6, 0.5};
    m.points[0][EYE_POINT_BOTTOM] = {0.5, 0.2};
    m.points[0][EYE_POINT_TOP] = {0.5, 0.8};
    std::vector<double> t(2000, 0.5), v;
    v.insert(v.end(), 998, 1.0);
    v.insert(v.end(), 2, 1.2);
    v.insert(v.end(), 2, -0.2);
    v.insert(v.end(), 998, 0.0);
    t.push_back(0.9);  // outside the window
    v.push_back(5.0);
    auto eye = std::make_unique<EyeMeasurements>();
    double a0 = 0;
    eye->CalculateOpticalA0(t, v, m, a0);
    // The upper level is the top bin (the 99.9 % share is passed only there),
    // the lower one the bin after the first (above the 0.1 % share).
    EXPECT_NEAR(a0, -0.2 - 1.2, 0.001);

    eye->CalculateOpticalA0({0.9}, {0.5}, m, a0);
    EXPECT_EQ(a0, 0.0);
}

TEST(EyeWidth, FirstAndLastOccurrenceAtTwoDecimalsPrintsNothing)
{
    auto eye = std::make_unique<EyeMeasurements>();
    int first = -1, last = -1;
    testing::internal::CaptureStdout();
    eye->findFirstAndLast({0.251, 0.3, 0.249}, 3, 0.25, first, last);
    eye->findFirstAndLast({0.1}, 10, 0.25, first, last);  // count beyond the vector
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
}

}  // namespace
