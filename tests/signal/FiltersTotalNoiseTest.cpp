/*
 * Checks two operations on sampled NRZ records: measuring a record's noise against a clean
 * reference, and giving a kernel a noise floor above 50 GHz. The helpers turn a symbol string into
 * a waveform and add a disturbance of known size, so the expected deviation is known beforehand.
 * The last test joins both: it gives a low-pass the floor, convolves reference and noisy record
 * with it, and measures the noise that is left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"
#include "signal/PRBS.h"
#include "support/Waveforms.h"

namespace {

constexpr double kRate = 26.5625;
constexpr int kSpu = 16;

std::vector<int> Digits(const std::string& s)
{
    std::vector<int> out;
    for (char c : s) {
        out.push_back(c - '0');
    }
    return out;
}

// Clean NRZ reference of the symbol string, with 30 % edges.
std::vector<double> Reference(const std::string& symbols)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = kSpu;
    o.symbolRateGBd = kRate;
    o.edgeFraction = 0.3;
    return testsupport::MakeNrz(Digits(symbols), o).volts;
}

// The result takes the length of a; b must have at least as many elements, because it is read
// without a bounds check.
std::vector<double> Plus(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] += b[i];
    }
    return out;
}

// A fixed seed repeats the noise from run to run, but the standard leaves the algorithm of
// normal_distribution to the library, so an expected value for it needs a tolerance.
std::vector<double> Gaussian(size_t n, double sigma, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    std::vector<double> out(n);
    for (double& v : out) {
        v = g(rng);
    }
    return out;
}

}  // namespace

TEST(FiltersTotalNoise, NoiseOfTheFlatStretchesAgainstTheReference)
{
    Filters filters;
    const std::string prbs7 = PRBS::GetIdealPrbsSequenceNRZ(127);
    const std::vector<double> r = Reference(prbs7);
    const size_t n = r.size();

    EXPECT_EQ(filters.MeasureTotalNoise(r, r, kRate, 127, kSpu, NRZ, false), 0.0);
    const std::vector<double> offset(n, 0.031);
    // A constant shift has no spread about its mean, so it must vanish; adding it rounds the
    // samples, hence 1e-12 where identical records give exactly 0.
    EXPECT_NEAR(filters.MeasureTotalNoise(r, Plus(r, offset), kRate, 127, kSpu, NRZ, false), 0.0, 1e-12);

    // +a and -a on alternate samples: a standard deviation of a (up to the
    // imbalance of odd runs).
    std::vector<double> alternating(n);
    for (size_t i = 0; i < n; ++i) {
        alternating[i] = (i % 2 == 0) ? 0.02 : -0.02;
    }
    // With an odd count the mean does not cancel: nine alternating samples deviate by 0.02·sqrt(1
    // - 1/81), about 0.01988, which fits 2e-4, while seven would give about 0.01979 and just miss
    // it.
    EXPECT_NEAR(filters.MeasureTotalNoise(r, Plus(r, alternating), kRate, 127, kSpu, NRZ, false), 0.02, 2e-4);

    const double noise = filters.MeasureTotalNoise(r, Plus(r, Gaussian(n, 0.01, 7)), kRate, 127, kSpu, NRZ, false);
    EXPECT_NEAR(noise, 0.01, 0.001);
}

TEST(FiltersTotalNoise, NoStretchOfThreeGivesZero)
{
    Filters filters;
    // Even length, decoded from the record: pairs of equal symbols only.
    const std::string pairs = "001011001101001011001101";
    const std::vector<double> r = Reference(pairs);
    const std::vector<double> m = Plus(r, Gaussian(r.size(), 0.01, 3));
    // The record does carry noise, so the exact 0 shows that nothing was measured, not that the
    // deviation was small.
    EXPECT_EQ(filters.MeasureTotalNoise(r, m, kRate, static_cast<int>(pairs.size()), kSpu, NRZ, false), 0.0);
    // The same with one run of four equal symbols is measured.
    const std::string run = "001011000011001101001011";
    const std::vector<double> r2 = Reference(run);
    const std::vector<double> m2 = Plus(r2, Gaussian(r2.size(), 0.01, 3));
    EXPECT_GT(filters.MeasureTotalNoise(r2, m2, kRate, static_cast<int>(run.size()), kSpu, NRZ, false), 0.004);
    // A run of exactly three leaves one interior symbol, taken from 0.3
    // symbol before its start: enough flat samples to be measured.
    const std::string three = "0100011010010110";
    const std::vector<double> r3 = Reference(three);
    std::vector<double> alternating(r3.size());
    for (size_t i = 0; i < r3.size(); ++i) {
        alternating[i] = (i % 2 == 0) ? 0.02 : -0.02;
    }
    EXPECT_NEAR(filters.MeasureTotalNoise(r3, Plus(r3, alternating), kRate, static_cast<int>(three.size()), kSpu, NRZ,
                                          false),
                0.02, 2e-4);
}

TEST(FiltersTotalNoise, RecordsOutsideTheDesignGiveZero)
{
    Filters filters;
    const std::vector<double> r = Reference(PRBS::GetIdealPrbsSequenceNRZ(127));
    std::vector<double> shorter(r.begin(), r.end() - 3);
    EXPECT_EQ(filters.MeasureTotalNoise(r, shorter, kRate, 127, kSpu, NRZ, false), 0.0);
    EXPECT_EQ(filters.MeasureTotalNoise(r, r, kRate, 1, kSpu, NRZ, false), 0.0);
    EXPECT_EQ(filters.MeasureTotalNoise(r, r, kRate, 0, kSpu, NRZ, false), 0.0);
    const std::vector<double> few(100, 0.0);  // fewer samples than symbols
    EXPECT_EQ(filters.MeasureTotalNoise(few, few, kRate, 127, kSpu, NRZ, false), 0.0);
    EXPECT_EQ(filters.MeasureTotalNoise({}, {}, kRate, 127, kSpu, NRZ, false), 0.0);
}

TEST(FiltersTotalNoise, PreserveNoiseKeepsAKernelThatAlreadyHasTheFloor)
{
    Filters filters;
    const int n = 256;
    const double fs = kRate * 1e9 * kSpu;
    const double floor = 0.3;
    // Hermitian spectrum: Gaussian below 50 GHz, the floor with a phase above,
    // 1 at the middle bin.
    std::vector<std::complex<double>> spectrum(n);
    spectrum[0] = 1.0;
    // Bins are 425e9 / 255 Hz apart, about 1.667 GHz, so bin 30 falls on 50 GHz exactly and stays
    // Gaussian at exp(-1.25), about 0.287; the floor of 0.3 starts at bin 31.
    for (int k = 1; k < n / 2; ++k) {
        const double f = k * fs / (n - 1);
        const std::complex<double> h =
            f > 5e10 ? std::polar(floor, 0.01 * k) : std::complex<double>(std::exp(-f * f / 2e21), 0.0);
        spectrum[static_cast<size_t>(k)] = h;
        // The mirrored conjugate makes the inverse transform real, so keeping only the real parts
        // below loses no more than rounding. Bins 0 and n / 2 have no partner and must be real
        // themselves.
        spectrum[static_cast<size_t>(n - k)] = std::conj(h);
    }
    spectrum[n / 2] = 1.0;
    ASSERT_TRUE(FFT_IFFT::Inverse(spectrum.data(), n, true));
    std::vector<double> kernel;
    for (const auto& v : spectrum) {
        kernel.push_back(v.real());
    }
    const std::vector<double> out = filters.preserveNoise(n, kernel, kRate, kSpu, 30);
    ASSERT_EQ(out.size(), kernel.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], kernel[i], 1e-6) << i;
    }
    // An odd kernel loses one sample; a shorter kernel is padded to n first.
    kernel.push_back(0.0);
    EXPECT_EQ(filters.preserveNoise(n, kernel, kRate, kSpu, 30).size(), kernel.size() - 1);
    EXPECT_EQ(filters.preserveNoise(n, {1.0, 0.5}, kRate, kSpu, 30).size(), static_cast<size_t>(n));
    const std::vector<double> single = filters.preserveNoise(1, {0.25}, kRate, kSpu, 30);
    ASSERT_EQ(single.size(), 1u);
    // The lone 0.25 comes back as 1, so its own gain is not kept; an empty kernel with n = 0 still
    // yields one sample.
    EXPECT_NEAR(single[0], 1.0, 1e-7);
    EXPECT_EQ(filters.preserveNoise(0, {}, kRate, kSpu, 30).size(), 1u);
}

TEST(FiltersTotalNoise, PreservedFloorKeepsTheMeasuredNoiseThroughALowPass)
{
    Filters filters;
    const std::vector<double> r = Reference(PRBS::GetIdealPrbsSequenceNRZ(127));
    const int n = static_cast<int>(r.size());
    const double sigma = 0.01;
    const std::vector<double> m = Plus(r, Gaussian(r.size(), sigma, 11));
    const std::vector<double> lowPass = Filters::GetGaussianFilter(kRate, 20.0, kSpu, n, false, 0.2, 50);
    const std::vector<double> preserved = filters.preserveNoise(n, lowPass, kRate, kSpu, 100);
    ASSERT_EQ(preserved.size(), static_cast<size_t>(n));

    auto through = [&](const std::vector<double>& kernel) {
        // Convolution is linear, so filtering both records alike leaves the filtered noise as
        // their difference; filtering only one would mix the filter's effect on the signal into
        // the result.
        return filters.MeasureTotalNoise(Convolution::CircularConv(r, kernel), Convolution::CircularConv(m, kernel),
                                         kRate, 127, kSpu, NRZ, false);
    };
    // About 3/4 of the band lies above 50 GHz, where the floor passes the
    // noise whole.
    EXPECT_LT(through(lowPass), 0.5 * sigma);
    // Noise power adds over frequency, so passing 3/4 of the band whole already keeps sqrt(0.75),
    // about 0.87, of sigma; the bounds 0.8 and 1.05 leave room for the scatter of a finite record.
    EXPECT_GT(through(preserved), 0.8 * sigma);
    EXPECT_LT(through(preserved), 1.05 * sigma);
}
