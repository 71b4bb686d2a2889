#include "models/GenerateTIERJ_PAM4/GenerateTIERJ_PAM4.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

const double kRateGBd = 10.0;
const double kUi = 1.0 / (kRateGBd * 1e9);
const int kPerUi = 16;
const double kDt = kUi / kPerUi;

// PRBS7 bits (x^7 + x^6 + 1), one period.
std::vector<int> prbs7()
{
    std::vector<int> bits;
    unsigned state = 0x7F;
    for (int k = 0; k < 127; ++k) {
        const unsigned bit = ((state >> 6) ^ (state >> 5)) & 1U;
        state = ((state << 1) | bit) & 0x7F;
        bits.push_back(static_cast<int>(bit));
    }
    return bits;
}

// Periodic trapezoidal NRZ waveform (levels -1 and +1) whose transitions are
// linear over rampUi unit intervals, centred on the bit boundaries.
double trapezoid(const std::vector<int>& bits, double time, double rampUi)
{
    const int n = static_cast<int>(bits.size());
    const double period = n * kUi;
    double tau = std::fmod(time, period);
    if (tau < 0) {
        tau += period;
    }
    const int i = static_cast<int>(std::floor(tau / kUi)) % n;
    const double u = tau / kUi - std::floor(tau / kUi);
    const auto level = [&](int k) { return bits[((k % n) + n) % n] ? 1.0 : -1.0; };
    const double half = rampUi / 2;
    if (u < half && level(i - 1) != level(i)) {
        return level(i - 1) + (level(i) - level(i - 1)) * (u + half) / rampUi;
    }
    if (u > 1.0 - half && level(i + 1) != level(i)) {
        return level(i) + (level(i + 1) - level(i)) * (u - (1.0 - half)) / rampUi;
    }
    return level(i);
}

struct TieResult {
    std::vector<double> tie;
    std::vector<double> index;
    double rj;
};

TieResult runModel(std::vector<double> t, std::vector<double> s, std::vector<double> r, double band = 0.1)
{
    const int n = static_cast<int>(t.size());
    const double kUnset = -99.0;
    std::vector<double> tie(n + 1, kUnset);
    std::vector<double> index(n + 1, kUnset);
    double rj[2] = {kUnset, kUnset};
    const std::vector<double> s0 = s;
    const std::vector<double> r0 = r;
    GenerateTIERJ_PAM4(t.data(), s.data(), r.data(), kRateGBd, band, tie.data(), index.data(), rj, n);
    EXPECT_EQ(s, s0);
    EXPECT_EQ(r, r0);
    EXPECT_EQ(rj[1], kUnset);
    TieResult result;
    for (int k = 0; k <= n; ++k) {
        if (tie[k] == kUnset) {
            EXPECT_EQ(index[k], kUnset);
            // The values come first, the rest is untouched.
            for (int j = k; j <= n; ++j) {
                EXPECT_EQ(tie[j], kUnset);
            }
            break;
        }
        result.tie.push_back(tie[k]);
        result.index.push_back(index[k]);
    }
    result.rj = rj[0];
    return result;
}

struct Record {
    std::vector<double> t;
    std::vector<double> samples;
    std::vector<double> reference;
};

// The record samples the waveform delayed by delay (plus per-sample jitter
// when jitterSigma > 0); the reference is the waveform itself. startSample
// moves the start of the record by whole samples.
Record makeRecord(double delay, double jitterSigma = 0.0, int startSample = 0, double rampUi = 0.6)
{
    const std::vector<int> bits = prbs7();
    const int n = static_cast<int>(bits.size()) * kPerUi;
    std::mt19937 rng(7);
    std::normal_distribution<double> jitter(0.0, jitterSigma > 0 ? jitterSigma : 1.0);
    Record rec;
    for (int k = 0; k < n; ++k) {
        const double t = k * kDt;
        const double phase = (k + startSample) * kDt;
        const double j = jitterSigma > 0 ? jitter(rng) : 0.0;
        rec.t.push_back(t);
        rec.samples.push_back(trapezoid(bits, phase - delay - j, rampUi));
        rec.reference.push_back(trapezoid(bits, phase, rampUi));
    }
    return rec;
}

} // namespace

TEST(GenerateTierjPam4, ReferenceEqualToSamplesGivesZeroTie)
{
    const Record rec = makeRecord(0.0);
    const TieResult res = runModel(rec.t, rec.samples, rec.samples);
    ASSERT_GT(res.tie.size(), 60u);  // PRBS7 has 64 transitions
    for (size_t k = 0; k < res.tie.size(); ++k) {
        EXPECT_NEAR(res.tie[k], 0.0, 1e-24) << k;
        // Collected samples lie on a transition, next to a bit boundary.
        const int fromBoundary = (static_cast<int>(res.index[k]) - 1) % kPerUi;
        EXPECT_TRUE(fromBoundary <= 2 || fromBoundary >= kPerUi - 2) << res.index[k];
    }
    EXPECT_NEAR(res.rj, 0.0, 1e-24);
}

TEST(GenerateTierjPam4, DelayedRecordGivesItsDelay)
{
    for (int start : {0, 3, -5}) {
        // start 3 and -5 put transitions within the window of the record's
        // end, so their windows wrap.
        const Record rec = makeRecord(1e-12, 0.0, start);
        const TieResult res = runModel(rec.t, rec.samples, rec.reference);
        ASSERT_GT(res.tie.size(), 60u) << start;
        for (size_t k = 0; k < res.tie.size(); ++k) {
            EXPECT_NEAR(res.tie[k], 1e-12, 1e-18) << "start " << start << " index " << res.index[k];
        }
        EXPECT_NEAR(res.rj, 0.0, 1e-18) << start;
    }
}

TEST(GenerateTierjPam4, RandomJitterIsTheSpreadOfTheTie)
{
    const double sigma = 1e-12;
    const Record rec = makeRecord(0.0, sigma, 0, 0.9);
    const TieResult res = runModel(rec.t, rec.samples, rec.reference);
    ASSERT_GT(res.tie.size(), 100u);
    EXPECT_NEAR(res.rj, sigma, 0.15 * sigma);
}

TEST(GenerateTierjPam4, NoTransitionsOrTooShortRecords)
{
    const std::vector<double> t{0, kDt, 2 * kDt, 3 * kDt};
    std::vector<double> flat(512, 0.25);
    std::vector<double> times(512);
    for (int k = 0; k < 512; ++k) {
        times[k] = k * kDt;
    }
    TieResult res = runModel(times, flat, flat);
    EXPECT_TRUE(res.tie.empty());
    EXPECT_TRUE(std::isnan(res.rj));

    // A record shorter than its transition window, one sample, none.
    res = runModel(t, {-1, 0, 1, 0}, {-1, 0, 1, 0});
    EXPECT_TRUE(res.tie.empty());
    EXPECT_TRUE(std::isnan(res.rj));
    res = runModel({0.0}, {1.0}, {1.0});
    EXPECT_TRUE(std::isnan(res.rj));
    res = runModel({}, {}, {});
    EXPECT_TRUE(std::isnan(res.rj));
    // A time axis that does not advance.
    res = runModel(std::vector<double>(512, 0.0), flat, flat);
    EXPECT_TRUE(std::isnan(res.rj));
}
