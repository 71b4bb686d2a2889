#pragma once
// Gaussian random numbers for the waveform builder (polar method on the C
// library generator). The values come in pairs: a call returns the first
// value of a new pair or the cached second one of the last pair, whichever
// caller made the previous call. The state is process-wide and unguarded.

double randGaussian(double sigma, double mean);
