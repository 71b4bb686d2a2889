// The normalising filter: what the held configuration hands to the design,
// the whole-period resampling of the waveform and the mapping back of the
// filter, and the period write-back of the applied form.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include "signal/Convolution.h"
#include "support/ScopeRecords.h"

namespace {

constexpr double kRate = 10.3125;
constexpr int kPattern = 127;

void LoadRecord(QXDSOAPI& api, int samplesPerUi) {
    testsupport::LoadPrbs7Record(api, samplesPerUi, 0.004);
    api.currentCoding = PAM4;  // the working coding is not the one the design takes
    api.optical = true;
    api.connectionParams.optical = false;
    api.cleanReference = api.prepareCleanReferenceForAlignmentAndPAM4Measurements(kPattern, false);
}

std::vector<double> Design(QXDSOAPI& api, const std::vector<double>& record, int samplesPerUi, bool preserveNoise) {
    return Filters().GenerateNormalizingFilter(record, api.patternPhase, kRate, samplesPerUi, kPattern, 0.8, NRZ,
                                               api.cleanReference, false, false, true, preserveNoise, 10);
}

TEST(QXDSOAPINormalizingFilterTest, TheFilterOfA16384SampleWaveformIsDesignedOnWholePeriodsAndMappedBack) {
    QXDSOAPI api;
    LoadRecord(api, 129);
    ASSERT_EQ(api.cleanReference.size(), 127u);
    std::vector<double> waveform(api.voltage.begin(), api.voltage.begin() + 16384);

    const std::vector<double> h = api.GetNormalizingFilter(waveform, 0.8, false, false, 10);

    const std::vector<double> resampled =
        testsupport::ResampledBy(waveform, api.eyeTime, api.patternPhase, kPattern, -1);
    ASSERT_EQ(resampled.size(), 16383u);
    const std::vector<double> designed = Design(api, resampled, 129, false);
    ASSERT_EQ(designed.size(), 16383u);
    const std::vector<double> expected =
        testsupport::ResampledBy(designed, api.eyeTime, api.patternPhase, kPattern, 1);
    EXPECT_EQ(h.size(), 16384u);
    EXPECT_EQ(h, expected);
}

TEST(QXDSOAPINormalizingFilterTest, AWholePeriodWaveformGetsTheFilterAsDesigned) {
    QXDSOAPI api;
    LoadRecord(api, 16);
    const std::vector<double> waveform(api.voltage.begin(), api.voltage.begin() + kPattern * 16);
    EXPECT_EQ(api.GetNormalizingFilter(waveform, 0.8, false, true, 10), Design(api, waveform, 16, true));
}

TEST(QXDSOAPINormalizingFilterTest, RunAndApplyFiltersThePeriodAndWritesItBackTwice) {
    QXDSOAPI api;
    LoadRecord(api, 16);
    const std::vector<double> w(api.voltage.begin(), api.voltage.begin() + kPattern * 16);
    const std::vector<double> eye = api.eyeTime, phase = api.patternPhase;

    api.RunAndApplyNormalizingFilter(0.8, false, false, 10);

    const std::vector<double> h = Design(api, w, 16, false);
    ASSERT_EQ(h.size(), w.size());
    EXPECT_EQ(api.voltage.size(), 2u * kPattern * 16);
    EXPECT_EQ(api.voltage, testsupport::TwoCopies(Convolution::CircularConv(w, h)));
    EXPECT_EQ(api.recordLength, 16384);
    EXPECT_EQ(api.eyeTime, eye);
    EXPECT_EQ(api.patternPhase, phase);
}

}  // namespace
