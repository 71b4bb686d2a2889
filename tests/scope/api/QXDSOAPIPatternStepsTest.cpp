// The dispatcher's steps on the analysed pattern period: edge lists, jitter
// and noise decomposition (PAM4 widths and heights by BER), pattern rise and
// fall times, emphasis, VMA, debug BER, THD, PRBS validation, the IQ delays of
// QAM records and the S21 figures; and the on-demand getters that reach them.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/ScriptedDispatcher.h"
#include "support/Waveforms.h"

namespace {

using A = QXDSOAPI::ActivationParams;
using R = QXDSOAPI::MeasurementResults;
constexpr double kMarker = QXDSOAPI::kNotMeasured;
constexpr double kUi = 1000.0 / 10.3125;  // ps

A Block(QXDSOAPI& api, std::initializer_list<bool A::*> flags) { return testsupport::RequestedBlock(api, flags); }

// wave made the working record on the pattern time base (at samplesPerUi
// when given), initialised as locked.
void LoadLocked(QXDSOAPI& api, const testsupport::Waveform& wave, int samplesPerUi = 0) {
    testsupport::LoadScopeRecord(api, NRZ, wave);
    if (samplesPerUi > 0) api.configuration.samplesPerUi = samplesPerUi;
    api.ApplyPTB();
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
}

testsupport::WaveformOptions Options(std::vector<double> levels, double edge, double noise) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = std::move(levels);
    o.edgeFraction = edge;
    o.noiseSigma = noise;
    return o;
}

// PRBS7 NRZ of 0 / 0.4 V whose first UI after every transition overshoots
// by 0.05 V (pre-emphasis above the one level, de-emphasis below the zero
// level).
void LoadEmphasisedRecord(QXDSOAPI& api) {
    const std::vector<int> bits = testsupport::PrbsPeriod(7);
    std::vector<int> symbols;
    for (size_t k = 0; k < bits.size(); ++k) {
        const bool changed = bits[k] != bits[(k + bits.size() - 1) % bits.size()];
        symbols.push_back(changed ? (bits[k] ? 2 : 3) : bits[k]);
    }
    LoadLocked(api, testsupport::MakeWaveform(symbols, Options({0.0, 0.4, 0.45, -0.05}, 0.3, 0.0)));
}

// PRBS7 NRZ of 0 / 0.4 V with edges over half a UI and 3 mV of noise on a
// pattern time base of 129 samples per UI (the noise estimators need 128).
void LoadNrzRecord(QXDSOAPI& api) {
    LoadLocked(api, testsupport::MakeNrz(testsupport::PrbsPeriod(7), Options({0.0, 0.4}, 0.5, 0.003)), 129);
}

struct StepCase {
    const char* name;
    bool pam4;
    std::vector<bool A::*> flags;
    std::vector<double R::*> measured;
    std::vector<double R::*> untouched;
};

TEST(QXDSOAPIPatternSteps, FlagsRunTheirSteps) {
    const std::vector<StepCase> cases = {
        {"random jitter", false, {&A::randomJitter},
         {&R::dj, &R::rjRms, &R::rjRmsMinIntrinsic, &R::edgeWidth, &R::rjPP, &R::totalJitterByBer, &R::totalJitterJ2,
          &R::totalJitterJ9, &R::pjPP, &R::rjPjRms, &R::eyeWidthByBer},
         {&R::dn, &R::fallTimePattern, &R::pam4HmidBer}},
        {"noise decomposition", false, {&A::noiseDecomposition},
         {&R::dn, &R::rnRms, &R::rnPP, &R::totalNoiseByBer, &R::eyeHeightByBer}, {&R::dj, &R::pam4VmidBer}},
        {"pattern fall time", false, {&A::fallTimePattern}, {&R::fallTimePattern}, {&R::riseTimePattern, &R::dj}},
        {"pattern rise time", false, {&A::riseTimePattern}, {&R::riseTimePattern}, {&R::fallTimePattern}},
        {"vma", false, {&A::vma}, {&R::vma, &R::vmaOneStart, &R::vmaZeroEnd}, {&R::debugBer}},
        {"debug BER", false, {&A::debugBer}, {&R::debugBer}, {&R::vma}},
        {"harmonic distortion", false, {&A::totalHarmonicDistortion}, {&R::totalHarmonicDistortion}, {&R::vma}},
        {"PAM4 widths by BER", true, {&A::randomJitter}, {&R::pam4HmidBer, &R::pam4HuppBer, &R::pam4HlowBer},
         {&R::dj, &R::eyeWidthByBer}},
        {"PAM4 heights by BER", true, {&A::noiseDecomposition}, {&R::pam4VmidBer, &R::pam4VuppBer, &R::rnRms},
         {&R::dn, &R::eyeHeightByBer}},
        {"no pattern times, emphasis or VMA on PAM4", true,
         {&A::fallTimePattern, &A::riseTimePattern, &A::preEmphasisHeight, &A::vma, &A::debugBer},
         {},
         {&R::fallTimePattern, &R::riseTimePattern, &R::preEmphasisHeight, &R::vma, &R::debugBer}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        if (c.pam4) {
            testsupport::LoadInitialisedPam4Record(api);
        } else {
            LoadNrzRecord(api);
        }
        const R before = api.results;
        A block = Block(api, {});
        for (bool A::*f : c.flags) block.*f = true;
        EXPECT_TRUE(api.DoRequiredMeasurements(block));
        EXPECT_FALSE(api.patternMainPoints.waveform.empty());
        for (double R::*f : c.measured) {
            EXPECT_NE(api.results.*f, kMarker);
        }
        for (double R::*f : c.untouched) {
            EXPECT_EQ(api.results.*f, before.*f);
        }
    }
}

TEST(QXDSOAPIPatternSteps, JitterDecompositionAndEdgeLists) {
    QXDSOAPI api;
    LoadNrzRecord(api);
    api.DoRequiredMeasurements(Block(api, {&A::deterministicJitter}));
    const R& r = api.results;
    // The edge lists go to the result strings and the pattern main points.
    EXPECT_FALSE(r.crossingListMid.empty());
    EXPECT_EQ(api.patternMainPoints.crossingTimes, r.crossingListMid);
    EXPECT_EQ(api.patternMainPoints.lowThresholdTimes, r.crossingListLow);
    EXPECT_EQ(api.patternMainPoints.highThresholdTimes, r.crossingListHigh);
    // The width by BER is what the total jitter leaves of one UI.
    ASSERT_LT(r.totalJitterByBer, kUi);
    EXPECT_NEAR(r.eyeWidthByBer, kUi - r.totalJitterByBer, 1e-9);
    EXPECT_GT(r.eyeWidthByBer, 0.5 * kUi);

    // Random jitter scaled up until the total jitter passes one UI: nothing left.
    api.configuration.randomJitterScale = 1e4;
    api.DoRequiredMeasurements(Block(api, {&A::randomJitter}));
    ASSERT_GT(r.totalJitterByBer, 1.2 * kUi);
    EXPECT_EQ(r.eyeWidthByBer, 0.0);
}

TEST(QXDSOAPIPatternSteps, NoiseDecompositionLeavesTheAmplitudeMinusTheTotalNoise) {
    // The deterministic noise takes the period points in a window around
    // the middle of the eye placed from the crossing time. With the record
    // moved by 3/4 UI the crossing sits near 0.5 UI and the window on the
    // flat levels: every figure is a number, the deterministic noise is
    // 3 x (one sigma + zero sigma). Unmoved, the crossing sits near 1.25 UI
    // and the window holds no period point: the total noise is not a
    // number, and the height by BER stays unmeasured rather than closed.
    struct Case {
        const char* name;
        size_t shift;
        bool measured;
    } cases[] = {{"crossing near 0.5 UI", 48, true}, {"crossing near 1.25 UI", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        testsupport::Waveform wave =
            testsupport::MakeNrz(testsupport::PrbsPeriod(7), Options({0.0, 0.4}, 0.5, 0.003));
        std::rotate(wave.volts.begin(), wave.volts.begin() + static_cast<std::ptrdiff_t>(c.shift), wave.volts.end());
        LoadLocked(api, wave, 129);
        api.DoRequiredMeasurements(Block(api, {&A::eyeHeightByBer}));
        const R& r = api.results;
        if (c.measured) {
            EXPECT_NEAR(r.dn, 3.0 * (r.oneStd + r.zeroStd), 1e-9);
            EXPECT_NEAR(r.totalNoiseByBer, r.dn + r.rnPP, 1e-12);
            EXPECT_GT(r.eyeHeightByBer, 0.3);
            EXPECT_EQ(r.eyeHeightByBer, r.eyeAmplitude - r.totalNoiseByBer);
        } else {
            EXPECT_TRUE(std::isnan(r.dn));
            EXPECT_TRUE(std::isnan(r.totalNoiseByBer));
            EXPECT_TRUE(std::isnan(r.eyeHeightByBer));
        }
    }
}

TEST(QXDSOAPIPatternSteps, EmphasisHeightsWidthsAndDecibels) {
    for (const bool optical : {false, true}) {
        SCOPED_TRACE(optical ? "optical" : "electrical");
        QXDSOAPI api;
        LoadEmphasisedRecord(api);
        api.connectionParams.optical = optical;
        // The width alone also fills the rising-edge lists.
        api.DoRequiredMeasurements(Block(api, {&A::preEmphasisWidth}));
        EXPECT_FALSE(api.patternMainPoints.positiveEmphasisPeaks.empty());
        EXPECT_EQ(api.results.preEmphasisHeight, kMarker);
        EXPECT_GT(api.results.preEmphasisWidth, 0.5 * kUi);
        EXPECT_LT(api.results.preEmphasisWidth, 1.5 * kUi);
        const std::string widthLists = api.patternMainPoints.positiveEmphasisStarts +
                                       api.patternMainPoints.positiveEmphasisEnds +
                                       api.patternMainPoints.positiveEmphasisPeaks;
        const double widthAlone = api.results.preEmphasisWidth;
        // The height alone fills the same lists; both flags share one fill
        // and give what each gives alone.
        api.DoRequiredMeasurements(Block(api, {&A::preEmphasisHeight}));
        const double heightAlone = api.results.preEmphasisHeight;
        EXPECT_EQ(api.patternMainPoints.positiveEmphasisStarts + api.patternMainPoints.positiveEmphasisEnds +
                      api.patternMainPoints.positiveEmphasisPeaks,
                  widthLists);

        api.DoRequiredMeasurements(
            Block(api, {&A::preEmphasisHeight, &A::preEmphasisWidth, &A::deEmphasisHeight, &A::deEmphasisWidth}));
        const R& r = api.results;
        EXPECT_EQ(r.preEmphasisHeight, heightAlone);
        EXPECT_EQ(r.preEmphasisWidth, widthAlone);
        EXPECT_NEAR(r.preEmphasisHeight, 0.05, 0.01);
        EXPECT_NEAR(r.postEmphasisHeight, 0.05, 0.01);
        EXPECT_GT(r.postEmphasisWidth, 0.5 * kUi);
        if (optical) {
            EXPECT_EQ(r.preEmphasisDb, 10.0);
            EXPECT_EQ(r.postEmphasisDb, 10.0);
        } else {
            EXPECT_DOUBLE_EQ(r.preEmphasisDb,
                             20.0 * std::log10((r.preEmphasisHeight + r.eyeAmplitude) / r.eyeAmplitude));
            EXPECT_DOUBLE_EQ(r.postEmphasisDb,
                             20.0 * std::log10((r.postEmphasisHeight + r.eyeAmplitude) / r.eyeAmplitude));
        }
    }
}

TEST(QXDSOAPIPatternSteps, PrbsValidationOfTheDecodedPattern) {
    QXDSOAPI api;
    LoadNrzRecord(api);
    api.results.prbsValidation = static_cast<prbsValidationMsg>(3);
    api.DoRequiredMeasurements(Block(api, {&A::prbsValidation}));
    EXPECT_EQ(static_cast<int>(api.results.prbsValidation), 0);
    EXPECT_EQ(api.results.prbsValidation, PRBS::CheckPatternValidity(api.patternMainPoints.symbols));
}

// Four QAM records: record 0 a PRBS7 waveform, the others delayed by the
// given numbers of samples (circularly).
void LoadQamRecords(QXDSOAPI& api, E_SIGNAL_CODING coding, const int (&delays)[4]) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 16;
    o.symbolRateGBd = 10.3125;
    o.edgeFraction = 0.3;
    const std::vector<double> base = testsupport::MakeNrz(testsupport::PrbsPeriod(7), o).volts;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.3125;
    api.currentCoding = coding;
    api.configuration.signalCoding = coding;
    api.patternPhase.assign(base.size(), 0.0);
    for (int k = 0; k < 4; ++k) {
        std::vector<double>& q = api.qamRecords[k];
        q.assign(base.size(), 0.0);
        for (size_t i = 0; i < base.size(); ++i) q[(i + static_cast<size_t>(delays[k])) % base.size()] = base[i];
    }
}

TEST(QXDSOAPIPatternSteps, IqDelaysOfQamRecords) {
    QXDSOAPI api;
    const int delays[4] = {0, 3, 5, 12};
    LoadQamRecords(api, QAM4, delays);
    const double perSample = 1000.0 * 127 / (static_cast<double>(api.patternPhase.size()) * 10.3125);
    api.histories[QXDSOAPI::H_TimeDelayIQX] = {4.0};
    api.histories[QXDSOAPI::H_TimeDelayIQY] = {1.0, 3.5, -2.0};
    api.DoRequiredMeasurements(Block(api, {&A::iqTimeDelays}));
    const R& r = api.results;
    EXPECT_NEAR(r.timeDelayIQX, 3 * perSample, 1e-9);
    EXPECT_NEAR(r.timeDelayIQY, 7 * perSample, 1e-9);
    EXPECT_NEAR(r.timeDelayChanXY, (5 + 9) / 2.0 * perSample, 1e-9);
    // Spreads of the earlier acquisitions' delays; none yet is not a number.
    EXPECT_EQ(r.timeDifferenceIQX, 0.0);
    EXPECT_EQ(r.timeDifferenceIQY, 5.5);
    EXPECT_TRUE(std::isnan(r.timeDifferenceChanXY));

    // NRZ leaves the QAM records empty; records of unequal length are not
    // compared either.
    struct Case {
        const char* name;
        E_SIGNAL_CODING coding;
        size_t shortened;
    } cases[] = {{"NRZ", NRZ, 0}, {"PAM4", PAM4, 0}, {"unequal records", QAM16, 1}};
    for (const Case& c : cases) {
        QXDSOAPI other;
        LoadQamRecords(other, c.coding, delays);
        if (c.coding == NRZ) {
            for (auto& q : other.qamRecords) q.clear();
        }
        other.qamRecords[3].resize(other.qamRecords[3].size() - c.shortened);
        other.DoRequiredMeasurements(Block(other, {&A::iqTimeDelays}));
        EXPECT_TRUE(std::isnan(other.results.timeDelayIQX)) << c.name;
        EXPECT_TRUE(std::isnan(other.results.timeDelayIQY)) << c.name;
        EXPECT_TRUE(std::isnan(other.results.timeDelayChanXY)) << c.name;
    }
}

TEST(QXDSOAPIPatternSteps, S21FiguresOfTheLastMap) {
    QXDSOAPI api;
    LoadNrzRecord(api);
    // A falling response from 1 to 12 GHz.
    for (int k = 1; k <= 12; ++k) api.s21[k * 1e9] = std::polar(std::pow(10.0, -0.5 * k / 20.0), 0.0);
    api.s21UpperMask = {{0.0, 1.0}, {20.0, 1.0}};
    api.s21LowerMask = {{0.0, -3.0}, {20.0, -3.0}};
    api.DoRequiredMeasurements(Block(api, {&A::dbLossAtNyquist, &A::s21MaskFailingPoints, &A::threeDbPoint}));
    EXPECT_EQ(api.results.dbLossAtNyquist, api.CalculateDbLossAtNyquist());
    EXPECT_EQ(api.results.s21MaskFailingPoints, api.GetS21Mask());
    EXPECT_EQ(api.results.threeDbPointHz, api.CalculateThreeDbPointHz());
    EXPECT_GT(api.results.s21MaskFailingPoints, 0.0);  // -3.5 dB and below leave the mask
    EXPECT_FALSE(std::isnan(api.results.threeDbPointHz));
}

TEST(QXDSOAPIPatternSteps, OnDemandGettersMeasureThePatternSteps) {
    const std::vector<double (QXDSOAPI::*)()> getters = {
        &QXDSOAPI::GetDJ, &QXDSOAPI::GetRJrms, &QXDSOAPI::GetEyeWidthByBER, &QXDSOAPI::GetRiseTimePattern,
        &QXDSOAPI::GetFallTimePattern, &QXDSOAPI::GetVMA, &QXDSOAPI::GetDebugber, &QXDSOAPI::GetPreEmphasisHeight,
    };
    for (size_t k = 0; k < getters.size(); ++k) {
        QXDSOAPI api;
        LoadNrzRecord(api);
        const double v = (api.*getters[k])();
        EXPECT_NE(v, kMarker) << k;
        EXPECT_FALSE(std::isnan(v)) << k;
    }
    QXDSOAPI api;
    LoadNrzRecord(api);
    api.samplingLock = true;
    EXPECT_EQ(static_cast<int>(api.GetPRBSValidation()), 0);
}

}  // namespace
