#pragma once
// Folded PAM4 eye clouds for the TDECQ models: times in unit intervals and
// amplitudes on the levels 0, 1, 2, 3, made from the fixture waveforms.

#include <cstdint>
#include <vector>

namespace ModelClouds {

struct Cloud {
    std::vector<double> times;
    std::vector<double> amplitudes;
    int size() const { return static_cast<int>(times.size()); }
};

// PAM4 symbols 0..3 from consecutive bit pairs of PRBS7; 127 symbols span
// two bit periods and hold every level 31 or 32 times.
std::vector<int> pam4Symbols(int nSymbols);

// One period of pam4Symbols(nSymbols) folded into one unit interval: sample
// j of every symbol at time j / samplesPerUi. Each symbol's level is reached
// by a linear edge over the first 0.2 UI and held to the end of the UI, so
// the eye is open and noise-free from 0.2 to 1 UI. noiseSigma adds Gaussian
// noise from the given seed; clouds that differ only in noiseSigma carry
// scaled copies of the same deviates.
Cloud pam4Cloud(int nSymbols, int samplesPerUi, double noiseSigma, std::uint32_t seed = 7);

// The cloud ordered by time (stable).
Cloud sortedByTime(const Cloud& in);

// n evenly spaced values from a to b.
std::vector<double> evenlySpaced(double a, double b, int n);

} // namespace ModelClouds
