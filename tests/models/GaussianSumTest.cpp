#include "models/common/GaussianSum.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt2Pi = 2.5066282746310002;

// A four-level histogram on n evenly spaced centres from lo to hi (centres
// built as the models build them) and its tail masses about a split bin:
// below it the mass from each bin up to the split, from it on the mass from
// the split up to each bin. The levels sit at 0, 1, 2 and 3 with a spread
// of 0.08 and nothing in between, so the tails are 0 over the eye openings.
struct Histogram {
    std::vector<double> centres;
    std::vector<double> h;
};

Histogram fourLevels(int n, double lo, double hi)
{
    Histogram out;
    const double d = (hi - lo) / (n - 1);
    double total = 0.0;
    for (int k = 0; k < n; ++k) {
        const double c = k == n - 1 ? hi : lo + k * d;
        out.centres.push_back(c);
        const double nearest = std::round(c);
        const double u = (c - nearest) / 0.08;
        const double mass = (nearest >= 0 && nearest <= 3 && std::fabs(u) < 3) ? std::exp(-u * u / 2) : 0.0;
        out.h.push_back(mass);
        total += mass;
    }
    for (double& v : out.h) {
        v /= total;
    }
    return out;
}

std::vector<double> tails(const std::vector<double>& h, size_t split)
{
    std::vector<double> cf(h.size());
    double s = 0.0;
    for (size_t i = split; i-- > 0;) {
        s += h[i];
        cf[i] = s;
    }
    s = 0.0;
    for (size_t i = split; i < h.size(); ++i) {
        s += h[i];
        cf[i] = s;
    }
    return cf;
}

// The term-by-term forms the error ratios had: the grid search's
// dy * exp / norm * cf, the threshold search's exp * weight * cf and the
// eye engine's cf * (exp * g).
double gridSearchForm(const Histogram& x, const std::vector<double>& cf, double t, double sigma)
{
    const double width = sigma * kSqrt2;
    const double norm = sigma * kSqrt2Pi;
    const double dy = x.centres[1] - x.centres[0];
    double s = 0.0;
    for (size_t i = 0; i < cf.size(); ++i) {
        const double z = (x.centres[i] - t) / width;
        s += dy * std::exp(-(z * z)) / norm * cf[i];
    }
    return s;
}

double thresholdSearchForm(const Histogram& x, const std::vector<double>& cf, double t, double sigma)
{
    const double h = sigma * kSqrt2;
    const double weight = (x.centres[1] - x.centres[0]) / (h * kSqrtPi);
    double s = 0.0;
    for (size_t i = 0; i < cf.size(); ++i) {
        const double z = (x.centres[i] - t) / h;
        s += std::exp(-(z * z)) * weight * cf[i];
    }
    return s;
}

double engineForm(const Histogram& x, const std::vector<double>& cf, double t, double sigma)
{
    const double s = sigma * kSqrt2;
    const double g = (x.centres[1] - x.centres[0]) / (s * kSqrtPi);
    double sum = 0.0;
    for (size_t i = 0; i < cf.size(); ++i) {
        const double z = (x.centres[i] - t) / s;
        sum += cf[i] * (std::exp(-(z * z)) * g);
    }
    return sum;
}

// The new form: the common factor times the Gaussian sum.
double newForm(const Histogram& x, const std::vector<double>& cf, double t, double sigma)
{
    const double width = sigma * kSqrt2;
    const double factor = (x.centres[1] - x.centres[0]) / (width * kSqrtPi);
    const bool even = GaussianSum::EvenlySpaced(x.centres.data(), x.centres.size());
    return factor * GaussianSum::Sum(x.centres.data(), cf.data(), cf.size(), t, width, even);
}

void expectClose(double expected, double actual, double relative, const char* what)
{
    if (expected == 0.0) {
        EXPECT_EQ(actual, 0.0) << what;
    } else {
        EXPECT_LE(std::fabs(actual - expected), relative * std::fabs(expected)) << what << " " << expected;
    }
}

} // namespace

TEST(GaussianSum, AgreesWithTheTermByTermFormsOnTdecqHistograms)
{
    // The grid search's 1000 and the threshold search's 3000 bins, and the
    // Q threshold's fine axis; noises from deep underflow (most bins give
    // exactly 0) to wider than the histogram; thresholds on a bin, between
    // bins, in an eye opening, on a level and outside the axis.
    for (int n : {1000, 3000, 70001}) {
        const Histogram x = fourLevels(n, -0.4, 3.4);
        for (double t : {0.5, 1.5003, 2.5, 1.0, -1.0, 5.0}) {
            const size_t split = static_cast<size_t>(std::lround((std::fmin(std::fmax(t, -0.4), 3.4) + 0.4) /
                                                                 (3.8 / (n - 1))));
            const std::vector<double> cf = tails(x.h, std::min(split, x.h.size() - 1));
            for (double sigma : {1e-4, 1e-3, 0.01, 0.05, 0.1, 0.146, 0.5, 3.0, 50.0}) {
                const double expected = gridSearchForm(x, cf, t, sigma);
                const double actual = newForm(x, cf, t, sigma);
                expectClose(expected, actual, 1e-11, "grid search");
                expectClose(thresholdSearchForm(x, cf, t, sigma), actual, 1e-11, "threshold search");
                expectClose(engineForm(x, cf, t, sigma), actual, 1e-11, "engine");
            }
        }
    }
}

TEST(GaussianSum, NonNumbersAndUnevenAxesGiveWhatTheDirectSumGives)
{
    const Histogram x = fourLevels(1000, -0.4, 3.4);
    const bool even = GaussianSum::EvenlySpaced(x.centres.data(), x.centres.size());
    ASSERT_TRUE(even);
    // An empty histogram normalises to NaN everywhere: the error ratio stays
    // NaN even where every Gaussian factor underflows to 0.
    const std::vector<double> empty(1000, std::numeric_limits<double>::quiet_NaN());
    for (double sigma : {1e-6, 0.05, 1.0}) {
        EXPECT_TRUE(std::isnan(GaussianSum::Sum(x.centres.data(), empty.data(), 1000, 1.5, sigma, even))) << sigma;
    }
    const std::vector<double> cf = tails(x.h, 500);
    // Zero noise: every factor is 0 off the threshold, NaN on a centre.
    EXPECT_EQ(GaussianSum::Sum(x.centres.data(), cf.data(), 1000, 1.5001, 0.0, even), 0.0);
    EXPECT_TRUE(std::isnan(GaussianSum::Sum(x.centres.data(), cf.data(), 1000, x.centres[500], 0.0, even)));
    // NaN noise and a NaN threshold.
    EXPECT_TRUE(std::isnan(GaussianSum::Sum(x.centres.data(), cf.data(), 1000, 1.5, std::nan(""), even)));
    EXPECT_TRUE(std::isnan(GaussianSum::Sum(x.centres.data(), cf.data(), 1000, std::nan(""), 0.05, even)));
    // A negative noise is the same Gaussian.
    EXPECT_EQ(GaussianSum::Sum(x.centres.data(), cf.data(), 1000, 1.5, -0.05, even),
              GaussianSum::Sum(x.centres.data(), cf.data(), 1000, 1.5, 0.05, even));

    // An axis that is not evenly spaced is summed term by term, bit for bit.
    Histogram uneven = x;
    uneven.centres[400] += 1e-3;
    ASSERT_FALSE(GaussianSum::EvenlySpaced(uneven.centres.data(), uneven.centres.size()));
    double direct = 0.0;
    for (size_t i = 0; i < cf.size(); ++i) {
        const double z = (uneven.centres[i] - 1.5) / 0.07;
        direct += std::exp(-(z * z)) * cf[i];
    }
    EXPECT_EQ(GaussianSum::Sum(uneven.centres.data(), cf.data(), cf.size(), 1.5, 0.07, false), direct);

    const double descending[3] = {3.0, 2.0, 1.0};
    const double repeated[3] = {1.0, 1.0, 1.0};
    const double single[1] = {1.0};
    EXPECT_FALSE(GaussianSum::EvenlySpaced(descending, 3));
    EXPECT_FALSE(GaussianSum::EvenlySpaced(repeated, 3));
    EXPECT_FALSE(GaussianSum::EvenlySpaced(single, 1));
    EXPECT_EQ(GaussianSum::Sum(single, single, 0, 0.0, 1.0, false), 0.0);
}
