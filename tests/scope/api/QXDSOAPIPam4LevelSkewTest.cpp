// PAM4 level mismatch and eye skew for the host: the RLM of given levels,
// the clamping of the lazy getter, the codings the operations test, when the
// lazy forms measure again, and the array forms on a PAM4 record.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/ScriptedDispatcher.h"
#include "support/Waveforms.h"

namespace {

constexpr double kUntouched = -99.0;
constexpr double kMarker = QXDSOAPI::kNotMeasured;

struct Arrays {
    std::vector<double> phase, eye, volts;
    int n = 0;
};

// A PAM4 record of levels 0, 0.1, 0.2, 0.3 V in the object, with PAM4 as the
// configured and the working coding; the caller's copy of it.
Arrays Pam4Record(QXDSOAPI& api) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {0.0, 0.1, 0.2, 0.3};
    o.edgeFraction = 0.5;
    o.noiseSigma = 0.003;
    testsupport::LoadScopeRecord(api, PAM4,
                                 testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o));
    api.currentCoding = PAM4;
    return {api.patternPhase, api.eyeTime, api.voltage, api.recordLength};
}

TEST(QXDSOAPIPam4LevelSkew, RlmOfTheHostLevels) {
    const struct {
        double levels[4];  // zero, one, two (top), three
        double rlm, ratio;
    } cases[] = {
        {{0.0, 1.0, 3.0, 2.0}, 1.0, 1.0},
        {{0.0, 0.9, 3.0, 2.1}, 0.8, 0.9},
        {{0.0, 1.2, 3.0, 1.8}, 0.6, 0.6},
        // The one level above the middle: ES1 = -1/3, RLM = -1.
        {{0.0, 2.0, 3.0, 2.5}, -1.0, 0.5},
    };
    for (const auto& c : cases) {
        QXDSOAPI api;
        Arrays a = Pam4Record(api);
        double levels[4];
        std::copy(c.levels, c.levels + 4, levels);
        double out[3] = {kUntouched, kUntouched, kUntouched};
        ASSERT_TRUE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, levels, out));
        EXPECT_NEAR(out[0], c.rlm, 1e-12) << c.levels[1];
        EXPECT_NEAR(out[1], c.ratio, 1e-12) << c.levels[1];
        EXPECT_EQ(out[2], kUntouched);
        EXPECT_EQ(api.results.zeroLevel, c.levels[0]);
        EXPECT_EQ(api.results.twoLevel, c.levels[2]);
        EXPECT_EQ(api.results.threeLevel, c.levels[3]);
        EXPECT_EQ(api.recordLength, a.n);
        EXPECT_EQ(api.voltage, a.volts);

        // The lazy getter finds both measured and clamps what is not above 0.
        double lazy[2] = {kUntouched, kUntouched};
        ASSERT_TRUE(api.GetPAM4RLM(lazy));
        EXPECT_EQ(lazy[0], std::max(0.0, out[0]));
        EXPECT_EQ(lazy[1], std::max(0.0, out[1]));
    }
}

TEST(QXDSOAPIPam4LevelSkew, LazyFormsMeasureAgainUnlessEverythingIsMeasured) {
    const struct {
        double rlm, ratio;
        int runs;
    } cases[] = {{0.5, 0.7, 0}, {0.5, kMarker, 1}, {kMarker, 0.7, 1}, {kMarker, kMarker, 1}};
    for (const auto& c : cases) {
        testsupport::ScriptedApi api;
        Pam4Record(api);
        api.results.pam4Rlm = c.rlm;
        api.results.pam4LevelSpacingRatio = c.ratio;
        api.selected = QXDSOAPI::ActivationParams{};
        double out[2];
        ASSERT_TRUE(api.GetPAM4RLM(out));
        EXPECT_EQ(api.runs, c.runs) << c.rlm << " " << c.ratio;
        if (c.runs == 0) {
            EXPECT_EQ(out[0], 0.5);
            EXPECT_EQ(out[1], 0.7);
        } else {
            EXPECT_EQ(testsupport::FlagsOf(api.requested), std::set<int>{52});
            EXPECT_TRUE(testsupport::FlagsOf(api.selected).empty());
        }
    }
    for (int missing = -1; missing < 3; ++missing) {
        testsupport::ScriptedApi api;
        Pam4Record(api);
        std::fill(api.results.pam4EyeSkew, api.results.pam4EyeSkew + 3, 1.5);
        if (missing >= 0) api.results.pam4EyeSkew[missing] = kMarker;
        double out[3];
        ASSERT_TRUE(api.GetPAM4EyeSkew(out));
        EXPECT_EQ(api.runs, missing >= 0 ? 1 : 0) << missing;
        if (missing < 0) {
            EXPECT_EQ(out[2], 1.5);
        }
    }
    // A failing dispatcher: false, out as it was.
    testsupport::ScriptedApi api;
    Pam4Record(api);
    api.fail = true;
    api.results.pam4Rlm = kMarker;
    api.results.pam4EyeSkew[1] = kMarker;
    double out[3] = {kUntouched, kUntouched, kUntouched};
    EXPECT_FALSE(api.GetPAM4RLM(out));
    EXPECT_FALSE(api.GetPAM4EyeSkew(out));
    EXPECT_EQ(out[0], kUntouched);
}

TEST(QXDSOAPIPam4LevelSkew, ArrayFormsOnAPam4Record) {
    QXDSOAPI api;
    Arrays a = Pam4Record(api);
    api.voltage.clear();
    double out[3] = {kUntouched, kUntouched, kUntouched};
    // With init the levels are measured on the record: nearly equal spacing.
    ASSERT_TRUE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, out));
    const double v0 = api.results.zeroLevel, v1 = api.results.oneLevel, v2 = api.results.threeLevel,
                 v3 = api.results.twoLevel;
    EXPECT_NEAR(v0, 0.0, 0.03);
    EXPECT_NEAR(v1, 0.1, 0.03);
    EXPECT_NEAR(v2, 0.2, 0.03);
    EXPECT_NEAR(v3, 0.3, 0.03);
    EXPECT_DOUBLE_EQ(api.results.pam4AVupp, api.results.twoLevel - api.results.threeLevel);
    EXPECT_DOUBLE_EQ(api.results.pam4AVmid, api.results.threeLevel - api.results.oneLevel);
    EXPECT_DOUBLE_EQ(api.results.pam4AVlow, api.results.oneLevel - api.results.zeroLevel);
    // RLM and level-spacing ratio of the measured levels.
    const double mid = (v0 + v3) / 2, es1 = (v1 - mid) / (v0 - mid), es2 = (v2 - mid) / (v3 - mid);
    EXPECT_NEAR(out[0], std::min({3 * es1, 3 * es2, 2 - 3 * es1, 2 - 3 * es2}), 1e-12);
    EXPECT_NEAR(out[1], 3 * std::min({v1 - v0, v2 - v1, v3 - v2}) / (v3 - v0), 1e-12);
    EXPECT_EQ(out[2], kUntouched);
    EXPECT_EQ(api.voltage, a.volts);

    // The skew of the eyes located on the record; the eyes of one record
    // skew about their mean.
    double skew[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    ASSERT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, skew));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(skew[i], api.results.pam4EyeSkew[i]);
    EXPECT_NEAR(skew[0] + skew[1] + skew[2], 0.0, 1e-9);
    EXPECT_EQ(skew[3], kUntouched);

    // Bad arrays are refused before anything is copied.
    api.voltage.clear();
    double levels[4] = {0, 1, 3, 2};
    EXPECT_FALSE(api.GetPAM4RLM(0, a.phase.data(), a.eye.data(), a.volts.data(), false, out));
    EXPECT_FALSE(api.GetPAM4RLM(a.n, a.phase.data(), nullptr, a.volts.data(), false, levels, out));
    EXPECT_FALSE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, nullptr, out));
    EXPECT_FALSE(api.GetPAM4EyeSkew(-4, a.phase.data(), a.eye.data(), a.volts.data(), false, skew));
    EXPECT_TRUE(api.voltage.empty());
}

TEST(QXDSOAPIPam4LevelSkew, CodingsTheOperationsTest) {
    QXDSOAPI api;
    Arrays a = Pam4Record(api);
    double levels[4] = {0, 1, 3, 2};
    double out[3] = {kUntouched, kUntouched, kUntouched};
    // NRZ configured and working: every form refuses.
    api.configuration.signalCoding = NRZ;
    api.currentCoding = NRZ;
    api.voltage.clear();
    EXPECT_FALSE(api.GetPAM4RLM(out));
    EXPECT_FALSE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, out));
    EXPECT_FALSE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, levels, out));
    EXPECT_FALSE(api.GetPAM4EyeSkew(out));
    EXPECT_FALSE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, out));
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_TRUE(api.voltage.empty());
    // The RLM reads the configured coding, the skew the working one.
    api.configuration.signalCoding = PAM4;
    EXPECT_TRUE(api.GetPAM4RLM(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, levels, out));
    EXPECT_FALSE(api.GetPAM4EyeSkew(out));
    api.configuration.signalCoding = NRZ;
    api.currentCoding = PAM4;
    EXPECT_FALSE(api.GetPAM4RLM(out));
    EXPECT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, out));
}

// A PAM4 record at 26.5625 GBd, levels 0 to 3 V, whose lower, middle and
// upper eyes are centred at 0.48, 0.50 and 0.52 UI (direction 1) or at 0.52,
// 0.50 and 0.48 UI (direction -1). The symbols walk between neighbouring
// levels only, so every transition passes one eye; a linear edge over 0.3 UI
// crosses that eye's threshold at the boundary plus the eye's offset (-0.02,
// 0, 0.02 UI times the direction). The record is sampled with a coherent
// strobe at that rate and put on the pattern time base, as a capture is.
Arrays SkewedPam4Record(QXDSOAPI& api, double direction = 1.0) {
    const double offset[3] = {-0.02 * direction, 0.0, 0.02 * direction};
    const std::vector<int> bits = testsupport::PrbsBits(7, 254);
    std::vector<int> symbols;
    int level = 0;
    for (size_t i = 0; i + 1 < bits.size(); i += 2) {
        const int step = bits[i] != 0 ? (bits[i + 1] != 0 ? 1 : -1) : 0;
        level += (level + step < 0 || level + step > 3) ? -step : step;
        symbols.push_back(level);
    }
    const int perUi = 64;
    const int count = static_cast<int>(symbols.size());
    testsupport::Waveform w;
    w.samplesPerUi = perUi;
    w.uiSeconds = 1e-9 / 26.5625;
    w.symbols = symbols;
    for (int i = 0; i < count * perUi; ++i) {
        const double t = static_cast<double>(i) / perUi;  // UI
        const int k = static_cast<int>(std::floor(t + 0.5));  // the nearest boundary
        const int a = symbols[static_cast<size_t>((k - 1 + count) % count)];
        const int b = symbols[static_cast<size_t>(k % count)];
        double v = a;
        if (a != b) {
            const double centre = k + offset[std::min(a, b)];
            v = a + (b - a) * std::clamp((t - centre) / 0.3 + 0.5, 0.0, 1.0);
        }
        w.time.push_back(t * w.uiSeconds);
        w.volts.push_back(v);
    }
    api.configuration.dataRate = 26.5625;
    api.configuration.patternLength = count;
    api.samplingFrequency = testsupport::CoherentStrobeMHz(26.5625, count, static_cast<size_t>(api.recordLength), 70.0);
    testsupport::LoadScopeRecord(api, PAM4, w);
    api.ApplyPTB();
    api.currentCoding = PAM4;
    return {api.patternPhase, api.eyeTime, api.voltage, api.recordLength};
}

TEST(QXDSOAPIPam4LevelSkew, SkewOfEyesWithKnownCentresInPicoseconds) {
    // (0.48 - 0.5) UI at 26.5625 GBd is -0.753 ps; the eye grid resolves
    // about 0.011 UI, 0.41 ps.
    const double ui = 1000.0 / 26.5625;
    const double tolerance = 0.011 * ui;
    const auto check = [&](const double* skew, const char* what, double direction = 1.0) {
        const double expected[3] = {-0.02 * ui * direction, 0.0, 0.02 * ui * direction};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(skew[i], expected[i], tolerance) << what << ", eye " << i;
    };
    {
        // The array form that locates the eyes on the caller's record.
        QXDSOAPI api;
        Arrays a = SkewedPam4Record(api);
        double skew[3] = {kUntouched, kUntouched, kUntouched};
        ASSERT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, skew));
        check(skew, "array form, eyes located on the record");
    }
    {
        // The record initialised first: the on-demand form, and the array
        // form that keeps the eyes located.
        QXDSOAPI api;
        Arrays a = SkewedPam4Record(api);
        api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
        double skew[3] = {kUntouched, kUntouched, kUntouched};
        ASSERT_TRUE(api.GetPAM4EyeSkew(skew));
        check(skew, "on demand");
        std::fill(std::begin(skew), std::end(skew), kUntouched);
        ASSERT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, skew));
        check(skew, "array form, eyes kept");
    }
    {
        // Initialised on the record whose eyes skew the other way: the array
        // form that keeps the eyes reports that record's skews, the one that
        // locates them again the caller's.
        QXDSOAPI api;
        SkewedPam4Record(api, -1.0);
        api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
        QXDSOAPI source;
        Arrays a = SkewedPam4Record(source);
        double skew[3] = {kUntouched, kUntouched, kUntouched};
        ASSERT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), false, skew));
        check(skew, "array form after another record, eyes kept", -1.0);
        ASSERT_TRUE(api.GetPAM4EyeSkew(a.n, a.phase.data(), a.eye.data(), a.volts.data(), true, skew));
        check(skew, "array form after another record, eyes located on the caller's");
    }
}

}  // namespace
