// Vertical noise of a pattern-locked record against its clean reference, and
// the high-frequency floor that lets a filter kernel keep a share of the noise.

#include <cmath>
#include <complex>

#include "models/interp1q/interp1q.h"
#include "signal/Convolution.h"
#include "signal/DSP_Helpers.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"

using filters_internal::Extreme;
using filters_internal::PositionOf;
using filters_internal::RemoveMean;

// Estimates noise as the spread of measured minus reference, taken just where the pattern holds
// one level long enough for the waveform to settle. Symbols decoded from the reference give the
// steady stretches, a rebuilt ideal waveform gives the alignment, and a slope test removes samples
// that still move. The result is in the records' own unit; 0.0 is also the answer when the inputs
// are unusable or no sample qualifies.
double Filters::MeasureTotalNoise(std::vector<double> reference, std::vector<double> measured,
                                  double symbolRateGBd, int patternLength, int /*samplesPerUI*/,
                                  E_SIGNAL_CODING coding, bool doubledQ)
{
    const int n = static_cast<int>(measured.size());
    const int p = patternLength;
    // Both records must cover the same samples, at least one per symbol.
    if (reference.size() != measured.size() || p < 1 || n / p < 1) {
        return 0.0;
    }
    // Sample spacing in seconds: the pattern's duration spread over the record. With 1000 symbols
    // at 50 GBd and 20000 samples, 20 ns / 20000 gives 1 ps.
    const double dt = (p / (symbolRateGBd * 1e9)) / n;
    // A zero rate makes dt infinite; the negated comparison also catches NaN.
    if (!std::isfinite(dt) || !(dt > 0.0)) {
        return 0.0;
    }
    std::vector<double> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[static_cast<size_t>(i)] = i * dt;
    }

    const std::string symbols = prbs.GetIdealPrbsSequence(reference, p, coding, doubledQ);
    std::vector<int> s(static_cast<size_t>(p), 0);
    for (int i = 0; i < p && i < static_cast<int>(symbols.size()); ++i) {
        const char c = symbols[static_cast<size_t>(i)];
        // Symbols that are not digits, or that the sequence lacks, count as level 0.
        s[static_cast<size_t>(i)] = (c >= '0' && c <= '9') ? c - '0' : 0;
    }

    // Stretches of three or more equal symbols; a start of 0 means unset.
    std::vector<int> start(1, 0);
    std::vector<int> count(1, 0);
    size_t k = 0;
    for (int j = 0; j + 1 < p; ++j) {
        if (s[static_cast<size_t>(j + 1)] == s[static_cast<size_t>(j)]) {
            if (start[k] == 0) {
                start[k] = j;
            }
            count[k] = count[k] == 0 ? 2 : count[k] + 1;
        } else {
            // A pair has no interior symbol, so its slot is cleared and reused. k advances only
            // when a longer stretch ends, so it counts the closed ones.
            if (count[k] == 2) {
                start[k] = 0;
                count[k] = 0;
            }
            if (start[k] != 0) {
                ++k;
                start.push_back(0);
                count.push_back(0);
            }
        }
    }

    // Sample range of the interior of every closed stretch.
    const double q = static_cast<double>(n / p);
    std::vector<std::pair<long, long>> ranges;
    for (size_t i = 0; i < k; ++i) {
        // Drops the first and last symbol, which border on transitions. Four equal symbols at 5 to
        // 8 give start 5 and count 4, hence 6 to 7.
        const int first = start[i] + 1;
        const int last = start[i] + count[i] - 2;
        if (first == last) {
            // Three equal symbols leave one interior symbol, so the range is widened backwards:
            // symbol 6 at 10 samples per symbol gives samples 57 to 60.
            ranges.emplace_back(std::lround((first - 0.3) * q), std::lround(last * q));
        } else {
            ranges.emplace_back(std::lround(first * q), std::lround(last * q));
        }
    }

    // The ideal waveform on the record's time grid, in the reference's range.
    std::vector<double> ideal =
        PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-1.5, 1.5, symbols, n / p, coding);
    if (ideal.empty()) {
        return 0.0;
    }
    {
        const double tMax = MathFunctions::Max(t);
        std::vector<double> u(ideal.size());
        for (size_t j = 0; j < ideal.size(); ++j) {
            u[j] = j * tMax / static_cast<double>(ideal.size());
        }
        std::vector<double> resampled(static_cast<size_t>(n), 0.0);
        interp1q(u.data(), ideal.data(), t.data(), resampled.data(), static_cast<int>(u.size()), n);
        ideal.swap(resampled);
    }
    const double idealMin = MathFunctions::Min(ideal);
    for (double& v : ideal) {
        v -= idealMin;
    }
    const double idealMax = MathFunctions::Max(ideal);
    const double refMin = MathFunctions::Min(reference);
    const double refMax = MathFunctions::Max(reference);
    // A flat ideal has no range to scale and would divide by zero below.
    if (!(idealMax > 0.0)) {
        return 0.0;
    }
    for (double& v : ideal) {
        v = v / idealMax * (refMax - refMin) + refMin;
    }

    // Align both records to the ideal pattern.
    ideal = DSP_Helpers::reverse(ideal);
    // Convolving with the reversed ideal amounts to a circular correlation; with the means
    // removed, the signal's offset does not mask the match.
    RemoveMean(ideal);
    std::vector<double> centred(reference);
    RemoveMean(centred);
    std::vector<double> correlation = Convolution::CircularConv(ideal, centred);
    const int lag = static_cast<int>(PositionOf(correlation, Extreme(correlation)));
    // Both records move by the same lag, so samples at equal indices still belong together.
    PRBS::CircularShift(-lag, &reference, false, -1);
    PRBS::CircularShift(-lag, &measured, false, -1);

    std::vector<long> candidates;
    for (const auto& range : ranges) {
        for (long c = range.first; c <= range.second; ++c) {
            // The bounds matter because these values later index slope, measured and reference
            // directly.
            if (c >= 0 && c < n) {
                candidates.push_back(c);
            }
        }
    }

    // Flat enough: the slope of the 60 GHz filtered reference per picosecond
    // within 1/500 of its swing.
    std::vector<double> filtered =
        Convolution::CircularConv(reference, GetGaussianFilter(symbolRateGBd, 60.0, n / p, n, false, 0.2, 50));
    const double swing = MathFunctions::Max(filtered) - MathFunctions::Min(filtered);
    std::vector<double> slope = MathFunctions::Derivative(filtered, true);
    // Candidates run up to n - 1, so the slope needs one value per sample.
    if (slope.size() != static_cast<size_t>(n)) {
        return 0.0;
    }
    for (double& v : slope) {
        v /= dt * 1e12;
    }
    std::vector<long> kept;
    for (long c : candidates) {
        if (std::fabs(slope[static_cast<size_t>(c)]) <= swing / 500.0) {
            kept.push_back(c);
        }
    }

    // Runs of consecutive samples that last at least 10 ps.
    std::vector<double> differences;
    size_t runStart = 0;
    for (size_t i = 0; i <= kept.size(); ++i) {
        // The extra pass at kept.size() closes the last run; testing it first keeps kept[i] from
        // being read past the end.
        if (i == kept.size() || (i > runStart && kept[i] != kept[i - 1] + 1)) {
            // At 0.5 ps per sample, 19 samples (9.5 ps) are dropped and 21 (10.5 ps) are kept.
            if (i > runStart && static_cast<double>(i - runStart) * dt >= 1e-11) {
                for (size_t r = runStart; r < i; ++r) {
                    const size_t idx = static_cast<size_t>(kept[r]);
                    differences.push_back(measured[idx] - reference[idx]);
                }
            }
            runStart = i;
        }
    }
    if (differences.empty()) {
        return 0.0;
    }
    return MathFunctions::Std(differences);
}

// Gives the kernel a fixed magnitude of floorPercent / 100 above 50 GHz while keeping each bin's
// phase, then returns to the time domain. The result is empty if the forward transform fails.
std::vector<double> Filters::preserveNoise(int n, std::vector<double> kernel, double symbolRateGBd,
                                           int samplesPerUI, int floorPercent)
{
    // Zero padding brings a short kernel to n samples; a longer one is not cut.
    if (static_cast<long>(kernel.size()) < n) {
        kernel.resize(static_cast<size_t>(n), 0.0);
    }
    const size_t length = kernel.size();
    const size_t m = length / 2;
    std::vector<std::complex<double>> spectrum(kernel.begin(), kernel.end());
    if (!spectrum.empty() && !FFT_IFFT::Forward(spectrum.data(), static_cast<int>(spectrum.size()))) {
        return {};
    }
    const double fs = symbolRateGBd * 1e9 * samplesPerUI;
    const double floor = floorPercent / 100.0;
    for (size_t bin = 0; bin < m; ++bin) {
        // Bins are replaced whether they lie above or below the floor. With n = 1601 and fs = 800
        // GHz the spacing is 0.5 GHz, so bin 100 stays and bin 101 is the first replaced.
        if (bin * fs / (n - 1) > 5e10) {
            const double phase = std::atan2(spectrum[bin].imag(), spectrum[bin].real());
            spectrum[bin] = std::complex<double>(floor * std::cos(phase), floor * std::sin(phase));
        }
    }
    std::vector<std::complex<double>> full(spectrum.begin(), spectrum.begin() + static_cast<std::ptrdiff_t>(m));
    full.emplace_back(1.0, 0.0);
    // The test sees bin before the decrement, so the body runs from m - 1 down to 1 and DC is not
    // mirrored. For length 8 that is 4 bins, the middle 1.0 and 3 conjugates, again 8; the
    // mirrored half is what makes the inverse real.
    for (size_t bin = m; bin-- > 1;) {
        full.push_back(ComplexConjugate(spectrum[bin]));
    }
    return filters_internal::RealInverse(std::move(full));
}
