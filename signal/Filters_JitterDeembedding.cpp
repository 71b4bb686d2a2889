// Jitter and noise de-embedding: a clean average of several records of a
// repeating pattern, the random jitter and noise that the capture holds
// beyond the scope's own, a record synthesised with only the signal's share
// of both, and removal of periodic-jitter spurs in the frequency domain.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "models/GenerateTIERJ_PAM4/GenerateTIERJ_PAM4.h"
#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"
#include "signal/SoftwareAveraging.h"

namespace {

constexpr double kReferenceBandwidthGHz = 80.0;  // Gaussian filter of the clean reference
constexpr double kFloorValue = 0.2;
constexpr double kFloorStartGHz = 50.0;
constexpr double kPam4EdgeFraction = 0.05;
constexpr double kEdgeFraction = 0.1;
constexpr double kMeasuredScopeRjOffsetFs = 50.0;
constexpr int kPjBlockSamples = 512;
constexpr int kPjShortestLength = 1001;
constexpr int kPjHarmonics = 9;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double Filters::ReturnXinPs(double x, double rateGBd, double patternLength, bool xInUI)
{
    return x / rateGBd * 1000.0 * (xInUI ? 1.0 : patternLength);
}

int Filters::MTestFrequency_to_BinInBand(int bin, int n)
{
    if (n <= 0) {
        return 0;
    }
    const int r = bin % n;
    return r > n / 2 ? n - r : r;
}

void Filters::InsertJitter(double rjFs, double rateGBd, double patternLength, std::vector<double> waveform,
                           std::vector<double>& out)
{
    const int n = static_cast<int>(std::min<size_t>(waveform.size(), std::numeric_limits<int>::max()));
    const double period = patternLength / (rateGBd * 1e9);
    if (n == 0 || !std::isfinite(period) || !(period > 0.0)) {
        // No period to place the offsets in: the waveform comes back as it is.
        out = waveform;
        return;
    }
    const double dt = period / n;
    const std::vector<double> offsets = MathFunctions::NextGaussian(n, 0.0, 1e-15 * rjFs);
    out.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i * dt + offsets[static_cast<size_t>(i)];
        double r = std::fmod(t, period);
        if (r < 0.0) {
            r = period + std::fmod(t, period);
        }
        double kd = std::floor(r / dt);
        if (!(kd >= 0.0)) {
            kd = 0.0;
        }
        if (kd > n - 1) {
            kd = n - 1;
        }
        const int k = static_cast<int>(kd);
        const int next = k + 1 == n ? 0 : k + 1;
        const double wk = waveform[static_cast<size_t>(k)];
        out[static_cast<size_t>(i)] = wk + (waveform[static_cast<size_t>(next)] - wk) * (r - k * dt) / dt;
    }
}

double Filters::ProcessScopeSamplesForTIE(JitterDeembeddingPARAMS params, std::vector<double> times,
                                          std::vector<double> samples, std::vector<double> reference)
{
    const size_t count = samples.size();
    // The model reads n times, samples and reference values.
    if (count < 2 || count > static_cast<size_t>(std::numeric_limits<int>::max()) || times.size() != count ||
        params.patternLength < 1) {
        return kNaN;
    }
    const int n = static_cast<int>(count);
    if (reference.empty()) {
        const int spu = static_cast<int>(std::lround(static_cast<double>(n) / params.patternLength));
        reference = Convolution::CircularConv(
            samples, GetGaussianFilter(params.symbolRate, kReferenceBandwidthGHz, spu, n, false, kFloorValue,
                                       kFloorStartGHz));
    }
    if (reference.size() != count) {
        return kNaN;
    }
    for (double& t : times) {
        t = ReturnXinPs(t, params.symbolRate, params.patternLength, false) * 1e-12;
    }
    std::vector<double> tie(count, kNaN);
    std::vector<double> index(count, kNaN);
    double rj = kNaN;
    const double fraction = params.signalCoding == PAM4 ? kPam4EdgeFraction : kEdgeFraction;
    GenerateTIERJ_PAM4(times.data(), samples.data(), reference.data(), params.symbolRate, fraction, tie.data(),
                       index.data(), &rj, n);
    return rj * 1e15;
}

void Filters::RemoveIntrinsicJitterProcess(std::vector<double> times, std::vector<double> records,
                                           std::vector<double>& out, JitterDeembeddingPARAMS params,
                                           double captureBlocks, bool rjFromMeasurement)
{
    const size_t count = times.size();
    const double blocks = std::floor(captureBlocks / params.recordFactor);
    // At least one whole record of at least two samples must be there;
    // otherwise nothing is produced.
    if (count < 2 || count > static_cast<size_t>(std::numeric_limits<int>::max()) || !(blocks >= 1.0) ||
        blocks > static_cast<double>(records.size() / count)) {
        out.clear();
        return;
    }
    const int n = static_cast<int>(count);
    const int m = static_cast<int>(blocks);
    const size_t un = count;

    // Position of every sample within the pattern period, and the capture order.
    const double period = params.patternLength / (params.symbolRate * 1e9);
    std::vector<double> position(un);
    std::vector<double> order(un);
    for (int i = 0; i < n; ++i) {
        position[static_cast<size_t>(i)] = std::fmod(i / (params.strobeFrequency * 1e6), period);
        order[static_cast<size_t>(i)] = i;
    }
    if (!params.timeSorted) {
        MathFunctions::SortData(n, position, order);
        std::sort(times.begin(), times.end());
    }

    std::vector<double> average(un);
    PerformSoftwareAveraging(records.data(), average.data(), m, n);
    std::vector<double> clean(un);
    std::vector<double> last(un);
    const size_t lastStart = un * static_cast<size_t>(m - 1);
    for (size_t j = 0; j < un; ++j) {
        // order holds the sample numbers 0 .. n-1 (exact in double).
        const size_t idx = static_cast<size_t>(order[j]);
        clean[j] = average[idx];
        last[j] = records[idx + lastStart];
    }
    clean = Convolution::CircularConv(clean, GetGaussianFilter(params.symbolRate, kReferenceBandwidthGHz,
                                                               params.samplesPerUI, n, false, kFloorValue,
                                                               kFloorStartGHz));

    const double total = MeasureTotalNoise(clean, last, params.symbolRate, params.patternLength,
                                           params.samplesPerUI, static_cast<E_SIGNAL_CODING>(params.signalCoding),
                                           params.doubledQ);
    const double scopeNoise = params.useIntrinsicNoiseA ? params.intrinsicNoiseA : params.intrinsicNoiseB;
    // When the record is no noisier than the scope itself, no noise is added.
    const double sigma = total - scopeNoise > 0.0 ? std::sqrt(total * total - scopeNoise * scopeNoise) : 0.0;

    const double rjTotal = ProcessScopeSamplesForTIE(params, times, last, clean);
    const std::vector<double> noise = MathFunctions::NextGaussian(n, 0.0, sigma);
    std::vector<double> noisy(un);
    for (size_t j = 0; j < un; ++j) {
        noisy[j] = clean[j] + noise[j];
    }
    const double rjNoise = ProcessScopeSamplesForTIE(params, times, noisy, {});

    const double scopeRj = rjFromMeasurement ? rjTotal - kMeasuredScopeRjOffsetFs : params.intrinsicRj;
    double target = std::sqrt(rjTotal * rjTotal - scopeRj * scopeRj - rjNoise * rjNoise);
    if (std::isnan(target)) {
        // The scope's share is at least the measured one: no jitter is added.
        target = 0.0;
    }
    InsertJitter(target, params.symbolRate, params.patternLength, clean, out);
    for (size_t j = 0; j < un && j < out.size(); ++j) {
        out[j] += noise[j];
    }
    if (!params.timeSorted) {
        MathFunctions::SortData(static_cast<int>(out.size()), order, out);
    }
}

void Filters::Remove_PJ(std::vector<double>* samples, int patternLength, int blocks, double symbolRateGBd,
                        double strobeMHz)
{
    if (samples == nullptr) {
        return;
    }
    const std::int64_t longest = static_cast<std::int64_t>(kPjBlockSamples) * blocks - 2;
    const std::int64_t have = static_cast<std::int64_t>(samples->size());
    // A record that does not reach into the last of its blocks is not the
    // record the count describes: it stays as it is (and the search below
    // stays within a block of the samples present).
    const std::int64_t blocksBefore = kPjBlockSamples * (static_cast<std::int64_t>(blocks) - 1);
    if (longest < kPjShortestLength || have <= blocksBefore) {
        return;
    }
    // The longest stretch, from 512 * blocks - 2 samples down, that spans a
    // whole number of pattern periods.
    const auto periods = [&](std::int64_t l) {
        return static_cast<double>(l) * 1000.0 * symbolRateGBd / (patternLength * strobeMHz);
    };
    std::int64_t length = 0;
    for (std::int64_t l = longest; l >= kPjShortestLength; --l) {
        const double q = periods(l);
        if (!std::isfinite(q)) {
            break;
        }
        const double whole = static_cast<double>(std::roundf(static_cast<float>(q)));
        const double fine = static_cast<double>(std::roundf(static_cast<float>(q * 1e10))) * 1e-10;
        if (whole == fine) {
            length = l;
            break;
        }
    }
    // Without such a stretch, or with fewer samples than it spans, the record
    // stays as it is.
    if (length == 0 || length > have || length > std::numeric_limits<int>::max()) {
        return;
    }
    const int L = static_cast<int>(length);
    std::vector<double>& x = *samples;
    const int half = static_cast<int>(std::ceil((L + 0.001) * 0.5));
    const double spacing =
        std::roundf(static_cast<float>(1000.0 * symbolRateGBd / (2.0 * patternLength) * L / strobeMHz));
    if (!std::isfinite(spacing) || std::fabs(spacing) > 2147483647.0) {
        return;
    }
    // Only the line spacing modulo L matters for the bins.
    const std::int64_t k = static_cast<std::int64_t>(spacing) % L;
    const double rootL = std::sqrt(static_cast<double>(L));

    double sum = 0.0;
    for (int i = 0; i < L; ++i) {
        sum += x[static_cast<size_t>(i)];
    }
    const double mu = sum / L - 1e-6;
    std::vector<std::complex<double>> spectrum(static_cast<size_t>(L));
    for (int i = 0; i < L; ++i) {
        spectrum[static_cast<size_t>(i)] = std::complex<double>(x[static_cast<size_t>(i)] - mu, 0.0);
    }
    if (!FFT_IFFT::Forward(spectrum.data(), L)) {
        return;
    }
    std::vector<double> phase(static_cast<size_t>(L));
    for (int i = 0; i < L; ++i) {
        phase[static_cast<size_t>(i)] = std::atan2(spectrum[static_cast<size_t>(i)].imag(),
                                                   spectrum[static_cast<size_t>(i)].real());
    }
    std::vector<double> magnitude(static_cast<size_t>(half));
    std::vector<double> saved(static_cast<size_t>(half), 0.0);
    for (int i = 0; i < half; ++i) {
        magnitude[static_cast<size_t>(i)] = std::abs(spectrum[static_cast<size_t>(i)]) / rootL;
    }

    // The pattern's own lines (harmonics of the pattern rate) are set aside.
    // h and h + L mark the same bins in the same order, and a bin changes on
    // its first two visits only, so two rounds of L values of h give the
    // result of any longer pattern.
    const std::int64_t lastH = std::min<std::int64_t>(static_cast<std::int64_t>(patternLength) - 1, 2LL * L);
    for (std::int64_t h = 1; h <= lastH; ++h) {
        for (int j = 1; j <= kPjHarmonics; ++j) {
            const std::int64_t line = (j * ((h % L) * k % L)) % L;
            const int b = MTestFrequency_to_BinInBand(static_cast<int>(line), L);
            if (b < 0 || b >= half) {
                continue;
            }
            if (saved[static_cast<size_t>(b)] == 0.0) {
                saved[static_cast<size_t>(b)] = magnitude[static_cast<size_t>(b)];
                magnitude[static_cast<size_t>(b)] = std::pow(10.0, (-70.0 - j) / 10.0);
            }
        }
    }
    // Whatever else stands out is a spur.
    const double threshold = *std::max_element(saved.begin(), saved.end()) / rootL;
    for (int i = 0; i < half; ++i) {
        double& v = magnitude[static_cast<size_t>(i)];
        if (v > threshold) {
            v = 0.0;
        }
        if (saved[static_cast<size_t>(i)] > 0.0) {
            v = saved[static_cast<size_t>(i)];
        }
    }
    for (int i = (L % 2 == 0) ? L / 2 - 1 : (L - 1) / 2; i >= 1; --i) {
        magnitude.push_back(magnitude[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < L; ++i) {
        const double r = rootL * magnitude[static_cast<size_t>(i)];
        const double ph = phase[static_cast<size_t>(i)];
        spectrum[static_cast<size_t>(i)] = std::complex<double>(r * std::cos(ph), r * std::sin(ph));
    }
    if (!FFT_IFFT::Inverse(spectrum.data(), L, true)) {
        return;
    }
    for (int i = 0; i < L; ++i) {
        x[static_cast<size_t>(i)] = mu + spectrum[static_cast<size_t>(i)].real();
    }
    for (size_t i = static_cast<size_t>(L); i < x.size(); ++i) {
        x[i] = x[i % static_cast<size_t>(L)];
    }
}
