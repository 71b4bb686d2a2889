#include "models/common/GaussianSum.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace GaussianSum {

namespace {

// exp(-(z * z)) is 0 in double beyond |z| = 27.297 (z * z > 745.13).
constexpr double kUnderflowZ = 27.3;
// Terms computed from one direct exp() before the next one.
constexpr size_t kBlock = 128;
// Below this many bins in the non-zero part the direct sum is as quick.
constexpr size_t kMinRecurrence = kBlock;

double direct(const double* x, const double* w, size_t first, size_t last, double t, double s)
{
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double z = (x[i] - t) / s;
        sum += std::exp(-(z * z)) * w[i];
    }
    return sum;
}

bool finiteWeights(const double* w, size_t first, size_t last)
{
    bool ok = true;
    for (size_t i = first; i < last; ++i) {
        ok &= std::fabs(w[i]) <= DBL_MAX;
    }
    return ok;
}

// The m terms w[k * stride], k = 1..m, after a term g0 whose ratio to the
// next is r, each further ratio q times the one before. Four interleaved
// chains of every fourth term keep the products independent.
template <int stride>
double walk(const double* w, size_t m, double g0, double r, double q)
{
    double g[4];
    double ratio[4];
    double step = r;
    double previous = g0;
    for (int c = 0; c < 4; ++c) {
        g[c] = previous * step;
        previous = g[c];
        step *= q;
    }
    // From term k to term k + 4: r^4 q^(4k + 6).
    const double r1 = r * q;
    const double r2 = r1 * q;
    const double r3 = r2 * q;
    const double r4 = r3 * q;
    const double q4 = (q * q) * (q * q);
    ratio[0] = (r1 * r2) * (r3 * r4);
    for (int c = 1; c < 4; ++c) {
        ratio[c] = ratio[c - 1] * q4;
    }
    const double q16 = (q4 * q4) * (q4 * q4);
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    size_t k = 1;
    for (; k + 3 <= m; k += 4) {
        const double* p = w + static_cast<std::ptrdiff_t>(k) * stride;
        sum[0] += g[0] * p[0];
        sum[1] += g[1] * p[stride];
        sum[2] += g[2] * p[2 * stride];
        sum[3] += g[3] * p[3 * stride];
        g[0] *= ratio[0];
        g[1] *= ratio[1];
        g[2] *= ratio[2];
        g[3] *= ratio[3];
        ratio[0] *= q16;
        ratio[1] *= q16;
        ratio[2] *= q16;
        ratio[3] *= q16;
    }
    for (int c = 0; k <= m; ++k, ++c) {
        sum[c] += g[c] * w[static_cast<std::ptrdiff_t>(k) * stride];
    }
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Bins first..last of one block, every term from the anchor's, walking
// away from the Gaussian's peak so that every ratio is at most about 1.
double block(const double* x, const double* w, size_t first, size_t last, size_t anchor, double t, double a,
             double d, double q)
{
    const double za = (x[anchor] - t) / a;
    const double ga = std::exp(-(za * za));
    double sum = ga * w[anchor];
    if (anchor < last) {
        sum += walk<1>(w + anchor, last - anchor, ga, std::exp(-(2.0 * za * d + d * d)), q);
    }
    if (anchor > first) {
        sum += walk<-1>(w + anchor, anchor - first, ga, std::exp(2.0 * za * d - d * d), q);
    }
    return sum;
}

} // namespace

bool EvenlySpaced(const double* x, size_t n)
{
    if (n < 2 || !std::isfinite(x[0]) || !std::isfinite(x[n - 1])) {
        return false;
    }
    const double dx = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    if (!(dx > 0.0)) {
        return false;
    }
    const double tolerance = 8.0 * DBL_EPSILON * std::max(std::fabs(x[0]), std::fabs(x[n - 1]));
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
        ok &= std::fabs(x[i] - (x[0] + static_cast<double>(i) * dx)) <= tolerance;
    }
    return ok;
}

double Sum(const double* x, const double* w, size_t n, double t, double s, bool evenly)
{
    const double a = std::fabs(s);
    if (!evenly || n < kMinRecurrence || !(a >= 1e-300 && a <= 1e300) || !std::isfinite(t)) {
        return direct(x, w, 0, n, t, s);
    }
    const double dx = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    const double d = dx / a;
    const double z0 = (x[0] - t) / a;
    // The bins with |z| below the underflow point, one bin of margin each
    // side; the quotients are clamped before they become indices.
    const double top = static_cast<double>(n - 1);
    const double lo = std::clamp(std::ceil((-kUnderflowZ - z0) / d) - 1.0, 0.0, top);
    const double hi = std::clamp(std::floor((kUnderflowZ - z0) / d) + 1.0, 0.0, top);
    if (!(lo <= hi)) {
        return 0.0;
    }
    const size_t first = static_cast<size_t>(lo);
    const size_t last = static_cast<size_t>(hi);
    // A weight that is not a finite number gives what the direct sum gives,
    // also where its Gaussian factor is 0.
    if (!finiteWeights(w, 0, first) || !finiteWeights(w, last + 1, n)) {
        return direct(x, w, 0, n, t, s);
    }
    if (last - first + 1 < kMinRecurrence) {
        return direct(x, w, first, last + 1, t, s);
    }
    const size_t peak = static_cast<size_t>(std::clamp(std::round(-z0 / d), lo, hi));
    const double q = std::exp(-2.0 * d * d);
    double sum = 0.0;
    for (size_t b = first; b <= last; b += kBlock) {
        const size_t e = std::min(b + kBlock - 1, last);
        const size_t anchor = peak < b ? b : peak > e ? e : peak;
        sum += block(x, w, b, e, anchor, t, a, d, q);
    }
    return sum;
}

} // namespace GaussianSum
