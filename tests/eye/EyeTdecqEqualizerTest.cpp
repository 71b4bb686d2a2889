#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "signal/Convolution.h"

namespace {

// PAM4 symbols 2·b[i] + b[i + 37] of the library's order-7 PRBS b.
std::string Pam4Prbs7()
{
    const std::string b = PRBS::GetIdealPrbsSequenceNRZ(127);
    std::string s;
    for (int i = 0; i < 127; ++i) {
        s.push_back(static_cast<char>('0' + 2 * (b[static_cast<size_t>(i)] - '0') +
                                      (b[static_cast<size_t>((i + 37) % 127)] - '0')));
    }
    return s;
}

std::vector<double> Levels(const std::string& symbols, int samplesPerUi)
{
    return PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-0.3, 0.3, symbols, samplesPerUi, PAM4);
}

class EyeTdecqEqualizer : public ::testing::Test {
protected:
    void SetUp() override { eye->signalCoding = PAM4; }
    std::unique_ptr<EyeMeasurements> eye = std::make_unique<EyeMeasurements>();
};

TEST(TdecqSettings, DefaultsAreTheDocumentedValues)
{
    const TDECQPARAMS p;
    EXPECT_EQ(p.oma, 0.0);
    EXPECT_EQ(p.symbolRate, 10.0);
    EXPECT_EQ(p.eyeStart, 0.5);
    EXPECT_FALSE(p.thresholdAdjust);
    EXPECT_EQ(p.scopeNoise, 0.0);
    EXPECT_EQ(p.noiseToRemove, 0.0);
    EXPECT_FALSE(p.optionFlag);
    EXPECT_FALSE(p.subtractNoise);
    EXPECT_FALSE(p.configurationFlag);
    EXPECT_FALSE(p.useGivenSymbols);
    EXPECT_EQ(p.patternLength, 127);
    EXPECT_EQ(p.samplesPerUi, 128);
    EXPECT_EQ(p.tapCount, 5);
    EXPECT_EQ(p.bandwidthFactor, 0.75);
    EXPECT_TRUE(p.symbolText.empty());
    EXPECT_TRUE(p.equalizerTaps.empty());
    EXPECT_EQ(p.equalizerLength, 0);
    EXPECT_FALSE(p.doubledQPattern);
}

TEST_F(EyeTdecqEqualizer, TapsAreSpreadToTheSampleGridAndNormalised)
{
    // 25 given symbols, 4 samples per UI, a smeared record.
    TDECQPARAMS settings;
    settings.symbolText = Pam4Prbs7().substr(0, 25);
    settings.patternLength = 65535;
    settings.useGivenSymbols = true;
    settings.samplesPerUi = 4;
    settings.tapCount = 5;
    const std::vector<double> record =
        Convolution::CircularConv(Levels(settings.symbolText, 4), {0.6, 0.25, 0.1, 0.05});
    ASSERT_EQ(record.size(), 100u);
    const std::vector<double> e = eye->GenerateTdecqEqualizer(record, settings, {1.0});
    ASSERT_EQ(e.size(), 100u);
    EXPECT_EQ(settings.equalizerLength, 100);
    double sum = 0.0;
    bool anyTap = false;
    for (size_t i = 0; i < e.size(); ++i) {
        sum += e[i];
        if (i % 4 == 0 && i <= 16) {
            anyTap = anyTap || e[i] != 0.0;
        } else {
            EXPECT_EQ(e[i], 0.0) << i;
        }
    }
    EXPECT_TRUE(anyTap);
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST_F(EyeTdecqEqualizer, DesignedEqualiserOpensAnEyeClosedByIntersymbolInterference)
{
    const std::string symbols = Pam4Prbs7();
    const int sps = 8;
    const std::vector<double> ideal = Levels(symbols, sps);
    // One UI of post-cursor at 40 %.
    std::vector<double> channel(static_cast<size_t>(sps + 1), 0.0);
    channel[0] = 0.6;
    channel[static_cast<size_t>(sps)] = 0.4;
    const std::vector<double> period = Convolution::CircularConv(ideal, channel);
    std::vector<double> record = period;
    record.insert(record.end(), period.begin(), period.end());

    TDECQPARAMS settings;
    settings.samplesPerUi = sps;
    const std::vector<double> out = eye->GenerateAndApplyTdecqEqualizer(record, settings, {1.0});
    ASSERT_EQ(out.size(), record.size());
    ASSERT_EQ(settings.equalizerTaps.size(), period.size());
    EXPECT_EQ(settings.equalizerLength, static_cast<int>(period.size()));
    for (size_t i = 0; i < period.size(); ++i) {
        ASSERT_EQ(out[period.size() + i], out[i]);
    }
    // Residual intersymbol interference at the UI centres, against the best
    // scaled and shifted copy of the ideal signal.
    auto residual = [&](const std::vector<double>& w) {
        double best = 1e9;
        for (size_t lag = 0; lag < period.size(); lag += sps) {
            double num = 0.0, den = 0.0;
            for (size_t i = sps / 2; i < period.size(); i += sps) {
                const double x = ideal[(i + period.size() - lag) % period.size()];
                num += x * w[i];
                den += x * x;
            }
            const double gain = num / den;
            double err = 0.0;
            for (size_t i = sps / 2; i < period.size(); i += sps) {
                const double d = w[i] - gain * ideal[(i + period.size() - lag) % period.size()];
                err += d * d;
            }
            best = std::min(best, err);
        }
        return best;
    };
    EXPECT_LT(residual(out), 0.1 * residual(period));

    // The stored equaliser is reused as it is.
    settings.equalizerTaps.assign(period.size(), 0.0);
    settings.equalizerTaps[0] = 1.0;
    const std::vector<double> identity = eye->GenerateAndApplyTdecqEqualizer(record, settings, {1.0});
    ASSERT_EQ(identity.size(), record.size());
    for (size_t i = 0; i < record.size(); ++i) {
        EXPECT_NEAR(identity[i], record[i], 1e-6) << i;
    }
}

TEST_F(EyeTdecqEqualizer, GivenSymbolsDesignTheEqualiserOfTheDetectedPattern)
{
    // One period through a channel with a 40 % post-cursor: the given
    // symbols (pattern length 65535) are the pattern the detection finds, so
    // both design the same taps over the same 127-symbol period.
    const std::string symbols = Pam4Prbs7();
    const int sps = 8;
    std::vector<double> channel(static_cast<size_t>(sps + 1), 0.0);
    channel[0] = 0.6;
    channel[static_cast<size_t>(sps)] = 0.4;
    const std::vector<double> period = Convolution::CircularConv(Levels(symbols, sps), channel);
    const std::vector<double> detected =
        eye->GenerateTDECQAutomaticCoefficients(period, {1.0}, "", 127, sps, 5, false, false);
    const std::vector<double> given =
        eye->GenerateTDECQAutomaticCoefficients(period, {1.0}, symbols, 65535, sps, 5, true, false);
    ASSERT_EQ(detected.size(), 5u);
    ASSERT_EQ(given.size(), 5u);
    EXPECT_GT(detected[0], 1.5);  // the inverse of the channel's main cursor
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(given[i], detected[i], 1e-9) << i;
    }
}

TEST_F(EyeTdecqEqualizer, NoPatternGivesZeroTaps)
{
    // Fewer samples than symbols: no pattern is found.
    const std::vector<double> tooShort(10, 0.2);
    EXPECT_EQ(eye->GenerateTDECQAutomaticCoefficients(tooShort, {1.0}, "", 127, 4, 5, false, false),
              std::vector<double>(5, 0.0));
    // Given symbols whose ideal signal is shorter than the record.
    const std::vector<double> record = Levels(Pam4Prbs7(), 4);
    EXPECT_EQ(eye->GenerateTDECQAutomaticCoefficients(record, {1.0}, "0123", 65535, 4, 5, true, false),
              std::vector<double>(5, 0.0));
    EXPECT_EQ(eye->GenerateTDECQAutomaticCoefficients(record, {1.0}, "", 65535, 4, 5, true, false),
              std::vector<double>(5, 0.0));
    EXPECT_TRUE(eye->GenerateTDECQAutomaticCoefficients(record, {1.0}, "", 127, 4, 0, false, false).empty());

    // The equaliser of zero taps stays zero rather than becoming 0/0.
    TDECQPARAMS settings;
    settings.samplesPerUi = 4;
    settings.tapCount = 2;
    const std::vector<double> e = eye->GenerateTdecqEqualizer(tooShort, settings, {1.0});
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(settings.equalizerLength, 10);
    for (double v : e) {
        ASSERT_EQ(v, 0.0);
    }
}

TEST_F(EyeTdecqEqualizer, RecordShorterThanTheSpreadTapsGivesNoEqualiser)
{
    // The record must hold tapCount x samples per UI values; a hostile tap
    // count is refused before anything is sized for it.
    const struct {
        int tapCount, samplesPerUi;
        size_t recordSize;
    } cases[] = {{5, 4, 19}, {3, 4, 10}, {std::numeric_limits<int>::max(), 128, 1000},
                 {std::numeric_limits<int>::max(), 0, 1000}, {std::numeric_limits<int>::max(), -5, 1000}};
    for (const auto& c : cases) {
        TDECQPARAMS settings;
        settings.samplesPerUi = c.samplesPerUi;
        settings.tapCount = c.tapCount;
        settings.equalizerLength = 7;
        EXPECT_TRUE(eye->GenerateTdecqEqualizer(std::vector<double>(c.recordSize, 0.2), settings, {1.0}).empty())
            << c.tapCount << " x " << c.samplesPerUi;
        EXPECT_EQ(settings.equalizerLength, 0);
    }
}

TEST_F(EyeTdecqEqualizer, PeriodShorterThanTheSpreadTapsIsLeftUnequalised)
{
    // Two periods of 19 samples cannot hold 5 taps 4 samples apart: with no
    // equaliser the record comes back as it is, not as zeros.
    std::vector<double> record;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 19; ++i) {
            record.push_back(0.1 * (i % 4) - 0.15);
        }
    }
    TDECQPARAMS settings;
    settings.samplesPerUi = 4;
    settings.tapCount = 5;
    EXPECT_EQ(eye->GenerateAndApplyTdecqEqualizer(record, settings, {1.0}), record);
    EXPECT_TRUE(settings.equalizerTaps.empty());
    EXPECT_EQ(settings.equalizerLength, 0);
}

TEST_F(EyeTdecqEqualizer, IdentityEqualiserHasNoNoiseEnhancement)
{
    TDECQPARAMS settings;
    settings.symbolRate = 26.5625;
    settings.samplesPerUi = 16;
    settings.equalizerTaps = {1.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_NEAR(eye->CalculateCeq(settings, 2032, 5), 1.0, 1e-6);
    // A length above the real tap count reads zeros past the taps.
    EXPECT_NEAR(eye->CalculateCeq(settings, 2032, 4000), 1.0, 1e-6);
    // A negative length from the host settings holds no taps.
    EXPECT_NEAR(eye->CalculateCeq(settings, 2032, -1), 1.0, 1e-6);
    EXPECT_NEAR(eye->CalculateCeq(settings, 2032, std::numeric_limits<int>::min()), 1.0, 1e-6);
    EXPECT_TRUE(std::isnan(eye->CalculateCeq(settings, 0, 5)));

    // A peaking equaliser with taps one UI apart amplifies the noise.
    settings.equalizerTaps.assign(17, 0.0);
    settings.equalizerTaps[0] = 1.6;
    settings.equalizerTaps[16] = -0.6;
    EXPECT_GT(eye->CalculateCeq(settings, 2032, 17), 1.2);
}

}  // namespace
