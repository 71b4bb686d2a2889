#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// The box search as it grows the box: pass after pass a full scan of the
// record, until the box holds minSamples samples. The library finds the
// same box in one pass; both must agree bit for bit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
void Put(double* p, double v)
{
    if (p != nullptr) {
        *p = v;
    }
}
double Frac(double x) { return x - std::trunc(x); }
int BinOf(double v, double voltageLow, double binHeight, int bins)
{
    const double q = (v - voltageLow) / binHeight;
    if (!(q >= 0.0)) {
        return 0;
    }
    if (q >= bins) {
        return bins - 1;
    }
    return static_cast<int>(q);
}
struct BinExtent {
    double first = 2.0;
    double last = 0.0;
};

void GrowingBoxSearch(const std::vector<double>& times_, const std::vector<double>& voltages_, double timeCentre,
                      double voltageCentre, double timeHalfWidth, double voltageHalfHeight, int bins, double* width,
                      double* start, double* end, double* voltageHigh, double* voltageLow, int minSamples)
{
    Put(width, kNaN);
    Put(start, kNaN);
    Put(end, kNaN);
    // Without a voltage centre or a bin there is no box.
    if (std::isnan(voltageCentre) || bins < 1) {
        return;
    }

    // Only the bins that receive a sample are kept, so that any bin count
    // costs no more than the samples in the box.
    const size_t n = std::min(times_.size(), voltages_.size());
    std::map<int, BinExtent> filled;
    bool wrapped = false;
    for (int pass = 1;; ++pass) {
        const double lo = Frac(timeCentre + 1.0 - timeHalfWidth);
        const double hi = Frac(timeHalfWidth + timeCentre + 1.0);
        wrapped = lo > hi;
        const double vLow = voltageCentre - voltageHalfHeight;
        const double vHigh = voltageCentre + voltageHalfHeight;
        Put(voltageLow, vLow);
        Put(voltageHigh, vHigh);
        const double binHeight = (vHigh - vLow) / bins;
        filled.clear();
        // Neighbouring samples mostly share a bin: the last one is kept at hand.
        int lastBin = -1;
        BinExtent* lastExtent = nullptr;
        int count = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = times_[i];
            const double v = voltages_[i];
            const bool inTime = wrapped ? (t >= lo || t <= hi) : (lo <= t && t <= hi);
            if (!inTime || !(vLow <= v && v < vHigh)) {
                continue;
            }
            const int b = BinOf(v, vLow, binHeight, bins);
            if (b != lastBin) {
                lastBin = b;
                lastExtent = &filled[b];
            }
            BinExtent& bin = *lastExtent;
            count += 1;
            if (!wrapped) {
                bin.last = std::max(bin.last, t);
                bin.first = std::min(bin.first, t);
            } else {
                if (t <= hi) {
                    bin.last = std::max(bin.last, t);
                }
                if (t >= lo) {
                    bin.first = std::min(bin.first, t);
                }
            }
        }
        voltageHalfHeight *= 1.1;
        timeHalfWidth *= 1.000001;
        if (pass == 100) {
            return;
        }
        if (count >= minSamples) {
            break;
        }
    }

    // Empty bins have the width 0 - 2 and drop out.
    std::vector<double> kept;
    for (const auto& entry : filled) {
        double w = entry.second.last - entry.second.first;
        if (-1.0 < w && w < 0.0) {
            w += 1.0;
        }
        if (w >= 0.0) {
            kept.push_back(w);
        }
    }
    double median = -2.0;
    if (!kept.empty()) {
        std::sort(kept.begin(), kept.end());
        median = kept[kept.size() / 2];
    }

    const auto binZero = filled.find(0);
    const BinExtent zero = binZero != filled.end() ? binZero->second : BinExtent();
    double s = zero.first;
    double e = zero.last;
    if (median == -2.0 && filled.size() < static_cast<size_t>(bins)) {
        // The first bin of that width is an empty one, or a filled one with
        // the same start values.
        const BinExtent empty;
        s = empty.first;
        e = empty.last;
    } else {
        for (const auto& entry : filled) {
            const double f = entry.second.first;
            const double l = entry.second.last;
            if (l - f == median) {
                s = f;
                e = l;
                break;
            }
            if (wrapped && l - f + 1.0 == median) {
                s = f;
                e = l + 1.0;
                break;
            }
        }
    }
    Put(width, median);
    Put(start, s);
    Put(end, e);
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
    // A noisy NRZ cloud in random order over 0 ... 2 UI with some NaN
    // voltages; boxes narrow and wide, wrapping round the UI, of zero and
    // negative height (which shrink, so the boxes do not nest), and sample
    // counts met at once, after some passes and never.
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
                        double expected[5];
                        double actual[5];
                        GrowingBoxSearch(t, v, centre, 0.5, halfWidth, halfHeight, nBins, &expected[0], &expected[1],
                                         &expected[2], &expected[3], &expected[4], minSamples);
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
