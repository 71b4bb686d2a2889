// Alignment and accumulation across acquisitions on PRBS7 records laid on
// the equivalent-time base of the default configuration (16384 samples).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

using State = QXDSOAPI::LOCKCHECKSTATE;
constexpr State kFromData = QXDSOAPI::LOCK_CHECK_FROM_DATA;
constexpr State kLocked = QXDSOAPI::LOCK_CHECK_LOCKED;
constexpr State kNotLocked = QXDSOAPI::LOCK_CHECK_NOT_LOCKED;

testsupport::Waveform Nrz(double zero, double one) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.edgeFraction = 0.3;
    o.levels = {zero, one};
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

testsupport::Waveform Pam4() {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.edgeFraction = 0.3;
    o.levels = {-0.3, -0.1, 0.1, 0.3};
    return testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o);
}

// The record of api with its voltages scattered over the phases: no pattern
// lock.
void Scatter(QXDSOAPI& api) {
    const size_t n = api.patternPhase.size();
    std::vector<double> once(api.voltage.begin(), api.voltage.begin() + static_cast<std::ptrdiff_t>(n));
    std::shuffle(once.begin(), once.end(), std::mt19937(7));
    std::copy(once.begin(), once.end(), api.voltage.begin());
    std::copy(once.begin(), once.end(), api.voltage.begin() + static_cast<std::ptrdiff_t>(n));
}

struct Record {
    std::vector<double> eye, volts, phase;
};
Record Copy(const QXDSOAPI& api) { return {api.eyeTime, api.voltage, api.patternPhase}; }

double Mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

TEST(QXDSOAPIAccumulate, LockedNrzRecordGivesItsLevelsAndCrossing) {
    QXDSOAPI api;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    const int n = api.recordLength;
    Record r = Copy(api);
    ASSERT_TRUE(api.ValidatePatternLock(r.phase, r.volts));

    double result[QXDSOAPI::kAccumulateResults];
    std::fill(result, result + QXDSOAPI::kAccumulateResults, std::nan(""));
    api.voltage.clear();
    api.InitializeAlignAndAccumulate(r.eye, r.volts, r.phase, n, kFromData, result);

    // Extremes of the aligned (resampled) record.
    const double lowest = *std::min_element(r.volts.begin(), r.volts.end());
    const double highest = *std::max_element(r.volts.begin(), r.volts.end());
    EXPECT_NEAR(lowest, -0.25, 0.001);
    EXPECT_NEAR(highest, 0.25, 0.001);
    EXPECT_EQ(result[0], lowest);
    EXPECT_EQ(result[1], highest);
    EXPECT_EQ(result[2], highest - lowest);
    EXPECT_NEAR(result[4], 0.0, 0.01);      // crossing level
    EXPECT_NEAR(result[7], -0.25, 0.01);    // zero
    EXPECT_NEAR(result[8], 0.25, 0.01);     // one
    EXPECT_GT(result[5], result[6]);        // top above base
    EXPECT_TRUE(result[3] >= 0.0 && result[3] <= 2.0) << result[3];
    EXPECT_EQ(result[3], api.results.crossingX);
    EXPECT_EQ(result[5], api.results.top);
    // The aligned acquisition is the working record; the engines were set up on it.
    EXPECT_EQ(api.voltage, r.volts);
    EXPECT_EQ(api.eyeTime, r.eye);
    EXPECT_EQ(api.patternPhase, r.phase);
    EXPECT_EQ(api.patternMeasurements.yRecord, &api.voltage);
    EXPECT_EQ(api.patternMeasurements.xRecord, &api.patternPhase);
}

TEST(QXDSOAPIAccumulate, EyeAlignmentOnlyLeavesTheVoltages) {
    struct Case {
        const char* name;
        State state;
        bool scattered;
        bool voltagesChange;
    } cases[] = {
        {"state 1", kLocked, false, true},
        {"state 0, locked", kFromData, false, true},
        {"state 2", kNotLocked, false, false},
        {"state 5", static_cast<State>(5), false, false},
        {"state 0, not locked", kFromData, true, false},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
        if (c.scattered) Scatter(api);
        const Record before = Copy(api);
        Record r = before;
        double result[QXDSOAPI::kAccumulateResults] = {};
        api.InitializeAlignAndAccumulate(r.eye, r.volts, r.phase, api.recordLength, c.state, result);
        EXPECT_EQ(r.volts != before.volts, c.voltagesChange) << c.name;
        if (!c.voltagesChange) {
            std::vector<double> eye = before.eye;
            EyeMeasurements::AlignEye(eye, before.volts);
            EXPECT_EQ(r.eye, eye) << c.name;
            EXPECT_EQ(r.phase, before.phase) << c.name;
        }
    }
}

TEST(QXDSOAPIAccumulate, ExtinctionRatioCorrectionOnOpticalRecords) {
    // Uncorrected levels, then the same record with the correction of 10 %.
    QXDSOAPI plain;
    testsupport::LoadScopeRecord(plain, NRZ, Nrz(0.1, 0.4));
    const int n = plain.recordLength;
    double result[QXDSOAPI::kAccumulateResults];
    plain.InitializeAlignAndAccumulate(plain.eyeTime, plain.voltage, plain.patternPhase, n, kLocked, result);
    const double zero = result[7], one = result[8];
    ASSERT_NEAR(one / zero, 4.0, 0.2);

    for (const bool optical : {true, false}) {
        QXDSOAPI api;
        QXDSO::ConnectionParams params;
        params.optical = optical;
        api.UpdateConnectionParams(params);
        api.configuration.erCorrection = true;
        api.configuration.erCorrectionFactor = 10.0;
        testsupport::LoadScopeRecord(api, NRZ, Nrz(0.1, 0.4));
        api.InitializeAlignAndAccumulate(api.eyeTime, api.voltage, api.patternPhase, n, kLocked, result);
        if (!optical) {
            EXPECT_EQ(result[7], zero);
            EXPECT_EQ(result[8], one);
            continue;
        }
        EXPECT_NEAR((result[7] + result[8]) / 2.0, Mean(api.voltage), 1e-12);
        EXPECT_NEAR(result[8] / result[7], 1.0 / (zero / one - 0.1), 1e-9);
    }
}

TEST(QXDSOAPIAccumulate, Pam4LevelsInHostOrderAndNoCrossingPercentage) {
    QXDSOAPI api;
    testsupport::LoadScopeRecord(api, PAM4, Pam4());
    double result[QXDSOAPI::kAccumulateResults];
    api.InitializeAlignAndAccumulate(api.eyeTime, api.voltage, api.patternPhase, api.recordLength, kLocked, result);
    // zero, one, two, three: bottom, second, top, third.
    EXPECT_NEAR(result[7], -0.3, 0.02);
    EXPECT_NEAR(result[8], -0.1, 0.02);
    EXPECT_NEAR(result[9], 0.3, 0.02);
    EXPECT_NEAR(result[10], 0.1, 0.02);
    EXPECT_NEAR(result[4], 0.2, 0.02);  // between the two upper levels
    EXPECT_EQ(result[3], api.results.crossingX);
    EXPECT_TRUE(std::isnan(api.results.crossingPercentage));
}

TEST(QXDSOAPIAccumulate, NanLevelsEndTheStepEarly) {
    QXDSOAPI api;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    api.voltage.assign(api.voltage.size(), std::nan(""));
    api.persistencePoints = 1 << 20;
    double result[QXDSOAPI::kAccumulateResults];
    std::fill(result, result + QXDSOAPI::kAccumulateResults, 42.0);
    api.InitializeAlignAndAccumulate(api.eyeTime, api.voltage, api.patternPhase, api.recordLength, kNotLocked,
                                     result);
    for (double v : result) EXPECT_EQ(v, 42.0);
    EXPECT_EQ(api.results.crossingX, QXDSOAPI::kNotMeasured);
    EXPECT_EQ(api.persistedAcquisitions, 0);
    EXPECT_EQ(api.patternMeasurements.yRecord, &api.voltage);
}

TEST(QXDSOAPIAccumulate, ChannelFormTakesTheChannelsLockFlag) {
    for (const bool flag : {true, false}) {
        QXDSOAPI api;
        testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
        // With validation off the lock test would answer not locked.
        api.configuration.lockValidationOff = true;
        api.channelLocks[3] = flag;
        const Record before = Copy(api);
        api.InitializeAlignAndAccumulate(3);
        EXPECT_EQ(api.voltage != before.volts, flag);
        EXPECT_NE(api.results.top, QXDSOAPI::kNotMeasured);
    }
    QXDSOAPI api;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    const Record before = Copy(api);
    api.results.top = 1.0;
    for (int channel : {8, -1, 200}) api.InitializeAlignAndAccumulate(channel);
    EXPECT_EQ(api.results.top, 1.0);
    EXPECT_EQ(api.voltage, before.volts);
}

TEST(QXDSOAPIAccumulate, InitializeAndAlignDataTellsPatternFromEyeAlignment) {
    for (const bool scattered : {false, true}) {
        QXDSOAPI api;
        testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
        if (scattered) Scatter(api);
        Record r = Copy(api);
        const int n = api.recordLength;
        const Record before = r;
        EXPECT_EQ(api.InitializeAndAlignData(0, r.eye.data(), r.volts.data(), r.phase.data(), n), scattered ? 2 : 1);
        EXPECT_EQ(r.volts == before.volts, scattered);
        EXPECT_EQ(r.volts, std::vector<double>(api.voltage.begin(), api.voltage.begin() + 2 * n));
    }
    QXDSOAPI api;
    double x = 0;
    EXPECT_EQ(api.InitializeAndAlignData(0, &x, &x, &x, 0), 0);
    EXPECT_EQ(api.InitializeAndAlignData(0, nullptr, &x, &x, 1), 0);
}

TEST(QXDSOAPIAccumulate, ArrayFormReturnsTheMergedPersistenceBuffers) {
    QXDSOAPI api;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    const int n = api.recordLength;
    const size_t un = static_cast<size_t>(n);
    Record r = Copy(api);
    // One earlier acquisition in the caller's buffers, room for two.
    std::vector<double> pe(4 * un, -9.0), pv(4 * un, -9.0), pp(2 * un, -9.0);
    std::copy(r.eye.begin(), r.eye.end(), pe.begin());
    std::copy(r.volts.begin(), r.volts.end(), pv.begin());
    std::copy(r.phase.begin(), r.phase.end(), pp.begin());
    double result[QXDSOAPI::kAccumulateResults];
    api.InitializeAlignAndAccumulate(r.eye.data(), r.volts.data(), r.phase.data(), n, kNotLocked, 1 << 20, pe.data(),
                                     pv.data(), pp.data(), 1, result);
    // The new count is the caller's to keep; the object's stays.
    EXPECT_EQ(api.persistedAcquisitions, 0);
    EXPECT_EQ(api.persistencePoints, 0);
    EXPECT_EQ(std::count(pe.begin(), pe.end(), -9.0), 0);
    EXPECT_EQ(std::count(pv.begin(), pv.end(), -9.0), 0);
    EXPECT_EQ(std::count(pp.begin(), pp.end(), -9.0), 0);
    EXPECT_EQ(api.patternPhase.size(), 2 * un);  // the merged working record
    EXPECT_TRUE(api.persistEyeTime.empty());
    EXPECT_TRUE(api.persistPhase.empty());

    // Negative limits or counts return at once.
    std::vector<double> untouched = r.volts;
    api.InitializeAlignAndAccumulate(r.eye.data(), r.volts.data(), r.phase.data(), n, kNotLocked, -1, pe.data(),
                                     pv.data(), pp.data(), 1, result);
    api.InitializeAlignAndAccumulate(r.eye.data(), r.volts.data(), r.phase.data(), n, kNotLocked, 10, pe.data(),
                                     pv.data(), pp.data(), -1, result);
    EXPECT_EQ(r.volts, untouched);
}

// A caller's array of exactly `size` values followed by a guard of NaN:
// values read past its end come back as NaN, values written past it show in
// the guard.
class GuardedArray {
public:
    GuardedArray(size_t size, size_t guard) : size_(size), storage_(size + guard, std::nan("")) {}
    double* data() { return storage_.data(); }
    bool GuardIntact() const {
        return std::all_of(storage_.begin() + static_cast<std::ptrdiff_t>(size_), storage_.end(),
                           [](double v) { return std::isnan(v); });
    }
    // The first k values lie within [lo, hi] (no NaN among them).
    bool Within(size_t k, double lo, double hi) const {
        return std::all_of(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(k),
                           [&](double v) { return v >= lo && v <= hi; });
    }

private:
    size_t size_;
    std::vector<double> storage_;
};

TEST(QXDSOAPIAccumulate, ArrayFormLoopStaysWithinArraysOfTheLimit) {
    // The object runs a persistence of its own (one acquisition merged); the
    // caller's loop of array calls reaches its limit of 4n eye points and
    // then keeps it, with arrays of exactly the limit.
    constexpr size_t n = 2048;
    constexpr size_t limit = 4 * n;
    QXDSOAPI api;
    api.recordLength = static_cast<int>(n);
    api.persistencePoints = 1 << 20;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    const Record acquisition = Copy(api);
    api.AlignAndAccumulate(kNotLocked);
    ASSERT_EQ(api.persistedAcquisitions, 1);
    const std::vector<double> ownEye = api.persistEyeTime;

    GuardedArray pe(limit, limit), pv(limit, limit), pp(limit / 2, limit);
    for (int count = 0; count <= 4; ++count) {
        Record r = acquisition;
        double result[QXDSOAPI::kAccumulateResults] = {};
        api.InitializeAlignAndAccumulate(r.eye.data(), r.volts.data(), r.phase.data(), static_cast<int>(n),
                                         kNotLocked, static_cast<int>(limit), pe.data(), pv.data(), pp.data(),
                                         count, result);
        const size_t merged = std::min(2 * n * static_cast<size_t>(count + 1), limit);
        EXPECT_EQ(api.patternPhase.size(), merged / 2) << count;
        EXPECT_TRUE(pe.GuardIntact() && pv.GuardIntact() && pp.GuardIntact()) << count;
        // Only measured points: eye times, the record's voltages and phases.
        EXPECT_TRUE(pe.Within(merged, -2.0, 2.0)) << count;
        EXPECT_TRUE(pv.Within(merged, -0.25, 0.25)) << count;
        EXPECT_TRUE(pp.Within(merged / 2, 0.0, 1.0)) << count;
        EXPECT_EQ(api.persistencePoints, 1 << 20) << count;
        EXPECT_EQ(api.persistedAcquisitions, 1) << count;
        EXPECT_EQ(api.persistEyeTime, ownEye) << count;
    }

    // A new record merges with the object's own buffer.
    api.recordLength = static_cast<int>(n);
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    api.AlignAndAccumulate(kNotLocked);
    EXPECT_EQ(api.persistedAcquisitions, 2);
    EXPECT_EQ(api.eyeTime.size(), 4 * n);
    EXPECT_EQ(api.patternPhase.size(), 2 * n);
}

TEST(QXDSOAPIAccumulate, AlignAndAccumulateByLockState) {
    struct Case {
        State state;
        bool scattered;
        bool patternAligned;
    } cases[] = {
        {kLocked, false, true},
        {kFromData, false, true},
        {kFromData, true, false},
        {kNotLocked, false, false},
        {static_cast<State>(5), false, false},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
        if (c.scattered) Scatter(api);
        const Record before = Copy(api);
        // The reference: the same alignment step on copies in a second object.
        QXDSOAPI ref;
        Record e = before;
        if (c.patternAligned) {
            ref.CorrectAndAlignSequence(e.eye, e.volts, e.phase, api.recordLength);
        } else {
            EyeMeasurements::AlignEye(e.eye, e.volts);
        }
        api.gaussianKernel.clear();
        api.AlignAndAccumulate(c.state);
        EXPECT_EQ(api.gaussianKernel.size(), static_cast<size_t>(api.recordLength)) << c.state;
        EXPECT_EQ(api.voltage, e.volts) << c.state;
        EXPECT_EQ(api.eyeTime, e.eye) << c.state;
        EXPECT_EQ(api.patternPhase, e.phase) << c.state;
        EXPECT_EQ(api.voltage != before.volts, c.patternAligned) << c.state;
        EXPECT_EQ(api.persistedAcquisitions, 0);
    }
}

TEST(QXDSOAPIAccumulate, AlignAndAccumulateMergesIntoThePersistenceBuffer) {
    QXDSOAPI api;
    api.persistencePoints = 1 << 22;
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    const size_t n = api.patternPhase.size();
    api.AlignAndAccumulate(kNotLocked);
    EXPECT_EQ(api.persistedAcquisitions, 1);
    EXPECT_EQ(api.eyeTime.size(), 2 * n);
    testsupport::LoadScopeRecord(api, NRZ, Nrz(-0.25, 0.25));
    api.AlignAndAccumulate(kNotLocked);
    EXPECT_EQ(api.persistedAcquisitions, 2);
    EXPECT_EQ(api.eyeTime.size(), 4 * n);
    EXPECT_EQ(api.voltage.size(), 4 * n);
    EXPECT_EQ(api.patternPhase.size(), 2 * n);
}

TEST(QXDSOAPIAccumulate, ShortRecordsAreNeverReadPastTheirEnd) {
    QXDSOAPI api;
    api.patternPhase = {0.1, 0.2};
    api.eyeTime = {0.5, 0.6, 1.5, 1.6};
    api.voltage = {0.2};
    api.AlignAndAccumulate(kLocked);
    api.configuration.recordFactor = std::nan("");
    api.AlignAndAccumulate(kFromData);
    EXPECT_EQ(api.voltage, std::vector<double>{0.2});
    // The vector form resizes short vectors first and refuses n < 1.
    std::vector<double> e, v{0.3}, p;
    double result[QXDSOAPI::kAccumulateResults] = {};
    api.InitializeAlignAndAccumulate(e, v, p, 0, kLocked, result);
    EXPECT_TRUE(e.empty());
    api.InitializeAlignAndAccumulate(e, v, p, 8, kNotLocked, result);
    EXPECT_EQ(e.size(), 16u);
    EXPECT_EQ(v.size(), 16u);
    EXPECT_EQ(p.size(), 8u);
}

}  // namespace
