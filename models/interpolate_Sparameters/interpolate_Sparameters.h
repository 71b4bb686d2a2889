#pragma once
// Resamples one complex S-parameter trace onto another frequency list.
//
// freqIn: nIn ascending frequencies (Hz or GHz; a last frequency above 1e7
// is taken as Hz), sIn: nIn complex values, freqOut: nOut frequencies in the
// same unit (all read only); sOut: nOut complex values, allocated by the
// caller. Magnitude and unwrapped phase are interpolated linearly and apart;
// when the data start above 0 Hz the magnitude gets a 0 Hz point from a
// straight-line fit of the first ten input points. Below the input range both
// are extrapolated linearly, above the last input frequency the result is 0,
// and the first output is replaced by its modulus. Exactly nOut values are
// written (none for nOut <= 0); nIn <= 0 gives nOut zeros.

#include <complex>

extern "C" void interpolate_Sparameters(double* freqIn, std::complex<double>* sIn, double* freqOut,
                                        std::complex<double>* sOut, int nIn, int nOut);
