#pragma once
// Helpers of the scope record layout shared by the record operations of
// QXDSOAPI: eye time and voltage with two entries per sample (the second half
// one unit interval later), pattern phase with one.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace recordlayout {

// Fractional part toward zero, defined for every finite x.
inline double Frac(double x) { return x - std::trunc(x); }

// Eye times of a record of n samples from its phases: eye := 2n entries,
// eye[i] = frac(phase[i] x N) and eye[n + i] = eye[i] + 1 for the samples
// phase holds (the others stay 0).
inline void BuildEyeTimes(const std::vector<double>& phase, std::size_t n, std::vector<double>& eye,
                          int patternLength) {
    eye.assign(2 * n, 0.0);
    for (std::size_t i = 0; i < std::min(n, phase.size()); ++i) {
        eye[i] = Frac(phase[i] * patternLength);
        eye[n + i] = eye[i] + 1.0;
    }
}

// Eye times from the phases, and the doubled eye and voltage halves, of a
// record of phase.size() samples: eye[i] = frac(phase[i] x N), eye[n + i] =
// eye[i] + 1, y[n + i] = y[i]. Both vectors end with 2n entries.
inline void BuildDoubledRecord(const std::vector<double>& phase, std::vector<double>& eye, std::vector<double>& y,
                               int patternLength) {
    const std::size_t n = phase.size();
    BuildEyeTimes(phase, n, eye, patternLength);
    y.resize(2 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        y[n + i] = y[i];
    }
}

// Copies the first n values of v to out (only those v holds).
inline void CopyOut(const std::vector<double>& v, std::size_t n, double* out) {
    std::copy_n(v.begin(), std::min(n, v.size()), out);
}

}  // namespace recordlayout
