#include "signal/Filters.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <complex>
#include <memory>
#include <iterator>
#include <numeric>
#include <thread>

#include "signal/FFT_IFFT.h"
#include "support/ReferenceDsp.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInvSqrt2 = 0.7071067811865475;

std::vector<std::complex<double>> Spectrum(const std::vector<double>& taps)
{
    return testsupport::BruteForceDft(std::vector<std::complex<double>>(taps.begin(), taps.end()));
}

double Sum(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}

TEST(FiltersObject, DefaultsOfTheMembers)
{
    Filters f;
    EXPECT_EQ(f.lowTiaGainFolder, "Low_TIA_Gain");
    EXPECT_EQ(f.highTiaGainFolder, "High_TIA_GAIN");
    EXPECT_EQ(f.thirdLevelTiaGainFolder, "ThirdLevel_TIA_GAIN");
    EXPECT_EQ(f.dcaFolder, "DCA");
    EXPECT_EQ(f.noiseCalibrationFolder, "NOISE_CALIBRATION");
    EXPECT_EQ(f.totalNoiseCalibrationFolder, "TotalNoiseCalibration");
    EXPECT_EQ(f.dcaBesselThomsonBandwidth, 19.3e9);
    EXPECT_EQ(f.dcaSymbolRate, 12.7e9);
    EXPECT_EQ(f.dcaRecordFactor, 100);
    EXPECT_EQ(f.dcaPatternLength, 127);
}

TEST(FiltersNumeric, FactorialBesselCoefficientsAndCutoff)
{
    EXPECT_EQ(Filters::Factorial(-3), -1);
    EXPECT_EQ(Filters::Factorial(0), 1);
    EXPECT_EQ(Filters::Factorial(1), 1);
    EXPECT_EQ(Filters::Factorial(5), 120);
    EXPECT_EQ(Filters::Factorial(12), 479001600);
    const double expected[] = {105, 105, 45, 10, 1};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(Filters::bTFactor(4, k), expected[k]) << k;
    }
    EXPECT_EQ(Filters::BesselThomson4thPolyomial({0, 0}), std::complex<double>(105, 0));

    EXPECT_EQ(Filters::GetDefaultCutoff(1, false), 1.0);
    const double w = Filters::GetDefaultCutoff(4, false);
    EXPECT_NEAR(w, 2.1139, 1e-3);
    const std::complex<double> jw(0.0, w);
    EXPECT_LT(std::fabs(std::abs(105.0 / Filters::BesselThomson4thPolyomial(jw)) - kInvSqrt2), 5e-6);
    const double wHalf = Filters::GetDefaultCutoff(2, true);
    const std::complex<double> s(0.0, wHalf);
    EXPECT_NEAR(std::abs(3.0 / (s * s + 3.0 * s + 3.0)), 0.5, 5e-6);
    // Orders whose polynomial cannot be formed exactly are rejected, not walked for ever.
    EXPECT_TRUE(std::isnan(Filters::GetDefaultCutoff(0, false)));
    EXPECT_TRUE(std::isnan(Filters::GetDefaultCutoff(7, false)));
}

TEST(FiltersGaussian, MagnitudeAndConjugate)
{
    EXPECT_EQ(Filters::GetGaussianFilterValue(0.0, 25.0), 1.0);
    EXPECT_NEAR(Filters::GetGaussianFilterValue(25e9, 25.0), kInvSqrt2, 1e-15);
    EXPECT_EQ(Filters::ComplexConjugate({1.5, -2.0}), std::complex<double>(1.5, 2.0));
}

TEST(FiltersGaussian, KernelHasUnitSumAndZeroedMiddle)
{
    for (int n : {255, 256}) {
        SCOPED_TRACE(n);
        const std::vector<double> k = Filters::GetGaussianFilter(26.5625, 40.0, 8, n, false, 0.2, 50);
        ASSERT_EQ(k.size(), static_cast<size_t>(n));
        EXPECT_NEAR(Sum(k), 1.0, 1e-6);
        // Main lobe around index 0 (wrapping): the samples from the first
        // non-positive one after the peak up to its mirror are zero, the
        // mirror itself (non-positive) is kept.
        EXPECT_GT(k[0], k[1]);
        size_t f = 1;
        while (f < k.size() && k[f] > 0.0) {
            ++f;
        }
        ASSERT_LT(f, k.size() / 2);
        for (size_t i = 1; i < f; ++i) {
            EXPECT_NEAR(k[i], k[k.size() - i], 1e-6);
        }
        for (size_t i = f; i < k.size() - f; ++i) {
            EXPECT_EQ(k[i], 0.0) << i;
        }
        EXPECT_LE(k[k.size() - f], 0.0);
    }
    EXPECT_EQ(Filters::GetGaussianFilter(26.5625, 40.0, 8, 1, false, 0.2, 50), std::vector<double>{1.0});
    EXPECT_TRUE(Filters::GetGaussianFilter(26.5625, 40.0, 8, 0, false, 0.2, 50).empty());
}

TEST(FiltersGaussian, FloorReplacesTheHighBins)
{
    // fs = 10 GBd * 16 = 160 GHz, n = 161 -> 1 GHz bins; a floor from 50 GHz.
    const std::vector<double> plain = Filters::GetGaussianFilter(10, 20.0, 16, 161, false, 0.2, 50);
    const std::vector<double> floored = Filters::GetGaussianFilter(10, 20.0, 16, 161, true, 0.2, 50);
    EXPECT_NEAR(Sum(floored), 1.0, 1e-6);
    double diff = 0.0;
    for (size_t i = 0; i < plain.size(); ++i) {
        diff = std::max(diff, std::fabs(plain[i] - floored[i]));
    }
    EXPECT_GT(diff, 1e-3);
}

TEST(FiltersGaussian, ApplyKeepsConstantsAndShortRecords)
{
    std::vector<double> one = {3.5};
    Filters::ApplyGaussianFilter(&one, 26.5625, 20.0, 8);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 3.5, 1e-6);

    std::vector<double> constant(512, 0.25);
    Filters::ApplyGaussianFilter(&constant, 26.5625, 20.0, 8);
    for (double v : constant) {
        EXPECT_NEAR(v, 0.25, 1e-6);
    }

    // A step is smoothed but keeps its mean.
    std::vector<double> step(512, 0.0);
    std::fill(step.begin() + 256, step.end(), 1.0);
    Filters::ApplyGaussianFilter(&step, 26.5625, 20.0, 8);
    EXPECT_NEAR(Sum(step) / 512.0, 0.5, 1e-5);
    EXPECT_GT(step[256], 0.05);
    EXPECT_LT(step[256], 0.95);

    std::vector<double> empty;
    Filters::ApplyGaussianFilter(&empty, 26.5625, 20.0, 8);
    EXPECT_TRUE(empty.empty());
}

TEST(FiltersGaussian, ApplyFollowsTheGaussianOnItsOwnGrid)
{
    // 10 GBd, 16 samples per UI, 512 samples: the response is sampled every
    // fs / (n - 1), so DFT bin k sees the Gaussian at k * fs / 511.
    const int n = 512;
    const double fs = 160e9;
    for (int bin : {8, 64, 96}) {
        SCOPED_TRACE(bin);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = std::cos(2 * kPi * bin * i / n);
        }
        Filters::ApplyGaussianFilter(&x, 10.0, 20.0, 16);
        const auto y = Spectrum(x);
        EXPECT_NEAR(std::abs(y[static_cast<size_t>(bin)]) / (n / 2.0),
                    Filters::GetGaussianFilterValue(bin * fs / (n - 1), 20.0), 2e-4);
    }
}

TEST(FiltersGaussian, KeptKernelsMatchTheSettings)
{
    // Settings that differ in one value each, more of them than are kept,
    // applied in turn and again: every result equals the filter built afresh
    // (on a thread of its own) for those settings.
    struct Settings {
        double rate;
        double bandwidth;
        int samplesPerUi;
        size_t n;
    };
    const Settings table[] = {{26.5625, 20.0, 8, 512}, {26.5625, 20.0, 8, 511},  {26.5625, 20.0, 16, 512},
                              {26.5625, 13.28, 8, 512}, {53.125, 20.0, 8, 512}, {26.5625, 20.0, 8, 1000},
                              {10.0, 80.0, 16, 2048},   {25.78125, 80.0, 32, 4064}, {26.5625, 26.5625, 8, 512},
                              {26.5625, 40.0, 8, 512},  {26.5625, 20.0, 4, 512}};
    auto record = [](size_t n) {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.05 * i) + ((i / 7) % 2 ? 0.25 : -0.25);
        return x;
    };
    std::vector<std::vector<double>> fresh;
    for (const Settings& s : table) {
        std::vector<double> x = record(s.n);
        std::thread([&] { Filters::ApplyGaussianFilter(&x, s.rate, s.bandwidth, s.samplesPerUi); }).join();
        fresh.push_back(x);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < std::size(table); ++k) {
            std::vector<double> x = record(table[k].n);
            Filters::ApplyGaussianFilter(&x, table[k].rate, table[k].bandwidth, table[k].samplesPerUi);
            EXPECT_EQ(x, fresh[k]) << "settings " << k << " pass " << pass;
        }
    }
}

TEST(FiltersGaussian, LongRecordsDoNotGrowTheKeptKernels)
{
    // Kernels of long records (here 8 distinct lengths of 1.1 million
    // points, 8.8 MB a kernel) are not kept for the life of the thread; the
    // result is still the filter built afresh. Heap in use is measured with
    // mallinfo2 (0 under sanitizer allocators, where the check passes).
    auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    auto record = [](size_t n) {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) x[i] = ((i / 7) % 2 ? 0.25 : -0.25);
        return x;
    };
    constexpr size_t kLong = 1100000;
    std::vector<double> first = record(kLong);
    Filters::ApplyGaussianFilter(&first, 26.5625, 20.0, 8);
    // The transforms keep a few long lengths of their own: that set is
    // filled first, so only the kernels could grow below.
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::complex<double>> x(kLong + 100 + k);
        ASSERT_TRUE(FFT_IFFT::Forward(x.data(), static_cast<int>(x.size())));
    }
    const double start = inUse();
    for (size_t k = 1; k <= 8; ++k) {
        std::vector<double> x = record(kLong + k);
        Filters::ApplyGaussianFilter(&x, 26.5625, 20.0, 8);
    }
    // Kept for the thread, the 7 new kernels would add about 62 MB.
    EXPECT_LT(inUse() - start, 10e6);
    std::vector<double> again = record(kLong);
    Filters::ApplyGaussianFilter(&again, 26.5625, 20.0, 8);
    EXPECT_EQ(again, first);
}

TEST(FiltersTdr, GaussianPeakMovesToIndexOne)
{
    std::vector<double> kernel = {9.0, 9.0};
    const int n = 256;
    const double period = 1e-12;
    Filters::TdrGaussFilter(n, period, 1e11, kernel);
    ASSERT_EQ(kernel.size(), static_cast<size_t>(n));
    // Reference: the Gaussian of the centred grid, its peak (index n/2)
    // moved to index 1, real part of the normalised inverse transform.
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i) {
        const double f = i * (1.0 / period) / n - (1.0 / period) / 2;
        h[static_cast<size_t>(i)] = std::exp(-0.3465735902799727 * (f / 1e11) * (f / 1e11));
    }
    for (int j = 0; j < n; j += 17) {
        double expected = 0.0;
        for (int k = 0; k < n; ++k) {
            const double hk = h[static_cast<size_t>((k + n / 2 - 1) % n)];
            expected += hk * std::cos(2 * kPi * j * k / n) / n;
        }
        EXPECT_NEAR(kernel[static_cast<size_t>(j)], expected, 1e-6) << j;
    }
    Filters::TdrGaussFilter(0, period, 1e11, kernel);
    EXPECT_TRUE(kernel.empty());
}

TEST(FiltersBessel, ArrayResponseAndCorrection)
{
    const double bw = 33e9;
    std::unique_ptr<std::complex<double>[]> h(Filters::BesselThomson4th({0.0, bw, 2 * bw}, bw));
    EXPECT_NEAR(std::abs(h[0]), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(h[1]), kInvSqrt2, 1e-4);
    EXPECT_LT(std::abs(h[2]), std::abs(h[1]));
    std::unique_ptr<std::complex<double>[]> none(Filters::BesselThomson4th({}, bw));
    EXPECT_NE(none.get(), nullptr);

    const std::vector<double> freqs = {0.0, 1e9, 1e10, 5e10, 1e11};
    std::unique_ptr<std::complex<double>[]> same(Filters::BesselThomson4th_corrected(freqs, 19.3e9, 19.3e9));
    for (size_t i = 0; i < freqs.size(); ++i) {
        EXPECT_NEAR(same[i].real(), 1.0, 1e-15);
        EXPECT_NEAR(same[i].imag(), 0.0, 1e-15);
    }
    // The correction turns the response of `from` into that of `to`.
    std::unique_ptr<std::complex<double>[]> corr(Filters::BesselThomson4th_corrected(freqs, 19.3e9, 30e9));
    std::unique_ptr<std::complex<double>[]> from(Filters::BesselThomson4th(freqs, 19.3e9));
    std::unique_ptr<std::complex<double>[]> to(Filters::BesselThomson4th(freqs, 30e9));
    for (size_t i = 0; i < freqs.size(); ++i) {
        EXPECT_NEAR(std::abs(from[i] * corr[i] - to[i]), 0.0, 1e-12);
    }
}

TEST(FiltersBessel, InPlaceFilterIsTheFourthOrderResponse)
{
    // 1024 samples, fs = 1024 GHz: 1 GHz bins; the bandwidth on bin 40.
    const int n = 1024;
    const double fs = 1024e9;
    std::vector<double> freqs(n);
    for (int k = 0; k < n; ++k) {
        freqs[static_cast<size_t>(k)] = k * fs / n;
    }
    const double bw = 40e9;
    for (int bin : {4, 40, 80}) {
        SCOPED_TRACE(bin);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = std::cos(2 * kPi * bin * i / n);
        }
        Filters::BesselThomson4th(&x, freqs, bw);
        const auto y = Spectrum(x);
        std::unique_ptr<std::complex<double>[]> h(Filters::BesselThomson4th({freqs[static_cast<size_t>(bin)]}, bw));
        EXPECT_NEAR(std::abs(y[static_cast<size_t>(bin)]) / (n / 2.0), std::abs(h[0]), 1e-4);
        EXPECT_NEAR(std::arg(y[static_cast<size_t>(bin)]), std::arg(h[0]), 1e-3);
    }
    std::vector<double> dc(n, 2.0);
    Filters::BesselThomson4th(&dc, freqs, bw);
    EXPECT_NEAR(dc[0], 2.0, 1e-5);
    EXPECT_NEAR(dc[n - 1], 2.0, 1e-5);
    // Only half the grid given (the least a caller may pass): still no read past it.
    std::vector<double> halfGrid(freqs.begin(), freqs.begin() + n / 2);
    std::vector<double> y(n, 1.0);
    Filters::BesselThomson4th(&y, halfGrid, bw);
    EXPECT_NEAR(y[0], 1.0, 1e-5);
}

TEST(FiltersBessel, FrequencyDomainFilterOfAnyOrder)
{
    // 10 GBd at 16 samples per UI: fs = 160 GHz; 161 points -> 1 GHz grid.
    const double period = 1.0 / 10e9 / 16;
    const std::vector<double> taps =
        Filters::GetBesselThomsonFrequencyDomainFilter(10, period, 4, 80.0, false, 161, false, 0);
    ASSERT_EQ(taps.size(), 161u);
    EXPECT_NEAR(Sum(taps), 1.0, 1e-5);
    const auto spectrum = Spectrum(taps);
    // -3 dB at 80 % of the symbol rate (8 GHz = bin 8).
    EXPECT_NEAR(std::abs(spectrum[8]), kInvSqrt2, 1e-4);
    EXPECT_EQ(Filters::GetBesselThomsonFrequencyDomainFilter(10, period, 4, 80.0, false, 160, false, 0).size(),
              159u);
    EXPECT_EQ(Filters::GetBesselThomsonFrequencyDomainFilter(10, period, 4, 80.0, false, 1, false, 0),
              std::vector<double>{1.0});

    // 10 GBd at 32 samples per UI: fs = 320 GHz, 1 GHz grid; floor from 100 GHz.
    const double p32 = 1.0 / 10e9 / 32;
    const auto floored = Spectrum(Filters::GetBesselThomsonFrequencyDomainFilter(10, p32, 4, 80.0, false, 321,
                                                                                 true, 10));
    EXPECT_NEAR(std::abs(floored[100]), 0.1, 1e-5);
    EXPECT_NEAR(std::abs(floored[150]), 0.1, 1e-5);
    EXPECT_GT(std::abs(floored[99]), 0.0);
    EXPECT_LT(std::abs(floored[99]), 0.01);

    // Arguments that give no grid return an empty filter instead of looping.
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(10, period, 4, 80.0, false, 0, false, 0).empty());
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(0, period, 4, 80.0, false, 161, false, 0).empty());
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(-5, period, 4, 80.0, false, 161, false, 0).empty());
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(10, 0.0, 4, 80.0, false, 161, false, 0).empty());
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(10, NAN, 4, 80.0, false, 161, false, 0).empty());
    EXPECT_TRUE(Filters::GetBesselThomsonFrequencyDomainFilter(10, period, 0, 80.0, false, 161, false, 0).empty());
    // A sample period of many seconds: the grid stops at n points instead of
    // stepping by 1e-9 / 160 Hz up to 0.5 Hz.
    EXPECT_LE(Filters::GetBesselThomsonFrequencyDomainFilter(10, 1e9, 4, 80.0, false, 161, false, 0).size(), 321u);
}

}  // namespace
