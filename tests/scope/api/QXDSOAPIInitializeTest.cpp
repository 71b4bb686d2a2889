// Record initialisation: levels, extremes and crossing of an NRZ PRBS7
// record, the lock states, the extinction-ratio correction, the four PAM4
// levels and crossings, the NaN guard, and updateData.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

// One period of wave as the working record, resampled onto the pattern
// time base (127 x 129 equally spaced phases), as a pattern-locked
// acquisition is measured.
void LoadRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const testsupport::Waveform& wave) {
    // Loading comes first, because ApplyPTB resamples the record that is already in the object.
    testsupport::LoadScopeRecord(api, coding, wave);
    api.ApplyPTB();
}

constexpr double kMarker = QXDSOAPI::kNotMeasured;

// The noise option is left alone. The first test needs samples that reach zero and one exactly,
// since it compares the extremes without a tolerance.
testsupport::Waveform Nrz(double zero, double one) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {zero, one};
    o.edgeFraction = 0.5;
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

// 127 PAM4 symbols, symbol value = level number from the bottom.
testsupport::Waveform Pam4(const std::vector<double>& levels) {
    testsupport::WaveformOptions o;
    // The noise scales with the swing: levels from 0 to 0.3 get a sigma of 0.003.
    o.noiseSigma = 0.01 * (levels.back() - levels.front());
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = levels;
    o.edgeFraction = 0.5;
    // Two bits make a symbol and the period of 127 bits is odd, so it takes two periods, 254 bits,
    // to get 127 symbols.
    return testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o);
}

// Compares without a tolerance, so both eyes must come from the same computation on the same
// samples. A NaN in any compared field fails even if both sides have it. The crossingLevels are
// not compared.
void ExpectSameEye(const _MatrixMainPoints& a, const _MatrixMainPoints& b) {
    for (int k = 0; k < 7; ++k) EXPECT_EQ(a.slots[k], b.slots[k]) << k;
    EXPECT_EQ(a.crossingTime, b.crossingTime);
    EXPECT_EQ(a.upperEmphasisLevel, b.upperEmphasisLevel);
    EXPECT_EQ(a.lowerEmphasisLevel, b.lowerEmphasisLevel);
    for (int s = 0; s < 4; ++s) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(a.points[s][p].x, b.points[s][p].x);
            EXPECT_EQ(a.points[s][p].y, b.points[s][p].y);
        }
    }
}

TEST(QXDSOAPIInitialize, NrzPrbs7LevelsExtremesAndCrossing) {
    QXDSOAPI api;
    LoadRecord(api, NRZ, Nrz(0.0, 0.4));
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);

    // The extremes are sample values and must match exactly, while the levels below are allowed 1
    // percent of the 0.4 swing, which is 0.004.
    EXPECT_EQ(api.GetMinMeasurement(), 0.0);
    EXPECT_EQ(api.GetMaxMeasurement(), 0.4);
    EXPECT_EQ(api.GetPeakToPeak(), 0.4);
    EXPECT_NEAR(api.GetZeroLevel(), 0.0, 0.004);
    EXPECT_NEAR(api.GetOneLevel(), 0.4, 0.004);
    EXPECT_NEAR(api.GetEyeAmplitude(), 0.4, 0.008);
    EXPECT_NEAR(api.GetCrossingY(), 0.2, 0.008);
    EXPECT_NEAR(api.GetCrossingPercentage(), 50.0, 2.0);
    EXPECT_TRUE(std::isfinite(api.GetCrossingX()));
    EXPECT_NEAR(api.GetTopMeasurement(), 0.4, 0.008);
    EXPECT_NEAR(api.GetBaseMeasurement(), 0.0, 0.008);
    // The measurements of the dispatcher wait for it.
    EXPECT_EQ(api.results.eyeHeight, kMarker);
    EXPECT_EQ(api.results.jitterP2P, kMarker);
    // The pattern engine works on the object's own record and decoded it.
    EXPECT_EQ(api.patternMeasurements.xRecord, &api.patternPhase);
    // The engine keeps the addresses of the object's vectors, not copies, so it works on whatever
    // samples they hold at the time.
    EXPECT_EQ(api.patternMeasurements.yRecord, &api.voltage);
    EXPECT_EQ(api.patternMeasurements.crossingLevel, api.GetCrossingY());
    // One PRBS7 period has 2^7 - 1 = 127 symbols.
    EXPECT_EQ(api.patternMeasurements.symbols.size(), 127u);
    // Zero goes with a decoded record. The NaN test below, where decoding is skipped, finds -1
    // here.
    EXPECT_EQ(api.results.patternScratch, 0.0);
}

TEST(QXDSOAPIInitialize, LockStateFromDataMatchesLockedAndOtherStatesMatchNotLocked) {
    QXDSOAPI api;
    LoadRecord(api, NRZ, Nrz(0.0, 0.4));
    // State 0 takes its answer from the data. Without a record that really locks, its comparison
    // with the locked state below would mean nothing.
    ASSERT_TRUE(api.ValidatePatternLock(api.patternPhase, api.voltage, 127, false));

    // Returns the eye by value, because the next run overwrites locatedEye.
    auto eyeOf = [&](int state) {
        api.InitializeMeasurements(static_cast<QXDSOAPI::LOCKCHECKSTATE>(state));
        return api.locatedEye;
    };
    const _MatrixMainPoints locked = eyeOf(1);
    ExpectSameEye(eyeOf(0), locked);
    const _MatrixMainPoints notLocked = eyeOf(2);
    // 7 and -3 name no state and are handled like state 2.
    ExpectSameEye(eyeOf(7), notLocked);
    ExpectSameEye(eyeOf(-3), notLocked);
}

TEST(QXDSOAPIInitialize, ExtinctionRatioCorrectionOnlyOnOpticalWithSwitchAndFactor) {
    // Optical records in microwatts.
    const testsupport::Waveform wave = Nrz(100.0, 400.0);
    QXDSOAPI plain;
    LoadRecord(plain, NRZ, wave);
    plain.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
    // The levels without correction serve as the reference for the cases that must leave them
    // alone.
    const double zero = plain.GetZeroLevel();
    const double one = plain.GetOneLevel();
    ASSERT_NEAR(one / zero, 4.0, 0.1);

    struct Case {
        bool optical;
        bool erSwitch;
        double factor;
        bool corrected;
    };
    // The first three cases each lack one condition: a factor other than zero, the switch, or the
    // optical front end. Only the last has all three.
    for (const Case c : {Case{true, true, 0.0, false}, Case{true, false, 10.0, false},
                         Case{false, true, 10.0, false}, Case{true, true, 10.0, true}}) {
        QXDSOAPI api;
        QXDSO::ConnectionParams params;
        params.optical = c.optical;
        api.UpdateConnectionParams(params);
        api.configuration.erCorrection = c.erSwitch;
        api.configuration.erCorrectionFactor = c.factor;
        LoadRecord(api, NRZ, wave);
        api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
        SCOPED_TRACE(testing::Message() << c.optical << c.erSwitch << c.factor);
        if (!c.corrected) {
            // Exact equality, since without the correction the same record goes through the same
            // computation as in plain.
            EXPECT_EQ(api.GetZeroLevel(), zero);
            EXPECT_EQ(api.GetOneLevel(), one);
            continue;
        }
        double mean = 0.0;
        for (double v : api.voltage) mean += v;
        mean /= static_cast<double>(api.voltage.size());
        // The correction keeps the two levels centred on the mean of all samples and changes only
        // their ratio.
        EXPECT_NEAR((api.GetZeroLevel() + api.GetOneLevel()) / 2.0, mean, 1e-9 * mean);
        // The factor is a percentage taken off zero / one: 0.25 less 0.10 is 0.15, so the ratio
        // rises from 4 to about 6.67. Around a mean near 250 that puts the levels at roughly 65
        // and 435.
        EXPECT_NEAR(api.GetOneLevel() / api.GetZeroLevel(), 1.0 / (zero / one - 0.1), 1e-9);
        // The crossing percentage is taken against the corrected zero level.
        EXPECT_NEAR(api.GetCrossingPercentage(),
                    100.0 * (api.GetCrossingY() - api.GetZeroLevel()) / api.GetEyeAmplitude(), 1e-9);
    }
}

TEST(QXDSOAPIInitialize, Pam4FourLevelsInGrayOrderAndThreeCrossings) {
    const std::vector<double> levels = {0.0, 0.1, 0.2, 0.3};
    QXDSOAPI api;
    LoadRecord(api, PAM4, Pam4(levels));
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
    // A reference, so after the second initialisation below r shows the new results.
    const QXDSOAPI::MeasurementResults& r = api.results;

    EXPECT_NEAR(api.GetZeroLevel(), 0.0, 0.003);
    EXPECT_NEAR(api.GetOneLevel(), 0.1, 0.003);
    // From the bottom the level names run zero, one, three, two, so twoLevel is the top level.
    // Code that takes differences between neighbours has to follow this order.
    EXPECT_NEAR(api.GetThreeLevel(), 0.2, 0.003);
    EXPECT_NEAR(api.GetTwoLevel(), 0.3, 0.003);
    EXPECT_EQ(api.GetPam4AVupp(), r.twoLevel - r.threeLevel);
    EXPECT_EQ(api.GetPam4AVmid(), r.threeLevel - r.oneLevel);
    EXPECT_EQ(api.GetPam4AVlow(), r.oneLevel - r.zeroLevel);
    for (double s : {r.zeroStd, r.oneStd, r.twoStd, r.threeStd}) {
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_NE(s, kMarker);
    }
    // There is no single eye amplitude with four levels. The field keeps the marker, and the
    // crossing percentage is NaN.
    EXPECT_EQ(r.eyeAmplitude, kMarker);
    EXPECT_TRUE(std::isnan(api.GetCrossingPercentage()));

    // The three eye crossings, each between its two levels.
    EyeMeasurements& eye = api.eyeMeasurements;
    const _MatrixMainPoints& m = api.locatedEye;
    double t[3], y[3];
    // The starting slots do not follow the order of the eyes: 5 is the lower, 6 the middle and 4
    // the upper eye. The arrays here are filled from bottom to top.
    eye.CalculateCrossing(api.eyeTime, api.voltage, m, m.slots[5], r.oneLevel, r.zeroLevel, &t[0], &y[0]);
    eye.CalculateCrossing(api.eyeTime, api.voltage, m, m.slots[6], r.threeLevel, r.oneLevel, &t[1], &y[1]);
    eye.CalculateCrossing(api.eyeTime, api.voltage, m, m.slots[4], r.twoLevel, r.threeLevel, &t[2], &y[2]);
    // The time is the mean over the three eyes, but the level reported next is that of the upper
    // eye alone, near 0.25.
    EXPECT_DOUBLE_EQ(api.GetCrossingX(), (t[0] + t[1] + t[2]) / 3.0);
    EXPECT_EQ(api.GetCrossingY(), y[2]);
    EXPECT_NEAR(y[0], 0.05, 0.01);
    EXPECT_NEAR(y[2], 0.25, 0.01);

    // The pattern engine takes the middle threshold as its crossing level and
    // the lower and upper thresholds.
    EXPECT_EQ(api.patternMeasurements.crossingLevel, m.crossingLevels[2]);
    // crossingLevels is ordered upper, lower, middle, so the index does not rise with the voltage.
    EXPECT_EQ(api.patternMeasurements.lowerThreshold, m.crossingLevels[1]);
    EXPECT_EQ(api.patternMeasurements.upperThreshold, m.crossingLevels[0]);
    EXPECT_EQ(api.patternMeasurements.symbols.size(), 127u);

    // Deviations are stored by level name: more spread on the top level only
    // shows in the two sigma.
    const size_t n = api.patternPhase.size();
    for (size_t i = 0; i < n; ++i) {
        // 0.27 lies between the two upper levels, 0.2 and 0.3, so the plateaus below stay as they
        // are. Moving alternate samples by 0.01 up and down widens the top level to a sigma near
        // 0.01 without shifting its mean.
        if (api.voltage[i] > 0.27) {
            api.voltage[i] += (i % 2 ? 0.01 : -0.01);
            // The record holds its samples twice, with n + i repeating i, so both halves must
            // change together.
            api.voltage[n + i] = api.voltage[i];
        }
    }
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
    EXPECT_GT(r.twoStd, 2.0 * r.threeStd);
    EXPECT_GT(r.twoStd, 2.0 * r.oneStd);
    EXPECT_GT(r.twoStd, 2.0 * r.zeroStd);
}

TEST(QXDSOAPIInitialize, NanLevelsSkipCrossingAndDecodingButPrepareThePatternEngine) {
    for (E_SIGNAL_CODING coding : {NRZ, PAM4}) {
        QXDSOAPI api;
        // The NRZ wave serves both codings, because its voltages are replaced next. Phases and eye
        // times stay valid.
        LoadRecord(api, coding, Nrz(0.0, 0.4));
        api.voltage.assign(api.voltage.size(), std::nan(""));
        api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
        SCOPED_TRACE(coding);
        ASSERT_TRUE(std::isnan(api.GetZeroLevel()));
        // The crossing results keep the marker and do not turn into NaN, which shows that their
        // computation was never entered.
        EXPECT_EQ(api.GetCrossingX(), kMarker);
        EXPECT_EQ(api.GetCrossingY(), kMarker);
        EXPECT_EQ(api.GetCrossingPercentage(), kMarker);
        EXPECT_EQ(api.patternMeasurements.xRecord, &api.patternPhase);
        EXPECT_EQ(api.patternMeasurements.yRecord, &api.voltage);
        // For NRZ the engine is handed crossingY, which is still the marker. For PAM4 it gets the
        // middle threshold, which must be a number even here, since NaN would fail the comparison.
        EXPECT_EQ(api.patternMeasurements.crossingLevel,
                  coding == PAM4 ? api.locatedEye.crossingLevels[2] : kMarker);
        EXPECT_TRUE(api.patternMeasurements.symbols.empty());
        EXPECT_EQ(api.results.patternScratch, -1.0);
    }
}

TEST(QXDSOAPIInitialize, ShortOrPatternBaseRecordsAreNeverReadPastTheirEnd) {
    // A record on the pattern time base: fewer samples than the record length.
    QXDSOAPI api;
    LoadRecord(api, NRZ, Nrz(0.0, 0.4));
    api.ApplyPTB();
    ASSERT_LT(api.patternPhase.size(), 16384u);
    // The phases number 127 x 129 = 16383, one fewer than the length claimed here. A loop that
    // trusted recordLength would run past them.
    api.recordLength = 16384;
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
    EXPECT_NEAR(api.GetOneLevel(), 0.4, 0.01);

    // A short host record, and an empty one.
    QXDSOAPI host;
    // Three different lengths: the voltages are twice the phases, as in a doubled record, but the
    // eye times stop at 150. Limits taken from one array do not fit the others.
    host.patternPhase.assign(100, 0.5);
    host.eyeTime.assign(150, 0.5);
    host.voltage.assign(200, 0.1);
    host.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_FROM_DATA);
    EXPECT_EQ(host.GetMaxMeasurement(), 0.1);
    QXDSOAPI empty;
    empty.patternPhase.clear();
    empty.eyeTime.clear();
    empty.voltage.clear();
    empty.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
    // The count of 1000 comes with empty arrays, so the bound has to come from the arrays. For the
    // empty object it is enough that both calls return.
    empty.updateData(1000, {}, {}, {});
    SUCCEED();
}

TEST(QXDSOAPIInitialize, UpdateDataLocatesTheEyeOnTheGivenArraysAndTouchesNoResult) {
    QXDSOAPI source;
    LoadRecord(source, NRZ, Nrz(0.0, 0.4));

    QXDSOAPI api;
    // updateData receives only the arrays, so the kernel and the coding must match those of source
    // for the two eyes to be equal.
    api.gaussianKernel = source.gaussianKernel;
    api.configuration.signalCoding = NRZ;
    api.ClearAllMeasurements();
    // The count covers both halves of the doubled record, hence twice the record length.
    api.updateData(2 * source.recordLength, source.patternPhase, source.eyeTime, source.voltage);
    // The eye goes to locatedEye alone, so the results still hold the marker from the clear.
    EXPECT_EQ(api.results.top, kMarker);
    EXPECT_EQ(api.results.crossingY, kMarker);
    // Located as a pattern-locked record: the same eye as the initialisation.
    source.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
    ExpectSameEye(api.locatedEye, source.locatedEye);
    // A count beyond the arrays is bounded by them.
    api.updateData(1 << 30, source.patternPhase, source.eyeTime, source.voltage);
    ExpectSameEye(api.locatedEye, source.locatedEye);
}

}  // namespace
