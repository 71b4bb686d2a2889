/*
 * Computes S21 as a map from frequency in Hz to a complex value, in one of two ways. One convolves
 * a pattern period of the held voltage with s21Reference and transforms the product; the other
 * divides the spectrum of a measured record by that of a reference. Both keep only the bins
 * between s21MinimumFrequency and s21MaximumFrequency, smooth magnitudes but not phases, and leave
 * the map in s21. The second also overwrites those two limits, which the first then reads on its
 * next run. Exceptions raised inside the calculations are caught here.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"

namespace {

constexpr double kZeroRatio = 1e-7;  // stands for a ratio of 0 (-140 dB)
constexpr int kBandSmoothing = 7;
constexpr int kIdealSmoothing = 3;
constexpr int kIdealSmoothingPasses = 10;
constexpr double kHighRateGbps = 30.2;

// A bin index from a frequency ratio, saturated to 0 .. limit (NaN gives 0).
int ClampedBin(double bin, int limit) {
    if (!(bin > 0.0)) return 0;
    // The comparison has to come before the cast, since converting a double beyond the int range
    // is undefined. Infinity ends here as limit.
    if (bin >= static_cast<double>(limit)) return limit;
    return static_cast<int>(bin);
}

// The forward transform of a real record.
std::vector<std::complex<double>> Spectrum(const std::vector<double>& record) {
    std::vector<std::complex<double>> x(record.begin(), record.end());
    if (!x.empty()) FFT_IFFT::Forward(x.data(), static_cast<int>(x.size()));
    return x;
}

// Moving average over the magnitudes of the map in ascending frequency; every
// value keeps its phase.
void SmoothMagnitudes(std::map<double, std::complex<double>>& map, int window, int passes) {
    if (map.empty()) return;
    std::vector<double> magnitudes;
    magnitudes.reserve(map.size());
    for (const auto& entry : map) magnitudes.push_back(std::abs(entry.second));
    // Averaging the complex values would let neighbours of opposite phase cancel, so only
    // magnitudes go in. The write-back below relies on the vector keeping its length.
    for (int pass = 0; pass < passes; ++pass) Filters::ApplySmoothing_nonCircular(&magnitudes, window);
    std::size_t i = 0;
    for (auto& entry : map) {
        entry.second = std::polar(magnitudes[i++], std::arg(entry.second));
    }
}

}  // namespace

void QXDSOAPI::CalculateS21() {
    try {
        if (s21Reference.empty()) return;
        // One pattern period, for example 8 * 127 = 1016 samples, multiplied in long long so that
        // it cannot overflow int. When the held voltage is shorter, s21 keeps its earlier content.
        const long long n = static_cast<long long>(configuration.samplesPerUi) * configuration.patternLength;
        if (n < 2 || n > static_cast<long long>(voltage.size())) return;
        CalculateS21DataFromMeasured_Add_Subtract_Components(
            static_cast<int>(n), std::vector<double>(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(n)));
    } catch (...) {
    }
}

void QXDSOAPI::CalculateS21DataFromMeasured_Add_Subtract_Components(int n, std::vector<double> measured) {
    try {
        // At least two samples keep the divisor n - 1 above zero and x[1] inside the transform.
        if (n < 2 || measured.size() != static_cast<std::size_t>(n)) return;
        s21.clear();
        const double spu = configuration.samplesPerUi;
        const double df = spu * configuration.dataRate * 1e9 / (n - 1);
        // Rounding up here and down below keeps both edges inside the band. With a 200 MHz step,
        // 500 MHz gives bin 3 and 10.1 GHz gives 50, which the loops exclude.
        const int kmin = ClampedBin(std::ceil(s21MinimumFrequency / df), n);
        const int kmax = ClampedBin(std::floor(s21MaximumFrequency / df), n);

        std::vector<double> y = Convolution::CircularConv(measured, s21Reference);
        // Forces the transform to n bins, which the indexing below depends on.
        y.resize(static_cast<std::size_t>(n), 0.0);
        std::vector<std::complex<double>> x = Spectrum(y);

        if (s21AssumeIdeal) {
            const bool rising = std::abs(x[1]) > std::abs(x[0]) || (n > 2 && std::abs(x[2]) > std::abs(x[1]));
            if (rising && kmax > 1) {
                // The peak must have a right-hand neighbour inside the transform.
                const int last = std::min(kmax - 1, n - 2);
                for (int i = 1; i <= last; ++i) {
                    const double m = std::abs(x[i]);
                    if (m > std::abs(x[i - 1]) && m > std::abs(x[i + 1])) {
                        // Lifts the bins below the first local peak to its magnitude and keeps
                        // their phases: magnitudes 1, 2, 3, 2 become 3, 3, 3, 2.
                        for (int k = 0; k < i; ++k) x[k] = std::polar(m, std::arg(x[k]));
                        break;
                    }
                }
            }
            // The offset is in dB of amplitude, so 6 dB multiplies by about 1.995.
            const double factor = std::pow(10.0, configuration.compensationOffset / 20.0);
            for (int k = n - 1; k >= kmin; --k) x[k] *= factor;
        }

        for (int k = kmin; k < kmax; ++k) s21[k * df] = x[k] / spu;

        SmoothMagnitudes(s21, kBandSmoothing, 1);
        if (s21AssumeIdeal) SmoothMagnitudes(s21, kIdealSmoothing, kIdealSmoothingPasses);
    } catch (...) {
    }
}

std::map<double, std::complex<double>> QXDSOAPI::CalculateS21DataFromMeasured_Add_Subtract_Components(
    std::vector<double> reference, std::vector<double> measured, int unitIntervals, double rateGbps, bool halving,
    int smoothing, int /*unused*/) {
    try {
        s21.clear();
        if (halving) {
            // Each halving of an even pattern halves the record too: 24 intervals end at 3 with an
            // eighth of the samples. The test for zero prevents an endless loop. The reference is
            // not shortened, so it must already have the final length.
            while (unitIntervals != 0 && unitIntervals % 2 == 0) {
                measured.resize(measured.size() / 2);
                unitIntervals /= 2;
            }
        }
        const std::size_t n = reference.size();
        if (n == 0 || measured.size() != n || n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            return {};
        }
        const double df = rateGbps * 1e9 / unitIntervals;
        s21MinimumFrequency = sparamMinimumFrequency;
        // unitIntervals cancels against df, so the limit is 0.6 or 0.8 of the data rate: 20 GHz at
        // 25 Gb/s.
        s21MaximumFrequency = (rateGbps > kHighRateGbps ? 0.6 : 0.8) * unitIntervals * df;
        const int bins = static_cast<int>(n);
        const int kmin = ClampedBin(std::ceil(s21MinimumFrequency / df), bins);
        const int kmax = ClampedBin(std::floor(s21MaximumFrequency / df), bins);
        const std::vector<std::complex<double>> ha = Spectrum(reference);
        const std::vector<std::complex<double>> hb = Spectrum(measured);
        for (int k = kmin; k < kmax && k < bins; ++k) {
            const std::complex<double> q = hb[k] / ha[k];
            // A NaN quotient, as from 0 / 0, also fails this comparison and is replaced like a
            // zero.
            s21[k * df] = std::abs(q) > 0.0 ? q : std::complex<double>(kZeroRatio, 0.0);
        }
        if (smoothing > 1) SmoothMagnitudes(s21, smoothing, 1);
        return s21;
    } catch (...) {
        s21.clear();
        return {};
    }
}

void QXDSOAPI::CalculateS21(std::map<double, std::complex<double>>& out, std::vector<double> measured,
                            std::vector<double> reference, double normalisation, int smoothing, int unused) {
    try {
        out.clear();
        if (reference.empty()) return;
        out = CalculateS21DataFromMeasured_Add_Subtract_Components(
            std::move(reference), std::move(measured), configuration.patternLength, configuration.dataRate, false,
            smoothing, unused);
        // A negative normalisation switches the scaling off, as CalculateSParameters does with
        // -1.0. Otherwise the entry at index normalisationPoint, in ascending frequency, is
        // brought to that magnitude: a target of 1 over 0.5 doubles every value. The size test
        // keeps std::next inside the map.
        if (normalisation >= 0.0 && normalisationPoint >= 0 &&
            out.size() > static_cast<std::size_t>(normalisationPoint)) {
            const double magnitude = std::abs(std::next(out.begin(), normalisationPoint)->second);
            const double scale = normalisation / magnitude;
            for (auto& entry : out) entry.second *= scale;
        }
    } catch (...) {
        out.clear();
    }
}

// Returns the number of points, or 0 on failure. values is cleared only once there is a result, so
// after a 0 it can still hold old data while frequencies is empty.
int QXDSOAPI::CalculateSParameters(std::vector<double> reference, int n, int smoothing, int unused,
                                   std::vector<double>& frequencies, std::vector<std::complex<double>>& values) {
    try {
        frequencies.clear();
        if (reference.empty() || n < 0 || static_cast<std::size_t>(n) != rawVoltage.size() ||
            reference.size() < static_cast<std::size_t>(n)) {
            return 0;
        }
        reference.resize(static_cast<std::size_t>(n));
        // The phases must be computed before SortData, which takes them together with the
        // reference.
        CalculateXPattern(patternPhase);
        MathFunctions::SortData(recordLength, patternPhase, reference);
        std::map<double, std::complex<double>> result;
        CalculateS21(result, rawVoltage, reference, -1.0, smoothing, unused);
        if (result.empty()) return 0;
        values.clear();
        for (const auto& entry : result) {
            frequencies.push_back(entry.first);
            values.push_back(entry.second);
        }
        return static_cast<int>(frequencies.size());
    } catch (...) {
        frequencies.clear();
        return 0;
    }
}
