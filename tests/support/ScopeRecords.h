#pragma once
// Pattern waveforms laid on the scope's equivalent-time axis: the voltage of
// every sample is the waveform value at the sample's pattern phase; and
// voltage vectors in the record layout built from one pattern period.

#include <vector>

#include "scope/api/QXDSOAPI.h"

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

// y resampled by delta samples as the scope API asks the eye engine for it
// (x a copy of an eye-time axis, t a pattern-phase axis; spectrum zero-padded
// when delta > 0); y unchanged when the engine refuses.
std::vector<double> ResampledBy(std::vector<double> y, std::vector<double> x, const std::vector<double>& t,
                                int patternLength, int delta);

// w followed by a second copy of it: the period write-back of w.
std::vector<double> TwoCopies(const std::vector<double>& w);

// The default configuration (10.3125 Gb/s, record factor 32, N = 127, n =
// 16384) at samplesPerUi with NRZ as working and configured coding, its time
// axis, and the voltages of the PRBS7 period at samplesPerUi repeated over
// the record (noise as for Prbs7NrzPeriod).
void LoadPrbs7Record(QXDSOAPI& api, int samplesPerUi, double noiseSigma);

// Makes one period of wave the working record of api on its equivalent-time
// base, with no board: the coding into the configuration, the time axis of
// the configured record length (CalculateXValues), the voltages at the
// phases twice over (SetYValues) and the record's Gaussian kernel as the
// configuration step builds it.
void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift = 0.0);

// The Gaussian kernel of api's record length as the configuration step
// builds it: what a configured object holds.
void BuildRecordKernel(QXDSOAPI& api);

// An initialised NRZ record of 0 / 0.4 V on the pattern time base: the PRBS7
// period at 64 samples per UI with edges over half a UI, resampled onto the
// pattern grid (ApplyPTB) and initialised as locked.
void LoadInitialisedNrzRecord(QXDSOAPI& api);

}  // namespace testsupport
