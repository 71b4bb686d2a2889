#include "signal/FFT_IFFT.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "support/ReferenceDsp.h"

using cd = std::complex<double>;

TEST(TransformLock, ExportedWithCLinkage) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "Lock"), reinterpret_cast<void*>(&Lock));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "Unlock"), reinterpret_cast<void*>(&Unlock));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "mutex_1"), static_cast<void*>(&mutex_1));
    EXPECT_EQ(Lock(), 0);
    EXPECT_EQ(pthread_mutex_trylock(&mutex_1), EBUSY);
    EXPECT_EQ(Unlock(), 0);
}

TEST(FFT_IFFT, BadArgumentsReturnFalseWithoutTakingTheLock) {
    // Holding the lock here would deadlock a call that tried to take it.
    ASSERT_EQ(Lock(), 0);
    std::vector<cd> x(8, cd(1.0, 2.0));
    EXPECT_FALSE(FFT_IFFT::Forward(nullptr, 8));
    EXPECT_FALSE(FFT_IFFT::Forward(x.data(), 0));
    EXPECT_FALSE(FFT_IFFT::Forward(x.data(), -3));
    EXPECT_FALSE(FFT_IFFT::Inverse(nullptr, 8, true));
    EXPECT_FALSE(FFT_IFFT::Inverse(x.data(), 0, false));
    EXPECT_TRUE(FFT_IFFT::CircConv_Optimized({1, 2}, {1, 2}, 0).empty());
    EXPECT_TRUE(FFT_IFFT::CircConv_Optimized({1, 2}, {1}, 2).empty());  // record shorter than n
    ASSERT_EQ(Unlock(), 0);
    EXPECT_EQ(x, std::vector<cd>(8, cd(1.0, 2.0)));
}

TEST(FFT_IFFT, ImpulseRoundTrip) {
    const int n = 12;  // not a power of two
    std::vector<cd> x(n, 0.0);
    x[0] = 1.0;
    ASSERT_TRUE(FFT_IFFT::Forward(x.data(), n));
    for (const auto& v : x) EXPECT_EQ(v, cd(1.0, 0.0));
    std::vector<cd> y = x;
    ASSERT_TRUE(FFT_IFFT::Inverse(x.data(), n, true));
    ASSERT_TRUE(FFT_IFFT::Inverse(y.data(), n, false));
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(x[i].real(), i == 0 ? 1.0 : 0.0, 1e-6);
        EXPECT_NEAR(x[i].imag(), 0.0, 1e-6);
        EXPECT_NEAR(y[i].real(), i == 0 ? n : 0.0, 1e-5);
    }
}

TEST(FFT_IFFT, MatchesBruteForceDftInSinglePrecision) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int n : {1, 5, 64, 97}) {
        std::vector<cd> x(n);
        for (auto& v : x) v = cd(d(rng), d(rng));
        auto fwd = testsupport::BruteForceDft(x, -1);
        auto bwd = testsupport::BruteForceDft(x, +1);
        std::vector<cd> a = x, b = x;
        ASSERT_TRUE(FFT_IFFT::Forward(a.data(), n));
        ASSERT_TRUE(FFT_IFFT::Inverse(b.data(), n, false));
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(std::abs(a[k] - fwd[k]), 0.0, 1e-5 * std::sqrt(n)) << n << " " << k;
            EXPECT_NEAR(std::abs(b[k] - bwd[k]), 0.0, 1e-5 * std::sqrt(n)) << n << " " << k;
        }
    }
}

TEST(FFT_IFFT, TinyValuesKeepRelativeAccuracy) {
    const int n = 16;
    std::vector<cd> x(n);
    for (int i = 0; i < n; ++i) x[i] = cd(1e-9 * (1 + 0.1 * i), 0);
    auto ref = testsupport::BruteForceDft(x);
    ASSERT_TRUE(FFT_IFFT::Forward(x.data(), n));
    EXPECT_NEAR(x[0].real() / ref[0].real(), 1.0, 1e-6);
}

TEST(FFT_IFFT, CircConvShiftsByTheImpulse) {
    auto c = FFT_IFFT::CircConv_Optimized({1, 2, 3, 4}, {0, 1, 0, 0}, 4);
    ASSERT_EQ(c.size(), 4u);
    std::vector<double> expected{4, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], expected[i], 1e-6);
    // Only the first n samples are used.
    auto d = FFT_IFFT::CircConv_Optimized({1, 2, 3, 4, 99}, {0, 1, 0, 0, 99}, 4);
    EXPECT_LT(testsupport::MaxAbsDifference(c, d), 1e-6);
}

TEST(FFT_IFFT, TransformWaitsWhileTheLockIsHeld) {
    ASSERT_EQ(Lock(), 0);
    std::atomic<bool> done{false};
    std::vector<cd> x(8, 0.0);
    x[0] = 2.0;
    std::thread worker([&] {
        FFT_IFFT::Forward(x.data(), 8);
        done = true;
    });
#ifdef __GLIBC__
    // Wait until the worker is queued on the mutex (glibc marks a contended
    // mutex with lock word 2), or until it finished without waiting.
    while (!done && __atomic_load_n(&mutex_1.__data.__lock, __ATOMIC_ACQUIRE) != 2) std::this_thread::yield();
#endif
    EXPECT_FALSE(done);
    EXPECT_EQ(x[1], cd(0.0, 0.0));
    ASSERT_EQ(Unlock(), 0);
    worker.join();
    EXPECT_TRUE(done);
    for (const auto& v : x) EXPECT_EQ(v, cd(2.0, 0.0));
}

TEST(FFT_IFFT, ConcurrentConvolutionsMatchBruteForce) {
    constexpr int kThreads = 8, kRuns = 200;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            std::mt19937 rng(100 + t);
            std::uniform_real_distribution<double> d(-1.0, 1.0);
            for (int r = 0; r < kRuns; ++r) {
                int n = 16 + (r * 7 + t) % 50;
                std::vector<double> a(n), b(n);
                for (auto& v : a) v = d(rng);
                for (auto& v : b) v = d(rng);
                auto c = FFT_IFFT::CircConv_Optimized(a, b, n);
                if (testsupport::MaxAbsDifference(c, testsupport::BruteForceCircularConv(a, b)) > 1e-4) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
