// Moving averages (circular and with ends), smoothing of the high-frequency
// magnitude of a spectrum, least-squares polynomial fit and the forwarder to
// the linear interpolation model.

#include <cmath>
#include <stdexcept>

#include "models/interp1q/interp1q.h"
#include "models/mLdivide/mLdivide.h"
#include "signal/Convolution.h"
#include "signal/Filters.h"

namespace {

double WindowMean(const std::vector<double>& x, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        sum += x[i];
    }
    return sum / static_cast<double>(count);
}

}  // namespace

void Filters::MovingAverageSmoothing(std::vector<double>* samples, int window)
{
    if (samples == nullptr || samples->empty()) {
        return;
    }
    const int n = static_cast<int>(samples->size());
    int w = window < 3 ? 3 : window;
    if (w % 2 == 0) {
        ++w;
    }
    // The box is written at both ends of the kernel, so it may not be wider
    // than the record: the largest odd width that fits.
    if (w > n) {
        w = (n % 2 == 1) ? n : n - 1;
    }
    std::vector<double> kernel(static_cast<size_t>(n), 0.0);
    const int half = (w - 1) / 2;
    const double tap = 1.0 / w;
    for (int i = 0; i <= half; ++i) {
        kernel[static_cast<size_t>(i)] = tap;
    }
    for (int i = n - half; i < n; ++i) {
        kernel[static_cast<size_t>(i)] = tap;
    }
    *samples = Convolution::CircularConv(*samples, kernel);
}

void Filters::ApplySmoothing_nonCircular(std::vector<double>* samples, int window)
{
    if (samples == nullptr) {
        return;
    }
    const std::vector<double>& x = *samples;
    if (x.empty()) {
        throw std::out_of_range("vector::_M_range_check");
    }
    const size_t n = x.size();
    int w = window;
    if (w >= 3 && w % 2 == 0) {
        ++w;
    }
    // Below 3 (a window of 2 included) the record stays as it is; a window
    // that needs more samples than the record holds shrinks to the widest odd
    // window that leaves one sample over (n >= w + 1).
    if (w < 3) {
        w = 1;
    }
    if (w >= 3 && static_cast<size_t>(w) + 1 > n) {
        w = static_cast<int>(n) - 1;
        if (w % 2 == 0) {
            --w;
        }
        if (w < 3) {
            w = 1;
        }
    }
    std::vector<double> y(n, 0.0);
    y[0] = x[0];
    const size_t half = static_cast<size_t>((w - 1) / 2);
    if (w >= 3) {
        for (size_t j = 3; j <= static_cast<size_t>(w); j += 2) {
            y[(j - 1) / 2] = WindowMean(x, 0, j);
        }
    }
    // Full windows centred on k = (w+1)/2 ... n-(w+3)/2.
    const size_t wu = static_cast<size_t>(w);
    for (size_t k = (wu + 1) / 2; k + (wu + 3) / 2 <= n; ++k) {
        y[k] = WindowMean(x, k - half, wu);
    }
    if (w >= 3) {
        size_t out = n - (wu + 1) / 2;
        for (size_t m = wu; m >= 3; m -= 2) {
            y[out++] = WindowMean(x, n - m, m);
        }
    }
    y[n - 1] = x[n - 1];
    *samples = y;
}

void Filters::SmoothFilter(std::vector<std::complex<double>>& spectrum, double thresholdDb, double magnitudeLimit)
{
    const size_t n = spectrum.size();
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
        if (20.0 * std::log10(std::abs(spectrum[i])) > thresholdDb) {
            start = i;
            break;
        }
    }
    if (start == n) {
        return;
    }
    // The base-10 logarithm of the magnitude (not dB) is held against the limit.
    std::vector<double> magnitude(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = std::abs(spectrum[i]);
        magnitude[i] = std::log10(a) > magnitudeLimit ? magnitudeLimit : a;
    }
    ApplySmoothing_nonCircular(&magnitude, static_cast<int>(n / 4));
    const size_t blend = std::min<size_t>(n / 8, 100);
    for (size_t i = start; i < n; ++i) {
        const size_t j = i - start;
        double value = magnitude[i];
        if (j < blend) {
            const double measured = std::abs(spectrum[i]);
            const double mixed =
                std::pow(std::pow(magnitude[i], static_cast<double>(j + 1)) *
                             std::pow(measured, static_cast<double>(blend - 1 - j)),
                         1.0 / static_cast<double>(blend));
            if (std::isfinite(mixed)) {
                value = mixed;
            }
        }
        const double phase = std::atan2(spectrum[i].imag(), spectrum[i].real());
        spectrum[i] = std::complex<double>(value * std::cos(phase), value * std::sin(phase));
    }
}

std::vector<double> Filters::Polyfit(std::vector<double> x, std::vector<double> y, int degree)
{
    if (x.size() != y.size() || degree < 0) {
        return {};
    }
    const size_t rows = x.size();
    const size_t columns = static_cast<size_t>(degree) + 1;
    // Column by column: the highest power first, ones last.
    std::vector<double> a(rows * columns);
    for (size_t c = 0; c < columns; ++c) {
        const int power = degree - static_cast<int>(c);
        for (size_t i = 0; i < rows; ++i) {
            double v = 1.0;
            for (int p = 0; p < power; ++p) {
                v *= x[i];
            }
            a[c * rows + i] = v;
        }
    }
    std::vector<double> p(columns, 0.0);
    if (rows == 0) {
        return p;
    }
    mLdivide(a.data(), y.data(), static_cast<int>(rows * columns), static_cast<int>(rows),
             static_cast<int>(columns), p.data());
    return p;
}

void Filters::Interpolate(double* x, double* y, double* xi, double* yiOut, int n, int ni)
{
    interp1q(x, y, xi, yiOut, n, ni);
}
