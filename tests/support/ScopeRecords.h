#pragma once
// Pattern waveforms laid on the scope's equivalent-time axis: the voltage of
// every sample is the waveform value at the sample's pattern phase.

#include <vector>

#include "signal/MathFunctions.h"

#include "support/Waveforms.h"

class QXDSOAPI;

namespace testsupport {

// y[i] = wave.volts[floor(phase[i] x size)] for one period of samples; a
// phase shift in pattern periods (may be negative) is subtracted first.
std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift = 0.0);

// Makes one period of wave the working record of api on its equivalent-time
// base, with no board: the coding into the configuration, the time axis of
// the configured record length (CalculateXValues), the voltages at the
// phases twice over (SetYValues) and the record's Gaussian kernel as the
// configuration step builds it.
void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift = 0.0);

}  // namespace testsupport
