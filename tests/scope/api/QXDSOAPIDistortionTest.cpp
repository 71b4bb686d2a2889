// Harmonic and intermodulation distortion on demand, and the repeating factor
// of a pattern word.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The record's spectrum prepared as the host path prepares it.
void HoldSpectrum(QXDSOAPI& api, const std::vector<double>& record, double rate, int patternLength) {
    api.voltage = record;
    api.recordLength = static_cast<int>(record.size());
    api.configuration.dataRate = rate;
    api.configuration.patternLength = patternLength;
    api.InitializeFFT();
}

// n samples of sum a_k cos(2 pi bin_k i / n).
std::vector<double> Tones(int n, const std::vector<std::pair<int, double>>& tones) {
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        for (const auto& t : tones) {
            y[static_cast<size_t>(i)] += t.second * std::cos(2.0 * kPi * t.first * i / n);
        }
    }
    return y;
}

TEST(QXDSOAPIDistortion, RepeatingFactorOfPatternWords) {
    const struct {
        unsigned long word;
        int factor;
    } cases[] = {
        {0x0000000000000000ul, 64}, {0xFFFFFFFFFFFFFFFFul, 64}, {0xAAAAAAAAAAAAAAAAul, 32},
        {0xCCCCCCCCCCCCCCCCul, 16}, {0x00FF00FF00FF00FFul, 4},  {0x0123456701234567ul, 2},
        {0x0123456789ABCDEFul, 1},  {0x9249249249249249ul, 1},  // period 3
        {0x8000000080000000ul, 2},  {0x8080808080808080ul, 8},
    };
    QXDSOAPI api;
    for (const auto& c : cases) {
        EXPECT_EQ(api.GetRepeatingFactor(c.word), c.factor) << std::hex << c.word;
    }
}

TEST(QXDSOAPIDistortion, ThdOfTheHeldSpectrumAtThePatternLengthBin) {
    QXDSOAPI api;
    EXPECT_EQ(api.GetTHD(2, THD_ODD_HARMONICS), DBL_MIN);  // no spectrum yet

    const int n = 128;
    HoldSpectrum(api, Tones(n, {{8, 1.0}, {16, 0.2}, {24, 0.1}, {40, 0.05}}), 10.0, 8);
    const struct {
        int harmonics;
        int mode;
        double percent;
    } cases[] = {
        {2, THD_ODD_HARMONICS, 100.0 * std::sqrt(0.01 + 0.0025)},  // bins 24 and 40
        {1, THD_EVEN_HARMONICS, 20.0},                              // bin 16
        {2, THD_ALL_FROM_SECOND, 100.0 * std::sqrt(0.04 + 0.01)},  // bins 16 and 24
        {1, THD_ALL_FROM_THIRD, 10.0},
        {1, 5, 10.0},  // any other mode sums from the 3rd
        {0, THD_ODD_HARMONICS, 0.0},
        {8, THD_ODD_HARMONICS, DBL_MIN},  // the 17th harmonic lies beyond the spectrum
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(api.GetTHD(c.harmonics, static_cast<E_THD_MODE>(c.mode)), c.percent, 1e-3)
            << c.harmonics << " harmonics, mode " << c.mode;
    }
    EXPECT_NEAR(api.GetTHD(2, THD_ODD_HARMONICS), 11.1803, 1e-4);
}

TEST(QXDSOAPIDistortion, PatternThdTakesItsFundamentalFromClockModeAndPatternLength) {
    // A record of 256 samples with its fundamental at the expected bin and a
    // third harmonic of a tenth: 10 % only when the operation picks that bin.
    const struct {
        int clockMode;
        int patternLength;
        unsigned long word;
        int bin;
    } cases[] = {
        {3, 127, 0xAAAAAAAAAAAAAAAAul, 32},
        {3, 127, 0x0123456789ABCDEFul, 1},
        {0, 127, 0xAAAAAAAAAAAAAAAAul, 63},
        {2, 20, 0, 10},
        {0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        QXDSOAPI api;
        api.configuration.clockMode = static_cast<E_CLOCK_MODE>(c.clockMode);
        api.configuration.patternLength = c.patternLength;
        api.configuration.patternProcessing = true;  // transform the given record
        const int n = 512;
        std::vector<double> times(n);
        for (int i = 0; i < n; ++i) times[static_cast<size_t>(n - 1 - i)] = i;  // sorted on the way in
        std::vector<double> values = Tones(n, {{c.bin, 1.0}, {3 * c.bin, 0.1}});
        std::reverse(values.begin(), values.end());
        EXPECT_NEAR(api.GetTHD(times, values, c.word, 1, THD_ODD_HARMONICS, false), 10.0, 1e-3)
            << "clock mode " << c.clockMode << ", pattern length " << c.patternLength;
    }
}

TEST(QXDSOAPIDistortion, IntermodulationOfTwoTones) {
    QXDSOAPI api;
    const _IMDResult none = api.GetIMD(3, 1.0, 1.2);  // no spectrum yet
    EXPECT_EQ(none.lower, DBL_MIN);

    // R = 10 Gb/s, N = 100: bins 0.1 GHz apart; tones at bins 10 and 12,
    // third-order products at bins 8 and 14.
    const int n = 128;
    HoldSpectrum(api, Tones(n, {{10, 1.0}, {12, 1.0}, {8, 0.01}, {14, 0.01}}), 10.0, 100);
    const struct {
        int order;
        double f1, f2;
        double db;  // all three results; DBL_MIN when impossible
    } cases[] = {
        {3, 1.0, 1.2, 40.0}, {1, 1.0, 1.2, 0.0},       {2, 1.0, 1.2, DBL_MIN}, {-3, 1.0, 1.2, DBL_MIN},
        {3, 1.05, 1.2, DBL_MIN},  // off the bin grid
        {3, 1.2, 1.0, DBL_MIN},   // f2 not above f1
        {5, 0.1, 1.2, DBL_MIN},   // the lower product falls below bin 0
        {3, 1.0, 3.0, DBL_MIN},   // the upper product beyond the spectrum
    };
    for (const auto& c : cases) {
        const _IMDResult r = api.GetIMD(c.order, c.f1, c.f2);
        for (double v : {r.lower, r.upper, r.combined}) {
            if (c.db == DBL_MIN) {
                EXPECT_EQ(v, DBL_MIN) << "order " << c.order << " at " << c.f1 << ", " << c.f2;
            } else {
                EXPECT_NEAR(v, c.db, 1e-3) << "order " << c.order;
            }
        }
    }
}

}  // namespace
