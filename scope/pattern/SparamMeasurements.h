#pragma once
// S-parameter calibration engine and the corrected measurement.

#include <complex>
#include <cstddef>
#include <vector>

#include "scope/pattern/SparamRecords.h"

class SparamMeasurements {
public:
    // Every vector empty, type 0, all pins -1, no averages, not initialised.
    SparamMeasurements();

    // Calibration from tabulated standards: (kit, type, averages, pins, grid in Hz).
    bool InitializeCalibration(QXDSO::SPARAM::CalKit kit, QXDSO::SPARAM::CALTYPE type, int averages,
                               QXDSO::SPARAM::PinMapping pins, std::vector<double> grid);
    // Calibration from the polynomial model: (equations, type, averages, pins, grid in Hz).
    bool InitializeCalibration(QXDSO::SPARAM::CalEquations equations, QXDSO::SPARAM::CALTYPE type, int averages,
                               QXDSO::SPARAM::PinMapping pins, std::vector<double> grid);
    // Takes the spectra of one standard (or the thru) from a capture set, one
    // record per scope channel.
    bool StartCalibration(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::REFERENCE reference,
                          const std::vector<std::vector<double>>& captures);
    // Checks that everything the type needs was captured and fills
    // coefficients. A singular system at a grid point gives false with the
    // emptied record of the calibration type.
    bool ApplyCalibration(QXDSO::SPARAM::CalCoef& coefficients);
    // The computation behind ApplyCalibration, unchecked; a singular system
    // throws std::exception (from invertMatrix3by3).
    QXDSO::SPARAM::CalCoef CalculateCalCoefficients();
    // A copy of the calibration state.
    QXDSO::SPARAM::CalibrationSettings GetCalibrationSettings();
    int getNumberOfAverages();
    bool getIsInitialized();
    // Corrected S-parameters of a capture set; reads no engine state.
    static bool Measure(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::CalCoef coefficients,
                        QXDSO::SPARAM::PinMapping pins, QXDSO::SPARAM::SparamData& out,
                        const std::vector<std::vector<double>>& captures);

    QXDSO::SPARAM::CalibrationSettings settings;
    QXDSO::SPARAM::PinMapping pins;
    int averages;
    bool initialized;
};

// Helpers of the engine's source files.
using ComplexMatrix3 = std::vector<std::vector<std::complex<double>>>;

// Reflection of a termination Z behind an offset line (Z0 ohm, frequency in
// GHz, delay in ps, loss in Gohm/s).
std::complex<double> returnGammaWithDelayAndLoss(std::complex<double> z, double z0, double frequencyGHz,
                                                 double delayPs, double lossGohmPerS);
// One standard resampled onto the grid.
std::vector<std::complex<double>> InterpolateFrequencyDomain(std::vector<double> kitFrequencies,
                                                             std::vector<std::complex<double>> kitValues,
                                                             std::vector<double> grid);
// Inverse of a 3x3 complex matrix (three rows of three values; missing
// entries count as 0). A determinant of exactly 0 writes a message to
// standard error and throws std::exception.
ComplexMatrix3 invertMatrix3by3(ComplexMatrix3 matrix);
// Bins 1..n of the record's transform divided by the record length.
bool CalculateFFT(int n, const std::vector<double>& record, std::vector<std::complex<double>>& out);
// Spectra of the channels named by pins into pairs[0] (port 1) and pairs[1] (port 2).
bool FFT_Sparam(QXDSO::SPARAM::PinMapping pins, int n, const std::vector<std::vector<double>>& captures,
                QXDSO::SPARAM::RawData* pairs);
// Corrected S-parameters from the two pairs.
QXDSO::SPARAM::SparamData CalculateMeasurements(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::CalCoef coefficients,
                                                QXDSO::SPARAM::RawData* pairs);
// Both channels of port 1 (of port 2) are connected.
bool PortOnePinsSet(const QXDSO::SPARAM::PinMapping& pins);
bool PortTwoPinsSet(const QXDSO::SPARAM::PinMapping& pins);
// True when every pin that is not negative names a record of a capture set
// of recordCount records.
bool PinsWithinCaptures(const QXDSO::SPARAM::PinMapping& pins, size_t recordCount);
// values[k], or NaN + NaN j when the vector is shorter.
std::complex<double> SpectrumValueAt(const std::vector<std::complex<double>>& values, size_t k);
