#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kM = 4;
constexpr int kN = 127;

// PAM4 symbols 2·b[i] + b[i + 37] of the library's order-7 PRBS b: a pattern
// the PAM4 pattern recovery finds.
std::string Pam4Prbs7()
{
    const std::string b = PRBS::GetIdealPrbsSequenceNRZ(127);
    std::string s;
    for (int i = 0; i < kN; ++i) {
        const int msb = b[static_cast<size_t>(i)] - '0';
        const int lsb = b[static_cast<size_t>((i + 37) % kN)] - '0';
        s.push_back(static_cast<char>('0' + 2 * msb + lsb));
    }
    return s;
}

// Two copies of the ideal signal at -1, -1/3, 1/3, 1.
std::vector<double> TwoPeriods(const std::string& symbols, int samplesPerUi)
{
    std::vector<double> one =
        PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-1.0, 1.0, symbols, samplesPerUi, PAM4);
    std::vector<double> w = one;
    w.insert(w.end(), one.begin(), one.end());
    return w;
}

class EyeIeee : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<EyeMeasurements> eye = std::make_unique<EyeMeasurements>();
};

// Parameter: the symbols are given (true) or recovered from the waveform.
TEST_P(EyeIeee, NoiseFreeFitGivesAUnitPulseAndNoError)
{
    const bool given = GetParam();
    const std::string symbols = Pam4Prbs7();
    const std::vector<double> waveform = TwoPeriods(symbols, kM);
    std::vector<double> pulse, error;
    eye->LinearFitProcedure(kM, kN, waveform, pulse, error, given ? symbols : "", given, false);
    ASSERT_EQ(pulse.size(), 56u);
    ASSERT_EQ(error.size(), static_cast<size_t>(kM * kN));
    for (double e : error) {
        ASSERT_NEAR(e, 0.0, 1e-9);
    }
    size_t first = 0;
    while (first < pulse.size() && std::fabs(pulse[first] - 1.0) > 1e-9) {
        ++first;
    }
    ASSERT_LE(first + 4, pulse.size());
    for (size_t i = 0; i < pulse.size(); ++i) {
        const bool inPulse = i >= first && i < first + 4;
        EXPECT_NEAR(pulse[i], inPulse ? 1.0 : 0.0, 1e-9) << i;
    }

    double vf = 0.0;
    eye->CalculateSteadyStateVoltage_IEEE(kM, kN, waveform, symbols, given, false, vf);
    EXPECT_NEAR(vf, 1.0, 1e-9);
    double sndr = 0.0;
    eye->CalculateSNDR_IEEE(kM, kN, waveform, symbols, 0.01, given, false, sndr);
    EXPECT_NEAR(sndr, 10.0 * std::log10(1.0 / 1e-4), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(SymbolSource, EyeIeee, ::testing::Bool());

TEST(EyeIeeeFit, ShortPeriodIsResampledToTheSymbolGrid)
{
    EyeMeasurements eye;  // no record stored: the resampler still runs
    const std::string symbols = Pam4Prbs7();
    std::vector<double> one = TwoPeriods(symbols, kM);
    one.resize(one.size() / 2 - 3);
    std::vector<double> waveform = one;
    waveform.insert(waveform.end(), one.begin(), one.end());
    std::vector<double> pulse, error;
    eye.LinearFitProcedure(kM, kN, waveform, pulse, error, symbols, true, false);
    EXPECT_EQ(pulse.size(), 56u);
    EXPECT_EQ(error.size(), static_cast<size_t>(kM * kN));
}

TEST(EyeIeeeFit, UnfittableInputsLeaveTheOutputsAlone)
{
    EyeMeasurements eye;
    const std::string symbols = Pam4Prbs7();
    const std::vector<double> waveform = TwoPeriods(symbols, kM);
    struct Case {
        const char* what;
        int m;
        int n;
        std::vector<double> waveform;
        std::string symbols;
    };
    const Case cases[] = {
        {"fewer symbols than fit rows", kM, 14, TwoPeriods(symbols.substr(0, 14), kM), symbols.substr(0, 14)},
        {"no samples per UI", 0, kN, waveform, symbols},
        {"symbol text too short", kM, kN, waveform, symbols.substr(0, 100)},
        {"not a PAM4 symbol", kM, kN, waveform, std::string(kN, '7')},
        {"empty waveform", kM, kN, {}, symbols},
    };
    for (const Case& c : cases) {
        std::vector<double> pulse, error;
        eye.LinearFitProcedure(c.m, c.n, c.waveform, pulse, error, c.symbols, true, false);
        EXPECT_TRUE(pulse.empty()) << c.what;
        EXPECT_TRUE(error.empty()) << c.what;
        double vf = 0.0, sndr = 0.0;
        eye.CalculateSteadyStateVoltage_IEEE(c.m, c.n, c.waveform, c.symbols, true, false, vf);
        eye.CalculateSNDR_IEEE(c.m, c.n, c.waveform, c.symbols, 0.01, true, false, sndr);
        EXPECT_TRUE(std::isnan(vf)) << c.what;
        EXPECT_TRUE(std::isnan(sndr)) << c.what;
    }
}

// 40 symbols: six '3' at 10..15, eight '0' at 25..32, '1'/'2' elsewhere.
std::string RunPattern()
{
    std::string s;
    for (int i = 0; i < 40; ++i) {
        if (i >= 10 && i <= 15) {
            s.push_back('3');
        } else if (i >= 25 && i <= 32) {
            s.push_back('0');
        } else {
            s.push_back(i % 2 ? '1' : '2');
        }
    }
    return s;
}

class EyeOuterOma : public ::testing::Test {
protected:
    static constexpr int kT = 8;
    static constexpr double kLevels[4] = {0.1, 0.35, 0.6, 0.9};
    // Inside the run of 3s the samples carry a small ramp that shows which
    // samples the level window holds.
    static double Sample(const std::string& s, int i)
    {
        const int sym = i / kT;
        const double v = kLevels[s[static_cast<size_t>(sym)] - '0'];
        return (sym >= 10 && sym <= 15) ? v + 1e-4 * i : v;
    }
    void SetUp() override { eye->signalCoding = PAM4; }
    std::unique_ptr<EyeMeasurements> eye = std::make_unique<EyeMeasurements>();
};

TEST_F(EyeOuterOma, LevelWindowsAreTheMiddleTwoUnitIntervalsOfTheLongestRuns)
{
    const std::string s = RunPattern();
    std::vector<double> values;
    for (int i = 0; i < 40 * kT; ++i) {
        values.push_back(Sample(s, i));
    }
    const std::vector<double> reference(values.size(), 0.0);
    double three = 0.0, zero = 0.0;
    const double oma = eye->CalculateOuterOma_IEEE(three, zero, reference, reference, values, true, kT, 40, false,
                                                   false, false, true, s, {}, false, false);
    // Window of the '3' run: symbols 12 and 13, samples 96..111 of the record
    // aligned to the ideal signal, which the correlation places one sample
    // later than the record itself (samples 95..110).
    double ramp = 0.0;
    for (int i = 95; i <= 110; ++i) {
        ramp += 1e-4 * i;
    }
    EXPECT_NEAR(three, 0.9 + ramp / 16, 1e-12);
    EXPECT_NEAR(zero, 0.1, 1e-12);
    EXPECT_NEAR(oma, three - zero, 1e-15);

    // The alternate record is used whole, whatever the length reference says;
    // an inverted record is turned back around its mean.
    std::vector<double> inverted = values;
    const double mean = MathFunctions::Average(values);
    for (double& v : inverted) {
        v = 2 * mean - v;
    }
    double three2 = 0.0, zero2 = 0.0;
    const double oma2 = eye->CalculateOuterOma_IEEE(three2, zero2, std::vector<double>(10, 0.0), reference, {},
                                                    true, kT, 40, false, false, true, true, s, inverted, true,
                                                    false);
    EXPECT_NEAR(oma2, oma, 1e-9);
}

TEST_F(EyeOuterOma, UnmeasurableRecordsGiveNaN)
{
    const std::string s = RunPattern();
    std::vector<double> values(40 * kT, 0.5);
    const std::vector<double> reference(values.size(), 0.0);
    struct Case {
        const char* what;
        int n;
        std::vector<double> values;
        std::string symbols;
    };
    const Case cases[] = {
        {"no symbols per period", 0, values, s},
        {"symbol text shorter than the period", 40, values, s.substr(0, 20)},
        {"no samples", 40, {}, s},
        {"fewer samples than the ideal signal", 40, std::vector<double>(100, 0.5), s},
    };
    for (const Case& c : cases) {
        double three = 0.0, zero = 0.0;
        const double oma = eye->CalculateOuterOma_IEEE(three, zero, reference, reference, c.values, true, kT, c.n,
                                                       false, false, false, true, c.symbols, {}, false, false);
        EXPECT_TRUE(std::isnan(oma)) << c.what;
        EXPECT_TRUE(std::isnan(three)) << c.what;
        EXPECT_TRUE(std::isnan(zero)) << c.what;
    }
}

}  // namespace
