#pragma once
// Folded PAM4 eye clouds for the TDECQ models: times in unit intervals and
// amplitudes on the levels 0, 1, 2, 3. Header-only, so the benchmarks can
// use the same clouds as the tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace ModelClouds {

struct Cloud {
    std::vector<double> times;
    std::vector<double> amplitudes;
    int size() const { return static_cast<int>(times.size()); }
};

// PAM4 symbols 0..3 from two bits of a PRBS7 sequence (x^7 + x^6 + 1) each;
// 127 symbols hold every level 31 or 32 times.
inline std::vector<int> pam4Symbols(int nSymbols)
{
    std::uint32_t state = 0x7F;
    auto nextBit = [&state]() {
        const std::uint32_t bit = ((state >> 6) ^ (state >> 5)) & 1U;
        state = ((state << 1) | bit) & 0x7F;
        return static_cast<int>(bit);
    };
    std::vector<int> symbols(static_cast<size_t>(nSymbols));
    for (int& s : symbols) {
        const int msb = nextBit();
        s = 2 * msb + nextBit();
    }
    return symbols;
}

// Standard normal deviates from a fixed seed (Box-Muller on mt19937, so the
// sequence is the same with every standard library).
inline std::vector<double> gaussianDeviates(size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    auto uniform = [&gen]() { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    std::vector<double> out(n);
    for (size_t k = 0; k < n; k += 2) {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double phi = 6.283185307179586 * uniform();
        out[k] = r * std::cos(phi);
        if (k + 1 < n) {
            out[k + 1] = r * std::sin(phi);
        }
    }
    return out;
}

// One pattern period folded into one unit interval: sample j of every symbol
// at time j / samplesPerUi. The waveform sits flat on the symbol's level
// from 0.1 to 0.9 UI and crosses linearly to the neighbouring symbols through
// the UI boundaries, so the eye is open and noise-free from 0.1 to 0.9 UI.
// noiseSigma adds Gaussian noise from a fixed seed; the same seed gives the
// same deviates, so clouds that differ only in noiseSigma are scaled copies.
inline Cloud pam4Cloud(int nSymbols, int samplesPerUi, double noiseSigma, std::uint32_t seed = 7)
{
    const std::vector<int> symbols = pam4Symbols(nSymbols);
    const size_t total = static_cast<size_t>(nSymbols) * static_cast<size_t>(samplesPerUi);
    const std::vector<double> noise = gaussianDeviates(total, seed);
    Cloud cloud;
    cloud.times.reserve(total);
    cloud.amplitudes.reserve(total);
    for (int s = 0; s < nSymbols; ++s) {
        const double prev = symbols[static_cast<size_t>((s + nSymbols - 1) % nSymbols)];
        const double cur = symbols[static_cast<size_t>(s)];
        const double next = symbols[static_cast<size_t>((s + 1) % nSymbols)];
        for (int j = 0; j < samplesPerUi; ++j) {
            const double t = static_cast<double>(j) / samplesPerUi;
            double v = cur;
            if (t < 0.1) {
                v = prev + (cur - prev) * (0.5 + t / 0.2);
            } else if (t > 0.9) {
                v = cur + (next - cur) * ((t - 0.9) / 0.2);
            }
            cloud.times.push_back(t);
            cloud.amplitudes.push_back(v + noiseSigma * noise[cloud.amplitudes.size()]);
        }
    }
    return cloud;
}

// The cloud ordered by time (stable, so equal times keep their order).
inline Cloud sortedByTime(const Cloud& in)
{
    std::vector<size_t> order(in.times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&in](size_t a, size_t b) { return in.times[a] < in.times[b]; });
    Cloud out;
    for (size_t k : order) {
        out.times.push_back(in.times[k]);
        out.amplitudes.push_back(in.amplitudes[k]);
    }
    return out;
}

// n evenly spaced values from a to b.
inline std::vector<double> evenlySpaced(double a, double b, int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        v[static_cast<size_t>(k)] = (n == 1) ? a : a + (b - a) * k / (n - 1);
    }
    return v;
}

} // namespace ModelClouds
