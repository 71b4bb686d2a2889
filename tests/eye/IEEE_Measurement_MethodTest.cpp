#include "eye/IEEE_Measurement_Method.h"

#include "support/PatternCapture.h"
#include "support/Waveforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Levels 0, 1, 2, 3 V in the order the method takes them: 0, 1, 3, 2.
double kLevels[4] = {0.0, 1.0, 3.0, 2.0};

struct Record {
    std::vector<double> v, t;
    void Add(double volts, double ui) {
        v.push_back(volts);
        t.push_back(ui);
    }
};

}  // namespace

TEST(IEEE_Measurement_Method, AllocationFollowsTheLevelBoundaries) {
    IEEE_Measurement_Method m;
    // level 0 and above level 3: no eye; level 1: lower; level 2: no eye; level 3: upper.
    std::vector<double> v = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
    std::vector<double> t = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    std::vector<double> mv, uv, lv, mt, ut, lt;
    m.PAM4_IEEE_Allocating_Eyes(v, t, kLevels, mv, uv, lv, mt, ut, lt);
    EXPECT_EQ(lv, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(lt, (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(mv, (std::vector<double>{1.5}));
    EXPECT_EQ(mt, (std::vector<double>{0.3}));
    EXPECT_EQ(uv, (std::vector<double>{2.5, 3.0}));
    EXPECT_EQ(ut, (std::vector<double>{0.5, 0.6}));

    // A times vector shorter than the voltages limits the samples used.
    std::vector<double> mv2, uv2, lv2, mt2, ut2, lt2;
    m.PAM4_IEEE_Allocating_Eyes(v, {0.0, 0.1}, kLevels, mv2, uv2, lv2, mt2, ut2, lt2);
    EXPECT_EQ(lv2, (std::vector<double>{0.5}));
    EXPECT_TRUE(uv2.empty());
}

TEST(IEEE_Measurement_Method, CumulativeDistributionAppendsInBothDirections) {
    IEEE_Measurement_Method m;
    std::vector<double> keys, cum;
    m.Construct_CDF_From_Histograms(8, {1, 1, 2, 3}, keys, cum, false);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NEAR(keys[0], 1.5, 1e-9);
    EXPECT_NEAR(keys[1], 2.5, 1e-9);
    EXPECT_DOUBLE_EQ(cum[0], 0.375);
    EXPECT_DOUBLE_EQ(cum[1], 0.5);

    m.Construct_CDF_From_Histograms(8, {1, 1, 2, 3}, keys, cum, true);
    m.Construct_CDF_From_Histograms(8, {}, keys, cum, true);
    ASSERT_EQ(keys.size(), 4u);  // appended, nothing cleared, empty values add nothing
    EXPECT_NEAR(keys[2], 2.5, 1e-9);
    EXPECT_NEAR(keys[3], 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(cum[2], 0.125);
    EXPECT_DOUBLE_EQ(cum[3], 0.5);
}

TEST(IEEE_Measurement_Method, BathtubMatchesTheProbabilityRoundedToFiveDecimals) {
    // One sample per inner tail at the centre time: each tail's cumulative
    // value is 1/n. 1/83333 = 0.000012 rounds to 1e-5, 1/62500 = 0.000016 does not.
    IEEE_Measurement_Method m;
    for (int n : {83333, 62500}) {
        double first = -1.0, last = -1.0;
        m.Process_Vertical_BathTubs({1.0, 1.0}, {0.2, 0.8}, 1.0, 0.5, 1e-5, n, first, last);
        if (n == 83333) {
            EXPECT_NEAR(first, 0.2, 1e-9);
            EXPECT_NEAR(last, 0.8, 1e-9);
        } else {
            EXPECT_EQ(first, -1.0);
            EXPECT_EQ(last, -1.0);
        }
    }
    // Samples outside the 0.025 UI window around the centre are not used.
    double first = -1.0, last = -1.0;
    m.Process_Vertical_BathTubs({1.013, 0.987}, {0.2, 0.8}, 1.0, 0.5, 1e-5, 83333, first, last);
    EXPECT_EQ(first, -1.0);
    EXPECT_EQ(last, -1.0);
}

TEST(IEEE_Measurement_Method, MeasuresAConstructedEye) {
    Record r;
    // Middle eye crossings near 0.5 and 1.5 UI (voltages outside every band).
    r.Add(1.3, 0.49);
    r.Add(1.7, 0.51);
    r.Add(1.3, 1.49);
    r.Add(1.7, 1.51);
    // Per eye: four samples at the centre time for the vertical bathtub, two at
    // the eye's mid level for the horizontal one.
    for (double v : {0.1, 0.2, 0.8, 0.9}) r.Add(v, 1.0);
    r.Add(0.5, 0.8);
    r.Add(0.5, 1.2);
    for (double v : {1.05, 1.25, 1.75, 1.95}) r.Add(v, 1.0);
    r.Add(1.5, 0.75);
    r.Add(1.5, 1.35);
    for (double v : {2.1, 2.3, 2.7, 2.9}) r.Add(v, 1.0);
    r.Add(2.5, 0.8);
    r.Add(2.5, 1.25);
    // Samples in no eye make the count odd: 41 samples, so the bathtubs count
    // in fractions of 40 and the centre search in fractions of 20 (1/41 would
    // round to neither threshold).
    while (r.v.size() < 41) r.Add(r.v.size() % 2 ? 2.0 : 3.5, 1.0);

    IEEE_Measurement_Method m;
    m.SetThresholds(1.0 / 40, 1.0 / 20);
    double res[IEEE_Measurement_Method::kResultCount];
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(r.v, r.t, kLevels, res);

    const double expected[21] = {0.6, 0.8,  0.2, 0.5, 1.75, 1.25, 0.4, 2.7, 2.3, 0.4, 0.8,
                                 1.2, 0.6,  0.75, 1.35, 0.45, 0.8, 1.25, 1.0, 0.4, 0.4};
    for (int i = 0; i < 21; ++i) EXPECT_NEAR(res[i], expected[i], 1e-6) << "result " << i;

    double minHeight = 0, minWidth = 0;
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(r.v, r.t, kLevels, minHeight, minWidth);
    EXPECT_NEAR(minHeight, 0.4, 1e-6);
    EXPECT_NEAR(minWidth, 0.4, 1e-6);

    // Without the upper eye's centre samples its vertical bathtub matches
    // nothing: its height and width and both smallest values are not
    // measured; the other eyes keep their values.
    Record noUpper;
    for (size_t i = 0; i < r.v.size(); ++i) {
        if (!(r.v[i] > 2.0 && r.v[i] < 3.0 && r.t[i] == 1.0)) noUpper.Add(r.v[i], r.t[i]);
    }
    while (noUpper.v.size() < 41) noUpper.Add(noUpper.v.size() % 2 ? 2.0 : 3.5, 1.0);
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(noUpper.v, noUpper.t, kLevels, res);
    for (int i : {6, 15, 19, 20}) EXPECT_TRUE(std::isnan(res[i])) << "result " << i;
    for (int i : {7, 8, 16, 17}) EXPECT_EQ(res[i], -1.0) << "result " << i;
    for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 18}) EXPECT_NEAR(res[i], expected[i], 1e-6) << i;

    // At the default thresholds nothing matches: no centre, no heights.
    m.SetThresholds(1e-5, 1e-3);
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(r.v, r.t, kLevels, res);
    EXPECT_EQ(res[18], -1.0);
    for (int i : {0, 3, 6, 9, 12, 15, 19, 20}) EXPECT_TRUE(std::isnan(res[i])) << "result " << i;
}

TEST(IEEE_Measurement_Method, EmptyRecordGivesTheMissingDataValues) {
    IEEE_Measurement_Method m;
    double res[21];
    for (double& x : res) x = 123.0;
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process({}, {}, kLevels, res);
    EXPECT_EQ(res[18], -1.0);
    for (int i : {0, 3, 6, 9, 12, 15, 19, 20}) EXPECT_TRUE(std::isnan(res[i])) << i;
    for (int i : {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17}) EXPECT_EQ(res[i], -1.0) << i;
    // No arrays: nothing is touched, nothing crashes.
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process({1.0}, {1.0}, nullptr, res);
    m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process({1.0}, {1.0}, kLevels, nullptr);
}

TEST(IEEE_Measurement_Method, DefaultProbabilityNeedsAtLeast66667Samples) {
    // A PAM4 eye of levels 0, 1/3, 2/3 and 1 V with 0.01 UI jitter and 10 mV
    // noise per sample, folded with its crossings at 0.5 and 1.5 UI. At 1e-5
    // one sample of 2 x 8192 counts about 6e-5, so nothing matches and no eye
    // is measured; from 66,668 samples one counts less than 1.5e-5 and the
    // vertical bathtubs match.
    double levels[4] = {0.0, 1.0 / 3.0, 1.0, 2.0 / 3.0};
    for (size_t captured : {8192u, 40960u}) {
        SCOPED_TRACE(captured);
        testsupport::PatternCaptureOptions o;
        o.sampleCount = captured;
        o.levels = {0.0, 1.0 / 3.0, 1.0, 2.0 / 3.0};
        o.edgeUi = 0.3;
        o.jitterSigmaUi = 0.01;
        o.noiseSigma = 0.01;
        const testsupport::PatternCapture c =
            testsupport::MakePatternCapture(testsupport::Pam4SymbolText(testsupport::PrbsBits(7, 254)), o);
        Record eye;
        for (size_t i = 0; i < c.x.size(); ++i) {
            const double t = std::fmod(c.x[i] * 127 + 0.5, 1.0);
            eye.Add(c.y[i], t);
            eye.Add(c.y[i], t + 1.0);
        }
        IEEE_Measurement_Method m;
        double res[IEEE_Measurement_Method::kResultCount];
        m.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(eye.v, eye.t, levels, res);
        if (captured == 8192u) {
            for (int i : {0, 3, 6, 9, 12, 15, 19, 20}) EXPECT_TRUE(std::isnan(res[i])) << "result " << i;
            continue;
        }
        for (int i : {0, 3, 6, 19}) EXPECT_FALSE(std::isnan(res[i])) << "result " << i;
        EXPECT_EQ(res[19], std::min({res[0], res[3], res[6]}));
    }
}
