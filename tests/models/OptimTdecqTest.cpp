#include "models/optim_tdecq/optim_tdecq.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelClouds.h"

namespace {

struct Grid {
    double phaseStart = 0, phaseStep = 1, phaseEnd = 0;
    double th1Start = 0.5, th1Step = 0.5, th1End = 0.5;
    double th3Start = 2.5, th3Step = 0.5, th3End = 2.5;
};

struct Outputs {
    double sigmaLate, sigmaEarly, tdecq, serLate, serEarly, noise, phase;
};

// The caller's settings for an ideal eye on the levels 0..3.
Outputs run(ModelClouds::Cloud cloud, const Grid& g, double scopeNoise = 0.0, int nBins = 1000, double th2 = 1.5)
{
    Outputs o{-7, -7, -7, -7, -7, -7, -7};
    optim_tdecq(g.phaseStart, g.phaseStep, g.phaseEnd, g.th1Start, g.th1Step, g.th1End, g.th3Start, g.th3Step,
                g.th3End, cloud.times.data(), cloud.amplitudes.data(), nBins, cloud.size(), th2, 3.0, scopeNoise,
                4.8e-4, 3.414, 1.0, &o.sigmaLate, &o.sigmaEarly, &o.tdecq, &o.serLate, &o.serEarly, &o.noise,
                &o.phase);
    return o;
}

} // namespace

TEST(OptimTdecq, IdealEyeIsZeroDbAndNoiseRaisesIt)
{
    Grid g;
    g.phaseStart = 0.05;
    g.phaseEnd = 0.05;
    const Outputs ideal = run(ModelClouds::pam4Cloud(127, 32, 0.0), g);
    EXPECT_NEAR(ideal.tdecq, 0.0, 0.2);
    EXPECT_EQ(ideal.phase, 0.05) << "one grid point: the best phase is the phase start";
    EXPECT_NEAR(ideal.sigmaLate, ideal.sigmaEarly, 1e-9);
    EXPECT_NEAR(ideal.serLate, 4.8e-4, 1e-8);
    EXPECT_EQ(ideal.noise, std::fmin(ideal.sigmaLate, ideal.sigmaEarly));

    double previous = ideal.tdecq;
    for (double noise : {0.02, 0.04, 0.07, 0.1}) {
        const Outputs o = run(ModelClouds::pam4Cloud(127, 32, noise), g);
        EXPECT_GT(o.tdecq, previous + 0.01) << "noise " << noise;
        previous = o.tdecq;
    }

    // Scope noise is added in quadrature to the noise found.
    const Outputs withScope = run(ModelClouds::pam4Cloud(127, 32, 0.0), g, 0.05);
    const double sigma = std::fmin(withScope.sigmaLate, withScope.sigmaEarly);
    EXPECT_DOUBLE_EQ(withScope.noise, std::sqrt(sigma * sigma + 0.05 * 0.05));
    EXPECT_DOUBLE_EQ(withScope.tdecq, 10.0 * std::log10(3.0 / (6.0 * 3.414 * withScope.noise)));
}

TEST(OptimTdecq, GridCountsTruncateTheQuotient)
{
    // Two lone samples mark the last phase of the grid: only there do both
    // windows hold a sample, so both last error ratios are numbers. The
    // phase after it would see only the early one, the phase before it only
    // the late one.
    auto marked = [](double lateTime, double earlyTime) {
        ModelClouds::Cloud c;
        c.times = {-5.0, -5.0, lateTime, earlyTime};
        c.amplitudes = {0.0, 3.0, 1.0, 2.0};
        return c;
    };
    Grid seven;  // 0 : 0.1 : 0.7 gives 7.999999999999999 points, so phases 0 .. 0.6
    seven.phaseStart = 0.0;
    seven.phaseStep = 0.1;
    seven.phaseEnd = 0.7;
    const Outputs o7 = run(marked(1.15, 1.05), seven, 0.0, 300);
    EXPECT_FALSE(std::isnan(o7.serLate));
    EXPECT_FALSE(std::isnan(o7.serEarly));
    // Marks for phase 0.7: the last phase evaluated, 0.6, sees only the late one.
    const Outputs o7shift = run(marked(1.25, 1.15), seven, 0.0, 300);
    EXPECT_FALSE(std::isnan(o7shift.serLate));
    EXPECT_TRUE(std::isnan(o7shift.serEarly));

    Grid fortyOne;  // the caller's grid 0.3 : 0.01 : 0.7 gives exactly 41 points
    fortyOne.phaseStart = 0.3;
    fortyOne.phaseStep = 0.01;
    fortyOne.phaseEnd = 0.7;
    const Outputs o41 = run(marked(1.235, 1.165), fortyOne, 0.0, 300);
    EXPECT_FALSE(std::isnan(o41.serLate));
    EXPECT_FALSE(std::isnan(o41.serEarly));
    const Outputs o41shift = run(marked(1.245, 1.175), fortyOne, 0.0, 300);  // marks phase 0.71
    EXPECT_FALSE(std::isnan(o41shift.serLate));
    EXPECT_TRUE(std::isnan(o41shift.serEarly));
}

TEST(OptimTdecq, EmptyLateWindowTakesTheStartNoise)
{
    // Only the early window (0.43 .. 0.47 UI) holds samples.
    const ModelClouds::Cloud full = ModelClouds::pam4Cloud(127, 100, 0.0);
    ModelClouds::Cloud early;
    for (int k = 0; k < full.size(); ++k) {
        if (full.times[k] >= 0.43 && full.times[k] <= 0.47) {
            early.times.push_back(full.times[k]);
            early.amplitudes.push_back(full.amplitudes[k]);
        }
    }
    const Outputs o = run(early, Grid{});
    EXPECT_EQ(o.sigmaLate, (1.5 - 0.5) * 0.5);
    EXPECT_TRUE(std::isnan(o.serLate));
    EXPECT_LT(o.sigmaEarly, 0.2);
    EXPECT_NEAR(o.tdecq, 10.0 * std::log10(3.0 / (6.0 * 3.414 * o.sigmaEarly)), 1e-12);
}

TEST(OptimTdecq, EdgeInputsKeepTheInitialOutputsOrStayInBounds)
{
    const ModelClouds::Cloud cloud = ModelClouds::pam4Cloud(31, 16, 0.01);
    // Too few bins or samples, or an empty grid: nothing is evaluated.
    for (int nBins : {0, 1}) {
        const Outputs o = run(cloud, Grid{}, 0.0, nBins);
        EXPECT_EQ(o.tdecq, 1e99);
        EXPECT_EQ(o.sigmaLate, 0.0);
        EXPECT_EQ(o.phase, 0.0);
        EXPECT_EQ(o.noise, 0.0);
    }
    const Outputs none = run(ModelClouds::Cloud{}, Grid{});
    EXPECT_EQ(none.tdecq, 1e99);
    Grid empty;
    empty.phaseEnd = -5;
    EXPECT_EQ(run(cloud, empty).tdecq, 1e99);
    Grid nanGrid;
    nanGrid.th3Step = std::nan("");
    EXPECT_EQ(run(cloud, nanGrid).tdecq, 1e99);
    // A zero step or an infinite end makes the count infinite: no grid,
    // rather than the int32 range of grid points.
    Grid zeroPhaseStep;
    zeroPhaseStep.phaseStep = 0.0;
    zeroPhaseStep.phaseEnd = 0.1;
    Grid zeroLowerStep;
    zeroLowerStep.th1Step = 0.0;
    zeroLowerStep.th1End = 0.6;
    Grid infiniteUpperEnd;
    infiniteUpperEnd.th3End = std::numeric_limits<double>::infinity();
    for (const Grid& g : {zeroPhaseStep, zeroLowerStep, infiniteUpperEnd}) {
        const Outputs o = run(cloud, g);
        EXPECT_EQ(o.tdecq, 1e99);
        EXPECT_EQ(o.noise, 0.0);
    }

    // Thresholds far outside the amplitude range split outside the bins:
    // the split is kept inside them and the result is still a number.
    Grid wide;
    wide.th1Start = wide.th1End = -40.0;
    wide.th1Step = 1.0;
    wide.th3Start = wide.th3End = 90.0;
    wide.th3Step = 1.0;
    const Outputs o = run(cloud, wide, 0.0, 1000, 1e6);
    EXPECT_FALSE(std::isnan(o.noise));

    // All amplitudes equal: zero bin spacing, still no crash.
    ModelClouds::Cloud flat = cloud;
    for (double& a : flat.amplitudes) {
        a = 1.0;
    }
    run(flat, Grid{});
    // NaN amplitudes are passed over.
    ModelClouds::Cloud withNaN = ModelClouds::pam4Cloud(127, 32, 0.0);
    const Outputs clean = run(withNaN, Grid{});
    withNaN.times.insert(withNaN.times.begin(), 0.45);
    withNaN.amplitudes.insert(withNaN.amplitudes.begin(), std::nan(""));
    withNaN.times.push_back(0.55);
    withNaN.amplitudes.push_back(std::nan(""));
    const Outputs skipped = run(withNaN, Grid{});
    EXPECT_EQ(skipped.tdecq, clean.tdecq);
}

TEST(OptimTdecq, NonFiniteAndHugeAmplitudesGiveWhatTheTermByTermSumGives)
{
    // A noisy eye with one more sample in the late window; the values are
    // those of the error ratios summed term by term in bin order.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        double extra;
        double sigma, tdecq, noise;
        bool serNaN;
    } cases[] = {
        // Infinite range: every bin centre and the bin step are not finite.
        {"an infinite amplitude", inf, 0.5, -5.3326351677871475, 0.5, true},
        {"a minus infinite amplitude", -inf, 0.5, -5.3326351677871475, 0.5, true},
        // A bin step of 1e297: the normalisation of the sums overflows.
        {"a 1e300 amplitude", 1e300, -4.4408920985006262e-16, 145.18236266420345, 4.4408920985006262e-16, false},
    };
    for (const auto& c : cases) {
        ModelClouds::Cloud cloud = ModelClouds::pam4Cloud(127, 32, 0.02);
        cloud.times.push_back(0.55);
        cloud.amplitudes.push_back(c.extra);
        const Outputs o = run(cloud, Grid{});
        EXPECT_DOUBLE_EQ(o.sigmaLate, c.sigma) << c.what;
        EXPECT_DOUBLE_EQ(o.sigmaEarly, c.sigma) << c.what;
        EXPECT_DOUBLE_EQ(o.tdecq, c.tdecq) << c.what;
        EXPECT_DOUBLE_EQ(o.noise, c.noise) << c.what;
        EXPECT_EQ(o.phase, 0.0) << c.what;
        for (double ser : {o.serLate, o.serEarly}) {
            if (c.serNaN) {
                EXPECT_TRUE(std::isnan(ser)) << c.what << ": " << ser;
            } else {
                EXPECT_EQ(ser, 0.0) << c.what;
            }
        }
    }
}

TEST(OptimTdecq, TiesKeepTheEarlierGridPoint)
{
    // At 32 samples per UI the phases 0 and 0.001 see the same samples in
    // both windows, so they tie and the first one in loop order stays best.
    Grid g;
    g.phaseStart = 0.0;
    g.phaseStep = 0.001;
    g.phaseEnd = 0.001;
    const Outputs o = run(ModelClouds::pam4Cloud(127, 32, 0.05), g);
    ASSERT_LT(o.tdecq, 1e99);
    EXPECT_EQ(o.phase, 0.0);
}
