// Measurement selection: the flag operations and the dependency rule, the
// mask settings, the target BER and the eye-centred positions.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Flags = QXDSOAPI::ActivationParams;

const bool* FlagArray(const Flags& f) { return reinterpret_cast<const bool*>(&f); }

std::set<int> SetFlags(const Flags& f) {
    std::set<int> on;
    for (int i = 0; i < 54; ++i) {
        if (FlagArray(f)[i]) on.insert(i);
    }
    return on;
}

const std::set<int> kNrzOnly = {1, 2, 5, 6, 15, 16, 17, 22, 23, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45};

TEST(QXDSOAPISelection, ClearedFlagsDeriveNothing) {
    QXDSOAPI api;
    api.ClearAllFlags();
    EXPECT_TRUE(SetFlags(api.selected).empty());
    EXPECT_TRUE(SetFlags(api.requested).empty());
    EXPECT_FALSE(api.UpdateDependentMeasurementActivations());
    EXPECT_TRUE(SetFlags(api.selected).empty());
}

TEST(QXDSOAPISelection, EyeArgumentsLandOnTheirFlags) {
    // Argument k (from 1) set alone, NRZ coding: the flags it sets, plus flag 0
    // when one of them feeds it.
    struct Case {
        int argument;
        std::set<int> flags;
    };
    const Case cases[] = {{1, {0, 1}},   {2, {0, 2}},    {3, {3}},  {4, {4}},   {5, {0, 5}},   {6, {0, 6}},
                          {7, {7}},      {8, {0, 8}},    {9, {0, 9}}, {10, {11}}, {11, {0, 17}}, {12, {15, 16}},
                          {13, {0, 23}}, {14, {13}},     {15, {14}}, {16, {52}}};
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.configuration.signalCoding = NRZ;
        api.ClearAllFlags();
        bool a[16] = {};
        a[c.argument - 1] = true;
        EXPECT_TRUE(api.ConfigureEyeMeasurements(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                                                 a[11], a[12], a[13], a[14], a[15]));
        EXPECT_EQ(SetFlags(api.selected), c.flags) << "argument " << c.argument;
    }
}

TEST(QXDSOAPISelection, FourLevelCodingsClearTheTwoLevelFlags) {
    for (E_SIGNAL_CODING coding : {PAM4, QAM16}) {
        QXDSOAPI api;  // starts with the defaults, 27 to 36 set
        api.configuration.signalCoding = coding;
        EXPECT_TRUE(api.ConfigureEyeMeasurements(true, true, true, true, true, true, true, true, true, true, true,
                                                 true, true, true, true, true));
        const std::set<int> on = SetFlags(api.selected);
        for (int i : kNrzOnly) EXPECT_EQ(on.count(i), 0u) << "flag " << i << " coding " << coding;
        EXPECT_TRUE(api.selected.anyEye);
        // Height by BER needs the noise decomposition, width by BER the jitter.
        EXPECT_FALSE(api.selected.eyeHeightByBer);
        EXPECT_FALSE(api.selected.eyeWidthByBer);
        EXPECT_EQ(on, (std::set<int>{0, 3, 4, 7, 8, 9, 11, 13, 14, 24, 25, 26, 52}));
        EXPECT_TRUE(api.UpdateDependentMeasurementActivations());
    }
    // The other codings keep them.
    for (E_SIGNAL_CODING coding : {AUTO_DETECT, NRZ, QAM4}) {
        QXDSOAPI api;
        api.configuration.signalCoding = coding;
        api.ConfigurePatternMeasurements(true, true, true, true, true, true, true, true, true, "", "", true, 0.0,
                                         true, true, false, false);
        const std::set<int> on = SetFlags(api.selected);
        for (int i : kNrzOnly) EXPECT_EQ(on.count(i), 1u) << "flag " << i << " coding " << coding;
    }
}

TEST(QXDSOAPISelection, PatternArgumentsAndSettings) {
    QXDSOAPI api;
    api.configuration.signalCoding = NRZ;
    api.ClearAllFlags();
    EXPECT_TRUE(api.ConfigurePatternMeasurements(true, false, true, false, true, false, true, false, true, "0011",
                                                 "1100", false, 0.35, true, false, true, true));
    EXPECT_EQ(SetFlags(api.selected), (std::set<int>{0, 22, 27, 29, 31, 33, 36, 46, 47}));
    EXPECT_EQ(api.riseTimeSequence, "0011");
    EXPECT_EQ(api.fallTimeSequence, "1100");
    EXPECT_EQ(api.vmaWindowFraction, 0.35);

    api.ClearAllFlags();
    api.ConfigurePatternMeasurements(false, true, false, true, false, true, false, true, false, "", "", true, 0.0,
                                     false, true, false, false);
    EXPECT_EQ(SetFlags(api.selected), (std::set<int>{0, 28, 30, 32, 34, 35, 45}));
}

TEST(QXDSOAPISelection, Pam4ByBerFlagsFollowTheirSources) {
    struct Case {
        bool noise, rj, dj;
        bool heightByBer, widthByBer;
    };
    const Case cases[] = {{false, true, true, false, true},
                          {true, false, false, true, false},
                          {true, false, true, true, true},
                          {false, false, false, false, false}};
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.configuration.signalCoding = NRZ;
        api.ClearAllFlags();
        api.ConfigurePatternMeasurements(c.rj, c.dj, false, false, false, false, false, false, c.noise, "", "",
                                         false, 0.0, false, false, false, false);
        // Arguments 4 and 5 are derived again.
        EXPECT_TRUE(api.ConfigurePam4Measurements(true, true, true, !c.heightByBer, !c.widthByBer));
        EXPECT_TRUE(api.selected.eyeHeight);
        EXPECT_TRUE(api.selected.eyeWidth);
        EXPECT_TRUE(api.selected.verticalEyeClosure);
        EXPECT_EQ(api.selected.eyeHeightByBer, c.heightByBer);
        EXPECT_EQ(api.selected.eyeWidthByBer, c.widthByBer);
    }
    // Under PAM4 the sources are forced off, so both stay off.
    QXDSOAPI api;
    api.configuration.signalCoding = PAM4;
    api.ConfigurePam4Measurements(true, true, true, true, true);
    EXPECT_FALSE(api.selected.eyeHeightByBer);
    EXPECT_FALSE(api.selected.eyeWidthByBer);
    EXPECT_TRUE(api.selected.anyEye);
}

TEST(QXDSOAPISelection, MaskSelectionAndGeometry) {
    QXDSOAPI api;
    api.configuration.signalCoding = NRZ;
    api.ClearAllFlags();
    EXPECT_TRUE(api.ConfigureMaskMeasurements(true, 12.5, 5, 1, 2, 3, 4, 5, 6, true, 7, 8, 9, 10, 11, 12, 13,
                                              false));
    EXPECT_TRUE(api.selected.maskMarginSearch);
    EXPECT_FALSE(api.selected.maskTest);
    EXPECT_TRUE(api.selected.maskRelative);
    EXPECT_TRUE(api.selected.anyEye);
    EXPECT_EQ(api.maskStartMargin, 12.5);
    EXPECT_EQ(api.maskFixedMargin, 5.0);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(api.maskCoordinates[i], i + 1.0) << i;

    api.ConfigureMaskMeasurements(false, 0, -3, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(api.selected.maskMarginSearch);
    EXPECT_TRUE(api.selected.maskTest);
    EXPECT_FALSE(api.selected.maskRelative);
    EXPECT_EQ(api.maskFixedMargin, -3.0);
}

TEST(QXDSOAPISelection, TopBaseSwitch) {
    QXDSOAPI api;
    struct Case {
        bool force, a, b, c, expected;
    };
    const Case pure[] = {{false, true, true, true, false},
                         {false, true, true, false, true},
                         {true, false, false, false, true},
                         {false, true, false, false, false},
                         {false, false, true, false, false}};
    for (const Case& c : pure) EXPECT_EQ(api.EnableDisableTopBaseMask(c.force, c.a, c.b, c.c), c.expected);

    // The mask operation's presence tests: tips c1 or c4, areas c10 or c11,
    // inner vertices c5, c6, c12 or c13 (a NaN counts as present).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Mask {
        double c1, c4, c5, c10, c13;
        bool force, expected;
    };
    const Mask masks[] = {{0.1, 0, 0, 0.2, 0, false, true},  {0, 0.1, 0, 0, 0, false, false},
                          {0, nan, 0, 0.2, 0, false, true},  {0.1, 0, 0.3, 0.2, 0, false, false},
                          {0.1, 0, 0, 0.2, nan, false, false}, {0, 0, 0, 0, 0, true, true}};
    for (const Mask& m : masks) {
        api.eyeMask.topBaseMask = !m.expected;
        api.ConfigureMaskMeasurements(false, 0, 0, m.c1, 0, 0, m.c4, m.c5, 0, false, 0, 0, 0, m.c10, 0, 0, m.c13,
                                      m.force);
        EXPECT_EQ(api.eyeMask.topBaseMask, m.expected) << m.c1 << " " << m.c4 << " " << m.c10;
    }
}

TEST(QXDSOAPISelection, MaskPointsCopiedFromTheOutlines) {
    QXDSOAPI api;
    api.eyeMask.maskX = {0.25f, 0.5f, 0.75f};
    api.eyeMask.maskY = {-1.5f, 2.0f, 0.125f};
    api.eyeMask.marginX.assign(14, 0.5f);  // more than an outline holds
    api.eyeMask.marginY = {3.0f};          // fewer than its x list
    double x1[16], y1[16], x2[16], y2[16];
    for (double* a : {x1, y1, x2, y2}) std::fill(a, a + 16, 99.0);
    api.GetMaskPoints(x1, y1, x2, y2);
    EXPECT_EQ(x1[0], 0.25);
    EXPECT_EQ(x1[2], 0.75);
    EXPECT_EQ(y1[0], -1.5);
    EXPECT_EQ(y1[2], 0.125);
    EXPECT_EQ(x1[3], 99.0);
    EXPECT_EQ(x2[11], 0.5);
    EXPECT_EQ(x2[12], 99.0);
    EXPECT_EQ(y2[0], 3.0);
    EXPECT_EQ(y2[1], 99.0);
    // Null arrays are left out; nothing to copy from a fresh mask.
    api.GetMaskPoints(nullptr, y1, nullptr, nullptr);
    QXDSOAPI fresh;
    fresh.GetMaskPoints(x1, nullptr, nullptr, nullptr);
    EXPECT_EQ(x1[0], 0.25);
    // A y list longer than its x list: the y array gets the x list's count.
    api.eyeMask.maskX = {0.5f};
    api.eyeMask.maskY = {1.0f, 2.0f, 3.0f};
    std::fill(y1, y1 + 16, 99.0);
    api.GetMaskPoints(x1, y1, nullptr, nullptr);
    EXPECT_EQ(y1[0], 1.0);
    EXPECT_EQ(y1[1], 99.0);
}

TEST(QXDSOAPISelection, LevelSetters) {
    QXDSOAPI api;
    api.SetNRZWindowStart(0.1);
    api.SetNRZWindowEnd(0.9);
    api.SetPercentUIforLevels(35);
    EXPECT_EQ(api.configuration.nrzWindowStart, 0.1);
    EXPECT_EQ(api.configuration.nrzWindowEnd, 0.9);
    EXPECT_EQ(api.configuration.levelWindow, 35);
}

TEST(QXDSOAPISelection, TargetBerMarksItsElevenResults) {
    using R = QXDSOAPI::MeasurementResults;
    const std::vector<double R::*> dependent = {&R::pam4VuppBer,      &R::pam4VmidBer,     &R::pam4VlowBer,
                                             &R::pam4HuppBer,      &R::pam4HmidBer,     &R::pam4HlowBer,
                                             &R::totalJitterByBer, &R::totalNoiseByBer, &R::eyeHeightByBer,
                                             &R::eyeWidthByBer,    &R::rnPP};
    QXDSOAPI api;
    for (double R::*f : R::ClearedDoubles()) api.results.*f = 0.5;

    api.SetTotalJitterTargetBER(1e-12);
    EXPECT_EQ(api.configuration.totalJitterTargetBer, 1e-12);
    EXPECT_EQ(api.totalJitterBer, 1e-12);
    int marked = 0;
    for (double R::*f : R::ClearedDoubles()) {
        const bool isDependent = std::find(dependent.begin(), dependent.end(), f) != dependent.end();
        EXPECT_EQ(api.results.*f, isDependent ? QXDSOAPI::kNotMeasured : 0.5);
        marked += isDependent ? 1 : 0;
    }
    EXPECT_EQ(marked, 11);

    // The same value again changes nothing.
    api.results.eyeHeightByBer = 0.25;
    api.SetTotalJitterTargetBER(1e-12);
    EXPECT_EQ(api.results.eyeHeightByBer, 0.25);

    // A value equal to only one of the two copies counts as new.
    api.totalJitterBer = 1e-9;
    api.SetTotalJitterTargetBER(1e-12);
    EXPECT_EQ(api.results.eyeHeightByBer, QXDSOAPI::kNotMeasured);
    EXPECT_EQ(api.totalJitterBer, 1e-12);

    // A NaN never equals: marked every time.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    api.SetTotalJitterTargetBER(nan);
    api.results.eyeHeightByBer = 0.25;
    api.SetTotalJitterTargetBER(nan);
    EXPECT_EQ(api.results.eyeHeightByBer, QXDSOAPI::kNotMeasured);
}

TEST(QXDSOAPISelection, CenterLocationPutsTheCrossingAtHalfAUi) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double crossing, time, expected;
    };
    const Case cases[] = {
        {0.3, 0.3, 0.5},   {0.3, 0.55, 0.75}, {0.0, 0.0, 0.5},   {0.9, 0.1, 0.7},
        {0.2, -6.0, -0.7},  // v = -1.7: truncation toward zero
        {0.0, 3e9, 0.0},    // beyond the int range: saturates, v - 2147483647
        {0.0, nan, nan},     {nan, 0.5, nan},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.results.crossingX = c.crossing;
        const double got = api.CenterLocationX(c.time);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.time;
        } else if (c.time == 3e9) {
            EXPECT_EQ(got, (3e9 + 4.5) - 2147483647.0);
        } else {
            EXPECT_NEAR(got, c.expected, 1e-12) << c.crossing << " " << c.time;
        }
    }
}

TEST(QXDSOAPISelection, JitterDeembeddingSettingsFromTheConfiguration) {
    for (bool doubledQ : {true, false}) {
        QXDSOAPI api;
        QXDSOAPI::ConfigurationParams& c = api.configuration;
        c.dataRate = 26.5625;
        c.scopeNoise = 0.0012;
        c.scopeRandomJitter = 180.0;
        c.jitterDeembedding = true;
        c.patternLength = 8191;
        c.samplesPerUi = 16;
        c.signalCoding = doubledQ ? PAM4 : QAM4;
        c.recordFactor = 48.0;
        c.doubledQPattern = doubledQ;
        api.samplingFrequency = 77.5;
        api.currentChannel = 3;
        JitterDeembeddingPARAMS& p = api.connectionManager.jitterDeembeddingParams;
        p.intrinsicNoiseB = 9.0;
        p.useIntrinsicNoiseA = true;
        p.auxMode = 7;
        p.timeSorted = true;
        p.samplesToSkip = 99;

        EXPECT_EQ(api.SetJitterDeembeddingParams(), doubledQ);
        EXPECT_EQ(p.symbolRate, 26.5625);
        EXPECT_EQ(p.intrinsicNoiseA, 0.0012);
        EXPECT_EQ(p.intrinsicNoiseB, 0.0);
        EXPECT_EQ(p.intrinsicRj, 180.0);
        EXPECT_FALSE(p.useIntrinsicNoiseA);
        EXPECT_TRUE(p.deembeddingEnabled);
        EXPECT_EQ(p.patternLength, 8191);
        EXPECT_EQ(p.samplesPerUI, 16);
        EXPECT_EQ(p.signalCoding, doubledQ ? 2 : 3);
        EXPECT_EQ(p.strobeFrequency, 77.5);
        EXPECT_EQ(p.auxMode, 1);
        EXPECT_EQ(p.channel, 3);
        EXPECT_EQ(p.recordFactor, 48.0);
        EXPECT_EQ(p.samplesToSkip, api.connectionManager.SamplesToSkip(c.signalCoding, false));
        if (!doubledQ) {
            EXPECT_EQ(p.samplesToSkip, 0);  // QAM records skip nothing
        }
        EXPECT_FALSE(p.timeSorted);
        EXPECT_EQ(p.doubledQ, doubledQ);
    }
}

TEST(QXDSOAPISelection, CmaSwitchesForwardedInOrder) {
    // The filter the board manager prepares tells the two switches apart.
    for (const auto& sw : {std::make_pair(true, false), std::make_pair(false, true), std::make_pair(true, true),
                           std::make_pair(false, false)}) {
        QXDSOAPI api;
        ConnectionManager reference;
        api.connectionManager.ConfigureCmaDeembedding(127, 10.3125, 16384);
        reference.ConfigureCmaDeembedding(127, 10.3125, 16384);
        const bool expected = reference.EnableCmaDeembedding(sw.first, sw.second);
        EXPECT_EQ(api.EnableCmaDeembedding(sw.first, sw.second), expected);
        EXPECT_EQ(api.connectionManager.CmaFilter(), reference.CmaFilter());
    }
    ConnectionManager connectorOnly, hostOnly;
    connectorOnly.ConfigureCmaDeembedding(127, 10.3125, 16384);
    hostOnly.ConfigureCmaDeembedding(127, 10.3125, 16384);
    connectorOnly.EnableCmaDeembedding(true, false);
    hostOnly.EnableCmaDeembedding(false, true);
    EXPECT_NE(connectorOnly.CmaFilter(), hostOnly.CmaFilter());
}

}  // namespace
