// Frequency-domain data turned into time-domain filter kernels: the impulse
// response of an S-parameter transfer function on a record's sample grid,
// and the conditioning of a measured impulse response.

#include <cmath>
#include <complex>
#include <exception>
#include <limits>

#include "models/interpolate_Sparameters/interpolate_Sparameters.h"
#include "signal/Convolution.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"

namespace {

// Samples over which the baseline of a conditioned response is taken.
constexpr size_t kBaselineSamples = 10001;

}  // namespace

std::vector<double> Filters::ConvertSparamFilterDataToImpulseResponse(double rateGBd, int n, int symbols,
                                                                      SparamMap sparams, bool invert,
                                                                      int smoothingThresholdDb,
                                                                      int smoothingMagnitudeLimit,
                                                                      bool /*unusedFlag*/, int /*unusedValue*/)
{
    const double rate = rateGBd * 1e9;
    std::vector<double> frequencies;
    std::vector<std::complex<double>> values;
    frequencies.reserve(sparams.size());
    values.reserve(sparams.size());
    for (const auto& point : sparams) {
        frequencies.push_back(point.first);
        values.push_back(invert ? std::complex<double>(1.0, 0.0) / point.second : point.second);
    }
    if (smoothingThresholdDb > 0 || smoothingMagnitudeLimit > 0) {
        SmoothFilter(values, smoothingThresholdDb, smoothingMagnitudeLimit);
    }

    // The first half of an n-point grid up to the record's sample rate.
    const int m = n / 2;
    const long long length = m % 2 == 0 ? 2LL * m - 1 : 2LL * m;
    if (length <= 0) {
        throw new std::exception();
    }
    const double sampleRate = static_cast<double>(n) * rate / symbols;
    std::vector<double> targets(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        targets[static_cast<size_t>(i)] = i * sampleRate / (n - 1);
    }
    std::vector<std::complex<double>> h(static_cast<size_t>(m), std::complex<double>(0.0, 0.0));
    const int sourceCount =
        frequencies.size() > static_cast<size_t>(std::numeric_limits<int>::max())
            ? std::numeric_limits<int>::max()
            : static_cast<int>(frequencies.size());
    interpolate_Sparameters(frequencies.data(), values.data(), targets.data(), h.data(), sourceCount, m);

    // Hermitian spectrum of the real response.
    std::vector<std::complex<double>> spectrum(h);
    if (m % 2 != 0) {
        spectrum.emplace_back(0.0, 0.0);
    }
    for (int i = m - 1; i >= 1; --i) {
        spectrum.push_back(ComplexConjugate(h[static_cast<size_t>(i)]));
    }
    std::vector<double> response = filters_internal::RealInverse(std::move(spectrum));
    if (response.empty()) {
        throw new std::exception();
    }
    return response;
}

std::vector<double> Filters::ProcessImpulseResponse(std::vector<double> response, std::vector<double> kernel, int n)
{
    std::vector<double> r = Convolution::CircularConv(response, kernel);
    // The baseline needs its full stretch of samples.
    if (r.size() < kBaselineSamples) {
        return {};
    }
    double largest = 2.2250738585072014e-308;
    double smallest = 1.7976931348623157e308;
    size_t largestAt = 0;
    size_t smallestAt = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] > largest) {
            largest = r[i];
            largestAt = i;
        }
        if (r[i] < smallest) {
            smallest = r[i];
            smallestAt = i;
        }
    }
    const size_t peak = std::fabs(largest) > std::fabs(smallest) ? largestAt : smallestAt;
    const double sign = r[peak] > 0.0 ? 1.0 : (r[peak] < 0.0 ? -1.0 : 0.0);
    for (double& v : r) {
        v *= sign;
    }
    // Peak to index n/2 - 1 (the shift stays small: the peak index is below
    // the record length, itself an int).
    const long long shift = static_cast<long long>(n / 2) - static_cast<long long>(peak) - 1;
    if (shift >= std::numeric_limits<int>::min() && shift <= std::numeric_limits<int>::max()) {
        PRBS::CircularShift(static_cast<int>(shift), &r, false, -1);
    }
    double baseline = 0.0;
    for (size_t i = 0; i < kBaselineSamples; ++i) {
        baseline += r[i];
    }
    baseline /= static_cast<double>(kBaselineSamples);
    double sum = 0.0;
    for (double& v : r) {
        v -= baseline;
        sum += v;
    }
    for (double& v : r) {
        v /= sum;
    }
    return r;
}
