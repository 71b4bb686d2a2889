// Tone-spectrum engine: the single-sided amplitude spectrum of a record, the
// THD of a tone and the two-tone intermodulation distortion.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include "scope/pattern/FrequencyMeasurements.h"
#include "scope/pattern/HarmonicDistortion.h"
#include "signal/FFT_IFFT.h"

namespace {

// Mark of a value that could not be measured.
constexpr double kNotMeasured = DBL_MIN;

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace

void FrequencyMeasurements::InitializeData(std::vector<double> const& samples, double rateGbps, int patternLength,
                                           int n)
{
    // Cleared before the early return below, so a call with nothing to transform cannot leave the
    // previous record's bins behind.
    frequencies.clear();
    spectrum.clear();
    // At most the samples the record holds.
    const size_t count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), samples.size());
    if (count == 0) {
        return;
    }
    // Bin spacing in Hz: 10 Gb/s over a pattern of 1000 symbols gives 1e7, so bin 3 lies at 30
    // MHz.
    const double step = rateGbps * 1e9 / patternLength;
    frequencies.resize(count);
    spectrum.resize(count);
    for (size_t i = 0; i < count; ++i) {
        frequencies[i] = static_cast<double>(i) * step;
        spectrum[i] = std::complex<double>(samples[i], 0.0);
    }
    if (!FFT_IFFT::Forward(spectrum.data(), static_cast<int>(count))) {
        frequencies.clear();
        spectrum.clear();
        return;
    }
    // For real samples the upper half mirrors the lower one, so only count / 2 bins are kept; a
    // single sample leaves none.
    frequencies.resize(count / 2);
    spectrum.resize(count / 2);
    const double length = static_cast<double>(count);
    for (std::complex<double>& value : spectrum) {
        value = std::complex<double>(value.real() / length * 2.0, value.imag() / length * 2.0);
    }
}

double FrequencyMeasurements::CalculateTHD(int fundamentalBin, int harmonics, E_THD_MODE mode)
{
    // Tested here because the helper checks the harmonic count first and would return 0, not the
    // mark, for an empty spectrum and no harmonics.
    if (spectrum.empty()) {
        return kNotMeasured;
    }
    return HarmonicDistortionPercent(spectrum.data(), spectrum.size(), fundamentalBin, harmonics, mode,
                                     kNotMeasured);
}

_IMDResult FrequencyMeasurements::CalculateIMD(int order, double f1GHz, double f2GHz)
{
    _IMDResult result;
    result.lower = result.upper = result.combined = kNotMeasured;
    // A negative odd order is rejected too, since -3 % 2 is -1 in C++.
    if (spectrum.size() < 2 || frequencies.size() < 2 || order % 2 != 1) {
        return result;
    }
    const double f1 = f1GHz * 1e9;
    const double f2 = f2GHz * 1e9;
    // Written as a negated comparison so that a NaN tone or frequency also ends here.
    if (!(frequencies.back() > (order - 1.0) * f2 + f1)) {
        return result;
    }
    const double step = frequencies[1] - frequencies[0];
    // The remainders must be exactly zero, with no tolerance; a step of 0 makes fmod return NaN,
    // which also counts as off the grid.
    if (std::fmod(f1, step) != 0.0 || std::fmod(f2, step) != 0.0 || std::fmod(f2 - f1, step) != 0.0 ||
        !(f2 > f1)) {
        return result;
    }
    const double tone1 = std::round(f1 / step);
    const double tone2 = std::round(f2 / step);
    // For order 3 and tones at bins 10 and 12 the distance is 1 x 2, so the products fall at bins
    // 8 and 14; order 5 puts them at 6 and 16.
    const double distance = static_cast<double>(order / 2) * (tone2 - tone1);
    const double lowerProduct = tone1 - distance;
    const double upperProduct = tone2 + distance;
    // The bin positions stay double until the range test has passed, so no negative value is
    // converted to an index.
    const double bins = static_cast<double>(spectrum.size());
    // Both products and both tones lie inside the spectrum (the lower product at or above 0 Hz).
    if (!(lowerProduct >= 0.0 && tone1 >= 0.0 && upperProduct < bins && tone2 < bins)) {
        return result;
    }
    const double a1 = std::abs(spectrum[static_cast<size_t>(tone1)]);
    const double a2 = std::abs(spectrum[static_cast<size_t>(tone2)]);
    const double p1 = std::abs(spectrum[static_cast<size_t>(lowerProduct)]);
    const double p2 = std::abs(spectrum[static_cast<size_t>(upperProduct)]);
    // Tone over product, so a larger figure means less distortion: amplitudes 1 and 0.001 give 60
    // dB.
    result.lower = Decibels(a1 / p1);
    result.upper = Decibels(a2 / p2);
    // Amplitudes are summed before the logarithm, so this is not the mean of the two decibel
    // values.
    result.combined = Decibels((a1 + a2) / (p1 + p2));
    return result;
}

int FrequencyMeasurements::ReadFrequencyData(std::vector<double>& frequenciesOut,
                                             std::vector<std::complex<double>>& spectrumOut)
{
    frequenciesOut = frequencies;
    spectrumOut = spectrum;
    return static_cast<int>(frequencies.size());
}
