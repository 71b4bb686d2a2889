#include "models/interpolate_Sparameters/interpolate_Sparameters.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Complex = std::complex<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kEps = 2.220446049250313e-16;
const double kPi = 3.14159265358979323846;

// Bit-for-bit equality (NaN included).
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

std::vector<Complex> interpolate(std::vector<double> f, std::vector<Complex> s, std::vector<double> g)
{
    const std::vector<double> fIn = f;
    const std::vector<Complex> sIn = s;
    const std::vector<double> gIn = g;
    std::vector<Complex> out(g.size() + 1, Complex(-7.0, -7.0));
    interpolate_Sparameters(f.data(), s.data(), g.data(), out.data(), static_cast<int>(f.size()),
                            static_cast<int>(g.size()));
    // Inputs are never written, and nothing past nOut is touched.
    EXPECT_TRUE(SameBits(f, fIn));
    EXPECT_TRUE(SameBits(s, sIn));
    EXPECT_TRUE(SameBits(g, gIn));
    EXPECT_EQ(out.back(), Complex(-7.0, -7.0));
    out.pop_back();
    return out;
}

std::vector<double> gigahertz(int first, int last)
{
    std::vector<double> f;
    for (int k = first; k <= last; ++k) {
        f.push_back(k * 1e9);
    }
    return f;
}

} // namespace

TEST(InterpolateSparameters, FlatTraceGetsItsZeroHertzPointAndNothingAboveTheData)
{
    const std::vector<double> f = gigahertz(1, 10);
    const auto out = interpolate(f, std::vector<Complex>(10, Complex(0.5, 0.0)), {0.0, 5e9, 20e9});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0].real(), 0.5, 1e-12);
    EXPECT_EQ(out[0].imag(), 0.0);
    EXPECT_NEAR(out[1].real(), 0.5, 1e-15);
    EXPECT_EQ(out[1].imag(), 0.0);
    EXPECT_EQ(out[2], Complex(0.0, 0.0));

    // The same data in GHz give the same result.
    const auto inGHz = interpolate({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::vector<Complex>(10, Complex(0.5, 0.0)),
                                   {0.0, 5.0, 20.0});
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(std::abs(inGHz[j] - out[j]), 0.0, 1e-15) << j;
    }
}

TEST(InterpolateSparameters, PureDelayIsReproducedWithoutWrapJumps)
{
    // 40 ps of delay sampled every 0.5 GHz up to 30 GHz: the phase wraps
    // several times, with steps of about 0.13 rad.
    const double tau = 40e-12;
    std::vector<double> f;
    std::vector<Complex> s;
    for (int k = 1; k <= 60; ++k) {
        f.push_back(k * 0.5e9);
        s.push_back(std::polar(1.0, -2.0 * kPi * f.back() * tau));
    }
    std::vector<double> g;
    for (int k = 0; k < 240; ++k) {
        g.push_back(0.6e9 + k * 0.12345e9);
    }
    const auto out = interpolate(f, s, g);
    for (size_t j = 1; j < g.size(); ++j) {
        if (g[j] > f.back()) {
            EXPECT_EQ(out[j], Complex(0.0, 0.0)) << "output " << j;
            continue;
        }
        const Complex expected = std::polar(1.0, -2.0 * kPi * g[j] * tau);
        EXPECT_NEAR(out[j].real(), expected.real(), 1e-9) << "output " << j;
        EXPECT_NEAR(out[j].imag(), expected.imag(), 1e-9) << "output " << j;
    }
    // The first output is replaced by its modulus although it lies above 0 Hz.
    EXPECT_NEAR(out[0].real(), 1.0, 1e-12);
    EXPECT_EQ(out[0].imag(), 0.0);
}

TEST(InterpolateSparameters, EdgesOfTheInputRange)
{
    // Starting at 0 Hz: no fitted point; below 0 magnitude and phase are
    // extrapolated from the first two points.
    const std::vector<double> f{0.0, 1.0, 2.0, 3.0};
    const std::vector<Complex> s{std::polar(1.0, 0.0), std::polar(2.0, 0.1), std::polar(3.0, 0.2),
                                 std::polar(4.0, 0.3)};
    const auto out = interpolate(f, s, {2.0, -1.0, 1.5, 3.0, 3.0000001});
    EXPECT_NEAR(std::abs(out[1]), 0.0, 1e-12);  // magnitude 1 - 1
    EXPECT_NEAR(out[2].real(), 2.5 * std::cos(0.15), 1e-12);
    EXPECT_NEAR(out[2].imag(), 2.5 * std::sin(0.15), 1e-12);
    // The last input frequency gets the last value, anything above it 0.
    EXPECT_NEAR(out[3].real(), s[3].real(), 1e-12);
    EXPECT_NEAR(out[3].imag(), s[3].imag(), 1e-12);
    EXPECT_EQ(out[4], Complex(0.0, 0.0));
    // Output 0 is real and non-negative: |2 e^{0.2j}| = 3 at f = 2.
    EXPECT_NEAR(out[0].real(), 3.0, 1e-12);
    EXPECT_EQ(out[0].imag(), 0.0);
}

TEST(InterpolateSparameters, ZeroValuesNaNAndShortInput)
{
    const std::vector<double> f = gigahertz(1, 10);
    const auto zeros = interpolate(f, std::vector<Complex>(10, Complex(0.0, 0.0)), {0.0, 2.5e9, 7e9, kNaN});
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(zeros[j].real(), kEps, 1e-20) << j;
        EXPECT_EQ(zeros[j].imag(), 0.0) << j;
    }
    EXPECT_TRUE(std::isnan(zeros[3].real()) && std::isnan(zeros[3].imag()));

    std::vector<double> withNaN = f;
    withNaN[4] = kNaN;
    for (const Complex& v : interpolate(withNaN, std::vector<Complex>(10, Complex(0.5, 0.1)), {0.0, 3e9, 9e9})) {
        EXPECT_EQ(v, Complex(0.0, 0.0));
    }

    // Fewer than ten points: the 0 Hz point comes from a fit of those present.
    const auto three = interpolate({1e9, 2e9, 3e9}, {Complex(0.9, 0), Complex(0.8, 0), Complex(0.7, 0)}, {0.5e9, 0.0});
    EXPECT_NEAR(three[1].real(), 1.0, 1e-12);
    EXPECT_NEAR(three[1].imag(), 0.0, 1e-15);
    EXPECT_NEAR(three[0].real(), 0.95, 1e-12);
    // One point: flat below it.
    const auto one = interpolate({1e9}, {Complex(0.0, 0.5)}, {0.0, 0.5e9, 1e9, 2e9});
    EXPECT_NEAR(one[1].real(), 0.0, 1e-15);
    EXPECT_NEAR(one[1].imag(), 0.5, 1e-15);
    EXPECT_EQ(one[3], Complex(0.0, 0.0));
    // No input points: zeros. No outputs: nothing written.
    EXPECT_EQ(interpolate({}, {}, {1.0, 2.0}), (std::vector<Complex>{Complex(0, 0), Complex(0, 0)}));
    EXPECT_TRUE(interpolate(f, std::vector<Complex>(10, Complex(1, 0)), {}).empty());
}

TEST(InterpolateSparameters, RepeatedCallsAgree)
{
    std::vector<double> f = gigahertz(2, 40);
    std::vector<Complex> s;
    for (size_t k = 0; k < f.size(); ++k) {
        s.push_back(std::polar(1.0 / (1.0 + k), -0.7 * k));
    }
    const std::vector<double> g{0.0, 1e9, 13.3e9, 39.9e9, 50e9};
    EXPECT_EQ(interpolate(f, s, g), interpolate(f, s, g));
}
