// Records at the line rates users measure, on the playback road: a PRBS7
// pattern laid on a coherent strobe with 0.5 ps rms timing jitter and 3 mV
// noise per sample, configured, aligned and initialised as a capture is, then
// measured by the dispatcher. Levels, eye heights, level mismatch and TDECQ
// are those of the generated record at every rate.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "signal/WaitClock.h"
#include "support/PlaybackFiles.h"
#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

using A = QXDSOAPI::ActivationParams;

constexpr int kPatternLength = 127;
constexpr int kRecordLength = 16384;  // record factor 32
constexpr double kNoise = 0.003;      // volts per sample
constexpr double kJitterPs = 0.5;

// Configures api for rate on the playback road, lays one period of wave on
// its time base with the impairments, aligns and initialises it as the
// capture loop does for a locked channel, and runs the dispatcher on flags.
void Measure(QXDSOAPI& api, double rate, E_SIGNAL_CODING coding, const testsupport::Waveform& wave,
             std::initializer_list<bool A::*> flags) {
    ScopedVirtualTime time;
    testsupport::PlaybackFolder folder;
    ASSERT_TRUE(testsupport::ConfigurePlayback(api, folder, rate, coding,
                                               testsupport::CoherentStrobeMHz(rate, kPatternLength, kRecordLength, 70.0)));
    ASSERT_EQ(api.recordLength, kRecordLength);
    testsupport::SampleImpairments impairments;
    impairments.jitterSigmaUi = kJitterPs * 1e-3 * rate;
    impairments.noiseSigma = kNoise;
    testsupport::LoadScopeRecord(api, coding, wave, 0.0, impairments);
    api.channelLocks[0] = true;
    api.InitializeAlignAndAccumulate(0);
    api.ClearAllFlags();
    A block = api.requested;
    for (bool A::*f : flags) block.*f = true;
    api.DoRequiredMeasurements(block);
}

// PRBS7 at 512 samples per UI with edges over 0.3 UI; taps: a symbol-spaced
// FIR laid on it (intersymbol interference).
testsupport::Waveform Pattern(E_SIGNAL_CODING coding, double rate, std::vector<double> taps = {}) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 512;
    o.symbolRateGBd = rate;
    o.edgeFraction = 0.3;
    o.symbolTaps = taps;
    if (coding == PAM4) {
        o.levels = {-0.3, -0.1, 0.1, 0.3};
        return testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 2 * kPatternLength)), o);
    }
    o.levels = {-0.25, 0.25};
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

TEST(QXDSOAPILineRates, Pam4LevelsEyesMismatchAndTdecqAtEveryRate) {
    // Levels 0.2 V apart with 3 mV noise: each eye opens 0.2 - 6 x 3 mV
    // between the levels' 3-sigma edges.
    constexpr double kAmplitude = 0.6;
    constexpr double kOpening = 0.2 - 6 * kNoise;
    for (double rate : {10.3125, 26.5625, 53.125}) {
        SCOPED_TRACE(rate);
        QXDSOAPI api;
        Measure(api, rate, PAM4, Pattern(PAM4, rate), {&A::eyeHeight, &A::pam4Rlm, &A::tdecq});
        const QXDSOAPI::MeasurementResults& r = api.results;
        EXPECT_NEAR(r.zeroLevel, -0.3, 0.02 * kAmplitude);
        EXPECT_NEAR(r.oneLevel, -0.1, 0.02 * kAmplitude);
        EXPECT_NEAR(r.threeLevel, 0.1, 0.02 * kAmplitude);
        EXPECT_NEAR(r.twoLevel, 0.3, 0.02 * kAmplitude);
        for (double height : {r.pam4Vlow, r.pam4Vmid, r.pam4Vupp}) {
            EXPECT_NEAR(height, kOpening, 0.05 * kOpening);
        }
        EXPECT_GT(r.pam4Rlm, 0.99);
        EXPECT_LT(r.tdecq, 0.5);

        // A post-cursor of the given share closes the eyes: TDECQ grows with it.
        double previous = r.tdecq;
        for (double post : {0.03, 0.1}) {
            SCOPED_TRACE(post);
            QXDSOAPI isi;
            Measure(isi, rate, PAM4, Pattern(PAM4, rate, {1 - post, post}), {&A::tdecq});
            EXPECT_GT(isi.results.tdecq, previous + 0.1);
            previous = isi.results.tdecq;
        }
        EXPECT_GT(previous, 1.0);
    }
}

TEST(QXDSOAPILineRates, NrzLevelsAndEyeHeightAtEveryRate) {
    constexpr double kAmplitude = 0.5;
    constexpr double kOpening = kAmplitude - 6 * kNoise;
    for (double rate : {25.78125, 53.125}) {
        SCOPED_TRACE(rate);
        QXDSOAPI api;
        Measure(api, rate, NRZ, Pattern(NRZ, rate), {&A::eyeHeight});
        EXPECT_NEAR(api.results.zeroLevel, -0.25, 0.02 * kAmplitude);
        EXPECT_NEAR(api.results.oneLevel, 0.25, 0.02 * kAmplitude);
        EXPECT_NEAR(api.results.eyeHeight, kOpening, 0.05 * kOpening);
    }
}

}  // namespace
