#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"
#include "models/tdecq_threshold_Optim/TDECQ_Threshold_Optim_SCOPE.h"
#include "models/optim_tdecq/optim_tdecq.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelClouds.h"

namespace {

using Result = std::array<double, 17>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Settings {
    std::array<double, 3> phase{-0.16, 0.04, 0.16};
    std::array<double, 3> th1{0.5, 0.1, 0.5};
    std::array<double, 3> th2{1.5, 0.1, 1.5};
    std::array<double, 3> th3{2.5, 0.1, 2.5};
    std::array<double, 2> windowA{0.43, 0.47};
    std::array<double, 2> windowB{0.53, 0.57};
    int nPasses = 3;
    double tolerance = 1e-8;
    double oma = 3.0;
    double scopeNoise = 0.0;
    double qt = 3.414;
    int nBins = 3000;
};

Result run(const ModelClouds::Cloud& cloudIn, Settings s)
{
    ModelClouds::Cloud cloud = cloudIn;
    double lo = 1e300;
    double hi = -1e300;
    for (double a : cloud.amplitudes) {
        lo = std::fmin(lo, a);
        hi = std::fmax(hi, a);
    }
    std::vector<double> bins = ModelClouds::evenlySpaced(lo - 0.5, hi + 0.5, s.nBins);
    Result r;
    r.fill(-99.0);
    tdecq_threshold_Optim(s.phase.data(), s.th1.data(), s.th2.data(), s.th3.data(), s.windowA.data(),
                          s.windowB.data(), cloud.times.data(), cloud.amplitudes.data(), bins.data(), s.nBins,
                          s.nPasses, s.tolerance, 1.5, s.oma, s.scopeNoise, 4.8e-4, s.qt, 1.0, cloud.size(),
                          r.data());
    return r;
}

const Result kInitial{20, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

ModelClouds::Cloud sortedCloud(double noise)
{
    return ModelClouds::sortedByTime(ModelClouds::pam4Cloud(127, 32, noise));
}

} // namespace

TEST(ThresholdOptim, NoPassesGiveTheDefaultRecord)
{
    Settings s;
    s.nPasses = 0;
    EXPECT_EQ(run(sortedCloud(0.0), s), kInitial);
    s.nPasses = -3;
    EXPECT_EQ(run(sortedCloud(0.0), s), kInitial);
}

TEST(ThresholdOptim, IdealEyeIsZeroDbAndNoiseRaisesIt)
{
    Settings s;
    const Result ideal = run(sortedCloud(0.0), s);
    EXPECT_NEAR(ideal[0], 0.0, 0.2);
    // No scope noise: TDECQ comes from the smaller window noise alone.
    const double sigma = std::fmin(ideal[1], ideal[2]);
    EXPECT_DOUBLE_EQ(ideal[0], 10.0 * std::log10(3.0 / (6.0 * 3.414 * sigma)));
    EXPECT_EQ(ideal[8], 0.5);
    EXPECT_EQ(ideal[9], 1.5);
    EXPECT_EQ(ideal[10], 2.5);
    EXPECT_NEAR(ideal[11] + ideal[12] + ideal[13], 4.8e-4, 1e-8);
    EXPECT_NEAR(ideal[14] + ideal[15] + ideal[16], 4.8e-4, 1e-8);
    // Window indices are 1-based sample positions around the best phase.
    const ModelClouds::Cloud cloud = sortedCloud(0.0);
    ASSERT_GE(ideal[3], 1.0);
    ASSERT_LE(ideal[6], cloud.size());
    EXPECT_GE(cloud.times[static_cast<size_t>(ideal[3]) - 1], ideal[7] + 0.43);
    EXPECT_LE(ideal[3], ideal[4]);
    EXPECT_LT(ideal[4], ideal[5]);

    double previous = ideal[0];
    for (double noise : {0.02, 0.04, 0.07, 0.1}) {
        const Result r = run(sortedCloud(noise), s);
        EXPECT_GT(r[0], previous + 0.01) << "noise " << noise;
        previous = r[0];
    }

    // Scope noise: added in quadrature, and the bisection starts from a third of it.
    s.scopeNoise = 0.05;
    const Result withScope = run(sortedCloud(0.0), s);
    const double sw = std::fmin(withScope[1], withScope[2]);
    EXPECT_DOUBLE_EQ(withScope[0], 10.0 * std::log10(3.0 / (6.0 * 3.414 * std::sqrt(sw * sw + 0.05 * 0.05))));
}

TEST(ThresholdOptim, ThresholdGridsPickTheBestPoint)
{
    Settings s;
    s.th1 = {0.3, 0.2, 0.7};
    s.th2 = {1.3, 0.2, 1.7};
    s.th3 = {2.3, 0.2, 2.7};
    s.nPasses = 1;
    s.nBins = 600;
    const Result r = run(sortedCloud(0.03), s);
    EXPECT_NEAR(r[8], 0.5, 1e-12);
    EXPECT_NEAR(r[9], 1.5, 1e-12);
    EXPECT_NEAR(r[10], 2.5, 1e-12);
}

TEST(ThresholdOptim, BisectionThatCannotMeetTheToleranceEndsAtTheNoiseItClosedIn)
{
    // An OMA far below the eye: the error ratio stays under the target all
    // the way up to oma / (6 qt); that limit is the noise, and TDECQ is 0 dB
    // (the eye is better than the reference), not the closed eye's 20 dB.
    Settings s;
    s.oma = 1.0;
    s.nBins = 400;
    const Result limit = run(sortedCloud(0.0), s);
    const double sigmaLimit = 1.0 / (6.0 * 3.414);
    EXPECT_NEAR(limit[1], sigmaLimit, 1e-12);
    EXPECT_NEAR(limit[2], sigmaLimit, 1e-12);
    EXPECT_NEAR(limit[0], 0.0, 1e-9);
    EXPECT_NE(limit[3], -1.0);
    // A tolerance that can never be met ends where the error ratio meets the
    // target: the noise of the ideal eye.
    s = Settings();
    const Result ideal = run(sortedCloud(0.0), s);
    s.tolerance = -1.0;
    const Result never = run(sortedCloud(0.0), s);
    EXPECT_NEAR(never[0], ideal[0], 1e-4);
    EXPECT_NEAR(never[11] + never[12] + never[13], 4.8e-4, 1e-8);
    s.tolerance = 0.0;
    EXPECT_NEAR(run(sortedCloud(0.0), s)[0], ideal[0], 1e-4);
}

TEST(ThresholdOptim, EdgeInputsStayInBoundsAndEnd)
{
    const ModelClouds::Cloud cloud = sortedCloud(0.02);
    Settings s;
    s.nBins = 300;
    // Thresholds far outside the bins snap to the first and last bin.
    s.th1 = {-100, 1, -100};
    s.th3 = {100, 1, 100};
    run(cloud, s);
    // A NaN phase range is evaluated once per pass and every pass repeats it.
    Settings nanPhase = s;
    nanPhase.phase = {kNaN, 0.04, 0.16};
    nanPhase.nPasses = std::numeric_limits<int>::max();
    run(cloud, nanPhase);
    // Many passes: the phase grid shrinks to a point and the passes stop.
    Settings many;
    many.nBins = 300;
    many.nPasses = std::numeric_limits<int>::max();
    const Result r = run(cloud, many);
    Settings three = many;
    three.nPasses = 3;
    EXPECT_LE(r[0], run(cloud, three)[0]);
    // A phase range of more elements than the int32 range holds is empty,
    // as the threshold grids are, instead of being walked element by element.
    Settings endless = s;
    endless.phase = {-1e300, 1.0, 1e300};
    endless.nPasses = 2;
    EXPECT_EQ(run(cloud, endless), kInitial);
    // Windows past the last sample hold the last sample (if anything is recorded).
    Settings late = s;
    late.windowA = {5, 6};
    late.windowB = {7, 8};
    const Result lastOnly = run(cloud, late);
    for (int k = 3; k <= 6; ++k) {
        EXPECT_TRUE(lastOnly[k] == cloud.size() || lastOnly[k] == -1.0) << lastOnly[k];
    }
    // Too few bins, no samples.
    Settings oneBin = s;
    oneBin.nBins = 1;
    EXPECT_EQ(run(cloud, oneBin), kInitial);
    EXPECT_EQ(run(ModelClouds::Cloud{}, s), kInitial);
    // Times out of order still give an answer inside the arrays.
    ModelClouds::Cloud shuffled = ModelClouds::pam4Cloud(31, 16, 0.02);
    run(shuffled, s);
}

TEST(ThresholdOptimGrid, ColonRanges)
{
    using TDECQ_Threshold_Optim_SCOPE::colonRange;
    TDECQ_Threshold_Optim_SCOPE::Eval_TDECQ_initialize();
    struct Case {
        double a, d, b;
        std::vector<double> expected;
    };
    const double eps = 2.220446049250313e-16;
    const std::vector<Case> cases{
        {-0.16, 0.04, 0.16 + eps, {-0.16, -0.12, -0.08, -0.04, 0.0, 0.04, 0.08, 0.12, 0.16 + eps}},
        {0.5, 0.1, 0.5 + eps, {0.5}},
        {0, 1, 3 + eps, {0, 1, 2, 3}},
        {3, -1, 1, {3, 2, 1}},
        {0, 0.25, 1, {0, 0.25, 0.5, 0.75, 1}},
        {0, 0.3, 1, {0, 0.3, 0.6, 0.8999999999999999}},
        {1, 0, 2, {}},
        {1, -1, 2, {}},
        {2, 1, 1, {}},
        {1, std::numeric_limits<double>::infinity(), 5, {1}},
        {0, 1e-300, 1, {}},
    };
    for (const Case& c : cases) {
        const auto y = colonRange(c.a, c.d, c.b);
        ASSERT_EQ(y.numel(), static_cast<int>(c.expected.size())) << c.a << ":" << c.d << ":" << c.b;
        for (int k = 0; k < y.numel(); ++k) {
            EXPECT_NEAR(y[k], c.expected[static_cast<size_t>(k)], 1e-15) << c.a << ":" << c.d << ":" << c.b << " #" << k;
        }
    }
    // Filled from both ends: the last element is the end, the middle the mean.
    const auto nine = colonRange(-0.16, 0.04, 0.16 + eps);
    EXPECT_EQ(nine[4], (-0.16 + nine[8]) * 0.5);
    EXPECT_EQ(nine[1], -0.16 + 0.04);
    EXPECT_EQ(nine[7], nine[8] - 0.04);
    for (const auto& y : {colonRange(kNaN, 1, 2), colonRange(0, std::numeric_limits<double>::infinity(),
                                                                 std::numeric_limits<double>::infinity())}) {
        ASSERT_EQ(y.numel(), 1);
        EXPECT_TRUE(std::isnan(y[0]));
    }
    EXPECT_EQ(colonRange(0, 1, std::numeric_limits<double>::infinity()).numel(), 0);
    TDECQ_Threshold_Optim_SCOPE::Eval_TDECQ_terminate();
}

TEST(ThresholdOptimGrid, ThresholdsSnapHalfwayUpAndStayInTheBins)
{
    using TDECQ_Threshold_Optim_SCOPE::snapIndex;
    // Centres 0, 0.5, 1.0, 1.5 (steps exact in binary).
    EXPECT_EQ(snapIndex(0.25, 0.0, 0.5, 4), 2);
    EXPECT_EQ(snapIndex(0.24, 0.0, 0.5, 4), 1);
    EXPECT_EQ(snapIndex(1.0, 0.0, 0.5, 4), 3);
    EXPECT_EQ(snapIndex(-7.0, 0.0, 0.5, 4), 1);
    EXPECT_EQ(snapIndex(7.0, 0.0, 0.5, 4), 4);
    EXPECT_EQ(snapIndex(kNaN, 0.0, 0.5, 4), 1);
    EXPECT_EQ(snapIndex(1.0, 0.0, 0.0, 4), 4);
}

TEST(ThresholdOptim, TiesKeepTheEarlierPoint)
{
    // At 32 samples per UI the phases 0 and 0.001 give the same window
    // indices, so they tie and the first one stays best.
    Settings s;
    s.phase = {0.0, 0.001, 0.001};
    s.nPasses = 1;
    s.nBins = 600;
    const Result r = run(sortedCloud(0.05), s);
    ASSERT_LT(r[0], 20.0);
    EXPECT_EQ(r[7], 0.0);
}

TEST(TdecqSearches, NoisyCloudGivesTheValuesOfTheTermByTermErrorRatios)
{
    // Both searches on a noisy 127-symbol cloud, against the results of the
    // error ratios summed term by term with one exp() per bin (recorded
    // once): the same phase, windows and thresholds, the noises and TDECQ
    // to the last bit, the error ratios to 1e-12.
    const ModelClouds::Cloud c = ModelClouds::sortedByTime(ModelClouds::pam4Cloud(127, 32, 0.05));
    auto near = [](double expected, double actual) {
        EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected));
    };

    double g[7];
    std::vector<double> t = c.times;
    std::vector<double> a = c.amplitudes;
    optim_tdecq(-0.2, 0.01, 0.2, 0.4, 0.1, 0.65, 2.4, 0.1, 2.65, t.data(), a.data(), 1000, c.size(), 1.5, 3.0, 0.0,
                4.8e-4, 3.414, 1.0, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6]);
    EXPECT_EQ(g[0], 0.1385707796551284);
    EXPECT_EQ(g[1], 0.13913927767425738);
    EXPECT_EQ(g[2], 0.24034827068200257);
    near(0.00047999999900823177, g[3]);
    near(0.00048000000046500961, g[4]);
    EXPECT_EQ(g[5], 0.11299491165205838);
    EXPECT_EQ(g[6], 0.089999999999999969);

    double lo = 1e300;
    double hi = -1e300;
    for (double v : a) {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    std::vector<double> bins(3000);
    for (int k = 0; k < 3000; ++k) {
        bins[static_cast<size_t>(k)] = lo + (hi - lo) * k / 2999;
    }
    double phase[3] = {-0.16, 0.04, 0.16};
    double th1[3] = {0.4, 0.1, 0.6};
    double th2[3] = {1.4, 0.1, 1.6};
    double th3[3] = {2.4, 0.1, 2.6};
    double windowA[2] = {0.43, 0.47};
    double windowB[2] = {0.53, 0.57};
    Result r;
    tdecq_threshold_Optim(phase, th1, th2, th3, windowA, windowB, t.data(), a.data(), bins.data(), 3000, 3, 1e-8, 1.5,
                          3.0, 0.0, 4.8e-4, 3.414, 1.0, c.size(), r.data());
    const Result expected{0.23066511409706056, 0.13943272472754792, 0.13888008580266487, 2160, 2287, 2541, 2795,
                          0.089999999999999997, 0.50000000000000011, 1.5, 2.5, 0.00012351427485411719,
                          0.00022075361634756079, 0.00013572957700875302, 0.00014959735788025712,
                          0.000150791080304114, 0.00017960244054990993};
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(r[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]) << k;
    }
    for (int k = 11; k < 17; ++k) {
        near(expected[static_cast<size_t>(k)], r[static_cast<size_t>(k)]);
    }
}
