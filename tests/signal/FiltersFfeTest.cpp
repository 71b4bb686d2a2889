/*
 * Checks the equalizer tap design and the normalizing filter of Filters on synthetic 127-symbol
 * NRZ captures. A capture starts as a rotated PRBS7 pattern, is rendered to volts and is usually
 * slowed by a Gaussian filter, so that the design has intersymbol interference to correct.
 * Returned taps are either inspected directly or convolved circularly with the capture, after
 * which the levels are measured at the sampling phase where they spread least. Inputs that the
 * designs refuse must come back as empty vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "signal/Convolution.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"
#include "signal/PRBS.h"
#include "support/Waveforms.h"

namespace {

constexpr int kLength = 127;

std::vector<int> Prbs7Bits()
{
    std::vector<int> bits;
    for (char c : PRBS::GetIdealPrbsSequenceNRZ(127)) {
        bits.push_back(c - '0');
    }
    // Starting 17 symbols into the period keeps the capture from lining up with the ideal
    // sequence, so a design that skipped the alignment would not get good taps by luck.
    std::rotate(bits.begin(), bits.begin() + 17, bits.end());
    return bits;
}

testsupport::Waveform Nrz(int spu, double rate)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = spu;
    o.symbolRateGBd = rate;
    o.edgeFraction = 0.2;
    return testsupport::MakeNrz(Prbs7Bits(), o);
}

// The NRZ capture through a slow Gaussian channel.
std::vector<double> SlowNrz(int spu, double rate, double bandwidthGHz)
{
    std::vector<double> w = Nrz(spu, rate).volts;
    // The filter works in place on w; the edges then reach into neighbouring symbols, which is the
    // interference the taps have to undo.
    Filters::ApplyGaussianFilter(&w, rate, bandwidthGHz, spu);
    return w;
}

// Spread of the two levels at the best sampling phase, relative to their
// distance.
double LevelSpread(std::vector<double> w, int spu)
{
    // A PRBS7 period holds 64 ones and 63 zeros, so the average lies within about half a percent
    // of the midpoint between the levels and can serve as the decision threshold.
    const double threshold = MathFunctions::Average(w);
    double best = 1e9;
    for (int phase = 0; phase < spu; ++phase) {
        std::vector<double> upper, lower;
        for (size_t i = static_cast<size_t>(phase); i < w.size(); i += static_cast<size_t>(spu)) {
            (w[i] > threshold ? upper : lower).push_back(w[i]);
        }
        // A phase with all samples on one side has no level distance to divide by. If that holds
        // for every phase, the result stays at 1e9.
        if (upper.empty() || lower.empty()) {
            continue;
        }
        best = std::min(best, (MathFunctions::Std(upper) + MathFunctions::Std(lower)) /
                                  (MathFunctions::Average(upper) - MathFunctions::Average(lower)));
    }
    return best;
}

}  // namespace

TEST(FiltersFfe, CandidateDelaysStepByQuarterTapsAroundHalfTheSpan)
{
    using filters_internal::FfeCandidateDelays;
    // Three taps 8/2 = 4 samples apart span 12 samples, so the search starts at 6 and alternates
    // below and above it in steps of 4/4 = 1. The narrow search goes three steps each way, which
    // gives 7 candidates. The order is part of the expectation.
    EXPECT_EQ(FfeCandidateDelays(3, 8, 2, true), (std::vector<int>{6, 5, 7, 4, 8, 3, 9}));
    // Quarter-tap steps of 8/12 sample truncate towards zero.
    EXPECT_EQ(FfeCandidateDelays(3, 8, 3, true), (std::vector<int>{4, 4, 4, 3, 5, 2, 6}));
    // The wide search goes ten steps each way, hence 2·10 + 1 = 21 entries. The centre is 5·16/2 =
    // 40 and the step 16/4 = 4, so the last candidate is 80.
    const std::vector<int> wide = FfeCandidateDelays(5, 16, 1, false);
    ASSERT_EQ(wide.size(), 21u);
    EXPECT_EQ(wide.front(), 40);
    EXPECT_EQ(wide[1], 36);
    EXPECT_EQ(wide[2], 44);
    EXPECT_EQ(wide.back(), 40 + 10 * 4);
}

TEST(FiltersFfe, TapsSumToOneAndOpenTheEye)
{
    Filters filters;
    const double rate = 26.5625;
    const int spu = 16;
    const std::vector<double> w = SlowNrz(spu, rate, 9.0);
    for (bool narrow : {false, true}) {
        const std::vector<double> taps =
            filters.GenerateFFEAutomaticCoefficients(w, rate, kLength, spu, 7, 1, NRZ, false, narrow, 0.0);
        ASSERT_EQ(taps.size(), 7u);
        EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-12);
    }
    const std::vector<double> spread = filters.GetFFEAutomaticCoefficients(w, rate, kLength, spu, 7, 1, NRZ, false);
    // At one tap per UI each tap takes 16 entries, so the spread form has 112 and can be convolved
    // at the sample rate of the capture.
    ASSERT_EQ(spread.size(), 7u * spu);
    const double before = LevelSpread(w, spu);
    const double after = LevelSpread(Convolution::CircularConv(w, spread), spu);
    EXPECT_LT(after, before / 2) << before << " " << after;
}

TEST(FiltersFfe, SpreadTapsLieOneTapSpacingApart)
{
    Filters filters;
    const double rate = 26.5625;
    const std::vector<double> w = SlowNrz(8, rate, 12.0);
    const std::vector<double> taps =
        filters.GenerateFFEAutomaticCoefficients(w, rate, kLength, 8, 3, 2, NRZ, false, false, 0.0);
    const std::vector<double> spread = filters.GetFFEAutomaticCoefficients(w, rate, kLength, 8, 3, 2, NRZ, false);
    ASSERT_EQ(taps.size(), 3u);
    ASSERT_EQ(spread.size(), 12u);
    // With two taps per UI at 8 samples per UI the spacing is 4: the taps land on 0, 4 and 8, and
    // the entries between must be exactly zero.
    for (size_t i = 0; i < spread.size(); ++i) {
        if (i % 4 == 0) {
            EXPECT_EQ(spread[i], taps[i / 4]) << i;
        } else {
            EXPECT_EQ(spread[i], 0.0) << i;
        }
    }
}

TEST(FiltersFfe, ZeroBandwidthSelectsTheDefault)
{
    Filters filters;
    struct Case {
        double rate;
        double defaultGHz;
    };
    // The two rates lie on either side of 40 GHz, and the expected default differs: 40 GHz for the
    // lower rate, the symbol rate itself for the higher.
    for (const Case c : {Case{26.5625, 40.0}, Case{53.125, 53.125}}) {
        const std::vector<double> w = SlowNrz(8, c.rate, c.rate / 3);
        const auto design = [&](double bw) {
            return filters.GenerateFFEAutomaticCoefficients(w, c.rate, kLength, 8, 5, 1, NRZ, false, false, bw);
        };
        EXPECT_EQ(design(0.0), design(c.defaultGHz)) << c.rate;
        // Shows that the bandwidth does influence the taps; without this, the equality above would
        // also hold for a design that ignored it.
        EXPECT_NE(design(0.0), design(20.0)) << c.rate;
    }
}

TEST(FiltersFfe, RecordsOutsideTheDesignGiveNoTaps)
{
    Filters filters;
    const std::vector<double> w = SlowNrz(8, 26.5625, 12.0);
    // One UI is missing: 1008 samples instead of the 127·8 = 1016 of a full period.
    const std::vector<double> shorter(w.begin(), w.end() - 8);
    EXPECT_TRUE(filters.GenerateFFEAutomaticCoefficients(shorter, 26.5625, kLength, 8, 3, 1, NRZ, false, false, 0)
                    .empty());
    EXPECT_TRUE(filters.GetFFEAutomaticCoefficients(shorter, 26.5625, kLength, 8, 3, 1, NRZ, false).empty());
    EXPECT_TRUE(filters.GetFFEAutomaticCoefficients(w, 26.5625, kLength, 8, 0, 1, NRZ, false).empty());
    // Spread over 8 samples each, these taps would need 16 billion entries, beyond the range of a
    // 32-bit int, so the request has to be refused rather than sized.
    EXPECT_TRUE(filters.GetFFEAutomaticCoefficients(w, 26.5625, kLength, 8, 2000000000, 1, NRZ, false).empty());
    // Tap t + 127 at one tap per UI repeats tap t a period later.
    EXPECT_EQ(filters.GenerateFFEAutomaticCoefficients(w, 26.5625, kLength, 8, kLength, 1, NRZ, false, true, 0).size(),
              static_cast<size_t>(kLength));
    EXPECT_TRUE(
        filters.GenerateFFEAutomaticCoefficients(w, 26.5625, kLength, 8, kLength + 1, 1, NRZ, false, true, 0).empty());
    EXPECT_TRUE(filters.GetFFEAutomaticCoefficients(w, 26.5625, kLength, 8, 3, 0, NRZ, false).empty());
    // Sixteen taps per UI on 8 samples per UI would put them half a sample apart, finer than the
    // grid.
    EXPECT_TRUE(filters.GetFFEAutomaticCoefficients(w, 26.5625, kLength, 8, 3, 16, NRZ, false).empty());
}

namespace {

struct Capture {
    std::vector<double> volts;
    std::vector<double> timePs;  // the time axis in picoseconds
};

Capture NoisyNrz(int spu, double channelGHz)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = spu;
    o.edgeFraction = 0.2;
    o.noiseSigma = 0.002;
    const testsupport::Waveform w = testsupport::MakeNrz(Prbs7Bits(), o);
    Capture c{w.volts, w.time};
    for (double& t : c.timePs) {
        t *= 1e12;
    }
    // A bandwidth of 0 leaves the capture unfiltered. Otherwise the noise added by MakeNrz passes
    // through the channel together with the signal.
    if (channelGHz > 0.0) {
        Filters::ApplyGaussianFilter(&c.volts, o.symbolRateGBd, channelGHz, spu);
    }
    return c;
}

// Mean of the upper and the lower level at the sampling phase where they
// spread least.
void Levels(const std::vector<double>& w, int spu, double* upper, double* lower)
{
    // Samples are split at 0 V, so the waveform has to be centred beforehand.
    double best = 1e9;
    for (int phase = 0; phase < spu; ++phase) {
        std::vector<double> u, l;
        for (size_t i = static_cast<size_t>(phase); i < w.size(); i += static_cast<size_t>(spu)) {
            (w[i] > 0.0 ? u : l).push_back(w[i]);
        }
        const double spread = MathFunctions::Std(u) + MathFunctions::Std(l);
        // Without a phase that holds both levels the outputs keep the caller's values, so callers
        // must initialise them.
        if (!u.empty() && !l.empty() && spread < best) {
            best = spread;
            *upper = MathFunctions::Average(u);
            *lower = MathFunctions::Average(l);
        }
    }
}

}  // namespace

TEST(FiltersNormalizing, MapsTheCaptureOntoTheTargetLevels)
{
    Filters filters;
    const int spu = 16;
    const Capture c = NoisyNrz(spu, 18.0);
    // This string begins at the start of the sequence while the capture begins 17 symbols later,
    // so the design has to find the shift between them.
    const std::string symbols = PRBS::GetIdealPrbsSequenceNRZ(127);
    for (bool floorAndNoise : {false, true}) {
        const std::vector<double> kernel = filters.GenerateNormalizingFilter(
            c.volts, c.timePs, 26.5625, spu, kLength, 0.4, NRZ, symbols, true, false, false, floorAndNoise, 30);
        ASSERT_EQ(kernel.size(), static_cast<size_t>(kLength * spu));
        // Removing the mean puts the two levels on either side of the 0 V threshold in Levels and
        // keeps an offset from passing through the kernel into the result.
        std::vector<double> centred(c.volts);
        const double mean = MathFunctions::Average(centred);
        for (double& v : centred) {
            v -= mean;
        }
        double upper = 0.0, lower = 0.0;
        Levels(Convolution::CircularConv(centred, kernel), spu, &upper, &lower);
        EXPECT_NEAR(upper, 0.4, 0.02) << floorAndNoise;
        EXPECT_NEAR(lower, -0.4, 0.02) << floorAndNoise;
    }
}

TEST(FiltersNormalizing, TapsSitAnEighthUiApartOnTheCallersGrid)
{
    // At 64 samples per UI the design works at 32 and places tap c at c·8
    // samples; the zero-shift tap (160) lands 20 UI into the kernel.
    Filters filters;
    const int spu = 64;
    const Capture c = NoisyNrz(spu, 0.0);
    const std::vector<double> kernel =
        filters.GenerateNormalizingFilter(c.volts, c.timePs, 26.5625, spu, kLength, 0.4, NRZ,
                                          PRBS::GetIdealPrbsSequenceNRZ(127), true, false, false, false, 0);
    ASSERT_EQ(kernel.size(), static_cast<size_t>(kLength * spu));
    size_t peak = 0;
    for (size_t i = 0; i < kernel.size(); ++i) {
        if (std::fabs(kernel[i]) > std::fabs(kernel[peak])) {
            peak = i;
        }
    }
    const double peakUi = static_cast<double>(peak) / spu;
    // The bounds cover samples 1280 to 1311, which on the 8-sample tap spacing are taps 160 to
    // 163: the main tap may sit at zero shift or up to three taps after it.
    EXPECT_GE(peakUi, 20.0);
    EXPECT_LT(peakUi, 20.5);
}

TEST(FiltersNormalizing, PatternsTooShortForTheTapsGiveAnEmptyFilter)
{
    Filters filters;
    testsupport::WaveformOptions o;
    o.samplesPerUi = 16;
    const std::vector<int> bits = {0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1,
                                   0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0};  // 39 symbols
    const testsupport::Waveform w = testsupport::MakeNrz(bits, o);
    std::string symbols;
    // The symbol string is built from the same bits as the waveform, so pattern, record and
    // pattern length agree and the 39 symbols are what this case puts to the test.
    for (int b : bits) {
        symbols += static_cast<char>('0' + b);
    }
    std::vector<double> ps(w.time);
    for (double& t : ps) {
        t *= 1e12;
    }
    EXPECT_TRUE(filters.GenerateNormalizingFilter(w.volts, ps, 26.5625, 16, 39, 0.4, NRZ, symbols, true, false,
                                                  false, false, 0)
                    .empty());
    // Fewer than 8 samples per UI put every tap on one index.
    const Capture c = NoisyNrz(4, 0.0);
    EXPECT_TRUE(filters.GenerateNormalizingFilter(c.volts, c.timePs, 26.5625, 4, kLength, 0.4, NRZ,
                                                  PRBS::GetIdealPrbsSequenceNRZ(127), true, false, false, false, 0)
                    .empty());
    // A given pattern of the wrong length.
    const Capture good = NoisyNrz(16, 0.0);
    EXPECT_TRUE(filters.GenerateNormalizingFilter(good.volts, good.timePs, 26.5625, 16, kLength, 0.4, NRZ, "0101",
                                                  true, false, false, false, 0)
                    .empty());
}
