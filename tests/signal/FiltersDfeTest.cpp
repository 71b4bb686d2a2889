#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "signal/Filters.h"
#include "signal/PRBS.h"
#include "support/Waveforms.h"

namespace {

constexpr double kRate = 26.5625;
constexpr int kSpu = 8;
constexpr int kLength = 127;

std::vector<int> Prbs7Bits()
{
    std::vector<int> bits;
    for (char c : PRBS::GetIdealPrbsSequenceNRZ(127)) {
        bits.push_back(c - '0');
    }
    // Start somewhere inside the period.
    std::rotate(bits.begin(), bits.begin() + 40, bits.end());
    return bits;
}

std::vector<double> Nrz(double edgeFraction, double low = -0.2, double high = 0.3, int spu = kSpu)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = spu;
    o.symbolRateGBd = kRate;
    o.edgeFraction = edgeFraction;
    o.levels = {low, high};
    return testsupport::MakeNrz(Prbs7Bits(), o).volts;
}

// Rotation of b that equals a within tol, or -1.
int RotationOf(const std::vector<double>& a, const std::vector<double>& b, double tol)
{
    if (a.size() != b.size()) {
        return -1;
    }
    const size_t n = a.size();
    for (size_t s = 0; s < n; ++s) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            same = std::fabs(a[i] - b[(i + s) % n]) <= tol;
        }
        if (same) {
            return static_cast<int>(s);
        }
    }
    return -1;
}

// Spread of the two levels at the best sampling phase, relative to their
// distance: sum of both standard deviations over the difference of means.
double LevelSpread(const std::vector<double>& w)
{
    const double threshold = (MathFunctions::Max(const_cast<std::vector<double>&>(w)) +
                              MathFunctions::Min(const_cast<std::vector<double>&>(w))) /
                             2.0;
    double best = 1e9;
    for (int phase = 0; phase < kSpu; ++phase) {
        std::vector<double> upper, lower;
        for (size_t i = static_cast<size_t>(phase); i < w.size(); i += kSpu) {
            (w[i] > threshold ? upper : lower).push_back(w[i]);
        }
        if (upper.empty() || lower.empty()) {
            continue;
        }
        const double spread = (MathFunctions::Std(upper) + MathFunctions::Std(lower)) /
                              (MathFunctions::Average(upper) - MathFunctions::Average(lower));
        best = std::min(best, spread);
    }
    return best;
}

}  // namespace

TEST(FiltersDfe, IsiFreeWaveformGivesZeroWeightsAndComesBackAligned)
{
    Filters filters;
    const std::vector<double> w = Nrz(0.0);
    std::vector<double> taps(3, 9.0);
    double delay = 123.0;
    const std::vector<double> out = filters.GetApplyDfe(w, kLength, kSpu, kRate, delay, taps, NRZ, false);
    ASSERT_EQ(taps.size(), 3u);
    for (double t : taps) {
        EXPECT_NEAR(t, 0.0, 1e-6);
    }
    // The delay is a whole number of samples between -S/2 and S/2 - 1.
    const double step = 1000.0 / (kSpu * kRate);
    const double steps = delay / step;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_GE(steps, -kSpu / 2 - 1e-9);
    EXPECT_LE(steps, kSpu / 2 - 1 + 1e-9);
    // The output is the input, rotated, in the input's range.
    ASSERT_EQ(out.size(), w.size());
    EXPECT_GE(RotationOf(out, w, 1e-5), 0);
}

TEST(FiltersDfe, GivenZeroWeightsReturnTheAlignedInputInItsRange)
{
    Filters filters;
    const std::vector<double> w = Nrz(0.25);
    for (bool doubledQ : {false, true}) {
        const std::vector<double> out =
            filters.ApplyDfe(w, kLength, kSpu, kRate, 0.0, {0.0, 0.0}, NRZ, doubledQ, true);
        ASSERT_EQ(out.size(), w.size());
        EXPECT_GE(RotationOf(out, w, 1e-9), 0);
    }
    // The clock delay only moves the (zero) feedback.
    const std::vector<double> delayed = filters.ApplyDfe(w, kLength, kSpu, kRate, 30.0, {0.0}, NRZ, false, true);
    EXPECT_GE(RotationOf(delayed, w, 1e-9), 0);
}

TEST(FiltersDfe, OutputsKeepTheirPlaceAgainstTheIdealCrossing)
{
    // The ideal pattern is turned so that its first crossing lies between
    // samples 0 and 1. The capture is aligned one sample short of the
    // correlation lag, so with given weights it leads that crossing by one
    // sample (a level change between the last and the first sample); the
    // delay search aligns with the lag plus one, back onto the crossing.
    Filters filters;
    const std::vector<double> w = Nrz(0.0);
    const size_t n = w.size();
    const auto changes = [](const std::vector<double>& v, size_t a, size_t b) {
        return std::fabs(v[a] - v[b]) > 0.25;
    };
    const std::vector<double> given = filters.ApplyDfe(w, kLength, kSpu, kRate, 0.0, {0.0}, NRZ, false, true);
    ASSERT_EQ(given.size(), n);
    EXPECT_TRUE(changes(given, n - 1, 0));
    EXPECT_FALSE(changes(given, 0, 1));

    std::vector<double> taps(2, 0.0);
    double delay = 0.0;
    const std::vector<double> estimated = filters.GetApplyDfe(w, kLength, kSpu, kRate, delay, taps, NRZ, false);
    ASSERT_EQ(estimated.size(), n);
    EXPECT_FALSE(changes(estimated, n - 1, 0));
    EXPECT_TRUE(changes(estimated, 0, 1));
    EXPECT_EQ(RotationOf(estimated, given, 1e-5), static_cast<int>(n) - 1);
}

TEST(FiltersDfe, InvertedCaptureComesOutUpright)
{
    Filters filters;
    const std::vector<double> upright = Nrz(0.25);
    std::vector<double> inverted(upright);
    for (double& v : inverted) {
        v = 0.1 - v;  // levels swapped, range [-0.2, 0.3] kept
    }
    const std::vector<double> out =
        filters.ApplyDfe(inverted, kLength, kSpu, kRate, 0.0, {0.0}, NRZ, false, true);
    EXPECT_GE(RotationOf(out, upright, 1e-9), 0);
    EXPECT_LT(RotationOf(out, inverted, 1e-9), 0);
}

TEST(FiltersDfe, PostCursorIsRemoved)
{
    Filters filters;
    const std::vector<double> clean = Nrz(0.3);
    std::vector<double> isi(clean.size());
    const size_t n = clean.size();
    for (size_t i = 0; i < n; ++i) {
        isi[i] = clean[i] + 0.25 * clean[(i + n - kSpu) % n];  // one symbol later, a quarter of it again
    }
    std::vector<double> taps(2, 0.0);
    double delay = 0.0;
    const std::vector<double> out = filters.GetApplyDfe(isi, kLength, kSpu, kRate, delay, taps, NRZ, false);
    ASSERT_EQ(out.size(), isi.size());
    // Against the symbols the capture is scaled by its peak, 1.25 times a
    // level: the weight of the previous symbol is 0.25 / 1.25.
    EXPECT_NEAR(taps[0], 0.2, 0.01);
    EXPECT_NEAR(taps[1], 0.0, 0.01);
    const double before = LevelSpread(isi);
    const double after = LevelSpread(out);
    EXPECT_LT(after, before / 20) << before << " " << after;
    // The output spans the input's range.
    std::vector<double> o(out);
    EXPECT_NEAR(MathFunctions::Min(o), MathFunctions::Min(isi), 1e-12);
    EXPECT_NEAR(MathFunctions::Max(o), MathFunctions::Max(isi), 1e-12);
}

TEST(FiltersDfe, RecordsOutsideTheDesignComeBackUnchanged)
{
    Filters filters;
    const std::vector<double> w = Nrz(0.25);
    const std::vector<double> shorter(w.begin(), w.end() - 1);
    EXPECT_EQ(filters.ApplyDfe(shorter, kLength, kSpu, kRate, 0.0, {0.1}, NRZ, false, false), shorter);
    const std::vector<double> flat(w.size(), 0.05);  // no sign change in the ideal pattern
    EXPECT_EQ(filters.ApplyDfe(flat, kLength, kSpu, kRate, 0.0, {0.1}, NRZ, false, false), flat);
    std::vector<double> taps = {0.5};
    double delay = 7.0;
    EXPECT_EQ(filters.GetApplyDfe(flat, kLength, kSpu, kRate, delay, taps, NRZ, false), flat);
    EXPECT_EQ(taps, std::vector<double>{0.5});
    EXPECT_EQ(delay, 7.0);
    // As many taps to estimate as symbols: the fit is singular.
    std::vector<double> tooMany(kLength, 0.25);
    EXPECT_EQ(filters.GetApplyDfe(w, kLength, kSpu, kRate, delay, tooMany, NRZ, false), w);
    EXPECT_EQ(tooMany, std::vector<double>(kLength, 0.25));
    EXPECT_EQ(delay, 7.0);
    // One sample per UI leaves no room for the delay search; given weights
    // still apply.
    const std::vector<double> oneSample = Nrz(0.0, -0.2, 0.3, 1);
    EXPECT_EQ(filters.ApplyDfe(oneSample, kLength, 1, kRate, 0.0, {0.1}, NRZ, false, false), oneSample);
    EXPECT_GE(RotationOf(filters.ApplyDfe(oneSample, kLength, 1, kRate, 0.0, {0.0}, NRZ, false, true), oneSample,
                         1e-9),
              0);
    // Delays that are not numbers do not move the feedback.
    const std::vector<double> out = filters.ApplyDfe(w, kLength, kSpu, kRate, std::nan(""), {0.0}, NRZ, false, true);
    EXPECT_GE(RotationOf(out, w, 1e-9), 0);
}
