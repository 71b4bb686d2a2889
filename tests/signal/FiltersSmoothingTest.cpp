/*
 * Checks the smoothing, polynomial-fit and interpolation routines of Filters on small inputs whose
 * results can be worked out directly. The smoothers rewrite their argument in place, so tests that
 * compare against the input copy it first. Circular results are held against CircularBox, and the
 * layout of the non-circular ones against Mean. The expected magnitudes for SmoothFilter come from
 * ApplySmoothing_nonCircular itself, so an error there could move both sides together; the
 * non-circular tests are what pin that routine down. The tests share no state and may run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "signal/Filters.h"

namespace {

std::vector<double> Ramp(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0.0);
    return v;
}

// Circular box of w taps centred on each sample, computed directly.
std::vector<double> CircularBox(const std::vector<double>& x, int w)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> y(x.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = -(w - 1) / 2; k <= (w - 1) / 2; ++k) {
            // C++ keeps the sign of the dividend in %, so n is added before the second reduction:
            // with n = 12, i = 0 and k = -1 the index becomes 11. The box has w taps only for odd
            // w; an even w would sum w - 1 samples and still divide by w.
            y[static_cast<size_t>(i)] += x[static_cast<size_t>(((i + k) % n + n) % n)] / w;
        }
    }
    return y;
}

// Both ends are included, hence the + 1 on the end iterator and on the divisor.
double Mean(const std::vector<double>& x, size_t a, size_t b)
{
    return std::accumulate(x.begin() + static_cast<long>(a), x.begin() + static_cast<long>(b) + 1, 0.0) /
           static_cast<double>(b - a + 1);
}

}  // namespace

TEST(FiltersSmoothing, CircularMovingAverageUsesAnOddCentredBox)
{
    const std::vector<double> x = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8};
    struct Case {
        int window;
        int taps;
    };
    // The number of taps is the window raised to at least 3 and then to the next odd number: 0
    // gives 3, 4 gives 5, 8 gives 9.
    for (const Case c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{4, 5}, Case{5, 5}, Case{8, 9}}) {
        std::vector<double> y = x;
        Filters::MovingAverageSmoothing(&y, c.window);
        const std::vector<double> expected = CircularBox(x, c.taps);
        ASSERT_EQ(y.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(y[i], expected[i], 1e-5) << "window " << c.window << " sample " << i;
        }
    }
    std::vector<double> constant(10, 0.75);
    Filters::MovingAverageSmoothing(&constant, 4);
    for (double v : constant) {
        EXPECT_NEAR(v, 0.75, 1e-6);
    }
}

TEST(FiltersSmoothing, CircularWindowWiderThanTheRecordIsClamped)
{
    // 6 samples: the widest odd box is 5; 5 samples: 5; 2 samples: 1 (unchanged).
    const std::vector<double> six = {1, 2, 3, 4, 5, 6};
    // Sample 0 wraps to the end of the record: (5 + 6 + 1 + 2 + 3) / 5 = 3.4.
    std::vector<double> y = six;
    Filters::MovingAverageSmoothing(&y, 51);
    const std::vector<double> expected = CircularBox(six, 5);
    for (size_t i = 0; i < y.size(); ++i) {
        EXPECT_NEAR(y[i], expected[i], 1e-5);
    }
    // A box of 5 over 5 samples covers the whole circle wherever it is centred, so each output is
    // the mean, 15 / 5 = 3.
    std::vector<double> five = {1, 2, 3, 4, 5};
    Filters::MovingAverageSmoothing(&five, 7);
    for (double v : five) {
        EXPECT_NEAR(v, 3.0, 1e-5);
    }
    std::vector<double> two = {1, 2};
    Filters::MovingAverageSmoothing(&two, 3);
    EXPECT_NEAR(two[0], 1.0, 1e-6);
    EXPECT_NEAR(two[1], 2.0, 1e-6);
    std::vector<double> empty;
    Filters::MovingAverageSmoothing(&empty, 3);
    EXPECT_TRUE(empty.empty());
}

TEST(FiltersSmoothing, NonCircularKeepsARampAndTheEnds)
{
    // A ramp survives only if the box stays symmetric near the ends. With window 7, index 1 must
    // average samples 0 to 2, giving 1; a box cut off on one side would take 0 to 4 and give 2.
    for (int w : {1, 2, 3, 5, 7}) {
        std::vector<double> y = Ramp(10);
        Filters::ApplySmoothing_nonCircular(&y, w);
        ASSERT_EQ(y.size(), 10u);
        for (size_t i = 0; i < y.size(); ++i) {
            EXPECT_NEAR(y[i], static_cast<double>(i), 1e-12) << "window " << w;
        }
    }
    std::vector<double> x = {5, -2, 7, 1, 8};
    std::vector<double> y = x;
    Filters::ApplySmoothing_nonCircular(&y, 1);
    EXPECT_EQ(y, x);
}

TEST(FiltersSmoothing, NonCircularWindowFiveLayout)
{
    const std::vector<double> x = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3};
    for (int window : {4, 5}) {  // 4 grows to 5
        std::vector<double> y = x;
        Filters::ApplySmoothing_nonCircular(&y, window);
        // The half width is the smaller of 2 and the distance to the nearer end. Index 1 gets (3 -
        // 1 + 4) / 3 = 2 and index 8 gets (-6 + 5 + 3) / 3 = 2/3, while the end samples are
        // copied.
        const double expected[10] = {x[0],          Mean(x, 0, 2), Mean(x, 0, 4), Mean(x, 1, 5), Mean(x, 2, 6),
                                     Mean(x, 3, 7), Mean(x, 4, 8), Mean(x, 5, 9), Mean(x, 7, 9), x[9]};
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_NEAR(y[i], expected[i], 1e-12) << "window " << window << " index " << i;
        }
    }
}

TEST(FiltersSmoothing, NonCircularShortRecordsAndEmpty)
{
    // A window that needs more samples than there are shrinks; nothing is read
    // beyond the record.
    std::vector<double> x = {1, 4, 2, 8};
    std::vector<double> y = x;
    Filters::ApplySmoothing_nonCircular(&y, 9);  // 4 samples: window 3
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(y[2], 14.0 / 3.0);
    EXPECT_DOUBLE_EQ(y[3], 8.0);
    std::vector<double> one = {2.5};
    Filters::ApplySmoothing_nonCircular(&one, 5);
    EXPECT_EQ(one, std::vector<double>{2.5});
    std::vector<double> empty;
    // Unlike the circular version, which leaves an empty record empty, this one throws.
    EXPECT_THROW(Filters::ApplySmoothing_nonCircular(&empty, 3), std::out_of_range);
}

TEST(FiltersSmoothing, SmoothFilterLeavesPointsBelowTheThresholdAlone)
{
    std::vector<std::complex<double>> spectrum;
    for (int i = 0; i < 64; ++i) {
        spectrum.emplace_back(std::cos(0.3 * i) * (1.0 + 0.5 * (i % 3)), std::sin(0.3 * i));
    }
    std::vector<std::complex<double>> same = spectrum;
    // The magnitudes never exceed 2, about 6 dB, so no start point is found and the comparison can
    // be exact.
    Filters::SmoothFilter(same, 40.0, 10.0);  // every point is far below 40 dB
    EXPECT_EQ(same, spectrum);
    std::vector<std::complex<double>> empty;
    Filters::SmoothFilter(empty, -100.0, 10.0);
    EXPECT_TRUE(empty.empty());
}

TEST(FiltersSmoothing, SmoothFilterBlendsTowardsTheSmoothedMagnitudeAndKeepsPhase)
{
    // Magnitudes alternate 1 and 3 from the start point on: smoothing with a
    // window of 16 brings them towards 2 after the L = 8 point blend.
    const int n = 64;
    std::vector<std::complex<double>> spectrum;
    for (int i = 0; i < n; ++i) {
        const double magnitude = i < 10 ? 0.01 : (i % 2 == 0 ? 1.0 : 3.0);
        spectrum.push_back(std::polar(magnitude, 0.1 * i));
    }
    std::vector<std::complex<double>> out = spectrum;
    Filters::SmoothFilter(out, -20.0, 10.0);  // start at index 10 (0 dB > -20 dB)
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)], spectrum[static_cast<size_t>(i)]);
    }
    for (int i = 10; i < n; ++i) {
        EXPECT_NEAR(std::arg(out[static_cast<size_t>(i)]), std::arg(spectrum[static_cast<size_t>(i)]), 1e-12);
    }
    // The window of 16 grows to 17, 8 samples to each side, so from index 18 on it no longer
    // reaches the 0.01 points. It then holds nine of one value and eight of the other: 33/17 =
    // 1.94 or 35/17 = 2.06, hence the tolerance. The last 8 points are left out because the window
    // shrinks there.
    for (int i = 20; i < n - 8; ++i) {
        EXPECT_NEAR(std::abs(out[static_cast<size_t>(i)]), 2.0, 0.15) << i;
    }
    // Over the first L = 8 points the magnitude moves geometrically from the
    // measured towards the smoothed one: (M^(j+1)·|s|^(L-1-j))^(1/L); from
    // there on it is the smoothed magnitude.
    std::vector<double> smoothed;
    for (const auto& s : spectrum) {
        smoothed.push_back(std::abs(s));
    }
    // The whole record is smoothed, including the points below the threshold. At index 10 the
    // window still holds eight values of 0.01, giving about 1.005 instead of 2.
    Filters::ApplySmoothing_nonCircular(&smoothed, n / 4);
    for (int j = 0; j < 12; ++j) {
        const size_t i = static_cast<size_t>(10 + j);
        const double measured = std::abs(spectrum[i]);
        // The exponents add up to 8 at each step. At j = 7 the measured value has exponent 0, so
        // the blend meets the smoothed curve without a jump.
        const double expected =
            j < 8 ? std::pow(std::pow(smoothed[i], j + 1) * std::pow(measured, 7 - j), 1.0 / 8) : smoothed[i];
        EXPECT_NEAR(std::abs(out[i]), expected, 1e-12) << i;
    }
    // Points with log10|s| above the limit are held at the limit value itself.
    std::vector<std::complex<double>> loud(32, std::complex<double>(100.0, 0.0));
    Filters::SmoothFilter(loud, 0.0, 1.5);  // log10(100) = 2 > 1.5
    for (size_t i = 4; i < loud.size(); ++i) {
        EXPECT_NEAR(std::abs(loud[i]), 1.5, 1e-9) << i;
    }
}

TEST(FiltersSmoothing, PolyfitRecoversCoefficientsHighestPowerFirst)
{
    Filters f;
    const std::vector<double> x = {-2, -1, 0, 1, 2, 3};
    std::vector<double> line, parabola;
    for (double v : x) {
        line.push_back(2 * v + 1);
        parabola.push_back(0.5 * v * v - 3 * v + 4);
    }
    const std::vector<double> p1 = f.Polyfit(x, line, 1);
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_NEAR(p1[0], 2.0, 1e-12);
    EXPECT_NEAR(p1[1], 1.0, 1e-12);
    const std::vector<double> p2 = f.Polyfit(x, parabola, 2);
    ASSERT_EQ(p2.size(), 3u);
    EXPECT_NEAR(p2[0], 0.5, 1e-12);
    EXPECT_NEAR(p2[1], -3.0, 1e-12);
    EXPECT_NEAR(p2[2], 4.0, 1e-12);
    // A length mismatch between x and y, or a negative degree, yields an empty result rather than
    // an exception.
    EXPECT_TRUE(f.Polyfit(x, {1, 2}, 1).empty());
    EXPECT_TRUE(f.Polyfit(x, line, -1).empty());
}

TEST(FiltersSmoothing, InterpolateForwardsToTheLinearModel)
{
    double x[] = {0, 1, 2};
    double y[] = {0, 10, 40};
    double xi[] = {0.5, 1.5, 3.0};
    // Preset to -1 so that the 0 expected outside the table must have been written by the call.
    double yi[] = {-1, -1, -1};
    Filters::Interpolate(x, y, xi, yi, 3, 3);
    EXPECT_DOUBLE_EQ(yi[0], 5.0);
    EXPECT_DOUBLE_EQ(yi[1], 25.0);
    EXPECT_DOUBLE_EQ(yi[2], 0.0);  // outside the table
}
