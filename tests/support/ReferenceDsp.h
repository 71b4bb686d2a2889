#pragma once
// Slow, obviously correct reference transforms for checking the library's
// FFT-based routines (double precision, O(n²)).

#include <complex>
#include <vector>

namespace testsupport {

// X[k] = sum x[j]·exp(sign·2πi·jk/n), not normalised (sign -1 forward, +1 backward).
std::vector<std::complex<double>> BruteForceDft(const std::vector<std::complex<double>>& x, int sign = -1);

// One period of the circular convolution of a with b, n = size(a):
// c[m] = sum over j of a[j]·b[(m - j) mod n]; b is cut or zero-padded to n.
std::vector<double> BruteForceCircularConv(const std::vector<double>& a, std::vector<double> b);

// Largest |a[i] - b[i]| (infinity when the lengths differ).
double MaxAbsDifference(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace testsupport
