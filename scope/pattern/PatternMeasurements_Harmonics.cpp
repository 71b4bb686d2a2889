// Pattern engine: total harmonic distortion of one analysed pattern period
// (fundamental at half the symbol rate, harmonics 2 to 6) and of sample
// vectors the host supplies (chosen fundamental bin, number and kind of
// harmonics).

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "scope/pattern/HarmonicDistortion.h"
#include "scope/pattern/PatternMeasurements.h"
#include "signal/FFT_IFFT.h"

namespace {

// The pattern form sums the 2nd to the 6th harmonic.
constexpr int kPatternHarmonicCount = 5;

const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::complex<double>* PatternMeasurements::calculateHarmonics(std::vector<double> values)
{
    const size_t n = values.size();
    std::complex<double>* spectrum = new std::complex<double>[n];
    for (size_t i = 0; i < n; ++i) {
        spectrum[i] = std::complex<double>(values[i], 0.0);
    }
    if (n > 0 && (n > static_cast<size_t>(std::numeric_limits<int>::max()) ||
                  !FFT_IFFT::Forward(spectrum, static_cast<int>(n)))) {
        // No transform: nothing of the array is a spectrum.
        for (size_t i = 0; i < n; ++i) {
            spectrum[i] = std::complex<double>(kNotANumber, kNotANumber);
        }
    }
    return spectrum;
}

double PatternMeasurements::CalculateTotalHarmonicDistortion(_PatternMainPoints record, bool rawFlag,
                                                             int samplesPerSymbol)
{
    const long long spb = rawFlag ? samplesPerSymbol : samplesPerBit;
    const long long n = spb * static_cast<long long>(record.patternLength);
    if (spb < 1 || record.patternLength < 1) {
        return kNotANumber;
    }
    std::vector<double> values;
    if (rawFlag) {
        const std::vector<double>& raw = *yRecord;
        if (static_cast<long long>(raw.size()) < n) {
            return kNotANumber;
        }
        values.assign(raw.begin(), raw.begin() + n);
    } else {
        if (static_cast<long long>(record.waveform.size()) < n) {
            return kNotANumber;
        }
        values.reserve(static_cast<size_t>(n));
        for (long long i = 0; i < n; ++i) {
            values.push_back(record.waveform[static_cast<size_t>(i)].y);
        }
    }
    std::complex<double>* spectrum = calculateHarmonics(values);
    const double thd = HarmonicDistortionPercent(spectrum, values.size(), record.patternLength / 2,
                                                 kPatternHarmonicCount, THD_ALL_FROM_SECOND, kNotANumber);
    delete[] spectrum;
    return thd;
}

double PatternMeasurements::CalculateTHD(std::vector<double> x, std::vector<double> y, THDPARAMS params,
                                         bool analyse)
{
    std::vector<double> values = y;
    if (!params.rawSamples) {
        if (analyse) {
            // Analyse x and y as this acquisition's records, then refer to
            // the records of the last InitializeData again, also when the
            // rebuild runs out of memory.
            struct Restore {
                PatternMeasurements& engine;
                const std::vector<double>* x;
                const std::vector<double>* y;
                ~Restore()
                {
                    engine.xRecord = x;
                    engine.yRecord = y;
                }
            } restore {*this, xRecord, yRecord};
            xRecord = &x;
            yRecord = &y;
            PatternToSignal(false);
        }
        values.resize(static_cast<size_t>(pointCount > 0 ? pointCount : 0), 0.0);
        for (size_t i = 0; i < values.size() && i < waveform.size(); ++i) {
            values[i] = waveform[i].y;
        }
    }
    const size_t sorted = x.size() < values.size() ? x.size() : values.size();
    MathFunctions::SortData(static_cast<int>(sorted > static_cast<size_t>(std::numeric_limits<int>::max())
                                                 ? std::numeric_limits<int>::max()
                                                 : sorted),
                            x, values);
    std::complex<double>* spectrum = calculateHarmonics(values);
    const double thd = HarmonicDistortionPercent(spectrum, values.size(), params.fundamentalBin,
                                                 params.harmonicCount, params.mode, kNotANumber);
    delete[] spectrum;
    return thd;
}
