// Alignment and accumulation across acquisitions on PRBS7 NRZ records of
// +-0.25 V laid on the equivalent-time base.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

constexpr int kRecordFactor = 8;
constexpr int kSamples = 512 * kRecordFactor;

testsupport::Waveform Prbs7() {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 32;
    o.edgeFraction = 0.3;
    o.levels = {-0.25, 0.25};
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

// Configuration of a locked plan: Ts / Tp = 1027 / n, so the record's
// phases are the multiples of 1 / n in scrambled order.
void Configure(QXDSOAPI& api) {
    api.configuration.recordFactor = kRecordFactor;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.0;
    api.configuration.signalCoding = NRZ;
    api.configuration.samplesPerUi = 32;
    api.currentCoding = NRZ;
    const double tp = 127 / (1000.0 * 10.0);
    api.samplingFrequency = kSamples / (1027.0 * tp);
    api.samplingFrequencyValid = true;
    api.recordLength = kSamples;
}

// The record members of api hold the waveform (shifted by `shift` periods),
// or unlocked scattered phases with the same voltages.
void LoadRecord(QXDSOAPI& api, double shift = 0.0) {
    api.CalculateXValues();
    std::vector<double> y = testsupport::VoltsAtPhases(Prbs7(), api.patternPhase, shift);
    y.resize(kSamples);
    y.insert(y.end(), y.begin(), y.begin() + kSamples);
    api.voltage = y;
}

TEST(QXDSOAPIAccumulate, AlignAndAccumulateByLockState) {
    struct Case {
        QXDSOAPI::LOCKCHECKSTATE state;
        bool patternAligned;
    } cases[] = {
        {QXDSOAPI::LOCK_CHECK_LOCKED, true},
        {QXDSOAPI::LOCK_CHECK_FROM_DATA, true},  // the record is locked
        {QXDSOAPI::LOCK_CHECK_NOT_LOCKED, false},
        {static_cast<QXDSOAPI::LOCKCHECKSTATE>(5), false},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        Configure(api);
        LoadRecord(api, 0.3);
        const std::vector<double> volts = api.voltage, eye = api.eyeTime, phase = api.patternPhase;

        // The reference: the same alignment step on copies in a second object.
        QXDSOAPI ref;
        Configure(ref);
        std::vector<double> e = eye, v = volts, p = phase;
        if (c.patternAligned) {
            ref.CorrectAndAlignSequence(e, v, p, kSamples);
        } else {
            EyeMeasurements::AlignEye(e, v);
        }

        api.AlignAndAccumulate(c.state);
        EXPECT_EQ(api.gaussianKernel.size(), static_cast<size_t>(kSamples)) << c.state;
        EXPECT_EQ(api.voltage, v) << c.state;
        EXPECT_EQ(api.eyeTime, e) << c.state;
        EXPECT_EQ(api.patternPhase, p) << c.state;
        EXPECT_EQ(api.voltage != volts, c.patternAligned) << c.state;
        EXPECT_EQ(api.persistedAcquisitions, 0);
    }
}

TEST(QXDSOAPIAccumulate, AlignAndAccumulateMergesIntoThePersistenceBuffer) {
    QXDSOAPI api;
    Configure(api);
    api.persistencePoints = 1 << 20;
    LoadRecord(api);
    api.AlignAndAccumulate(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
    EXPECT_EQ(api.persistedAcquisitions, 1);
    EXPECT_EQ(api.eyeTime.size(), 2u * kSamples);
    LoadRecord(api);
    api.AlignAndAccumulate(QXDSOAPI::LOCK_CHECK_NOT_LOCKED);
    EXPECT_EQ(api.persistedAcquisitions, 2);
    EXPECT_EQ(api.eyeTime.size(), 4u * kSamples);
    EXPECT_EQ(api.voltage.size(), 4u * kSamples);
    EXPECT_EQ(api.patternPhase.size(), 2u * kSamples);
}

TEST(QXDSOAPIAccumulate, AlignAndAccumulateNeverReadsPastAShortRecord) {
    QXDSOAPI api;
    Configure(api);
    api.patternPhase = {0.1, 0.2};
    api.eyeTime = {0.5, 0.6, 1.5, 1.6};
    api.voltage = {0.2};
    api.AlignAndAccumulate(QXDSOAPI::LOCK_CHECK_LOCKED);
    api.configuration.recordFactor = std::nan("");
    api.AlignAndAccumulate(QXDSOAPI::LOCK_CHECK_FROM_DATA);
    EXPECT_EQ(api.voltage, std::vector<double>{0.2});
}

}  // namespace
