#pragma once
// Small numeric routines that several models run in exactly the same form:
// the spacing of doubles, the overflow-safe hypotenuse and Euclidean norm,
// and the bisection that brackets a query in an ascending table. Stateless;
// where a routine needs a non-finite constant, the calling model passes its
// own.

#include <cmath>

namespace ModelCommon {

// Spacing of doubles at |a|: 2^-1074 up to the smallest normal double, and
// the model's NaN for an infinite (equal to the model's inf) or NaN a.
inline double ulp(double a, double inf, double nan)
{
    a = std::fabs(a);
    if (std::isnan(a) || a == inf) {
        return nan;
    }
    if (a <= 2.2250738585072014e-308) {
        return 4.9406564584124654e-324;
    }
    int e = 0;
    std::frexp(a, &e);
    return std::ldexp(1.0, e - 53);
}

// sqrt(u^2 + v^2) without overflow; equal magnitudes give |u|*sqrt(2), or
// NaN when they are NaN.
inline double hypotScaled(double u, double v)
{
    const double a = std::fabs(u);
    const double b = std::fabs(v);
    if (a < b) {
        const double t = a / b;
        return b * std::sqrt(t * t + 1.0);
    }
    if (a > b) {
        const double t = b / a;
        return a * std::sqrt(t * t + 1.0);
    }
    if (std::isnan(b)) {
        return b;
    }
    return a * 1.4142135623730951;
}

// Euclidean norm of the n values value(0) .. value(n-1), scaled against
// overflow, the running scale starting at scale (the models use 2^-1022 or
// 2^-563). Every value is visited once, in order.
template <typename Value>
double scaledNorm(int n, double scale, Value value)
{
    double s = 0.0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(value(k));
        if (a > scale) {
            const double t = scale / a;
            s = 1.0 + s * t * t;
            scale = a;
        } else {
            const double t = a / scale;
            s += t * t;
        }
    }
    return scale * std::sqrt(s);
}

// norm2 of n values from p: 0 for none, |p[0]| for one, otherwise the
// scaled norm started at scale.
inline double norm2(const double* p, int n, double scale)
{
    if (n < 1) {
        return 0.0;
    }
    if (n == 1) {
        return std::fabs(p[0]);
    }
    return scaledNorm(n, scale, [p](int k) { return p[k]; });
}

// 1-based index low of the bracket x[low] <= v < x[low+1] of an ascending
// table of n >= 2 values (x 0-based), by bisection from low = 1, high = n
// with the midpoint taken without overflow.
template <typename Table>
int bracketLow(const Table& x, int n, double v)
{
    int low = 1;
    int high = n;
    while (high > low + 1) {
        int mid = (low >> 1) + (high >> 1);
        if (((low & 1) == 1) && ((high & 1) == 1)) {
            ++mid;
        }
        if (v >= x[mid - 1]) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

} // namespace ModelCommon
