// SIRC calibration filter: from the impulse response of the instrument's own
// front end and the one seen by a reference instrument (each over one
// pattern period), a kernel on the instrument's sample grid that makes its
// records look as if taken by the reference instrument with its
// Bessel-Thomson receiver moved to a chosen bandwidth; flat above 50 GHz at
// the level that keeps the power of white noise.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "models/interp1q/interp1q.h"
#include "signal/Convolution.h"
#include "signal/DSP_Helpers.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"
#include "signal/ValueLines.h"

namespace {

using Complex = std::complex<double>;
using filters_internal::RealInverse;

constexpr double kLowestReferenceBandwidthHz = 1e9;
constexpr double kSmoothingBandwidthGHz = 100.0;
constexpr double kFlatAboveHz = 5e10;
constexpr double kLimitFromHz = 3e10;
constexpr double kMagnitudeLimit = 12.0;
constexpr int kBlockSamples = 512;

// Unnormalised forward transform of a real record; empty when it fails.
std::vector<Complex> RealForward(const std::vector<double>& samples)
{
    std::vector<Complex> spectrum(samples.begin(), samples.end());
    if (spectrum.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !FFT_IFFT::Forward(spectrum.data(), static_cast<int>(spectrum.size()))) {
        return {};
    }
    return spectrum;
}

}  // namespace

std::vector<double> Filters::GenerateSircFilter_BasedOnDCA(std::string responsePath, std::string referencePath,
                                                           double rateGBd, double patternLength,
                                                           double samplesPerUI, double bandwidthPercent,
                                                           E_SIGNAL_CODING /*coding*/)
{
    // ---- Reading -----------------------------------------------------------------
    std::vector<double> a;
    if (!AppendValueLines(responsePath, a)) {
        return {};
    }
    double scale = 1.0;
    if (a.size() % 2 == 1) {
        scale = a.front();
        a.erase(a.begin());
    }
    std::vector<double> b;
    if (!AppendValueLines(referencePath, b)) {
        return {};
    }
    // An empty reference file reads as a bandwidth of 0.0.
    dcaBesselThomsonBandwidth = b.empty() ? 0.0 : b.front();
    if (kLowestReferenceBandwidthHz > dcaBesselThomsonBandwidth) {
        return {};
    }
    if (!b.empty()) {
        b.erase(b.begin());
    }

    // ---- Reference grid ----------------------------------------------------------
    const std::int64_t n64 = static_cast<std::int64_t>(dcaRecordFactor) * kBlockSamples;
    if (dcaRecordFactor < 1 || dcaPatternLength < 1 || n64 > std::numeric_limits<int>::max()) {
        return {};
    }
    const int n = static_cast<int>(n64);
    // Both files must hold a full period on the reference grid.
    if (a.size() < static_cast<size_t>(n) || b.size() < static_cast<size_t>(n)) {
        return {};
    }
    const double period = (1.0 / dcaSymbolRate) * dcaPatternLength;
    const double dt = period / n;
    if (!std::isfinite(dt) || !(dt > 0.0)) {
        return {};
    }
    std::vector<double> t(static_cast<size_t>(n));
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[static_cast<size_t>(i)] = i * dt;
        f[static_cast<size_t>(i)] = i * (1.0 / dt) / n;
    }
    const std::vector<double> smoothing = GetGaussianFilter(dcaSymbolRate / 1e9, kSmoothingBandwidthGHz,
                                                            n / dcaPatternLength, n, false, 0.2, 50);

    // Kernel moving the reference receiver to the target bandwidth.
    const int m = n / 2;
    std::vector<Complex> move(static_cast<size_t>(n));
    {
        const std::unique_ptr<Complex[]> c(BesselThomson4th_corrected(
            std::vector<double>(f.begin(), f.begin() + m), dcaBesselThomsonBandwidth,
            bandwidthPercent / 100.0 * rateGBd * 1e9));
        size_t k = 0;
        for (int i = 0; i < m; ++i) {
            move[k++] = c[static_cast<size_t>(i)];
        }
        move[k++] = Complex(std::abs(c[static_cast<size_t>(m - 1)]), 0.0);
        for (int i = m - 1; i >= 1; --i) {
            move[k++] = ComplexConjugate(c[static_cast<size_t>(i)]);
        }
    }
    std::vector<double> moveKernel = RealInverse(move);
    if (moveKernel.empty()) {
        return {};
    }
    moveKernel = DSP_Helpers::Normalize(moveKernel);

    std::vector<double> r1 = ProcessImpulseResponse(a, smoothing, n);
    std::vector<double> r2 = ProcessImpulseResponse(b, smoothing, n);
    if (r1.size() < static_cast<size_t>(n) || r2.size() < static_cast<size_t>(n)) {
        return {};
    }
    r2 = Convolution::CircularConv(moveKernel, r2);

    // ---- Resampling onto the instrument's grid ------------------------------------
    // Both counts are truncated to int; a count that no int holds (or NaN)
    // gives no filter.
    const auto fitsInt = [](double v) { return v > -2147483649.0 && v < 2147483648.0; };
    if (!fitsInt(patternLength) || !fitsInt(samplesPerUI)) {
        return {};
    }
    const int spu = static_cast<int>(samplesPerUI);
    const double dtOut = (1.0 / (rateGBd * 1e9)) / spu;
    const double fsOut = 1.0 / dtOut;
    const double points = std::round(period / dtOut);
    const std::int64_t k64 = static_cast<std::int64_t>(static_cast<int>(patternLength)) * spu;
    if (spu < 1 || !(rateGBd > 0.0) || !std::isfinite(dtOut) || !(points >= 1.0) ||
        points > std::numeric_limits<int>::max() || k64 < 1 || k64 > std::numeric_limits<int>::max()) {
        return {};
    }
    int mOut = static_cast<int>(points);
    if ((mOut - 1) * dtOut > t[static_cast<size_t>(n - 1)]) {
        --mOut;
    }
    if (mOut < 1) {
        return {};
    }
    std::vector<double> tau(static_cast<size_t>(mOut));
    for (int j = 0; j < mOut; ++j) {
        tau[static_cast<size_t>(j)] = j * dtOut;
    }
    std::vector<double> s1(static_cast<size_t>(mOut));
    std::vector<double> s2(static_cast<size_t>(mOut));
    interp1q(t.data(), r1.data(), tau.data(), s1.data(), n, mOut);
    interp1q(t.data(), r2.data(), tau.data(), s2.data(), n, mOut);
    s1 = DSP_Helpers::Normalize(s1);
    s2 = DSP_Helpers::Normalize(s2);

    const int K = static_cast<int>(k64);
    std::vector<double> phi(static_cast<size_t>(K));
    for (int j = 0; j < K; ++j) {
        phi[static_cast<size_t>(j)] = j * fsOut / K;
    }
    if (K > mOut) {
        s1.resize(static_cast<size_t>(K), 0.0);
        s2.resize(static_cast<size_t>(K), 0.0);
    } else {
        // Trim from both ends, first and last per pass.
        std::vector<double>::size_type front = 0;
        std::vector<double>::size_type back = s1.size();
        for (int removed = 0; removed < mOut - K; removed += 2) {
            ++front;
            --back;
        }
        s1 = std::vector<double>(s1.begin() + static_cast<long>(front), s1.begin() + static_cast<long>(back));
        s2 = std::vector<double>(s2.begin() + static_cast<long>(front), s2.begin() + static_cast<long>(back));
    }

    // ---- Ratio of the two responses ---------------------------------------------
    const std::vector<Complex> y1 = RealForward(s1);
    const std::vector<Complex> y2 = RealForward(s2);
    if (y1.empty() || y2.size() != y1.size()) {
        return {};
    }
    std::vector<Complex> q(y1.size());
    for (size_t k = 0; k < q.size(); ++k) {
        q[k] = y2[k] / y1[k];
    }
    std::vector<size_t> broken;
    for (size_t k = 0; k < q.size(); ++k) {
        if (std::isnan(std::abs(q[k]))) {
            broken.push_back(k);
        }
    }
    for (size_t k : broken) {
        // End bins have one neighbour only and take its value.
        if (q.size() == 1) {
            break;
        }
        if (k == 0) {
            q[k] = q[1];
        } else if (k + 1 == q.size()) {
            q[k] = q[k - 1];
        } else {
            q[k] = 0.5 * (q[k - 1] + q[k + 1]);
        }
    }

    // ---- Shaping the correction ------------------------------------------------
    const int half = K / 2;
    q.resize(static_cast<size_t>(half), Complex(0.0, 0.0));
    int i50 = 0;
    for (int k = 1; k < half; ++k) {
        if (phi[static_cast<size_t>(k)] > kFlatAboveHz) {
            i50 = k;
            break;
        }
    }
    // Without bins above 50 GHz (an instrument rate below about 100 GS/s)
    // there is no flat band to set: no filter.
    if (i50 == 0) {
        return {};
    }
    const double j30d = std::round(kLimitFromHz / phi[1]);
    const int j30 = j30d < 0.0 ? 0 : (j30d > half ? half : static_cast<int>(j30d));
    if (i50 > j30) {
        for (int k = j30; k < i50; ++k) {
            Complex& v = q[static_cast<size_t>(k)];
            const double mag = std::abs(v);
            if (mag > kMagnitudeLimit) {
                v = kMagnitudeLimit * v / mag;
            }
        }
    }
    for (int k = i50; k < half; ++k) {
        q[static_cast<size_t>(k)] = Complex(1.0, 0.0);
    }
    for (int k = 0; k < i50; ++k) {
        q[static_cast<size_t>(k)] *= scale;
    }
    std::vector<Complex> h(q);
    h.emplace_back(1.0, 0.0);
    for (int k = half - 1; k >= 1; --k) {
        h.push_back(ComplexConjugate(q[static_cast<size_t>(k)]));
    }

    // ---- Noise-preserving level above 50 GHz -------------------------------------
    std::vector<double> w = MathFunctions::NextGaussian(K, 0.0, 1.0);
    const double mean = MathFunctions::Average(w);
    for (double& x : w) {
        x -= mean;
    }
    const double deviation = MathFunctions::Std(w);
    for (double& x : w) {
        x /= deviation;
    }
    std::vector<Complex> wf = RealForward(w);
    if (wf.size() != static_cast<size_t>(K)) {
        return {};
    }
    for (Complex& x : wf) {
        x /= static_cast<double>(K);
    }
    // For an odd K the spectrum h has K - 1 bins; sums stop at its end.
    const auto hw = [&](int k) {
        return k < static_cast<int>(h.size()) ? std::norm(h[static_cast<size_t>(k)] * wf[static_cast<size_t>(k)])
                                              : 0.0;
    };
    double inBand = 1.0;
    if (i50 - 1 > 0) {
        for (int k = 0; k <= i50 - 2; ++k) {
            inBand -= hw(k);
        }
    }
    double flat = 0.0;
    for (int k = i50 - 1; k <= K - i50 + 1 && k < K; ++k) {
        flat += std::norm(wf[static_cast<size_t>(k)]);
    }
    double mirror = 0.0;
    for (int k = K - i50 + 2; k <= K - 1; ++k) {
        mirror += hw(k);
    }
    const double x = (inBand - mirror) / flat;
    const double level = x > 0.0 ? std::sqrt(x) : 0.0;

    // ---- The kernel --------------------------------------------------------------
    h.resize(static_cast<size_t>(half));
    for (int k = i50; k < half; ++k) {
        Complex& v = h[static_cast<size_t>(k)];
        v = level * v / std::abs(v);
    }
    std::vector<Complex> spectrum(h);
    spectrum.emplace_back(level, 0.0);
    for (int k = half - 1; k >= 1; --k) {
        spectrum.push_back(ComplexConjugate(h[static_cast<size_t>(k)]));
    }
    spectrum[0] = Complex(1.0, 0.0);
    return RealInverse(spectrum);
}

double Filters::generateOMACorrectionFactor(std::string /*pattern*/, bool /*flag1*/, int /*value1*/,
                                            int /*value2*/, E_SIGNAL_CODING /*coding*/,
                                            std::vector<double> /*samples*/, bool /*flag2*/)
{
    return 0.0;
}
