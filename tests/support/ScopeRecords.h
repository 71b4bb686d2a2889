#pragma once
// Pattern waveforms laid on the scope's equivalent-time axis: the voltage of
// every sample is the waveform value at the sample's pattern phase; and
// voltage vectors in the record layout built from one pattern period.

#include <vector>

#include "support/Waveforms.h"

namespace testsupport {

// y[i] = wave.volts[floor(phase[i] x size)] for one period of samples; a
// phase shift in pattern periods (may be negative) is subtracted first.
std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift = 0.0);

// A voltage vector of 2n entries: entry i < n is period[i % size], entry
// n + i repeats entry i. An empty period gives 2n zeros.
std::vector<double> DoubledPeriodicRecord(const std::vector<double>& period, size_t n);

// One period of the PRBS7 NRZ waveform (±0.25 V, edges over 0.3 UI) at
// samplesPerUi samples per UI, with seeded Gaussian noise of noiseSigma.
std::vector<double> Prbs7NrzPeriod(int samplesPerUi, double noiseSigma = 0.0);

}  // namespace testsupport
