#pragma once
// Pattern waveforms laid on the scope's equivalent-time axis: the voltage of
// every sample is the waveform value at the sample's pattern phase; and
// voltage vectors in the record layout built from one pattern period.

#include <cstdint>
#include <vector>

#include "scope/api/QXDSOAPI.h"

#include "support/PlaybackFiles.h"
#include "support/Waveforms.h"

namespace testsupport {

// Impairments drawn for every sample laid on the equivalent-time axis, from
// a seeded std::mt19937: Gaussian timing jitter (the sample is taken that
// much earlier or later in the pattern) and additive Gaussian noise.
struct SampleImpairments {
    double jitterSigmaUi = 0.0;
    double noiseSigma = 0.0;  // volts
    uint32_t seed = 4646u;
};

// y[i] = wave.volts[floor(phase[i] x size)] for one period of samples; a
// phase shift in pattern periods (may be negative) is subtracted first, and
// the sample's own jitter (in UI of the wave) after it; its noise is added.
std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift = 0.0,
                                  const SampleImpairments& impairments = {});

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
void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift = 0.0,
                     const SampleImpairments& impairments = {});

// Connects api to a playback file in folder that gives only the sampling
// frequency and configures it as a host does on that road, without a board:
// rate, record factor 32, pattern length 127, coding, pattern processing on,
// no sampling plan. False when either call refuses.
bool ConfigurePlayback(QXDSOAPI& api, const PlaybackFolder& folder, double rateGBd, E_SIGNAL_CODING coding,
                       double samplingMHz);

// The Gaussian kernel of api's record length as the configuration step
// builds it: what a configured object holds.
void BuildRecordKernel(QXDSOAPI& api);

// An initialised NRZ record of 0 / 0.4 V on the pattern time base: the PRBS7
// period at 64 samples per UI with edges over half a UI, resampled onto the
// pattern grid (ApplyPTB) and initialised as locked.
void LoadInitialisedNrzRecord(QXDSOAPI& api);

// An initialised PAM4 record of 0, 0.1, 0.2, 0.3 V: symbols from the bit
// pairs of two PRBS7 periods at 64 samples per UI, edges over half a UI,
// 3 mV of noise, on the pattern time base with its clean reference,
// initialised as locked.
void LoadInitialisedPam4Record(QXDSOAPI& api);

// A strobe near nearMHz whose n equivalent-time phases cover the pattern
// period evenly: frac(Ts / Tp) = m / n with m odd.
double CoherentStrobeMHz(double rateGbps, int patternLength, size_t n, double nearMHz);

}  // namespace testsupport
