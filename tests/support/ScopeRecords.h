#pragma once
// Pattern waveforms laid on the scope's equivalent-time axis: the voltage of
// every sample is the waveform value at the sample's pattern phase.

#include <vector>

#include "support/Waveforms.h"

namespace testsupport {

// y[i] = wave.volts[floor(phase[i] x size)] for one period of samples; a
// phase shift in pattern periods (may be negative) is subtracted first.
std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift = 0.0);

}  // namespace testsupport
