#pragma once
// Small helpers shared by the filter designs and the pattern alignment of the
// signal sources; internal to the library, not an interface of it.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "signal/MathFunctions.h"

namespace filters_internal {

// Max(v) when its magnitude beats that of Min(v), otherwise Min(v): the
// signed peak of a correlation.
inline double Extreme(std::vector<double>& v)
{
    const double hi = MathFunctions::Max(v);
    const double lo = MathFunctions::Min(v);
    return std::fabs(hi) > std::fabs(lo) ? hi : lo;
}

// Subtracts the mean (MathFunctions::Average) from every element.
inline void RemoveMean(std::vector<double>& v)
{
    const double mean = MathFunctions::Average(v);
    for (double& x : v) {
        x -= mean;
    }
}

// Index of the first element equal to value (0 when there is none, as for NaN).
inline size_t PositionOf(const std::vector<double>& v, double value)
{
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == value) {
            return i;
        }
    }
    return 0;
}

// Element i - shift of v (indices taken modulo the length): v rotated right
// by shift, read at i. v must not be empty.
inline double Rotated(const std::vector<double>& v, long long i, long long shift)
{
    const long long n = static_cast<long long>(v.size());
    long long j = (i - shift) % n;
    if (j < 0) {
        j += n;
    }
    return v[static_cast<size_t>(j)];
}

// Real parts of the normalised inverse transform of a spectrum; empty when
// the transform refuses the length (an empty spectrum included).
std::vector<double> RealInverse(std::vector<std::complex<double>> spectrum);

// Appends the conjugate mirror of points[m-1] ... points[1] to the one-sided
// spectrum points and returns RealInverse of the whole.
std::vector<double> MirrorAndInvert(std::vector<std::complex<double>> points);

// Candidate delays (samples) of the feed-forward equaliser's target: quarter
// tap steps k = 0, -1, 1, -2, 2, ... around half the equaliser's span; 7
// candidates for the narrow search, otherwise 4·nTaps + 1.
std::vector<int> FfeCandidateDelays(int nTaps, int samplesPerUI, int tapsPerUI, bool narrow);

}  // namespace filters_internal
