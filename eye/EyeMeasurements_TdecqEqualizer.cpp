// The TDECQ reference equaliser: tap design from a pattern-locked record,
// the equaliser on the sample grid, its application to a record, and its
// noise enhancement behind the Bessel-Thomson reference receiver.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>

#include "models/GenerateTdecqEqualizerCoefficients/GenerateTdecqEqualizerCoefficients.h"
#include "signal/Convolution.h"
#include "signal/CorrelationPeak.h"
#include "signal/DSP_Helpers.h"
#include "signal/FFT_IFFT.h"

namespace {

// Pattern length with which given symbols replace the pattern detection.
constexpr double kGivenSymbolsPatternLength = 65535.0;

std::vector<std::complex<double>> ForwardTransform(const std::vector<double>& v)
{
    std::vector<std::complex<double>> s(v.begin(), v.end());
    if (s.empty() || !FFT_IFFT::Forward(s.data(), static_cast<int>(s.size()))) {
        s.assign(v.size(), std::complex<double>(0.0, 0.0));
    }
    return s;
}

}  // namespace

double EyeMeasurements::CalculateCeq(TDECQPARAMS settings, int n, int tapsLength)
{
    if (n <= 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double df = settings.samplesPerUi * (1e9 * settings.symbolRate) / n;
    std::vector<double> f(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        f[static_cast<size_t>(k)] = k * df;
    }
    const std::unique_ptr<std::complex<double>[]> h(
        Filters::BesselThomson4th(f, settings.symbolRate * settings.bandwidthFactor * 1e9));

    std::vector<double>& taps = settings.equalizerTaps;
    // A negative length (a host setting) holds no taps; the padding never
    // exceeds n.
    const int pad = n - std::max(tapsLength, 0);
    if (pad >= 1) {
        taps.insert(taps.end(), static_cast<size_t>(pad), 0.0);
    }
    // A length above the real tap count reads zeros past the taps.
    if (taps.size() < static_cast<size_t>(n)) {
        taps.resize(static_cast<size_t>(n), 0.0);
    }
    const std::vector<std::complex<double>> e = ForwardTransform(taps);
    const std::vector<std::complex<double>> g = ForwardTransform(MathFunctions::NextGaussian(n, 0.0, 1.0));

    std::vector<double> w(static_cast<size_t>(n));
    double wSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double p = std::abs(g[static_cast<size_t>(i)]) * std::abs(h[static_cast<size_t>(i)]);
        w[static_cast<size_t>(i)] = p * p / n;
        wSum += w[static_cast<size_t>(i)];
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double gain = std::abs(e[static_cast<size_t>(i)]);
        sum += w[static_cast<size_t>(i)] / wSum * gain * gain;
    }
    return std::sqrt(sum);
}

std::vector<double> EyeMeasurements::GenerateTDECQAutomaticCoefficients(std::vector<double> record,
                                                                        std::vector<double> filter,
                                                                        std::string symbols, int patternLength,
                                                                        int samplesPerUi, int tapCount,
                                                                        bool useGivenSymbols, bool doubledQPattern)
{
    std::vector<double> taps(tapCount > 0 ? static_cast<size_t>(tapCount) : 0, 0.0);
    if (taps.empty() || samplesPerUi < 1 || record.empty()) {
        return taps;
    }
    std::vector<double> w = record;
    std::vector<double> filtered = Convolution::CircularConv(record, filter);

    std::string used;
    if (static_cast<double>(patternLength) == kGivenSymbolsPatternLength && useGivenSymbols) {
        used = symbols;
    } else {
        used = prbs.GetIdealPrbsSequencePAM4(filtered, patternLength, doubledQPattern);
    }
    if (used.empty()) {
        return taps;
    }
    std::vector<double> ideal = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(
        MathFunctions::Min(filtered), MathFunctions::Max(filtered), used, samplesPerUi, signalCoding);
    // Every sample of the record is paired with a sample of the ideal signal.
    if (ideal.size() < w.size()) {
        return taps;
    }

    const double meanW = MathFunctions::Average(w);
    const double meanIdeal = MathFunctions::Average(ideal);
    for (size_t i = 0; i < w.size(); ++i) {
        w[i] -= meanW;
        ideal[i] -= meanIdeal;
    }
    const std::vector<double> xc = Convolution::CircularConv(ideal, DSP_Helpers::reverse(w));
    const size_t peak = correlationdetail::CorrelationPeakIndex(xc);
    const int g = MathFunctions::sign(xc[peak]);

    std::vector<double> s;
    for (size_t k = 0; k < ideal.size(); k += static_cast<size_t>(samplesPerUi)) {
        s.push_back(g * ideal[k]);
    }
    PRBS::CircularShift(static_cast<int>(peak), &w, false, -1);

    // The fit runs over the period of the symbols in use. With given symbols
    // the pattern length is the marker 65535, not a period: a fit over that
    // many symbols would pad the record with zeros and break its circularity.
    const int periodSymbols = static_cast<int>(s.size());
    GenerateTdecqEqualizerCoefficients(w.data(), static_cast<int>(w.size()), s.data(), periodSymbols, samplesPerUi,
                                       periodSymbols, tapCount, taps.data());
    return taps;
}

std::vector<double> EyeMeasurements::GenerateTdecqEqualizer(std::vector<double> record, TDECQPARAMS& settings,
                                                            std::vector<double> filter)
{
    const size_t spacing = settings.samplesPerUi > 0 ? static_cast<size_t>(settings.samplesPerUi) : 1;
    // The record must hold the spread taps (tapCount x samples per UI
    // values): no equaliser otherwise, and nothing is sized for the taps.
    if (settings.tapCount > 0 &&
        static_cast<unsigned long long>(settings.tapCount) * spacing > static_cast<unsigned long long>(record.size())) {
        settings.equalizerLength = 0;
        return std::vector<double>();
    }
    const std::vector<double> c = GenerateTDECQAutomaticCoefficients(
        record, std::move(filter), settings.symbolText, settings.patternLength, settings.samplesPerUi,
        settings.tapCount, settings.useGivenSymbols, settings.doubledQPattern);
    std::vector<double> e;
    e.reserve(std::max(record.size(), c.size() * spacing));
    double sum = 0.0;
    for (double tap : c) {
        e.push_back(tap);
        e.insert(e.end(), spacing - 1, 0.0);
        sum += tap;
    }
    // Taps that could not be designed (all zero) stay zero instead of
    // becoming 0/0.
    if (sum != 0.0) {
        e = DSP_Helpers::Normalize(e);
    }
    if (e.size() < record.size()) {
        e.resize(record.size(), 0.0);
    }
    settings.equalizerLength = static_cast<int32_t>(e.size());
    return e;
}

std::vector<double> EyeMeasurements::GenerateAndApplyTdecqEqualizer(std::vector<double> record,
                                                                    TDECQPARAMS& settings,
                                                                    std::vector<double> filter)
{
    const size_t half = record.size() / 2;
    // Nothing to equalise: no equaliser is designed (and stored) from it.
    if (half == 0) {
        return std::vector<double>();
    }
    std::vector<double> r(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(half));
    if (settings.equalizerTaps.empty()) {
        settings.equalizerTaps = GenerateTdecqEqualizer(r, settings, std::move(filter));
    }
    // No equaliser (a period too short for the spread taps): the record is
    // left as it is rather than convolved with nothing.
    if (settings.equalizerTaps.empty()) {
        record.resize(2 * half);
        return record;
    }
    r = Convolution::CircularConv(r, settings.equalizerTaps);
    r.reserve(2 * half);
    for (size_t i = 0; i < half && i < r.size(); ++i) {
        r.push_back(r[i]);
    }
    return r;
}
