// Random and periodic jitter split: the samples' histogram sits in the middle
// of a long zero-padded transform, and the first minimum of its magnitude
// spectrum gives the rms of a sinusoidal (periodic) part; the random part is
// what that leaves of the total rms.

#include "scope/pattern/DualGaussianRms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>

#include "signal/FFT_IFFT.h"

namespace {

constexpr int kTransformLength = 262143;          // odd: the histogram centres exactly
constexpr int kFirstSearchedBin = 10;
constexpr int kSearchEnd = 131071;                // half the transform
constexpr int kFewestBins = 64;
constexpr double kBinWidthStretch = 1.0000001;    // keeps the maximum inside the last bin
constexpr double kScaleNumerator = 200539.395;    // 0.765 x the transform length
constexpr double kTwoRootTwo = 2.8284271247461903;  // peak-to-peak over rms of a sine
constexpr double kFallbackRandomRms = 0.4;
constexpr int kSineSteps = 1000;
constexpr double kPi = 3.141592653589793;
constexpr double kSineBinDivisor = 2.0000001;      // keeps sin = 1 inside the last bin

// floor(q) as an int, saturated at the ends of the int range; q is not NaN.
int SaturatedFloor(double q)
{
    const double f = std::floor(q);
    if (f >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (f <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(f);
}

}  // namespace

DualGaussianRms::DualGaussianRms() = default;
DualGaussianRms::DualGaussianRms(const DualGaussianRms&) = default;
DualGaussianRms& DualGaussianRms::operator=(const DualGaussianRms&) = default;
DualGaussianRms::~DualGaussianRms() = default;

double DualGaussianRms::magnitude(std::complex<double> value)
{
    return std::sqrt(value.real() * value.real() + value.imag() * value.imag());
}

void DualGaussianRms::SplitRjAndPj(std::vector<double> samples, double totalRms, double* pjPeakToPeak,
                                   double* pjRms, double* rjRms)
{
    const size_t count = samples.size();
    if (count == 0) {
        return;
    }
    double minimum = samples[0];
    double maximum = samples[0];
    for (double v : samples) {
        if (v < minimum) {
            minimum = v;
        }
        if (v > maximum) {
            maximum = v;
        }
    }
    if (std::isnan(minimum) || std::isnan(maximum)) {
        return;
    }

    const double root = std::sqrt(static_cast<double>(count));
    const double larger = std::max(root, static_cast<double>(kFewestBins));
    if (larger > static_cast<double>(kTransformLength)) {
        return;  // the histogram would not fit the transform
    }
    const int n = static_cast<int>(larger);
    const int bins = n % 2 == 1 ? n : n - 1;

    const double width = (maximum - minimum) * kBinWidthStretch / bins;
    std::vector<int> histogram(static_cast<size_t>(bins), 0);
    if (std::isfinite(width) && width != 0.0) {
        for (double v : samples) {
            if (!std::isfinite(v)) {
                continue;
            }
            const int k = SaturatedFloor((v - minimum) / width);
            if (k > 0 && k < bins) {
                ++histogram[static_cast<size_t>(k)];
            }
        }
    }

    // The histogram sits in the middle of the zero-padded transform; only
    // the bins up to the end of the search are read. Their buffer (2 MB) is
    // kept per thread and reused.
    thread_local std::vector<std::complex<double>> spectrum;
    std::vector<double> counts;
    try {
        spectrum.resize(static_cast<size_t>(kSearchEnd) + 1);
        counts.assign(histogram.begin(), histogram.end());
    } catch (const std::bad_alloc&) {
        return;
    }
    const int centre = (kTransformLength - bins) / 2;
    if (!FFT_IFFT::ForwardOfPaddedReal(counts, centre, kTransformLength, spectrum)) {
        return;
    }

    const double scale = width * kScaleNumerator / kTwoRootTwo;
    double periodic = 0.0;
    for (int k = kFirstSearchedBin; k < kSearchEnd; ++k) {
        if (magnitude(spectrum[static_cast<size_t>(k + 1)]) > magnitude(spectrum[static_cast<size_t>(k)])) {
            periodic = scale / k;
            break;
        }
    }

    double pj = totalRms < periodic ? totalRms : periodic;
    double pjPp = pj * kTwoRootTwo;
    double rj = std::sqrt(totalRms * totalRms - pj * pj);
    if (rj == 0.0) {
        rj = kFallbackRandomRms;
        pj = std::sqrt(totalRms * totalRms - kFallbackRandomRms * kFallbackRandomRms);
        pjPp = kTwoRootTwo * pj;
    }
    if (pjRms != nullptr) {
        *pjRms = pj;
    }
    if (pjPeakToPeak != nullptr) {
        *pjPeakToPeak = pjPp;
    }
    if (rjRms != nullptr) {
        *rjRms = rj;
    }
}

std::vector<double> DualGaussianRms::GetSineDistribution(int bins)
{
    if (bins <= 0) {
        return {};
    }
    std::vector<double> histogram(static_cast<size_t>(bins), 0.0);
    for (int k = 0; k < kSineSteps; ++k) {
        const double a = std::sin(static_cast<double>(2 * k) * kPi / kSineSteps);
        const long long index = static_cast<long long>(std::floor((a + 1.0) * bins / kSineBinDivisor));
        if (index >= 0 && index < bins) {
            histogram[static_cast<size_t>(index)] += 1.0;
        }
    }
    return histogram;
}
