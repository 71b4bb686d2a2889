#pragma once
// Gaussian-weighted sums over the bins of an axis,
//   sum over i of w[i] * exp(-((x[i] - t) / s)^2),
// the inner loop of the TDECQ error ratios, which evaluate it for many noise
// values s over the same histogram. On an evenly spaced axis the terms are
// found by a recurrence between neighbouring bins, starting afresh from a
// direct exp() every few bins, and the bins where exp() underflows to 0 are
// passed over; the result agrees with the term-by-term sum to about 1e-12
// relative. Stateless.

#include <cstddef>

namespace GaussianSum {

// True when x[0..n) rises evenly: n >= 2, finite, and every x[i] within a
// few ulps of x[0] + i * (x[n-1] - x[0]) / (n - 1).
bool EvenlySpaced(const double* x, size_t n);

// The sum above. evenly is EvenlySpaced(x, n) for this axis (worked out once
// by the caller); without it, or when s or t is not a finite number, every
// term is std::exp(-(z * z)) * w[i] with z = (x[i] - t) / s, summed in bin
// order, so a zero or NaN s gives what that sum gives. A weight that is not
// a finite number (the NaN of an empty histogram) leaves the sum not a
// finite number, as in that sum, also where its Gaussian factor is 0.
double Sum(const double* x, const double* w, size_t n, double t, double s, bool evenly);

} // namespace GaussianSum
