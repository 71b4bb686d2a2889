#include "signal/FFT_IFFT.h"

#include <dlfcn.h>
#include <fftw3.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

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
    // Both forward entries: the in-place transform and the one of a
    // zero-padded real record (an impulse of 2 at point 0, so every bin is 2).
    const std::function<bool(std::vector<cd>&)> calls[] = {
        [](std::vector<cd>& x) { return FFT_IFFT::Forward(x.data(), 8); },
        [](std::vector<cd>& x) { return FFT_IFFT::ForwardOfPaddedReal({2.0}, 0, 8, x); },
    };
    for (const auto& call : calls) {
        std::vector<cd> x(8, 0.0);
        x[0] = 2.0;
        ASSERT_EQ(Lock(), 0);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call(x);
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

namespace {

// One transform the way a caller of FFTW plans it for a single call: fresh
// buffers, an FFTW_ESTIMATE plan, execute, destroy.
std::vector<cd> PlannedForTheCall(const std::vector<cd>& x, int sign, double divisor) {
    const int n = static_cast<int>(x.size());
    fftwf_complex* in = fftwf_alloc_complex(x.size());
    fftwf_complex* out = fftwf_alloc_complex(x.size());
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(x[i].real());
        in[i][1] = static_cast<float>(x[i].imag());
    }
    Lock();
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, sign, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    Unlock();
    std::vector<cd> y(x.size());
    for (int i = 0; i < n; ++i) y[i] = cd(out[i][0] / divisor, out[i][1] / divisor);
    fftwf_free(in);
    fftwf_free(out);
    return y;
}

std::vector<cd> Random(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<cd> x(static_cast<size_t>(n));
    for (auto& v : x) v = cd(d(rng), d(rng));
    return x;
}

}  // namespace

TEST(FFT_IFFT, KeptPlansGiveWhatAPlanForTheCallGives) {
    // Bit for bit, also the second time a length is transformed (the kept
    // plan) and after other lengths were planned in between.
    const std::tuple<int, int, bool> table[] = {
        {1, FFTW_FORWARD, false},      {2, FFTW_BACKWARD, true},     {7, FFTW_FORWARD, false},
        {127, FFTW_BACKWARD, false},   {1000, FFTW_FORWARD, false},  {16384, FFTW_FORWARD, false},
        {16384, FFTW_BACKWARD, true},  {16383, FFTW_BACKWARD, true}, {262143, FFTW_FORWARD, false},
        {7, FFTW_BACKWARD, true},      {127, FFTW_FORWARD, false},
    };
    unsigned seed = 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [n, sign, normalize] : table) {
            const std::vector<cd> x = Random(n, seed++);
            std::vector<cd> y = x;
            ASSERT_TRUE(sign == FFTW_FORWARD ? FFT_IFFT::Forward(y.data(), n) : FFT_IFFT::Inverse(y.data(), n, normalize));
            EXPECT_EQ(y, PlannedForTheCall(x, sign, normalize ? n : 1.0)) << n << " " << sign << " pass " << pass;
        }
    }
    // The convolution: two forward transforms, their product in single
    // precision and a backward transform, each planned for the call.
    for (int n : {1, 5, 127, 16384, 5}) {
        const std::vector<cd> a = Random(n, seed++), b = Random(n, seed++);
        std::vector<double> ra(a.size()), rb(b.size());
        std::vector<cd> sa(a.size()), sb(b.size());
        for (int i = 0; i < n; ++i) {
            ra[i] = a[i].real();
            rb[i] = b[i].real();
            sa[i] = ra[i];
            sb[i] = rb[i];
        }
        const std::vector<cd> fa = PlannedForTheCall(sa, FFTW_FORWARD, 1.0);
        const std::vector<cd> fb = PlannedForTheCall(sb, FFTW_FORWARD, 1.0);
        std::vector<cd> p(a.size());
        for (int k = 0; k < n; ++k) {
            const float ar = static_cast<float>(fa[k].real()), ai = static_cast<float>(fa[k].imag());
            const float br = static_cast<float>(fb[k].real()), bi = static_cast<float>(fb[k].imag());
            p[k] = cd(ar * br - ai * bi, ai * br + bi * ar);
        }
        const std::vector<cd> r = PlannedForTheCall(p, FFTW_BACKWARD, 1.0);
        std::vector<double> expected(a.size());
        for (int i = 0; i < n; ++i) expected[i] = static_cast<float>(r[i].real()) / static_cast<float>(n);
        EXPECT_EQ(FFT_IFFT::CircConv_Optimized(ra, rb, n), expected) << n;
    }
}

TEST(FFT_IFFT, PaddedRealRecordGivesTheBinsForwardGives) {
    // {n, first point, values, bins}: bit for bit against Forward on the
    // zero-filled record, also with the values at either end.
    const std::tuple<int, int, int, int> table[] = {
        {1, 0, 1, 1}, {12, 0, 12, 12}, {127, 60, 7, 64}, {16384, 16380, 4, 100}, {262143, 131039, 65, 131072},
    };
    unsigned seed = 7;
    for (const auto& [n, first, count, bins] : table) {
        const std::vector<cd> random = Random(count, seed++);
        std::vector<double> values(static_cast<size_t>(count));
        std::vector<cd> record(static_cast<size_t>(n), 0.0);
        for (int j = 0; j < count; ++j) record[first + j] = values[j] = std::round(1000.0 * random[j].real());
        ASSERT_TRUE(FFT_IFFT::Forward(record.data(), n));
        std::vector<cd> spectrum(static_cast<size_t>(bins), cd(-1.0, -1.0));
        ASSERT_TRUE(FFT_IFFT::ForwardOfPaddedReal(values, first, n, spectrum)) << n;
        EXPECT_EQ(spectrum, std::vector<cd>(record.begin(), record.begin() + bins)) << n;
    }
    // Values past the end, a first point outside the record, more bins than
    // points: false, the spectrum untouched.
    const std::tuple<std::vector<double>, int, int, size_t> refused[] = {
        {{1, 2, 3}, 6, 8, 4}, {{1}, 9, 8, 4}, {{1}, -1, 8, 4}, {{1}, 0, 8, 9}, {{1}, 0, 0, 0},
    };
    for (const auto& [values, first, n, bins] : refused) {
        std::vector<cd> spectrum(bins, cd(5.0, 5.0));
        EXPECT_FALSE(FFT_IFFT::ForwardOfPaddedReal(values, first, n, spectrum)) << first << " " << n;
        EXPECT_EQ(spectrum, std::vector<cd>(bins, cd(5.0, 5.0)));
    }
}

TEST(FFT_IFFT, HostPlanStaysValidAcrossLibraryTransforms) {
    // A host holding its own FFTW plan while it calls the library: the plan
    // still executes (and is destroyed) soundly afterwards.
    // FFTW's global state, the host's wisdom with it, is left alone.
    const int n = 64;
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    Lock();
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    char* wisdom = fftwf_export_wisdom_to_string();
    const std::string before = wisdom ? wisdom : "";
    free(wisdom);
    Unlock();
    ASSERT_NE(plan, nullptr);
    for (int m : {48, 100, 64, 4093}) {
        std::vector<cd> x = Random(m, static_cast<unsigned>(m));
        ASSERT_TRUE(FFT_IFFT::Forward(x.data(), m));
        ASSERT_TRUE(FFT_IFFT::Inverse(x.data(), m, true));
        EXPECT_EQ(FFT_IFFT::CircConv_Optimized(std::vector<double>(m, 1.0), std::vector<double>(m, 0.0), m),
                  std::vector<double>(m, 0.0));
    }
    Lock();
    wisdom = fftwf_export_wisdom_to_string();
    const std::string after = wisdom ? wisdom : "";
    free(wisdom);
    Unlock();
    // Each entry of the host's wisdom is still known (the library's own
    // plans may add entries).
    std::istringstream entries(before);
    for (std::string entry; std::getline(entries, entry);) {
        if (entry.find("(fftw") != std::string::npos && entry.find("wisdom") == std::string::npos) {
            EXPECT_NE(after.find(entry), std::string::npos) << entry;
        }
    }
    for (int i = 0; i < n; ++i) in[i][0] = in[i][1] = 0.0f;
    in[0][0] = 1.0f;
    Lock();
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    Unlock();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i][0], 1.0f) << i;
        EXPECT_EQ(out[i][1], 0.0f) << i;
    }
    fftwf_free(in);
    fftwf_free(out);
}

TEST(FFT_IFFT, KeptPlansStayBoundedForManyDistinctLengths) {
    // A caller transforming many distinct lengths (and one very long one)
    // does not make the memory the library keeps grow with every length.
    // Heap in use is measured with mallinfo2 (0 under sanitizer allocators,
    // where the check passes trivially).
    auto inUse = [] { return static_cast<double>(mallinfo2().uordblks); };
    std::vector<cd> x(static_cast<size_t>(1) << 23, cd(1.0, 0.0));
    ASSERT_TRUE(FFT_IFFT::Forward(x.data(), static_cast<int>(x.size())));
    x.assign(100200, cd(1.0, 0.0));
    const double start = inUse();
    for (int k = 0; k < 120; ++k) {
        const int n = 100000 + k;
        ASSERT_TRUE(FFT_IFFT::Forward(x.data(), n));
        ASSERT_TRUE(FFT_IFFT::Inverse(x.data(), n, true));
    }
    // Kept for life these would be above 120 x 3 x 8 x 100000 bytes (288 MB);
    // the kept set stays far below that.
    EXPECT_LT(inUse() - start, 150e6);
    EXPECT_NEAR(x[5].real(), 1.0, 1e-3);
}
