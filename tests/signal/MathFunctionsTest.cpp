#include "signal/MathFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kLargest = 1.7976931348623157e308;
}  // namespace

TEST(MathFunctions, SignalCodingsAndTheirNames) {
    EXPECT_EQ(sizeof(E_SIGNAL_CODING), 4u);
    EXPECT_EQ(sizeof(_DataPoint), 16u);
    EXPECT_STREQ(SignalCodingName(AUTO_DETECT), "Auto-Detect");
    EXPECT_STREQ(SignalCodingName(NRZ), "NRZ");
    EXPECT_STREQ(SignalCodingName(PAM4), "Pam4");
    EXPECT_STREQ(SignalCodingName(QAM4), "QAM4");
    EXPECT_STREQ(SignalCodingName(QAM16), "QAM16");
    EXPECT_STREQ(SignalCodingName(7), "");
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(IsFourLevelCoding(c), c == 2 || c == 4) << c;
}

TEST(MathFunctions, ConstantsSurviveCopy) {
    MathFunctions a;
    MathFunctions b(a);
    EXPECT_EQ(b.half, 0.5);
    EXPECT_EQ(b.tailBeyond1Sigma, 0.317310508);
    EXPECT_EQ(b.tailBeyond3Sigma, 0.002699796);
}

TEST(MathFunctions, WholeVectorStartValuesAndEmptyInput) {
    std::vector<double> empty;
    EXPECT_EQ(MathFunctions::Min(empty), 0.0);
    EXPECT_EQ(MathFunctions::Max(empty), 0.0);
    EXPECT_EQ(MathFunctions::Average(empty), 0.0);
    EXPECT_EQ(MathFunctions::Std(empty), 0.0);
    EXPECT_EQ(MathFunctions::GetAverage(empty), -1.0);
    EXPECT_EQ(MathFunctions::Median(empty), 0.0);
    EXPECT_EQ(MathFunctions::Min(std::vector<int>{}), 0.0);
    EXPECT_EQ(MathFunctions::Max(std::vector<int>{}), 0.0);
    EXPECT_EQ(MathFunctions::Average(std::vector<int>{}), 0.0);

    std::vector<double> low{-5000, -6000};
    EXPECT_EQ(MathFunctions::Max(low), -4096.0);
    EXPECT_EQ(MathFunctions::Max(std::vector<int>{-5000, -6000}), -4096.0);
    EXPECT_EQ(MathFunctions::Min(std::vector<int>{7, -3, 5}), -3.0);

    std::vector<double> nanThree{kNaN, 3};
    EXPECT_EQ(MathFunctions::Min(nanThree), 3.0);
    EXPECT_EQ(MathFunctions::Max(nanThree), 3.0);
    std::vector<double> allNan{kNaN, kNaN};
    EXPECT_EQ(MathFunctions::Min(allNan), kLargest);
    EXPECT_EQ(MathFunctions::Max(allNan), -4096.0);
}

TEST(MathFunctions, WholeVectorExtremesAsARunningScanKeepsThem) {
    // Signed zeros (the first one met is kept), NaN (never taken), infinities,
    // values beyond the start values and every length round a multiple of four.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases = {
        {3},         {-0.0, 0.0}, {0.0, -0.0},           {1, 0.0, 2, -0.0, 5},  {nan, nan, nan},
        {nan, 2, 1}, {-inf, inf}, {inf, inf, inf, inf}, {-5000, -6000, -4096}, {0.5, -0.0, 0.0, 0.5, 0.0, -0.0, 1, 2, 0.0},
        {4, 3, 2, 1, -1, -2, -3, -4, 9}};
    for (const std::vector<double>& c : cases) {
        for (size_t n = 1; n <= c.size(); ++n) {
            std::vector<double> v(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n));
            double lo = 1.7976931348623157e308, hi = -4096.0;
            for (double x : v) {
                if (x < lo) lo = x;
                if (x > hi) hi = x;
            }
            const double gotLo = MathFunctions::Min(v), gotHi = MathFunctions::Max(v);
            EXPECT_EQ(std::memcmp(&gotLo, &lo, sizeof lo), 0) << n << " values from " << c[0] << ": " << gotLo;
            EXPECT_EQ(std::memcmp(&gotHi, &hi, sizeof hi), 0) << n << " values from " << c[0] << ": " << gotHi;
        }
    }
}

TEST(MathFunctions, MeansDeviationsAndMedian) {
    std::vector<double> v{1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(MathFunctions::Average(v), 2.5);
    EXPECT_DOUBLE_EQ(MathFunctions::Std(v), std::sqrt(1.25));
    std::vector<int> vi{1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(MathFunctions::Std(vi), std::sqrt(1.25));
    std::vector<double> one{5};
    EXPECT_EQ(MathFunctions::Std(one), 0.0);

    std::vector<double> m{3, 1, 2, 4};
    EXPECT_EQ(MathFunctions::Median(m), 3.0);
    EXPECT_EQ(m, (std::vector<double>{1, 2, 3, 4}));
    std::vector<double> withNan{kNaN, 2, 1};  // NaN sorts last; must not crash
    EXPECT_EQ(MathFunctions::Median(withNan), 2.0);
}

TEST(MathFunctions, FirstNElementStatistics) {
    std::vector<double> v{4, kNaN, 1, 9, -2};
    EXPECT_EQ(MathFunctions::MinX(v, 4), 1.0);
    EXPECT_EQ(MathFunctions::MaxY(v, 4), 9.0);
    EXPECT_EQ(MathFunctions::MinY(v, 0), 0.0);
    EXPECT_EQ(MathFunctions::MaxX(v, 100), 9.0);  // count beyond the end reads no further
    std::vector<double> nanFirst{kNaN, 1};
    EXPECT_TRUE(std::isnan(MathFunctions::MinX(nanFirst, 2)));

    double lo = 0, hi = 0;
    MathFunctions::MinMaxY(v, 5, &lo, &hi);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, 9.0);
    MathFunctions::MinMaxY(std::vector<int>{3, 8, -1}, 0, &lo, &hi);
    EXPECT_EQ(lo, 3.0);
    EXPECT_EQ(hi, 3.0);
    std::vector<double> empty;
    MathFunctions::MinMaxY(empty, 3, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);

    std::vector<double> x{9, 9, 9, 1, 5}, y{-9, -9, -9, 2, 7};
    double minX, minY, maxX, maxY;
    MathFunctions::MinMaxXY(x, y, 5, &minX, &minY, &maxX, &maxY);
    EXPECT_EQ(minX, 1.0);
    EXPECT_EQ(maxX, 5.0);
    EXPECT_EQ(minY, 2.0);
    EXPECT_EQ(maxY, 7.0);
    MathFunctions::MinMaxXY(x, y, 2, &minX, &minY, &maxX, &maxY);
    EXPECT_EQ(minX, 1.0);
    EXPECT_EQ(maxX, 1.0);

    std::vector<double> a{1, 2, 3, 100};
    EXPECT_DOUBLE_EQ(MathFunctions::GetAverageX(a, 3), 2.0);
    EXPECT_TRUE(std::isnan(MathFunctions::GetAverageY(a, 0)));
    std::vector<_DataPoint> pts{{1, 10}, {3, 20}, {100, 100}};
    EXPECT_DOUBLE_EQ(MathFunctions::GetAverageX(pts, 2), 2.0);
    EXPECT_DOUBLE_EQ(MathFunctions::GetAverageY(pts, 2), 15.0);
    double mx, my;
    MathFunctions::GetAverage(a, x, 2, &mx, &my);
    EXPECT_DOUBLE_EQ(mx, 1.5);
    EXPECT_DOUBLE_EQ(my, 9.0);

    EXPECT_DOUBLE_EQ(MathFunctions::GetStdVariation(a, 3, 2.0), std::sqrt(2.0 / 3.0));
    EXPECT_TRUE(std::isnan(MathFunctions::GetStdVariation(a, 0, 2.0)));
    EXPECT_EQ(MathFunctions::GetStdVariation(a, -1, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(MathFunctions::GetStdVariation(std::vector<int>{1, 3}, 2, 2.0), 1.0);
}

TEST(MathFunctions, WeightedDeviation) {
    // Values 1 (weight 1) and 3 (weight 3): mean 2.5, variance (2.25 + 3·0.25)/4.
    EXPECT_DOUBLE_EQ(MathFunctions::Weighted_Std({1, 3}, {1, 3}, 4), std::sqrt(0.75));
    EXPECT_DOUBLE_EQ(MathFunctions::StdVariation(0, {1, 2}, {2, 1}, 2), std::sqrt(3.0));
}

TEST(MathFunctions, Regressions) {
    std::vector<double> x{0, 1, 2, 3}, y{1, 3, 5, 7};
    double m = 0, b = 0;
    MathFunctions::GetLinearRegression(x, y, 4, &m, &b);
    EXPECT_DOUBLE_EQ(m, 2.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    MathFunctions::GetLinearRegression(std::vector<_DataPoint>{{0, 1}, {1, 3}, {2, 5}}, 3, &m, &b);
    EXPECT_DOUBLE_EQ(m, 2.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    MathFunctions::GetLinearRegression(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 5}, &m, &b);
    EXPECT_DOUBLE_EQ(m, 2.5);
    EXPECT_DOUBLE_EQ(b, -0.5);
    MathFunctions::GetLinearRegression(x, y, 0, &m, &b);
    EXPECT_TRUE(std::isnan(m));
    EXPECT_TRUE(std::isnan(b));

    // A steep edge fitted as x on y: x = 0.1·y + 1 is y = 10·x - 10.
    MathFunctions::GetLinearVerticalRegression(std::vector<double>{1.0, 1.1, 1.2, 1.3}, std::vector<double>{0, 1, 2, 3},
                                               &m, &b);
    EXPECT_NEAR(m, 10.0, 1e-9);
    EXPECT_NEAR(b, -10.0, 1e-9);
}

TEST(MathFunctions, GeometryAndScalarHelpers) {
    EXPECT_DOUBLE_EQ(MathFunctions::SlopCalculation(1, 1, 3, 2), 0.5);
    EXPECT_DOUBLE_EQ(MathFunctions::SloaCalculation(0, 0, 2, 1), 0.5);
    EXPECT_EQ(MathFunctions::DistanceCalculation(0, 0, 0, 0), 1.0);
    EXPECT_EQ(MathFunctions::DistanceCalculation(0.0, 0.0, 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(MathFunctions::DistanceCalculation(1, 0, 3, 4), 5.0);  // (2+1, 4)
    double x, y;
    MathFunctions::GetIntersectionOfTwoLines(1, 0, -1, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    // Line through (0,2) and (1,3) reaches level 0 at x = -2: reported as 2.
    EXPECT_DOUBLE_EQ(MathFunctions::GetIntersectionOfHLineAndLine(0, 0, 2, 1, 3), 2.0);

    EXPECT_EQ(MathFunctions::Floor(-1.5), -2);
    EXPECT_EQ(MathFunctions::Ceiling(-1.5), -1);
    EXPECT_EQ(MathFunctions::Floor(2.0), 2);
    EXPECT_EQ(MathFunctions::Ceiling(2.1), 3);
    EXPECT_EQ(MathFunctions::Floor(kNaN), 0);  // no undefined conversion
    EXPECT_EQ(MathFunctions::Ceiling(1e300), 2147483647);
    EXPECT_EQ(MathFunctions::Floor(-1e300), -2147483647 - 1);
    EXPECT_FALSE(std::signbit(MathFunctions::Abs(-0.0)));
    EXPECT_EQ(MathFunctions::Abs(-3.0), 3.0);
    EXPECT_EQ(MathFunctions::sign(-0.0), 0);
    EXPECT_EQ(MathFunctions::sign(kNaN), 0);
    EXPECT_EQ(MathFunctions::sign(-2), -1);
    EXPECT_EQ(MathFunctions::sign(2), 1);
}

TEST(MathFunctions, RoundHalvesAwayFromZero) {
    struct Case {
        double x;
        int digits;
        double expected;
    } cases[] = {
        {2.25, 1, 2.3}, {-2.25, 1, -2.3}, {1234, -2, 1200}, {1.5, 0, 2}, {-0.5, 0, -1},
        {0.123456789012345, 15, 0.123456789012345}, {1e300, 400, 1e300},  // a huge power must not hang or crash
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(MathFunctions::Round(c.x, c.digits), c.expected) << c.x << " " << c.digits;
    EXPECT_EQ(MathFunctions::Round(5, -2000000000), 0.0);
    EXPECT_EQ(MathFunctions::Round(5, 2000000000), 5.0);
    // A power of ten beyond the double range leaves zero and tiny values alone.
    EXPECT_EQ(MathFunctions::Round(0.0, 400), 0.0);
    EXPECT_EQ(MathFunctions::Round(1e-310, 400), 1e-310);
}

TEST(MathFunctions, ErfMatchesTheLibraryToFormulaAccuracy) {
    EXPECT_NEAR(MathFunctions::Erf(0.0), 1e-9, 1e-15);
    for (double x : {-3.0, -1.0, -0.3, 0.2, 0.5, 1.0, 2.0, 4.0}) EXPECT_NEAR(MathFunctions::Erf(x), std::erf(x), 2e-7) << x;
}

TEST(MathFunctions, DerivativeAndNormalize) {
    EXPECT_EQ(MathFunctions::Derivative({1, 4, 9}, true), (std::vector<double>{-8, 3, 5}));
    EXPECT_EQ(MathFunctions::Derivative({1, 4, 9}, false), (std::vector<double>{0, 3, 5}));
    EXPECT_TRUE(MathFunctions::Derivative({}, true).empty());

    // A step from 1 to 3 over 40 samples: base 1, top mean 3, so (v - 1)/3.
    std::vector<double> step(40, 1.0);
    for (int i = 20; i < 40; ++i) step[i] = 3.0;
    MathFunctions::NormalizeVector(step, 40);
    EXPECT_DOUBLE_EQ(step[0], 0.0);
    EXPECT_DOUBLE_EQ(step[39], 2.0 / 3.0);

    std::vector<double> shortRecord(10, 1.0);  // outside the contract: left untouched
    MathFunctions::NormalizeVector(shortRecord, 50);
    EXPECT_EQ(shortRecord, std::vector<double>(10, 1.0));
}

TEST(MathFunctions, GaussianDeviatesHaveTheirMoments) {
    std::srand(12345);
    auto g = MathFunctions::NextGaussian(20000, 3.0, 0.5);
    ASSERT_EQ(g.size(), 20000u);
    EXPECT_NEAR(MathFunctions::Average(g), 3.0, 0.02);
    EXPECT_NEAR(MathFunctions::Std(g), 0.5, 0.02);
    EXPECT_TRUE(MathFunctions::NextGaussian(0, 0, 1).empty());
    EXPECT_TRUE(MathFunctions::NextGaussian(-4, 0, 1).empty());
}

TEST(MathFunctions, SortDataReordersYByX) {
    std::vector<double> x{3, 1, 2, 0}, y{30, 10, 20, 99};
    MathFunctions::SortData(3, x, y);
    EXPECT_EQ(y, (std::vector<double>{10, 20, 30, 99}));
    EXPECT_EQ(x, (std::vector<double>{3, 1, 2, 0}));  // x is left as it was
    MathFunctions::SortData(10, x, y);                // count beyond the end: clipped
    EXPECT_EQ(y, (std::vector<double>{99, 20, 30, 10}));
}

TEST(MathFunctions, ResampleEquallySpaced) {
    std::vector<double> x{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    std::vector<double> y{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x, y, 0, 0, 5), 5);
    std::vector<double> ey{0.5, 2.5, 4.5, 6.5, 8.5}, ex{0.0, 0.2, 0.4, 0.6, 0.8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(y[i], ey[i]) << i;
        EXPECT_DOUBLE_EQ(x[i], ex[i]) << i;
    }

    // Unsorted input, and symbols × samples per symbol as the count.
    std::vector<double> x2{0.9, 0.0, 0.5}, y2{9, 0, 5};
    ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x2, y2, 1, 2, 0), 2);
    EXPECT_EQ(y2, (std::vector<double>{0, 7}));

    // Every sample in the first of four bins: the other bins take its value.
    std::vector<double> x3{0.0, 0.01, 0.02}, y3{1, 2, 3};
    ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x3, y3, 0, 0, 4), 4);
    EXPECT_EQ(y3, std::vector<double>(4, 2.0));

    // An inner gap is a straight line between its filled neighbours.
    std::vector<double> x4{2.0, 7.0, 12.0}, y4{10, 40, 40};
    ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x4, y4, 0, 0, 5), 5);
    // lo 2, range 10, bins of 0.2: samples at u = 0, 0.5, 1.0 -> bins 0, 2, 4.
    EXPECT_EQ(y4, (std::vector<double>{10, 25, 40, 40, 40}));

    std::vector<double> x5{0, 1}, y5{2, 3};
    EXPECT_EQ(MathFunctions::ResampleEquallySpaced(x5, y5, 0, 0, 0), 0);
    EXPECT_TRUE(x5.empty());
    EXPECT_TRUE(y5.empty());
    std::vector<double> x6, y6;
    EXPECT_EQ(MathFunctions::ResampleEquallySpaced(x6, y6, 0, 0, 3), 3);
    EXPECT_EQ(y6, std::vector<double>(3, 0.0));
}

TEST(MathFunctions, ResampleInterpolatesAcrossTheWrap) {
    // An axis narrower than one unit is scaled as if it spanned one, so bins 2
    // and 3 of 4 stay empty and lie on the line from bin 1 round the end to bin 0.
    std::vector<double> x{0.0, 0.3}, y{10, 20};
    ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x, y, 0, 0, 4), 4);
    EXPECT_DOUBLE_EQ(y[0], 10.0);
    EXPECT_DOUBLE_EQ(y[1], 20.0);
    EXPECT_DOUBLE_EQ(y[2], 20.0 - 10.0 / 3);
    EXPECT_DOUBLE_EQ(y[3], 20.0 - 2 * 10.0 / 3);
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
}

namespace {

// The equally spaced resampling as the sorted binning states it, written
// apart from the library: the samples in ascending x (NaN last, ties in
// record order), each given in that order to the first bin whose upper edge
// (j + 1) / N lies above its normalised position (the last bin takes the
// rest), every bin's mean summed in ascending-x order; an empty bin on the
// line between its nearest filled bins, counted round the ends.
struct SortedBins {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> count;
};

SortedBins SortedBinning(const std::vector<double>& x, std::vector<double> y, int n) {
    const size_t m = x.size();
    y.resize(m, 0.0);  // a value missing from y counts as 0
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return !std::isnan(x[a]) && (std::isnan(x[b]) || x[a] < x[b]);
    });
    std::vector<double> xs(x);
    double hi = MathFunctions::Max(xs), lo = MathFunctions::Min(xs);
    if (hi - lo < 1.0) hi = lo + 1.0;
    const double range = hi - lo;

    SortedBins r;
    r.count.assign(static_cast<size_t>(n), 0);
    std::vector<double> sum(static_cast<size_t>(n), 0.0);
    int j = 0;
    for (size_t i : order) {
        const double u = (x[i] - lo) / range;
        while (j < n - 1 && !(u < static_cast<double>(j + 1) / n)) ++j;
        sum[j] += y[i];
        ++r.count[j];
    }
    r.y.assign(static_cast<size_t>(n), 0.0);
    for (int b = 0; b < n; ++b) {
        if (r.count[b] > 0) r.y[b] = sum[b] / r.count[b];
    }
    if (m > 0) {
        std::vector<double> filled(r.y);
        for (int p = 0; p < n; ++p) {
            if (r.count[p] > 0) continue;
            int back = 1, ahead = 1;
            while (r.count[(p - back + n) % n] == 0) ++back;
            while (r.count[(p + ahead) % n] == 0) ++ahead;
            const double from = filled[(p - back + n) % n], to = filled[(p + ahead) % n];
            r.y[p] = from + back * (to - from) / (back + ahead);
        }
    }
    for (int b = 0; b < n; ++b) r.x.push_back(lo + b * range / n);
    return r;
}

bool SameOrBothNaN(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct ResampleCase {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    int bins;
};

// Uniform in [0, 1) from the generator's bits alone, the same on every
// standard library.
double Unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

std::vector<ResampleCase> ResampleCases() {
    std::vector<ResampleCase> cases;
    std::mt19937_64 g(45);
    auto random = [&](const std::string& name, size_t m, int bins, double x0, double span, double y0,
                      double ySpan) {
        ResampleCase c{name, {}, {}, bins};
        for (size_t i = 0; i < m; ++i) {
            c.x.push_back(x0 + span * Unit(g));
            c.y.push_back(y0 + ySpan * (2.0 * Unit(g) - 1.0));
        }
        cases.push_back(c);
    };
    // A pattern-phase record, values of both signs that cancel in a bin.
    random("phase axis, 16 bins per symbol", 16384, 127 * 16, 0.0, 127.0, 0.0, 1.0);
    random("offset axis, few wide bins", 1000, 7, -3.0, 8.0, 2.5, 1.0);
    random("more bins than samples", 200, 1000, 10.0, 5.0, -1.0, 3.0);
    // Narrower than one unit: scaled as if it spanned one, all in bin 0.
    random("time axis in seconds", 2000, 64, 0.0, 1e-9, 0.2, 0.2);
    // Below the start value of Max (-4096): the span reaches up to it.
    random("axis below -4096", 500, 50, -10000.0, 1000.0, 0.0, 1.0);

    // Samples on the edges: with lo 0 and a span below 1, u is x itself.
    for (int n : {3, 5, 7, 10, 64}) {
        ResampleCase c{"edges of " + std::to_string(n) + " bins", {0.0}, {1.0}, n};
        for (int j = 0; j < n; ++j) {
            const double edge = static_cast<double>(j + 1) / n;
            for (double x : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 2.0)}) {
                c.x.push_back(x);
                c.y.push_back(std::sin(3.0 * static_cast<double>(c.y.size())));
            }
        }
        cases.push_back(c);
    }
    {
        // lo 3 and span 8: u = k / 8 exactly; several samples share an edge.
        ResampleCase c{"integer edges of 8 bins, shared", {}, {}, 8};
        for (int k = 0; k <= 8; ++k) {
            for (int r = 0; r < 3; ++r) {
                c.x.push_back(3.0 + k);
                c.y.push_back(0.5 * k - r);
            }
        }
        cases.push_back(c);
    }
    {
        // Edges through a rounded span: u lands on or next to (j + 1) / N.
        const double lo = 0.1, range = 3.7;
        ResampleCase c{"rounded edges of 37 bins", {lo, lo + range}, {0.0, 0.0}, 37};
        for (int j = 0; j < 37; ++j) {
            const double x = lo + range * (j + 1) / 37;
            for (double v : {std::nextafter(x, 0.0), x, std::nextafter(x, 9.0)}) {
                c.x.push_back(v);
                c.y.push_back(std::cos(static_cast<double>(c.y.size())));
            }
        }
        cases.push_back(c);
    }
    {
        // Random positions on the grid of edges, with repeats.
        ResampleCase c{"random edges of 50 bins", {0.0, 1.0}, {0.0, 0.0}, 50};
        for (int i = 0; i < 400; ++i) {
            c.x.push_back(static_cast<double>(static_cast<int>(Unit(g) * 51)) / 50);
            c.y.push_back(2.0 * Unit(g) - 1.0);
        }
        cases.push_back(c);
    }

    cases.push_back({"NaN x first, inside and last", {kNaN, 0.0, 2.0, kNaN, 5.0, 9.0, kNaN},
                     {1, 2, 3, 4, 5, 6, 7}, 6});
    cases.push_back({"every x NaN", {kNaN, kNaN, kNaN}, {1, 2, 3}, 4});
    cases.push_back({"NaN y spreads to its gap", {0, 1, 2, 7, 8, 9}, {1, 2, kNaN, 4, 5, 6}, 10});
    cases.push_back({"y shorter than x", {4, 0, 3, 1, 2, 5}, {1, 2, 3}, 3});
    cases.push_back({"y longer than x", {4, 0, 3, 1}, {1, 2, 3, 4, 5, 6}, 3});
    cases.push_back({"no y", {0, 1, 2}, {}, 3});
    cases.push_back({"gaps inside and round the ends", {2.0, 2.5, 4.0, 8.0, 8.2, 12.0}, {3, 1, -2, 5, 7, 0}, 20});
    cases.push_back({"one filled bin", {6.0, 6.0, 6.0}, {1.0, 2.0, 4.0}, 5});
    cases.push_back({"one bin", {3, 1, 2}, {1, 2, 4}, 1});
    cases.push_back({"empty record", {}, {}, 4});
    return cases;
}

}  // namespace

// One pass straight into the bins gives the sorted binning's bins. Integer
// labels as values sum exactly in any order, so they must come out bit for
// bit, empty and NaN bins included: a sample in another bin changes its
// bin's sum and count. The record's own values are summed in record order
// instead of ascending x, so they agree within 1e-12 of the record's largest
// |y| (not of each bin's own mean, which cancellation can make small).
TEST(MathFunctions, ResampleEquallySpacedBinsAsTheSortedBinning) {
    for (const ResampleCase& c : ResampleCases()) {
        SCOPED_TRACE(c.name);
        std::vector<double> labels(c.y.size());
        for (size_t i = 0; i < labels.size(); ++i) labels[i] = std::isnan(c.y[i]) ? kNaN : static_cast<double>(i + 1);
        const SortedBins byLabel = SortedBinning(c.x, labels, c.bins);
        std::vector<double> x(c.x), y(labels);
        ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x, y, 0, 0, c.bins), c.bins);
        ASSERT_EQ(y.size(), static_cast<size_t>(c.bins));
        ASSERT_EQ(x.size(), static_cast<size_t>(c.bins));
        for (int b = 0; b < c.bins; ++b) {
            EXPECT_TRUE(SameOrBothNaN(y[b], byLabel.y[b])) << "bin " << b << " (" << byLabel.count[b]
                                                           << " samples): " << y[b] << " vs " << byLabel.y[b];
            EXPECT_TRUE(SameOrBothNaN(x[b], byLabel.x[b])) << "bin " << b;
        }

        const SortedBins byValue = SortedBinning(c.x, c.y, c.bins);
        double largest = 0.0;
        for (size_t i = 0; i < c.y.size() && i < c.x.size(); ++i) {
            if (!std::isnan(c.y[i])) largest = std::max(largest, std::fabs(c.y[i]));
        }
        x = c.x;
        y = c.y;
        ASSERT_EQ(MathFunctions::ResampleEquallySpaced(x, y, 0, 0, c.bins), c.bins);
        ASSERT_EQ(y.size(), static_cast<size_t>(c.bins));
        for (int b = 0; b < c.bins; ++b) {
            if (std::isnan(byValue.y[b])) {
                EXPECT_TRUE(std::isnan(y[b])) << "bin " << b;
            } else {
                EXPECT_NEAR(y[b], byValue.y[b], 1e-12 * largest) << "bin " << b;
            }
        }
    }
}
