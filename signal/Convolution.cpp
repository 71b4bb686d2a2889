/*
 * Filters, aligns and scales periodic records, and locates their quiet part. Alignment gets its
 * correlation from the convolution by reversing one operand, so an empty convolution result also
 * makes it return early. The functions share no state and can be called in any order.
 */
#include "signal/Convolution.h"

#include <climits>
#include <cmath>
#include <exception>

#include "signal/DSP_Helpers.h"
#include "signal/FFT_IFFT.h"

std::vector<double> Convolution::CircularConv(std::vector<double> signal, std::vector<double> kernel) {
    const size_t S = signal.size(), K = kernel.size();
    if (S == 0) return {};
    if (K == 0) return std::vector<double>(S, 0.0);

    // k is the smallest number of record periods that holds the kernel: S = 4 and K = 10 give k =
    // 3 and L = 12. The result then repeats every S samples, so its first S are enough.
    const size_t k = K <= S ? 1 : (K + S - 1) / S;
    const size_t L = k * S;
    if (L > static_cast<size_t>(INT_MAX)) return {};

    kernel.resize(L, 0.0);
    // A kernel no longer than the record convolves with the record itself.
    if (k > 1) {
        std::vector<double> rep(L);
        for (size_t i = 0; i < L; ++i) rep[i] = signal[i % S];
        signal.swap(rep);
    }

    std::vector<double> c = FFT_IFFT::CircConv_Optimized(std::move(signal), std::move(kernel), static_cast<int>(L));
    c.resize(c.empty() ? 0 : S);
    return c;
}

double Convolution::AlignSignals(int /*length*/, std::vector<double>& a, std::vector<double>& b, int& shift) {
    if (a.size() != b.size()) throw new std::exception();
    const size_t n = a.size();
    if (n == 0) return 0.0;

    std::vector<double> xc = CircularConv(DSP_Helpers::reverse(a), b);
    // A failed convolution returns 0 here with b and shift untouched.
    if (xc.size() != n) return 0.0;
    size_t k = 0;
    double peak = std::fabs(xc[0]);
    for (size_t m = 1; m < n; ++m) {
        if (std::fabs(xc[m]) > peak) {
            peak = std::fabs(xc[m]);
            k = m;
        }
    }

    const long long nn = static_cast<long long>(n);
    // The incoming shift is subtracted from the lag and then overwritten. With n = 8, k = 2 and an
    // incoming 20, shift becomes -10 % 8 = -2 and start becomes 6.
    shift = static_cast<int>((nn + static_cast<long long>(k) - shift) % nn);

    // Rotate left by shift; a negative remainder (large incoming shift) wraps.
    const size_t start = static_cast<size_t>(((shift % nn) + nn) % nn);
    std::vector<double> rotated(n);
    for (size_t i = 0; i < n; ++i) rotated[i] = b[(i + start) % n];
    b.swap(rotated);
    return peak;
}

std::vector<double> Convolution::NormalizeSignal(std::vector<double> v) {
    const size_t n = v.size();
    if (n == 0) return v;
    double mean = 0.0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(n);
    double total = 0.0;
    for (double x : v) total += (x - mean) * (x - mean);
    const double scale = std::sqrt(static_cast<double>(n) / total);
    for (double& x : v) x = (x - mean) * scale;
    return v;
}

int Convolution::GetMinAmplitudeIdx(std::vector<double> v) {
    const size_t n = v.size();
    if (n == 0) return 0;
    const size_t w = n / 3;
    double S = 0.0;
    for (size_t i = 0; i < w; ++i) S += std::fabs(v[i]);
    double best = S;
    size_t a = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        S = S - std::fabs(v[i]) + std::fabs(v[(i + w) % n]);
        if (S > best) {
            best = S;
            a = i + 1;
        }
    }
    // a starts the loudest circular window of w samples; the result lies half a record from its
    // centre. With n = 12, w = 4 and a = 2 it is (6 + 2 + 2) % 12 = 10.
    return static_cast<int>((n / 2 + a + w / 2) % n);
}
