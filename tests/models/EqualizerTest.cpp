#include "models/GenerateTdecqEqualizerCoefficients/GenerateTdecqEqualizerCoefficients.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelClouds.h"

namespace {

std::vector<double> symbolValues(int n)
{
    std::vector<double> v;
    for (int s : ModelClouds::pam4Symbols(n)) {
        v.push_back(s - 1.5);
    }
    return v;
}

std::vector<double> design(std::vector<double> waveform, std::vector<double> symbols, int sps, int nTaps,
                           int waveformCount = -1, int symbolCount = -1)
{
    const int nSym = static_cast<int>(symbols.size());
    std::vector<double> taps(static_cast<size_t>(nTaps > 0 ? nTaps : 0) + 1, -999.0);
    GenerateTdecqEqualizerCoefficients(waveform.data(), waveformCount < 0 ? static_cast<int>(waveform.size()) : waveformCount,
                                       symbols.data(), symbolCount < 0 ? nSym : symbolCount, sps, nSym, nTaps,
                                       taps.data());
    EXPECT_EQ(taps.back(), -999.0) << "nothing written past nTaps values";
    taps.pop_back();
    return taps;
}

// Every sample of a unit interval holds noise except the one at the given
// 1-based phase, which holds the symbol value itself.
std::vector<double> cleanAtPhase(const std::vector<double>& symbols, int sps, int phase)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> noise(-2.0, 2.0);
    std::vector<double> w;
    for (double s : symbols) {
        for (int j = 1; j <= sps; ++j) {
            w.push_back(j == phase ? s : noise(gen));
        }
    }
    return w;
}

} // namespace

TEST(TdecqEqualizer, TriesThePhasesOfItsStep)
{
    const std::vector<double> y = symbolValues(63);
    struct Case {
        int sps;
        int phase;
        bool tried;
    };
    const Case cases[] = {
        {32, 1, true}, {32, 32, true},                     // every phase
        {33, 33, true}, {33, 31, true}, {33, 32, false},   // 1, 3, .., 33: 17 phases
        {128, 125, true}, {128, 126, false}, {128, 128, false}, {128, 5, true}, {128, 2, false},
    };
    for (const Case& c : cases) {
        const auto taps = design(cleanAtPhase(y, c.sps, c.phase), y, c.sps, 1);
        if (c.tried) {
            EXPECT_NEAR(taps[0], 1.0, 1e-12) << c.sps << " samples per UI, phase " << c.phase;
        } else {
            EXPECT_GT(std::fabs(taps[0] - 1.0), 0.05) << c.sps << " samples per UI, phase " << c.phase;
        }
    }
}

TEST(TdecqEqualizer, FlatSymbolWaveformGivesUnitTapAtDelayZero)
{
    const std::vector<double> y = symbolValues(127);
    std::vector<double> w;
    for (double s : y) {
        w.insert(w.end(), 8, s);
    }
    const auto taps = design(w, y, 8, 1);
    ASSERT_EQ(taps.size(), 1U);
    EXPECT_NEAR(taps[0], 1.0, 1e-13);
}

TEST(TdecqEqualizer, InvertsAMinimumPhaseChannel)
{
    // Received symbol i = y(i) + 0.5 y(i-1): the inverse is sum (-0.5)^k z^-k.
    const std::vector<double> y = symbolValues(127);
    const int n = static_cast<int>(y.size());
    std::vector<double> w;
    for (int i = 0; i < n; ++i) {
        const double v = y[i] + 0.5 * y[(i + n - 1) % n];
        w.insert(w.end(), 4, v);
    }
    const auto taps = design(w, y, 4, 7);
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(taps[k], std::pow(-0.5, k), 0.02) << "tap " << k;
    }
}

TEST(TdecqEqualizer, SquareSystemFitsExactly)
{
    // As many symbols as taps: the square path; the fit reproduces a delayed
    // copy of the symbols exactly.
    const std::vector<double> y{1.5, -0.5, 0.5};
    const std::vector<double> x{1.0, 0.25, -2.0};
    const auto taps = design(x, y, 1, 3);
    double worst = 1e9;
    for (int shift = -5; shift <= 6; ++shift) {
        double err = 0;
        for (int i = 0; i < 3; ++i) {
            double out = 0;
            for (int k = 0; k < 3; ++k) {
                out += taps[k] * x[(i - k + 3) % 3];
            }
            err = std::fmax(err, std::fabs(out - y[((i - shift) % 3 + 3) % 3]));
        }
        worst = std::fmin(worst, err);
    }
    EXPECT_LT(worst, 1e-12);
}

TEST(TdecqEqualizer, CountsAreClampedToTheWorkingSizes)
{
    const std::vector<double> y = symbolValues(31);
    std::vector<double> w;
    for (double s : y) {
        w.insert(w.end(), 4, s + 0.1 * s * s);
    }
    const auto exact = design(w, y, 4, 3);
    std::vector<double> longer = w;
    longer.insert(longer.end(), 500, 1e6);
    std::vector<double> moreSymbols = y;
    moreSymbols.insert(moreSymbols.end(), 50, -1e6);
    std::vector<double> taps(3, 0.0);
    GenerateTdecqEqualizerCoefficients(longer.data(), static_cast<int>(longer.size()), moreSymbols.data(),
                                       static_cast<int>(moreSymbols.size()), 4, 31, 3, taps.data());
    EXPECT_EQ(taps, exact);

    // Fewer values: the rest reads 0.0.
    std::vector<double> padded(w.begin(), w.begin() + 60);
    padded.resize(w.size(), 0.0);
    EXPECT_EQ(design(w, y, 4, 3, 60), design(padded, y, 4, 3));

    // No phase to try, or no taps: zeros, nothing written.
    EXPECT_EQ(design(w, y, 0, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(design(w, y, -4, 2), (std::vector<double>{0, 0}));
    EXPECT_TRUE(design(w, y, 4, 0).empty());
    EXPECT_EQ(design({}, {}, 4, 2), (std::vector<double>{0, 0}));
    // So many taps that the normal equations exceed the int32 element range:
    // no fit, zeros.
    const auto many = design({1, 2, 3}, {1, 2, 3}, 1, 30000);
    EXPECT_EQ(many, std::vector<double>(30000, 0.0));
    // Huge samples per UI with a short waveform stays inside the caller's arrays.
    EXPECT_EQ(design(w, y, 1 << 20, 1, 16, 31).size(), 1U);
}

TEST(TdecqEqualizer, DelaysRunFromOneMinusTwoTapsToTwoTaps)
{
    // One tap: the delays are -1, 0, 1 and 2 symbols, so a waveform that is
    // the symbols delayed by 2 fits exactly and one advanced by 2 does not.
    const std::vector<double> y = symbolValues(127);
    const int n = static_cast<int>(y.size());
    for (int delay : {-1, 1, 2, -2, 3}) {
        std::vector<double> w;
        for (int i = 0; i < n; ++i) {
            w.insert(w.end(), 4, y[static_cast<size_t>(((i - delay) % n + n) % n)]);
        }
        const auto taps = design(w, y, 4, 1);
        if (delay >= -1 && delay <= 2) {
            EXPECT_NEAR(taps[0], 1.0, 1e-12) << "delay " << delay;
        } else {
            EXPECT_GT(std::fabs(taps[0] - 1.0), 0.5) << "delay " << delay;
        }
    }
}
