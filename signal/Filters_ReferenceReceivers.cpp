// The Filters class itself and its reference-receiver filters: Gaussian and
// Bessel-Thomson low-passes, the Gaussian kernel of the TDR path and the
// small numeric routines they share.

#include "signal/Filters.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "signal/Convolution.h"
#include "signal/DSP_Helpers.h"
#include "signal/FFT_IFFT.h"
#include "signal/FiltersInternal.h"

namespace filters_internal {

std::vector<double> RealInverse(std::vector<std::complex<double>> spectrum)
{
    if (spectrum.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !FFT_IFFT::Inverse(spectrum.data(), static_cast<int>(spectrum.size()), true)) {
        return {};
    }
    std::vector<double> out(spectrum.size());
    for (size_t i = 0; i < spectrum.size(); ++i) {
        out[i] = spectrum[i].real();
    }
    return out;
}

std::vector<double> MirrorAndInvert(std::vector<std::complex<double>> points)
{
    const size_t m = points.size();
    for (size_t i = m - 1; m > 1 && i >= 1; --i) {
        points.push_back(Filters::ComplexConjugate(points[i]));
    }
    return RealInverse(std::move(points));
}

}  // namespace filters_internal

namespace {

using filters_internal::RealInverse;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfLn2 = 0.3465735902799727;
constexpr double kBt4CutoffFactor = 0.33644;  // 2*pi*0.33644 = 2.1139, the -3 dB point of 105/B4
// Guards the multiplicative cutoff walk against orders whose magnitude
// never reaches the target; the valid orders need a few ten thousand passes.
constexpr long kMaxCutoffPasses = 10000000;

// Keeps the main lobe of a Gaussian impulse response: the samples between the
// first non-positive sample after the peak and the last non-positive sample
// before the wrap-around are zeroed, then the kernel is made unit-sum.
std::vector<double> MainLobeKernel(const std::vector<double>& h)
{
    const int n = static_cast<int>(h.size());
    if (n == 0) {
        return {};
    }
    const int halfN = n / 2;
    int f = halfN;
    for (int i = 1; i <= halfN - 1; ++i) {
        if (h[static_cast<size_t>(i)] <= 0.0) {
            f = i;
            break;
        }
    }
    if (n < 2 || h[0] <= 0.0) {
        f = 0;
    }
    int g = halfN;
    for (int j = n - 1; j > halfN; --j) {
        if (h[static_cast<size_t>(j)] <= 0.0) {
            g = j;
            break;
        }
    }
    if (n - 1 <= halfN) {
        g = n - 1;
    }
    std::vector<double> kernel(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        if (i < f || i >= g) {
            kernel[static_cast<size_t>(i)] = h[static_cast<size_t>(i)];
        }
    }
    return DSP_Helpers::Normalize(kernel);
}

// theta_order(0) / theta_order(s) with the Bessel polynomial coefficients.
std::complex<double> BesselResponse(int order, std::complex<double> s)
{
    std::complex<double> sum(0.0, 0.0);
    std::complex<double> power(1.0, 0.0);
    for (int k = 0; k <= order; ++k) {
        sum += Filters::bTFactor(order, k) * power;
        power *= s;
    }
    return Filters::bTFactor(order, 0) / sum;
}

std::complex<double> Bt4At(double frequency, double bandwidth)
{
    return Filters::BesselThomson4thPolyomial(
        std::complex<double>(0.0, 2.0 * kPi * kBt4CutoffFactor * frequency / bandwidth));
}

}  // namespace

Filters::Filters()
    : dcaBesselThomsonBandwidth(0.0), dcaSymbolRate(0.0), dcaRecordFactor(0), dcaPatternLength(0)
{
    lowTiaGainFolder = "Low_TIA_Gain";
    highTiaGainFolder = "High_TIA_GAIN";
    thirdLevelTiaGainFolder = "ThirdLevel_TIA_GAIN";
    dcaFolder = "DCA";
    noiseCalibrationFolder = "NOISE_CALIBRATION";
    totalNoiseCalibrationFolder = "TotalNoiseCalibration";
    dcaBesselThomsonBandwidth = 19.3e9;
    dcaSymbolRate = 12.7e9;
    dcaRecordFactor = 100;
    dcaPatternLength = 127;
}

Filters::~Filters() = default;

double Filters::GetGaussianFilterValue(double frequencyHz, double bandwidthGHz)
{
    const double bw = bandwidthGHz * 1e9;
    return std::exp(-kHalfLn2 * frequencyHz * frequencyHz / (bw * bw));
}

std::complex<double> Filters::ComplexConjugate(std::complex<double> value)
{
    return std::complex<double>(value.real(), -value.imag());
}

int Filters::Factorial(int n)
{
    if (n < 0) {
        return -1;
    }
    // 32-bit arithmetic: wraps beyond 12! as the signed product would.
    uint32_t product = 1u;
    for (int i = 2; i <= n; ++i) {
        product *= static_cast<uint32_t>(i);
    }
    return static_cast<int32_t>(product);
}

double Filters::bTFactor(int order, int k)
{
    const double numerator = static_cast<double>(Factorial(2 * order - k));
    const double denominator = std::pow(2.0, order - k) * static_cast<double>(Factorial(k)) *
                               static_cast<double>(Factorial(order - k));
    return numerator / denominator;
}

double Filters::GetDefaultCutoff(int order, bool halfAmplitude)
{
    // The 32-bit factorials are exact only up to order 6.
    if (order < 1 || order > 6) {
        return std::nan("");
    }
    const double target = halfAmplitude ? 0.5 : 0.7071067811865475;
    double omega = 2.0;
    double magnitude = 0.0;
    for (long pass = 0; pass < kMaxCutoffPasses; ++pass) {
        if (MathFunctions::Round(std::fabs(magnitude - target), 5) == 0.0) {
            return omega;
        }
        omega = (magnitude > target) ? omega * 1.5 : omega * 0.5;
        magnitude = std::abs(BesselResponse(order, std::complex<double>(0.0, -omega)));
    }
    return std::nan("");
}

namespace {

// The Gaussian reference filter's kernel for one rate, bandwidth, samples
// per UI and record length.
struct GaussianKernel {
    uint64_t rateBits = 0;
    uint64_t bandwidthBits = 0;
    int samplesPerUi = 0;
    int n = 0;
    std::vector<double> kernel;
};

uint64_t Bits(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::vector<double> BuildGaussianKernel(double rateGBd, double bandwidthGHz, int samplesPerUI, int n)
{
    const double fs = 1.0 / ((1.0 / (rateGBd * 1e9)) / samplesPerUI);
    const double df = fs / (n - 1);
    std::vector<std::complex<double>> x(static_cast<size_t>(n), std::complex<double>(0.0, 0.0));
    x[0] = Filters::GetGaussianFilterValue(0.0, bandwidthGHz);
    for (int i = 1; i < n / 2; ++i) {
        const std::complex<double> h(Filters::GetGaussianFilterValue(i * df, bandwidthGHz), 0.0);
        x[static_cast<size_t>(i)] = h;
        x[static_cast<size_t>(n - i)] = Filters::ComplexConjugate(h);
    }
    return MainLobeKernel(RealInverse(x));
}

// Kernels are kept per thread (a few of them): every acquisition of a
// capture loop filters with the same settings, so the kernel is built once.
// Kernels longer than kMaxKeptKernelPoints are built for their call only,
// so the kept memory stays bounded (8 x 8 MB per thread at most).
constexpr size_t kKeptKernels = 8;
constexpr size_t kMaxKeptKernelPoints = size_t{1} << 20;

struct KeptKernels {
    std::vector<GaussianKernel> kernels;
    size_t next = 0;
};

KeptKernels& ThreadKernels()
{
    thread_local KeptKernels kept;
    return kept;
}

const std::vector<double>* FindKernel(uint64_t rateBits, uint64_t bandwidthBits, int samplesPerUI, int n)
{
    for (const GaussianKernel& k : ThreadKernels().kernels) {
        if (k.rateBits == rateBits && k.bandwidthBits == bandwidthBits && k.samplesPerUi == samplesPerUI &&
            k.n == n) {
            return &k.kernel;
        }
    }
    return nullptr;
}

void KeepKernel(GaussianKernel built)
{
    // A failed transform is not kept: the next call tries again.
    if (built.kernel.empty() || built.kernel.size() > kMaxKeptKernelPoints) {
        return;
    }
    KeptKernels& kept = ThreadKernels();
    if (kept.kernels.size() < kKeptKernels) {
        kept.kernels.push_back(std::move(built));
        return;
    }
    kept.kernels[kept.next] = std::move(built);
    kept.next = (kept.next + 1) % kKeptKernels;
}

}  // namespace

void Filters::ApplyGaussianFilter(std::vector<double>* samples, double rateGBd, double bandwidthGHz,
                                  int samplesPerUI)
{
    if (samples == nullptr || samples->empty()) {
        return;
    }
    const int n = static_cast<int>(samples->size());
    const uint64_t rateBits = Bits(rateGBd);
    const uint64_t bandwidthBits = Bits(bandwidthGHz);
    if (const std::vector<double>* kept = FindKernel(rateBits, bandwidthBits, samplesPerUI, n)) {
        *samples = Convolution::CircularConv(*samples, *kept);
        return;
    }
    GaussianKernel built{rateBits, bandwidthBits, samplesPerUI, n,
                         BuildGaussianKernel(rateGBd, bandwidthGHz, samplesPerUI, n)};
    *samples = Convolution::CircularConv(*samples, built.kernel);
    KeepKernel(std::move(built));
}

std::vector<double> Filters::GetGaussianFilter(double rateGBd, double bandwidthGHz, int samplesPerUI, int n,
                                               bool withFloor, double floorValue, double floorStartGHz)
{
    if (n < 1) {
        return {};
    }
    const double fs = rateGBd * 1e9 * samplesPerUI;
    const double df = fs / (n - 1);
    const double bw = bandwidthGHz * 1e9;
    std::vector<std::complex<double>> x(static_cast<size_t>(n), std::complex<double>(0.0, 0.0));
    x[0] = 1.0;
    for (int i = 1; i <= n / 2; ++i) {
        const double f = i * df;
        std::complex<double> h;
        if (withFloor && f > floorStartGHz * 1e9) {
            h = std::complex<double>(floorValue, 0.0);
        } else {
            h = std::complex<double>(std::exp(-(kHalfLn2 / (bw * bw)) * f * f), 0.0);
        }
        x[static_cast<size_t>(i)] = h;
        x[static_cast<size_t>(n - i)] = ComplexConjugate(h);
    }
    return MainLobeKernel(RealInverse(x));
}

void Filters::TdrGaussFilter(int n, double samplePeriod, double bandwidthHz, std::vector<double>& kernel)
{
    if (n < 1) {
        kernel.clear();
        return;
    }
    kernel.resize(static_cast<size_t>(n), 0.0);
    const double pi2 = 9.869604401088772;
    const double fs = 1.0 / samplePeriod;
    std::vector<double> h(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double f = i * fs / n - fs / 2.0;
        h[static_cast<size_t>(i)] =
            std::exp(-pi2 * f * f / (bandwidthHz * bandwidthHz * pi2 / kHalfLn2));
    }
    int p = 0;
    for (int i = 0; i < n; ++i) {
        if (h[static_cast<size_t>(i)] > h[static_cast<size_t>(p)]) {
            p = i;
        }
    }
    PRBS::CircularShift(1 - p, &h, false, -1);
    std::vector<std::complex<double>> spectrum(h.begin(), h.end());
    const std::vector<double> t = RealInverse(spectrum);
    for (size_t i = 0; i < t.size() && i < kernel.size(); ++i) {
        kernel[i] = t[i];
    }
}

std::complex<double> Filters::BesselThomson4thPolyomial(std::complex<double> s)
{
    return (((s + 10.0) * s + 45.0) * s + 105.0) * s + 105.0;
}

std::complex<double>* Filters::BesselThomson4th(std::vector<double> frequencies, double bandwidth)
{
    std::complex<double>* h = new std::complex<double>[frequencies.size()];
    for (size_t i = 0; i < frequencies.size(); ++i) {
        frequencies[i] = kBt4CutoffFactor * frequencies[i] / bandwidth;
        h[i] = 105.0 / BesselThomson4thPolyomial(std::complex<double>(0.0, 2.0 * kPi * frequencies[i]));
    }
    return h;
}

void Filters::BesselThomson4th(std::vector<double>* samples, std::vector<double> frequencies, double bandwidth)
{
    if (samples == nullptr || samples->empty() || frequencies.empty()) {
        return;
    }
    // The kernel is the real impulse response of the fourth-order receiver on
    // the record's own grid: a conjugate-symmetric spectrum of n bins built
    // from the grid frequencies (bins without a frequency stay 0).
    const size_t n = samples->size();
    const size_t f = frequencies.size();
    std::vector<std::complex<double>> x(n, std::complex<double>(0.0, 0.0));
    x[0] = 105.0 / Bt4At(frequencies[0], bandwidth);
    for (size_t k = 1; k < n - k; ++k) {
        if (k >= f) {
            break;
        }
        const std::complex<double> h = 105.0 / Bt4At(frequencies[k], bandwidth);
        x[k] = h;
        x[n - k] = ComplexConjugate(h);
    }
    if (n % 2 == 0 && n / 2 < f && n >= 2) {
        x[n / 2] = std::abs(105.0 / Bt4At(frequencies[n / 2], bandwidth));
    }
    const std::vector<double> kernel = RealInverse(x);
    *samples = Convolution::CircularConv(*samples, kernel);
}

std::complex<double>* Filters::BesselThomson4th_corrected(std::vector<double> frequencies, double fromBandwidth,
                                                           double toBandwidth)
{
    std::complex<double>* h = new std::complex<double>[frequencies.size()];
    for (size_t i = 0; i < frequencies.size(); ++i) {
        h[i] = Bt4At(frequencies[i], fromBandwidth) / Bt4At(frequencies[i], toBandwidth);
    }
    return h;
}

std::vector<double> Filters::GetBesselThomsonFrequencyDomainFilter(double rateGBd, double samplePeriod, int order,
                                                                   double bandwidthPercent, bool halfAmplitude,
                                                                   int n, bool withFloor, int floorPercent)
{
    const double fs = 1.0 / samplePeriod;
    if (n < 1 || !(rateGBd > 0.0) || !std::isfinite(fs) || !(fs > 0.0)) {
        return {};
    }
    const double omega0 = GetDefaultCutoff(order, halfAmplitude);
    if (!std::isfinite(omega0)) {
        return {};
    }
    const double df = fs / (n - 1);
    const double omegaC = bandwidthPercent * (rateGBd * 2.0 * kPi * 1e9) / 100.0;
    // With a sampling rate of 1 Hz or more the grid never holds more than n
    // points; a slower one (a sample period above a second) would otherwise
    // walk on in steps of df until f rounds above 0, far beyond n points.
    std::vector<std::complex<double>> points;
    for (double f = 0.0; std::round(f) <= fs / 2.0 && points.size() < static_cast<size_t>(n); f += df) {
        const std::complex<double> s(0.0, 2.0 * kPi * f * omega0 / omegaC);
        std::complex<double> h = BesselResponse(order, s);
        if (withFloor && f >= 1e11) {
            const double phase = std::atan2(h.imag(), h.real());
            h = std::polar(floorPercent / 100.0, phase);
        }
        points.push_back(h);
    }
    return filters_internal::MirrorAndInvert(std::move(points));
}
