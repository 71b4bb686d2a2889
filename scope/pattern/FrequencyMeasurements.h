#pragma once
// Spectrum of a captured tone record with its THD and intermodulation
// distortion.

#include <complex>
#include <vector>

#include "scope/pattern/PatternRecords.h"

// The result of CalculateIMD under its other name.
using IntermodulationResult = _IMDResult;

class FrequencyMeasurements {
public:
    // Both vectors empty.
    FrequencyMeasurements();
    // Copying or assigning gives the initial state: nothing is taken over.
    FrequencyMeasurements(const FrequencyMeasurements& other);
    FrequencyMeasurements& operator=(const FrequencyMeasurements& other);
    virtual ~FrequencyMeasurements();

    // (samples in volts, rate in Gb/s, pattern length in symbols, number of
    // samples n to transform): the first n / 2 bins, scaled by 2 / n; bin i
    // lies at i x rate x 1e9 / pattern length Hz. At most the samples the
    // vector holds are transformed; n <= 0 leaves an empty spectrum.
    void InitializeData(std::vector<double> const& samples, double rateGbps, int patternLength, int n);
    // THD in percent over the harmonics of mode; the not-measured mark
    // 2.2250738585072014e-308 when no spectrum is held or a harmonic bin lies
    // beyond it; 0 for no harmonic.
    double CalculateTHD(int fundamentalBin, int harmonics, E_THD_MODE mode);
    // (odd product order, lower tone f1 in GHz, upper tone f2 in GHz): the
    // products of that order against the tones. Three not-measured marks
    // unless the spectrum has 2 bins or more, the order is odd, both tones
    // and their distance lie on the bin grid with f2 above f1, and both
    // products lie inside the spectrum (the lower one at or above 0 Hz).
    _IMDResult CalculateIMD(int order, double f1GHz, double f2GHz);
    // Copies frequencies and spectrum into the caller's vectors; returns the
    // number of frequencies.
    int ReadFrequencyData(std::vector<double>& frequenciesOut, std::vector<std::complex<double>>& spectrumOut);

    std::vector<double> frequencies;              // Hz, one per bin
    std::vector<std::complex<double>> spectrum;   // forward transform x 2 / n
};
