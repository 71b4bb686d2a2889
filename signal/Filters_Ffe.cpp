// Feed-forward equaliser design (least-squares FIR taps that turn the capture
// into a delayed, Gaussian-filtered copy of its ideal pattern) and the
// normalising filter (a long least-squares filter onto the ideal levels,
// shaped by a Gaussian and a Bessel-Thomson response).

#include <cmath>

#include "models/mLdivide/mLdivide.h"
#include "signal/Convolution.h"
#include "signal/DSP_Helpers.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"

namespace {

using filters_internal::Extreme;
using filters_internal::PositionOf;
using filters_internal::RemoveMean;
using filters_internal::Rotated;
using Matrix = DSP_Helpers::Matrix;

constexpr int kNormalizingTaps = 320;       // at 1/8-UI spacing
constexpr int kNormalizingCentreTap = 160;  // the tap for zero shift
constexpr int kNormalizingMinSymbols = 40;  // 320 taps of 1/8 UI

// Σ_i a[i - sa]·b[i - sb] over one period (both rotated right).
double RotatedDot(const std::vector<double>& a, long long sa, const std::vector<double>& b, long long sb)
{
    const long long n = static_cast<long long>(a.size());
    double sum = 0.0;
    for (long long i = 0; i < n; ++i) {
        sum += Rotated(a, i, sa) * Rotated(b, i, sb);
    }
    return sum;
}

}  // namespace

namespace filters_internal {

std::vector<int> FfeCandidateDelays(int nTaps, int samplesPerUI, int tapsPerUI, bool narrow)
{
    if (nTaps < 1 || samplesPerUI < 1 || tapsPerUI < 1) {
        return {};
    }
    int count = narrow ? 7 : static_cast<int>(nTaps * 4.0);
    if (count % 2 == 0) {
        ++count;
    }
    const int base = ((nTaps * samplesPerUI) / tapsPerUI) / 2;
    std::vector<int> delays;
    delays.reserve(static_cast<size_t>(count));
    for (int u = 0; u < count; ++u) {
        const int k = (u % 2 == 0) ? u / 2 : -(u + 1) / 2;
        delays.push_back(base + (k * samplesPerUI) / (4 * tapsPerUI));
    }
    return delays;
}

}  // namespace filters_internal

std::vector<double> Filters::GenerateFFEAutomaticCoefficients(std::vector<double> waveform, double rateGBd,
                                                              int patternLength, int samplesPerUI, int nTaps,
                                                              int tapsPerUI, E_SIGNAL_CODING coding, bool doubledQ,
                                                              bool narrowDelaySearch, double bandwidthGHz)
{
    const long long s = samplesPerUI;
    const long long n = static_cast<long long>(patternLength) * s;
    // Outside the design: a record that is not one pattern period, no taps,
    // a tap spacing below one sample, or more taps than patternLength·tapsPerUI
    // (tap t + patternLength·tapsPerUI is tap t delayed by a whole period, so
    // the normal matrix would be singular).
    if (patternLength < 1 || s < 1 || nTaps < 1 || tapsPerUI < 1 || tapsPerUI > samplesPerUI ||
        nTaps > static_cast<long long>(patternLength) * tapsPerUI || static_cast<long long>(waveform.size()) != n) {
        return {};
    }
    std::vector<double> w(waveform);
    const std::string symbols = prbs.GetIdealPrbsSequence(waveform, patternLength, coding, doubledQ);
    std::vector<double> ideal = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(
        MathFunctions::Min(waveform), MathFunctions::Max(waveform), symbols, samplesPerUI, coding);
    if (static_cast<long long>(ideal.size()) != n) {
        return {};
    }
    RemoveMean(w);
    RemoveMean(ideal);
    const double bw = bandwidthGHz == 0.0 ? std::max(40.0, rateGBd) : bandwidthGHz;
    ApplyGaussianFilter(&ideal, rateGBd, bw, samplesPerUI);

    // The ideal pattern takes the capture's polarity; the capture is aligned
    // by the correlation lag.
    std::vector<double> correlation = Convolution::CircularConv(ideal, DSP_Helpers::reverse(w));
    const size_t m = PositionOf(correlation, Extreme(correlation));
    const double polarity = correlation[m] > 0.0 ? 1.0 : -1.0;
    for (double& v : ideal) {
        v *= polarity;
    }
    PRBS::CircularShift(static_cast<int>(m), &w, false, -1);

    // Column t of the waveform matrix is the capture delayed by t tap spacings,
    // column u of the target matrix the ideal pattern delayed by candidate u.
    const size_t taps = static_cast<size_t>(nTaps);
    std::vector<long long> tapShift(taps);
    for (size_t t = 0; t < taps; ++t) {
        tapShift[t] = (static_cast<long long>(t) * s) / tapsPerUI;
    }
    const std::vector<int> delays =
        filters_internal::FfeCandidateDelays(nTaps, samplesPerUI, tapsPerUI, narrowDelaySearch);
    const size_t candidates = delays.size();

    Matrix xtx(taps, std::vector<double>(taps, 0.0));
    for (size_t a = 0; a < taps; ++a) {
        for (size_t b = a; b < taps; ++b) {
            xtx[a][b] = RotatedDot(w, tapShift[a], w, tapShift[b]);
            xtx[b][a] = xtx[a][b];
        }
    }
    Matrix xty(taps, std::vector<double>(candidates, 0.0));
    for (size_t t = 0; t < taps; ++t) {
        for (size_t u = 0; u < candidates; ++u) {
            xty[t][u] = RotatedDot(w, tapShift[t], ideal, delays[u]);
        }
    }
    // F = (XᵀX)⁻¹·Xᵀ·Y: the least-squares taps of every candidate at once.
    const Matrix f = DSP_Helpers::MultiplyDoubleMatrices(DSP_Helpers::MatrixInverse(xtx), xty);
    if (f.size() != taps) {
        return {};
    }

    // Residual energy of every candidate: the diagonal of YᵀY - (YᵀX)·F.
    std::vector<double> residual(candidates, 0.0);
    for (size_t u = 0; u < candidates; ++u) {
        double fitted = 0.0;
        for (size_t t = 0; t < taps; ++t) {
            fitted += xty[t][u] * f[t][u];
        }
        residual[u] = std::fabs(RotatedDot(ideal, delays[u], ideal, delays[u]) - fitted);
    }
    const size_t best = PositionOf(residual, MathFunctions::Min(residual));

    std::vector<double> out(taps);
    double sum = 0.0;
    for (size_t t = 0; t < taps; ++t) {
        out[t] = f[t][best];
        sum += out[t];
    }
    for (double& v : out) {
        v /= sum;
    }
    return out;
}

std::vector<double> Filters::GetFFEAutomaticCoefficients(std::vector<double> waveform, double rateGBd,
                                                         int patternLength, int samplesPerUI, int nTaps,
                                                         int tapsPerUI, E_SIGNAL_CODING coding, bool doubledQ)
{
    const std::vector<double> taps = GenerateFFEAutomaticCoefficients(
        std::move(waveform), rateGBd, patternLength, samplesPerUI, nTaps, tapsPerUI, coding, doubledQ, false, 0.0);
    if (taps.empty()) {
        return {};
    }
    return SpreadTaps(taps, samplesPerUI / tapsPerUI);
}

std::vector<double> Filters::SpreadTaps(const std::vector<double>& taps, int spacing)
{
    const size_t zeros = spacing > 1 ? static_cast<size_t>(spacing - 1) : 0;
    std::vector<double> out;
    out.reserve(taps.size() * (zeros + 1));
    for (double tap : taps) {
        out.push_back(tap);
        out.insert(out.end(), zeros, 0.0);
    }
    return out;
}

std::vector<double> Filters::GenerateNormalizingFilter(std::vector<double> waveform, std::vector<double> timeAxis,
                                                       double rateGBd, int samplesPerUI, int patternLength,
                                                       double targetAmplitude, E_SIGNAL_CODING coding,
                                                       std::string patternSymbols, bool useGivenPattern,
                                                       bool doubledQ, bool halfAmplitude, bool withFloorAndNoise,
                                                       int floorPercent)
{
    const int s = samplesPerUI;
    const int p = patternLength;
    // The 320 taps 1/8 UI apart must fit into the pattern, and 1/8 UI must
    // be at least one sample.
    if (p < kNormalizingMinSymbols || s < 8 || waveform.empty()) {
        return {};
    }
    const int s2 = s <= 32 ? s : static_cast<int>(s / (s * 0.03125));
    const long long n2 = static_cast<long long>(p) * s2;

    const std::string symbols = (useGivenPattern || !IsFourLevelCoding(coding))
                                    ? patternSymbols
                                    : prbs.GetIdealPrbsSequencePAM4(waveform, p, doubledQ);

    // The ideal levels at -1 ... 1 through a 40 GHz Gaussian, minimum at -1.
    std::vector<double> ideal = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-1.0, 1.0, symbols, s2, coding);
    if (static_cast<long long>(ideal.size()) != n2) {
        return {};
    }
    RemoveMean(ideal);
    ideal = Convolution::CircularConv(ideal, GetGaussianFilter(rateGBd, 40, s2, static_cast<int>(n2), false, 0.2, 50));
    const double idealMin = MathFunctions::Min(ideal);
    for (double& v : ideal) {
        v = v - idealMin - 1.0;
    }

    // The capture on the same grid.
    std::vector<double> w(waveform);
    RemoveMean(w);
    {
        std::vector<double> times(timeAxis);
        MathFunctions::ResampleEquallySpaced(times, w, p, s2, 0);
    }
    if (static_cast<long long>(w.size()) != n2) {
        return {};
    }

    std::vector<double> correlation = Convolution::CircularConv(DSP_Helpers::reverse(ideal), w);
    const size_t m = PositionOf(correlation, Extreme(correlation));
    const double polarity = correlation[m] > 0.0 ? 1.0 : -1.0;
    for (double& v : ideal) {
        v *= polarity;
    }
    PRBS::CircularShift(-static_cast<int>(m), &w, false, -1);

    // The settled stretches of the ideal levels.
    std::vector<long long> selected;
    for (long long i = 0; i < n2; ++i) {
        if (std::fabs(ideal[static_cast<size_t>(i)]) > 0.8) {
            selected.push_back(i);
        }
    }
    if (selected.empty()) {
        return {};
    }

    // Least squares over the capture shifted from -20 UI to +19.875 UI in
    // 1/8-UI steps, column by column.
    const size_t rows = selected.size();
    std::vector<double> a(rows * kNormalizingTaps);
    for (int c = 0; c < kNormalizingTaps; ++c) {
        const long long shift = static_cast<long long>((c - kNormalizingCentreTap) * 0.125 * s2);
        for (size_t i = 0; i < rows; ++i) {
            a[static_cast<size_t>(c) * rows + i] = Rotated(w, selected[i], shift);
        }
    }
    std::vector<double> y(rows);
    for (size_t i = 0; i < rows; ++i) {
        y[i] = targetAmplitude * ideal[static_cast<size_t>(selected[i])];
    }
    std::vector<double> x(kNormalizingTaps, 0.0);
    mLdivide(a.data(), y.data(), static_cast<int>(a.size()), static_cast<int>(rows), kNormalizingTaps, x.data());

    // The taps 1/8 UI apart on the caller's grid.
    const long long n = static_cast<long long>(p) * s;
    std::vector<double> kernel(static_cast<size_t>(n), 0.0);
    for (int c = 0; c < kNormalizingTaps; ++c) {
        kernel[static_cast<size_t>(c) * static_cast<size_t>(s / 8)] = x[static_cast<size_t>(c)];
    }

    const std::vector<double> gaussian = GetGaussianFilter(rateGBd, 40, s, static_cast<int>(n), false, 0.2, 50);
    const std::vector<double> bessel =
        GetBesselThomsonFrequencyDomainFilter(rateGBd, (1.0 / (rateGBd * 1e9)) / s, 4, 120.0, halfAmplitude,
                                              static_cast<int>(n), withFloorAndNoise, floorPercent);
    std::vector<double> result = Convolution::CircularConv(kernel, gaussian);
    result = Convolution::CircularConv(result, bessel);
    if (withFloorAndNoise) {
        result = preserveNoise(static_cast<int>(waveform.size()), result, rateGBd, s, floorPercent);
    }
    return result;
}
