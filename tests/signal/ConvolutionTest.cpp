/*
 * Checks the convolution, alignment and normalisation helpers against small hand-worked signals
 * and against a slow reference convolution. PeriodicConv supplies that reference for kernels of
 * any length, in a single-threaded case and in one where eight threads call CircularConv at once.
 * The edge cases cover empty signals, unequal lengths and constant input.
 */
#include "signal/Convolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <random>
#include <thread>

#include "support/ReferenceDsp.h"

using testsupport::BruteForceCircularConv;
using testsupport::MaxAbsDifference;

namespace {
// One period of the periodic convolution of a record with a kernel of any
// length: the kernel wraps round the record.
std::vector<double> PeriodicConv(const std::vector<double>& s, const std::vector<double>& k) {
    // Kernel values a whole record apart act on the same sample, so they are added first. With 10
    // values on 4 samples, folded[0] = 0.1 + 0.5 + 0.9 = 1.5. The record must not be empty unless
    // the kernel is, because of the remainder.
    std::vector<double> folded(s.size(), 0.0);
    for (size_t i = 0; i < k.size(); ++i) folded[i % s.size()] += k[i];
    return BruteForceCircularConv(s, folded);
}
}  // namespace

TEST(Convolution, CircularConvPadsShortKernels) {
    // The kernel {0, 1} delays by one sample, and the last value, 4, comes round to the front.
    auto c = Convolution::CircularConv({1, 2, 3, 4}, {0, 1});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_LT(MaxAbsDifference(c, {4, 1, 2, 3}), 1e-6);
    EXPECT_EQ(Convolution::CircularConv({1, 2, 3}, {}), std::vector<double>(3, 0.0));
    EXPECT_TRUE(Convolution::CircularConv({}, {1, 2}).empty());
}

TEST(Convolution, KernelLongerThanTheRecordWrapsRound) {
    std::vector<double> s{1, -2, 0.5, 3};
    std::vector<double> k{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};  // L = 12
    auto c = Convolution::CircularConv(s, k);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_LT(MaxAbsDifference(c, PeriodicConv(s, k)), 1e-5);
}

TEST(Convolution, AlignSignalsTakesTheLagAtThePeak) {
    std::vector<double> a{0, 0, 1, 3, 1, 0, 0, 0};
    std::vector<double> b{0, 0, 0, 0, 0, 1, 3, 1};  // a delayed by 3
    int shift = 0;
    double peak = Convolution::AlignSignals(8, a, b, shift);
    EXPECT_NEAR(peak, 11.0, 1e-5);
    // (8 + 2 - 0) % 8 = 2, and b is rotated left by that amount: its peak moves from index 6 to 4.
    // The value 11 is 1 + 9 + 1, the two pulses on top of each other.
    EXPECT_EQ(shift, 2);
    std::vector<double> expected{0, 0, 0, 1, 3, 1, 0, 0};  // a delayed by one sample
    EXPECT_LT(MaxAbsDifference(b, expected), 1e-12);
    EXPECT_EQ(a, (std::vector<double>{0, 0, 1, 3, 1, 0, 0, 0}));

    // The incoming shift is subtracted (C remainder of signed ints).
    std::vector<double> b2{0, 0, 0, 0, 0, 1, 3, 1};
    // (8 + 2 - 1) % 8 = 1, so the peak moves only from 6 to 5.
    int shift2 = 1;
    Convolution::AlignSignals(8, a, b2, shift2);
    EXPECT_EQ(shift2, 1);
    EXPECT_EQ(b2, (std::vector<double>{0, 0, 0, 0, 1, 3, 1, 0}));

    // A large incoming shift gives a negative remainder; the rotation still wraps.
    std::vector<double> b3{0, 0, 0, 0, 0, 1, 3, 1};
    int shift3 = 13;  // (8 + 2 - 13) % 8 = -3: rotate left by 5
    Convolution::AlignSignals(8, a, b3, shift3);
    EXPECT_EQ(shift3, -3);
    EXPECT_EQ(b3, (std::vector<double>{1, 3, 1, 0, 0, 0, 0, 0}));
}

TEST(Convolution, AlignSignalsOfDifferentLengthsThrowsAPointer) {
    std::vector<double> a(5, 1.0), b(6, 2.0);
    int shift = 4;
    try {
        Convolution::AlignSignals(5, a, b, shift);
        ADD_FAILURE() << "no exception";
    } catch (std::exception* e) {
        delete e;
    }
    EXPECT_EQ(a, std::vector<double>(5, 1.0));
    EXPECT_EQ(b, std::vector<double>(6, 2.0));
    EXPECT_EQ(shift, 4);

    std::vector<double> e1, e2;
    // Empty signals return 0 without touching the shift, which still holds 4.
    EXPECT_EQ(Convolution::AlignSignals(0, e1, e2, shift), 0.0);
    EXPECT_EQ(shift, 4);
}

TEST(Convolution, NormalizeSignal) {
    auto v = Convolution::NormalizeSignal({1, 2, 3});
    ASSERT_EQ(v.size(), 3u);
    // The mean is 2 and the deviation is sqrt(2/3), divided by n and not by n - 1; 1 / 0.8165 =
    // 1.2247. A constant signal has deviation 0, and 0 / 0 gives NaN.
    EXPECT_NEAR(v[0], -1.224744871391589, 1e-12);
    EXPECT_NEAR(v[1], 0.0, 1e-12);
    EXPECT_NEAR(v[2], 1.224744871391589, 1e-12);
    EXPECT_TRUE(Convolution::NormalizeSignal({}).empty());
    for (double x : Convolution::NormalizeSignal({2, 2})) EXPECT_TRUE(std::isnan(x));
}

TEST(Convolution, MinAmplitudeIndexIsHalfARecordFromTheLoudestWindow) {
    // The loud samples 2 to 4 centre on 3, and half of the 9 samples further is 3 + 4 = 7. In the
    // next case the centre is 1, and 1 + 3 = 4.
    EXPECT_EQ(Convolution::GetMinAmplitudeIdx({0, 0, 5, 5, 5, 0, 0, 0, 0}), 7);
    EXPECT_EQ(Convolution::GetMinAmplitudeIdx({-5, -5, 5, 0, 0, 0}), 4);  // window at 0, magnitudes count
    EXPECT_EQ(Convolution::GetMinAmplitudeIdx({}), 0);
    EXPECT_EQ(Convolution::GetMinAmplitudeIdx({1}), 0);
}

TEST(Convolution, EightThreadsOfConvolutionsMatchBruteForce) {
    constexpr int kThreads = 8, kRuns = 200;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            // One generator per thread with its own fixed seed keeps the data repeatable and
            // unshared; only the atomic counter is shared.
            std::mt19937 rng(500 + t);
            std::uniform_real_distribution<double> d(-1.0, 1.0);
            for (int r = 0; r < kRuns; ++r) {
                // Record lengths run from 8 to 64, and kernels reach up to twice the record.
                const int n = 8 + (r * 13 + t * 5) % 57;
                const int m = 1 + (r * 3 + t) % (2 * n);  // kernels shorter and longer than the record
                std::vector<double> s(n), k(m);
                for (auto& v : s) v = d(rng);
                for (auto& v : k) v = d(rng);
                if (MaxAbsDifference(Convolution::CircularConv(s, k), PeriodicConv(s, k)) > 1e-4) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
