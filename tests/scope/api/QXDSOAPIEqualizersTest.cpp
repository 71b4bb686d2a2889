// Equalisers: what ApplyDfe, the FFE design, the adaptive FFE and DFE and
// the TDECQ equaliser hand to their routines, the whole-period resampling of
// records that are no whole number of pattern periods, tap normalisation and
// spreading, and the period write-back.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "signal/Convolution.h"
#include "support/ScopeRecords.h"

namespace {

using testsupport::DoubledPeriodicRecord;
using testsupport::Prbs7NrzPeriod;
using testsupport::TwoCopies;

// The direct Filters calls below are given this rate, so it has to agree with the one the loaded
// record carries, or the exact comparisons fail.
constexpr double kRate = 10.3125;
// PRBS7 repeats after 2^7 - 1 = 127 bits. At 129 samples per UI one period is 127 x 129 = 16383
// samples, one short of a 16384-sample record.
constexpr int kPattern = 127;

// Takes the same 0.004 as Waveform below, so the held record and the waveforms passed in share one
// shape.
void LoadRecord(QXDSOAPI& api, int samplesPerUi) { testsupport::LoadPrbs7Record(api, samplesPerUi, 0.004); }

// The first count samples of the periodic PRBS7 waveform at samplesPerUi.
std::vector<double> Waveform(int samplesPerUi, size_t count) {
    // A count beyond one period runs into the next one: 16384 samples at 129 per UI are one period
    // of 16383 plus the first sample again.
    std::vector<double> y = DoubledPeriodicRecord(Prbs7NrzPeriod(samplesPerUi, 0.004), count);
    y.resize(count);
    return y;
}

// delta is the signed change in length: -1 turns 16384 samples into 16383, and +1 turns them back.
std::vector<double> Resampled(const std::vector<double>& y, const std::vector<double>& x,
                              const std::vector<double>& t, int delta) {
    return testsupport::ResampledBy(y, x, t, kPattern, delta);
}

TEST(QXDSOAPIEqualizersTest, ApplyDfeRunsOnWholePeriodsAndMapsTheResultBack) {
    struct Case {
        const char* name;
        int samplesPerUi;
        size_t length;
        int delta;  // the length change before the design (0: not resampled)
        bool useGiven;
    };
    // delta follows from the length modulo 127 x samplesPerUi: 16384 - 16383 leaves 1 sample to
    // drop, 8192 - 8128 leaves 64, and 16383 leaves none.
    const std::vector<Case> cases = {
        {"16384 samples, estimated taps", 129, 16384, -1, false},
        {"16384 samples, given taps", 129, 16384, -1, true},
        {"exactly N x S samples", 129, 16383, 0, false},
        // Another length is shortened to its own whole periods (8128 = 127 x 64).
        {"8192 samples at 64 per UI", 64, 8192, -64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        LoadRecord(api, c.samplesPerUi);
        const std::vector<double> waveform = Waveform(c.samplesPerUi, c.length);
        // Both runs may overwrite the taps and the delay they are handed, so the direct run works
        // on its own copies, taken before either call.
        std::vector<double> taps = {0.05, -0.02}, directTaps = taps;
        double delay = 100.0, directDelay = delay;

        const std::vector<double> out = api.ApplyDfe(waveform, taps, delay, c.useGiven);

        std::vector<double> in = waveform;
        // The resampling uses the axes held by the object, because ApplyDfe receives only the
        // waveform.
        if (c.delta != 0) in = Resampled(waveform, api.eyeTime, api.patternPhase, c.delta);
        ASSERT_EQ(in.size(), static_cast<size_t>(kPattern * c.samplesPerUi));
        std::vector<double> expected =
            Filters().GetApplyDfe(in, kPattern, c.samplesPerUi, kRate, directDelay, directTaps, NRZ, c.useGiven);
        // The DFE hands back its input when the length is no whole number of periods. Without this
        // check two untouched waveforms would compare equal and the case would prove nothing.
        ASSERT_NE(expected, in);  // the DFE did run
        // The opposite delta restores the caller's length after the equaliser, for example 16383 +
        // 1 = 16384 or 8128 + 64 = 8192.
        if (c.delta != 0) expected = Resampled(expected, api.eyeTime, api.patternPhase, -c.delta);
        EXPECT_EQ(out.size(), c.length);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(taps, directTaps);
        EXPECT_EQ(delay, directDelay);
        // Matching directTaps is not enough here, since both runs could alter the values in the
        // same way. Given taps and their delay must come back exactly as passed.
        if (c.useGiven) {
            EXPECT_EQ(taps, (std::vector<double>{0.05, -0.02}));
            EXPECT_EQ(delay, 100.0);
        }
    }
}

TEST(QXDSOAPIEqualizersTest, WithoutATimeAxisTheWaveformIsNotResampled) {
    QXDSOAPI api;  // no record: the eye engine refuses to resample
    const std::vector<double> waveform = Waveform(129, 16384);
    std::vector<double> taps = {0.0, 0.0};
    double delay = 0.0;
    // 16384 samples are no whole period of 129 x 127, so the DFE hands them back.
    EXPECT_EQ(api.ApplyDfe(waveform, taps, delay, false), waveform);
}

TEST(QXDSOAPIEqualizersTest, FfeTapsAreNormalisedAndSpreadOverTheSampleGrid) {
    QXDSOAPI api;
    LoadRecord(api, 64);
    const std::vector<double> waveform = Waveform(64, kPattern * 64);
    // The waveform is exactly 127 x 64 samples long, so the design needs no resampling and the raw
    // taps can be computed from it directly.
    const std::vector<double> raw =
        Filters().GenerateFFEAutomaticCoefficients(waveform, kRate, kPattern, 64, 5, 2, NRZ, false, false, 0.0);
    // The loop below reads raw up to index 159 / 32 = 4, so a shorter result has to stop the test
    // here.
    ASSERT_EQ(raw.size(), 5u);
    for (bool signedSum : {false, true}) {
        SCOPED_TRACE(signedSum);
        double sum = 0.0;
        // The divisor is the plain sum or the sum of magnitudes. Taps 0.6 and -0.2 would be
        // divided by 0.4 with signedSum and by 0.8 without it.
        for (double t : raw) sum += signedSum ? t : std::fabs(t);
        // The old content must be replaced, not extended: five taps are expected afterwards, not
        // six.
        std::vector<double> taps = {9.0};
        const std::vector<double> out = api.GetFFEAutomaticCoefficients(waveform, 5, 2, signedSum, taps);
        // Two taps per UI at 64 samples per UI stand 64 / 2 = 32 samples apart, so five taps take
        // 5 x 32 = 160 values.
        ASSERT_EQ(out.size(), 160u);
        ASSERT_EQ(taps.size(), 5u);
        double total = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            // Taps stand at 0, 32, 64, 96 and 128; the 31 values after each one are zero.
            if (i % 32 == 0) {
                EXPECT_EQ(out[i], taps[i / 32]) << i;
                EXPECT_EQ(taps[i / 32], raw[i / 32] / sum) << i;
                total += signedSum ? out[i] : std::fabs(out[i]);
            } else {
                EXPECT_EQ(out[i], 0.0) << i;
            }
        }
        // Each tap is rounded on division, so the total meets 1 only within a tolerance.
        EXPECT_NEAR(total, 1.0, 1e-12);
    }
}

TEST(QXDSOAPIEqualizersTest, FfeDesignOfTheCallersAxesRunsOnWholePeriods) {
    QXDSOAPI api;
    LoadRecord(api, 129);
    const std::vector<double> waveform = Waveform(129, 16384);
    // The eye axis covers both copies of the record and is constant, unlike a real time axis; the
    // phase is a copy of the held one.
    std::vector<double> eye(2 * 16384, 0.25), phase = api.patternPhase;
    std::vector<double> taps, recordTaps;
    const std::vector<double> out = api.GetFFEAutomaticCoefficients(eye, phase, waveform, 3, 1, true, taps);
    // The expected design starts from the waveform resampled with the caller's axes to 16383
    // samples, not from the 16384 passed in.
    const std::vector<double> raw = Filters().GenerateFFEAutomaticCoefficients(
        Resampled(waveform, eye, phase, -1), kRate, kPattern, 129, 3, 1, NRZ, false, false, 0.0);
    ASSERT_EQ(raw.size(), 3u);
    const double sum = raw[0] + raw[1] + raw[2];
    ASSERT_EQ(taps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(taps[i], raw[i] / sum);
    // One tap per UI puts the taps a full 129 samples apart, giving 3 x 129 = 387 values.
    EXPECT_EQ(out.size(), 3u * 129u);
    // The one-record form takes the held axes; here they give the same design.
    EXPECT_EQ(api.GetFFEAutomaticCoefficients(waveform, 3, 1, true, recordTaps), out);
    EXPECT_EQ(recordTaps, taps);
}

TEST(QXDSOAPIEqualizersTest, FfeOfNoTapsOrNoTapsPerUiIsEmptyAndLeavesTheTaps) {
    QXDSOAPI api;
    LoadRecord(api, 64);
    const std::vector<double> waveform = Waveform(64, kPattern * 64);
    // Zero and negative values are tried for each argument while the other stays valid, so each
    // check is exercised alone.
    for (const std::pair<int, int>& c : std::vector<std::pair<int, int>>{{0, 2}, {-1, 2}, {5, 0}, {5, -4}}) {
        std::vector<double> taps = {0.5, -0.5};
        EXPECT_TRUE(api.GetFFEAutomaticCoefficients(waveform, c.first, c.second, false, taps).empty());
        EXPECT_EQ(taps, (std::vector<double>{0.5, -0.5}));
    }
    // As many taps per UI as samples per UI: the taps follow each other.
    std::vector<double> taps;
    // The spacing is 64 / 64 = 1 sample, which leaves no room for zeros, so the spread kernel
    // equals the tap list.
    const std::vector<double> out = api.GetFFEAutomaticCoefficients(waveform, 4, 64, false, taps);
    EXPECT_EQ(taps.size(), 4u);
    EXPECT_EQ(out, taps);
}

TEST(QXDSOAPIEqualizersTest, AdaptiveFfeAndDfeEqualiseThePeriodAndWriteItBack) {
    QXDSOAPI api;
    LoadRecord(api, 16);
    // One period of 127 x 16 = 2032 samples, copied before the first call because each equaliser
    // replaces api.voltage.
    const std::vector<double> w(api.voltage.begin(), api.voltage.begin() + kPattern * 16);
    const std::vector<double> eye = api.eyeTime, phase = api.patternPhase, raw = api.rawVoltage;

    api.RunAndApplyAdaptiveFFE();
    // Nine taps at one per UI, spread over 16 samples each, make a kernel of 144 values.
    const std::vector<double> ffe = Filters().GetFFEAutomaticCoefficients(w, kRate, kPattern, 16, 9, 1, NRZ, false);
    ASSERT_EQ(ffe.size(), 9u * 16u);
    const std::vector<double> equalised = Convolution::CircularConv(w, ffe);
    EXPECT_EQ(api.voltage, TwoCopies(equalised));
    // The write-back replaces the voltages only; the record length, both axes and the raw copy
    // keep their values.
    EXPECT_EQ(api.recordLength, 16384);
    EXPECT_EQ(api.eyeTime, eye);
    EXPECT_EQ(api.patternPhase, phase);
    EXPECT_EQ(api.rawVoltage, raw);

    // Three estimated taps, the clock delay not used.
    api.RunAndApplyAdaptiveDFE();
    // The DFE starts from the FFE's result, because the two steps hand the period on through
    // api.voltage. Swapping the calls would change the expectation.
    const std::vector<double> dfe =
        Filters().ApplyDfe(equalised, kPattern, 16, kRate, 1.0, {0.0, 0.0, 0.0}, NRZ, false, false);
    EXPECT_EQ(api.voltage, TwoCopies(dfe));
    // Two taps give another result than three, so the equality above really pins the number of
    // taps.
    EXPECT_NE(dfe, Filters().ApplyDfe(equalised, kPattern, 16, kRate, 1.0, {0.0, 0.0}, NRZ, false, false));
    // Neither a delay of 250 nor a starting tap of 0.3 changes the outcome: with these flags only
    // the number of taps passed in matters.
    EXPECT_EQ(dfe, Filters().ApplyDfe(equalised, kPattern, 16, kRate, 250.0, {0.3, 0.0, 0.0}, NRZ, false, false));
    EXPECT_EQ(api.recordLength, 16384);
}

TEST(QXDSOAPIEqualizersTest, TdecqEqualizerRebuildsTheGaussianKernelOnlyForANewLength) {
    QXDSOAPI api;
    LoadRecord(api, 16);
    api.tdecqParams.samplesPerUi = 16;
    api.tdecqParams.patternLength = kPattern;
    api.tdecqParams.symbolRate = kRate;
    const std::vector<double> waveform = Waveform(16, kPattern * 16);

    const std::vector<double> eq = api.GenerateTdecqEqualizer(waveform, {true, 7});
    // The kernel is as long as the waveform, 2032 samples, and that length decides later whether
    // it is rebuilt.
    const std::vector<double> kernel = Filters::GetGaussianFilter(kRate, 80.0, 16, kPattern * 16, false, 0.2, 50.0);
    EXPECT_EQ(api.gaussianKernel, kernel);
    // Copied after the call so that it already carries the symbol flag and tap count the call
    // stored. The stored equaliser is cleared so the direct run does not start from the result it
    // is meant to confirm.
    TDECQPARAMS direct = api.tdecqParams;
    direct.equalizerTaps.clear();
    const std::vector<double> expected = EyeMeasurements().GenerateTdecqEqualizer(waveform, direct, kernel);
    EXPECT_EQ(eq, expected);
    EXPECT_EQ(eq.size(), waveform.size());
    EXPECT_EQ(api.tdecqParams.equalizerTaps, eq);
    EXPECT_EQ(api.tdecqParams.equalizerLength, direct.equalizerLength);
    EXPECT_TRUE(api.tdecqParams.useGivenSymbols);
    EXPECT_EQ(api.tdecqParams.tapCount, 7);

    // The same length reuses the held kernel, whatever it holds.
    std::vector<double> marker(waveform.size(), 0.0);
    // A single 1 followed by zeros differs from the Gaussian kernel, so finding it unchanged after
    // the call shows that nothing was rebuilt.
    marker[0] = 1.0;
    api.gaussianKernel = marker;
    const std::vector<double> again = api.GenerateTdecqEqualizer(waveform, {false, 5});
    EXPECT_EQ(api.gaussianKernel, marker);
    TDECQPARAMS second = api.tdecqParams;
    EXPECT_EQ(again, EyeMeasurements().GenerateTdecqEqualizer(waveform, second, marker));
    EXPECT_FALSE(api.tdecqParams.useGivenSymbols);
    EXPECT_EQ(api.tdecqParams.tapCount, 5);

    // Half the length: the kernel is rebuilt for it.
    const std::vector<double> half(waveform.begin(), waveform.begin() + 1016);
    api.GenerateTdecqEqualizer(half, {false, 5});
    // 1016 = 127 x 8 samples no longer match the 2032 of the marker, so the marker gives way to a
    // fresh Gaussian kernel.
    EXPECT_EQ(api.gaussianKernel, Filters::GetGaussianFilter(kRate, 80.0, 16, 1016, false, 0.2, 50.0));

    // A tap count the record cannot hold: no equaliser, nothing sized for it.
    EXPECT_TRUE(api.GenerateTdecqEqualizer(half, {false, std::numeric_limits<int>::max()}).empty());
    // The equaliser held from the previous call must go as well, or a caller reading the
    // parameters would take it for the result of this one.
    EXPECT_TRUE(api.tdecqParams.equalizerTaps.empty());
    EXPECT_EQ(api.tdecqParams.equalizerLength, 0);
}

}  // namespace
