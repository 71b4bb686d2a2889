#pragma once
// Total harmonic distortion of a spectrum: the harmonics a THD mode selects
// and their summed power against the fundamental.

#include <complex>
#include <cstddef>

#include "scope/pattern/PatternRecords.h"

// 100 x sqrt(sum of |X[k b]|^2 over the first count harmonic numbers k of
// mode) / |X[b]|, for a spectrum X of size values. The harmonic numbers start
// at 2 (THD_EVEN_HARMONICS, THD_ALL_FROM_SECOND) or 3 (every other mode) and
// step by 2 (THD_ODD_HARMONICS, THD_EVEN_HARMONICS) or 1. A count of 0 or
// less gives 0; a fundamental or harmonic bin outside the spectrum gives
// outsideValue.
double HarmonicDistortionPercent(const std::complex<double>* spectrum, size_t size, int fundamentalBin, int count,
                                 E_THD_MODE mode, double outsideValue);
