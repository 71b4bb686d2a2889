/*
 * Evaluates the transform and convolution sums directly from their definitions, without sharing
 * any step with an FFT, and measures how far two results lie apart. The functions keep no state,
 * and empty input gives empty output or a difference of 0.
 */
#include "support/ReferenceDsp.h"

#include <cmath>
#include <limits>

namespace testsupport {

std::vector<std::complex<double>> BruteForceDft(const std::vector<std::complex<double>>& x, int sign) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    const double pi = std::acos(-1.0);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> s = 0.0;
        for (size_t j = 0; j < n; ++j) {
            // Reduce j·k modulo n first so the angle stays accurate for long records.
            const double angle = sign * 2.0 * pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            s += x[j] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = s;
    }
    return out;
}

std::vector<double> BruteForceCircularConv(const std::vector<double>& a, std::vector<double> b) {
    const size_t n = a.size();
    // b is a by-value copy, so resizing it leaves the caller's vector alone.
    b.resize(n, 0.0);
    std::vector<double> c(n, 0.0);
    for (size_t m = 0; m < n; ++m)
        for (size_t j = 0; j < n; ++j) c[m] += a[j] * b[(m + n - j) % n];
    return c;
}

double MaxAbsDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

}  // namespace testsupport
