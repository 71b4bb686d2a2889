#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "scope/pattern/DualGaussianRms.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 4225 samples of one sine, 3 sin(2π·7k/4225 + 0.3): a 65-bin histogram.
std::vector<double> SineSet()
{
    std::vector<double> v;
    for (int k = 0; k < 4225; ++k) {
        v.push_back(3.0 * std::sin(2.0 * M_PI * 7.0 * k / 4225.0 + 0.3));
    }
    return v;
}

// 10,000 Gaussian samples of sigma 1.5 (99 bins): Box-Muller over a 64-bit
// linear congruential generator, so that the reference calculation can
// reproduce the same set.
std::vector<double> GaussianSet()
{
    uint64_t state = 12345u;
    auto uniform = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
    };
    std::vector<double> v;
    while (v.size() < 10000) {
        const double u1 = uniform();
        const double u2 = uniform();
        v.push_back(1.5 * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2));
    }
    return v;
}

struct Split {
    double pjPp = -7.0;
    double pj = -7.0;
    double rj = -7.0;
};

Split SplitOf(const std::vector<double>& samples, double total)
{
    Split s;
    DualGaussianRms::SplitRjAndPj(samples, total, &s.pjPp, &s.pj, &s.rj);
    return s;
}

}  // namespace

// Reference values: the same steps in double precision, with the spectrum
// taken as a direct sum over the histogram bins at each transform bin
// (exact phases), not through a transform. The single-precision transform
// may move the first minimum by a bin or two (of several thousand).
TEST(DualGaussianRms, SplitMatchesAnIndependentDoublePrecisionCalculation)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        double total;
        double pj;
        double pjPp;
        double rj;
    };
    const Case cases[] = {
        // First minimum at bin 3271 of the 65-bin sine histogram.
        {"sine, total 2.5", SineSet(), 2.5, 2.0008385428731517, 5.659226006900066, 1.4988812912813487},
        {"sine, its own rms", SineSet(), 2.1213203435596446, 2.0008385428731517, 5.659226006900066,
         0.7047305338590434},
        // First minimum at bin 11896 of the 99-bin Gaussian histogram.
        {"gaussian, total 1.5", GaussianSet(), 1.5, 0.698196507950094, 1.974797941489115, 1.3275999534070098},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = SplitOf(c.samples, c.total);
        EXPECT_NEAR(s.pj, c.pj, 1e-3 * c.pj);
        EXPECT_NEAR(s.pjPp, c.pjPp, 1e-3 * c.pjPp);
        EXPECT_NEAR(s.rj, c.rj, 3e-3 * c.rj);
        EXPECT_DOUBLE_EQ(s.pjPp, s.pj * 2.8284271247461903);
        EXPECT_NEAR(s.rj * s.rj + s.pj * s.pj, c.total * c.total, 1e-12);
    }
}

TEST(DualGaussianRms, DegenerateSetsAndTheFallback)
{
    // Nothing to split: the outputs stay as they were.
    for (const std::vector<double>& samples : {std::vector<double> {}, std::vector<double> {kNaN, 1.0, 2.0}}) {
        const Split s = SplitOf(samples, 1.0);
        EXPECT_EQ(s.pj, -7.0);
        EXPECT_EQ(s.pjPp, -7.0);
        EXPECT_EQ(s.rj, -7.0);
    }

    // Equal samples: zero bin width, empty histogram, no minimum, no PJ.
    const std::vector<double> equal(500, 1.25);
    Split s = SplitOf(equal, 0.7);
    EXPECT_EQ(s.pj, 0.0);
    EXPECT_EQ(s.pjPp, 0.0);
    EXPECT_EQ(s.rj, 0.7);
    // ... and with a total of 0 the fallback: RJ 0.4, PJ what is left of 0 (NaN).
    s = SplitOf(equal, 0.0);
    EXPECT_EQ(s.rj, 0.4);
    EXPECT_TRUE(std::isnan(s.pj));
    EXPECT_TRUE(std::isnan(s.pjPp));

    // An infinite sample makes the bin width infinite: nothing is counted.
    std::vector<double> withInf = SineSet();
    withInf.push_back(kInf);
    s = SplitOf(withInf, 2.5);
    EXPECT_EQ(s.pj, 0.0);
    EXPECT_EQ(s.rj, 2.5);

    // A periodic estimate at or above the total takes all of it, so RJ is 0
    // and the fallback applies.
    s = SplitOf(SineSet(), 1.0);
    EXPECT_EQ(s.rj, 0.4);
    EXPECT_EQ(s.pj, std::sqrt(1.0 - 0.16000000000000003));
    EXPECT_EQ(s.pjPp, 2.8284271247461903 * s.pj);

    // A NaN total gives a NaN RJ, which does not take the fallback.
    s = SplitOf(SineSet(), kNaN);
    EXPECT_TRUE(std::isnan(s.rj));
}

TEST(DualGaussianRms, NanSamplesAfterTheFirstAreNotCounted)
{
    std::vector<double> samples = SineSet();
    const Split clean = SplitOf(samples, 2.5);
    samples.insert(samples.begin() + 100, kNaN);  // 4226 samples still give 65 bins
    const Split withNan = SplitOf(samples, 2.5);
    EXPECT_EQ(withNan.pj, clean.pj);
    EXPECT_EQ(withNan.pjPp, clean.pjPp);
    EXPECT_EQ(withNan.rj, clean.rj);
    // Null outputs are skipped.
    DualGaussianRms::SplitRjAndPj(samples, 2.5, nullptr, nullptr, nullptr);
}

TEST(DualGaussianRms, SineDistributionAndMagnitude)
{
    EXPECT_EQ(DualGaussianRms::GetSineDistribution(4), (std::vector<double> {333.0, 168.0, 166.0, 333.0}));
    EXPECT_TRUE(DualGaussianRms::GetSineDistribution(0).empty());
    EXPECT_TRUE(DualGaussianRms::GetSineDistribution(-3).empty());
    const std::vector<double> one = DualGaussianRms::GetSineDistribution(1);
    EXPECT_EQ(one, std::vector<double> {1000.0});
    double sum = 0.0;
    const std::vector<double> many = DualGaussianRms::GetSineDistribution(65);
    for (double v : many) sum += v;
    EXPECT_EQ(sum, 1000.0);
    EXPECT_GT(many.front(), many[32]);
    EXPECT_GT(many.back(), many[32]);

    EXPECT_EQ(DualGaussianRms::magnitude({3.0, -4.0}), 5.0);
    EXPECT_EQ(DualGaussianRms::magnitude({0.0, 0.0}), 0.0);
}
