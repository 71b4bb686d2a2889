#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The growing box search pass by pass: the first of 100 passes (0-based)
// whose box, grown by 1.1 in height and 1.000001 in width each pass, holds
// minSamples samples, with the half sizes of that box. Each pass scans the
// whole record.
struct Pass {
    int index;
    double halfWidth;
    double halfHeight;
};

Pass GrowingSearch(const std::vector<double>& t, const std::vector<double>& v, double centre, double level,
                   double halfWidth, double halfHeight, int minSamples)
{
    for (int pass = 0;; ++pass) {
        const double lo = centre + 1.0 - halfWidth - std::trunc(centre + 1.0 - halfWidth);
        const double hi = halfWidth + centre + 1.0 - std::trunc(halfWidth + centre + 1.0);
        int count = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            const bool inTime = lo > hi ? (t[i] >= lo || t[i] <= hi) : (lo <= t[i] && t[i] <= hi);
            count += inTime && level - halfHeight <= v[i] && v[i] < level + halfHeight;
        }
        if (pass == 99 || count >= minSamples) {
            return {pass, halfWidth, halfHeight};
        }
        halfHeight *= 1.1;
        halfWidth *= 1.000001;
    }
}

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


TEST(EyeWidth, OnePassBoxSearchFindsTheBoxOfTheGrowingSearch)
{
    // The box found in one pass is the box of the growing search. A noisy
    // NRZ cloud in random order over 0 ... 2 UI with some NaN voltages;
    // boxes narrow and wide, wrapping round the UI, of zero and negative
    // height (which shrink, so the boxes do not nest), and sample counts met
    // at once, after some passes and never.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> phase(0.0, 2.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::bernoulli_distribution bit(0.5);
    std::vector<double> t, v;
    for (int i = 0; i < 6000; ++i) {
        const double time = phase(rng);
        const double u = time - std::floor(time);
        const double level = bit(rng) ? 1.0 : 0.0;
        const double edge = u < 0.2 ? 0.5 + (level - 0.5) * u / 0.2 : level;
        t.push_back(time);
        v.push_back(i % 301 == 0 ? kNaN : edge + noise(rng));
    }
    auto bits = [](double x) {
        std::uint64_t b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (double centre : {0.0, 0.5, 0.97, 1.4}) {
        for (double halfWidth : {0.02, 0.3, 0.7}) {
            for (double halfHeight : {0.0005, 0.05, 0.0, -0.01}) {
                for (int minSamples : {0, 44, 900, 1000000}) {
                    for (int nBins : {1, 5}) {
                        const Pass p = GrowingSearch(t, v, centre, 0.5, halfWidth, halfHeight, minSamples);
                        // The box of that pass, searched from directly; the
                        // hundredth pass gives no width.
                        double expected[5] = {kNaN, kNaN, kNaN, 0.5 + p.halfHeight, 0.5 - p.halfHeight};
                        if (p.index < 99) {
                            EyeMeasurements::CalculateWidthWithinBox(t, v, centre, 0.5, p.halfWidth, p.halfHeight,
                                                                     nBins, &expected[0], &expected[1], &expected[2],
                                                                     &expected[3], &expected[4], 0);
                        }
                        double actual[5];
                        EyeMeasurements::CalculateWidthWithinBox(t, v, centre, 0.5, halfWidth, halfHeight, nBins,
                                                                 &actual[0], &actual[1], &actual[2], &actual[3],
                                                                 &actual[4], minSamples);
                        for (int k = 0; k < 5; ++k) {
                            EXPECT_EQ(bits(actual[k]), bits(expected[k]))
                                << centre << " " << halfWidth << " " << halfHeight << " " << minSamples << " "
                                << nBins << " output " << k;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
