// Band-limited resampling of one period of a pattern-locked waveform by
// zero-padding or truncating its spectrum, and the folding of sample times
// into a two-UI eye with the crossing at 0, 1 and 2 UI.

#include "eye/EyeMeasurements.h"

#include <cmath>
#include <algorithm>
#include <complex>

#include "signal/FFT_IFFT.h"

bool EyeMeasurements::interpolatefreqdomain_optimized(std::vector<double>& x, std::vector<double>& y,
                                                      std::vector<double> keys, int periodSymbols, bool align,
                                                      bool sortByKeys, bool halfRecord, bool zeroPad,
                                                      int extraPoints)
{
    // Every return of false comes before x and y are written, so a caller that gets false still
    // has its record unchanged.
    if (x.empty() || y.empty()) {
        return false;
    }
    const double x0 = x[0];
    // With halfRecord only the first half of y is transformed, as the second is rebuilt at the
    // end. A single sample then gives n = 0 and is refused below.
    const int n = static_cast<int>(halfRecord ? y.size() / 2 : y.size());
    // Added in 64 bits, so a large extraPoints cannot overflow before the range check.
    const long long mLong = static_cast<long long>(n) + extraPoints;
    // Nothing to transform, a grid without points, or too few keys to sort by.
    if (n < 1 || mLong < 1 || mLong > 0x7fffffffLL ||
        (sortByKeys && keys.size() < static_cast<size_t>(n))) {
        return false;
    }
    const int m = static_cast<int>(mLong);

    std::vector<double> values(y.begin(), y.begin() + n);
    if (sortByKeys) {
        std::vector<double> keyCopy = keys;
        MathFunctions::SortData(n, keyCopy, values);
    }

    std::vector<std::complex<double>> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Samples pass through single precision here and again on output, so results carry about
        // seven digits.
        s[static_cast<size_t>(i)] = std::complex<double>(static_cast<float>(values[static_cast<size_t>(i)]), 0.0);
    }
    if (!FFT_IFFT::Forward(s.data(), n)) {
        return false;
    }

    std::vector<std::complex<double>> p(static_cast<size_t>(m), std::complex<double>(0.0, 0.0));
    // Ignores an index outside the new spectrum, so a negative extraPoints, which makes m smaller
    // than n, cannot write past the end of p.
    auto put = [&p, m](long long index, std::complex<double> v) {
        if (index >= 0 && index < m) {
            p[static_cast<size_t>(index)] = v;
        }
    };
    if (zeroPad) {
        // Bins 0 to l - 1 keep their places and the rest go to the top, leaving zeros between. For
        // n = 6 and m = 26, l is 3: bins 0 to 2 stay, bins 4 and 5 move to 24 and 25, and bin 3 is
        // dropped.
        const int l = (n + 1) / 2;
        for (int k = 0; k < l; ++k) {
            put(k, s[static_cast<size_t>(k)]);
        }
        // The upper l - 1 bins go to the top; an even n drops the bin n/2.
        const int offset = (n % 2 == 1) ? l : l + 1;
        for (int j = 0; j <= l - 2; ++j) {
            const int source = offset + j;
            if (source < n) {
                put(static_cast<long long>(m) - l + 1 + j, s[static_cast<size_t>(source)]);
            }
        }
    } else {
        // Only the lower bins are read; the upper half is built as their conjugates, which makes
        // the inverse real. For m = 8, bins 1 to 3 are mirrored to 7 to 5 and bin 4 stays zero.
        const int half = (m + 1) / 2;
        p[0] = s[0];
        for (int k = 1; k < half && k < n; ++k) {
            p[static_cast<size_t>(k)] = s[static_cast<size_t>(k)];
            p[static_cast<size_t>(m - k)] = std::conj(s[static_cast<size_t>(k)]);
        }
    }
    if (!FFT_IFFT::Inverse(p.data(), m, false)) {
        return false;
    }

    const size_t total = halfRecord ? 2 * static_cast<size_t>(m) : static_cast<size_t>(m);
    x.assign(total, 0.0);
    y.assign(total, 0.0);
    // Dividing by the old length n, not by m, keeps the voltages unchanged when the number of
    // points changes.
    const float scale = static_cast<float>(n);
    for (int i = 0; i < m; ++i) {
        y[static_cast<size_t>(i)] = static_cast<double>(static_cast<float>(p[static_cast<size_t>(i)].real()) / scale);
        if (halfRecord) {
            // Spreads the period over its symbols and folds it into one UI. With 4 symbols, m = 8
            // and x0 = 0.25, point 3 lies at 1.5 + 0.25 = 1.75 and folds to 0.75.
            x[static_cast<size_t>(i)] = std::fmod(static_cast<double>(i) * periodSymbols / m + x0, 1.0);
        } else {
            // Without halfRecord the times run from 0 up to, but not including, 1 over the whole
            // record, and x0 is not used.
            x[static_cast<size_t>(i)] = static_cast<double>(i) / m;
        }
    }
    if (halfRecord) {
        for (int i = 0; i < m; ++i) {
            y[static_cast<size_t>(m + i)] = y[static_cast<size_t>(i)];
            x[static_cast<size_t>(m + i)] = x[static_cast<size_t>(i)] + 1.0;
        }
        if (align) {
            // Both UIs are in place: every sample of the period is folded by
            // the crossing and the second UI follows one UI later, so each
            // voltage keeps its own time and every time stays within 2 UI.
            AlignEye(x, y);
        }
    } else if (align) {
        const size_t h = x.size() / 2;
        std::vector<double> g(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(h));
        std::vector<double> v(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(h));
        AlignEye(g, v);
        x = g;
    }
    return true;
}

void EyeMeasurements::AlignEye(std::vector<double>& times, std::vector<double> voltages)
{
    // Samples within a tenth of the voltage range around the mean count as crossings. A signal
    // from 0 to 1 with mean 0.5 collects 0.4 to 0.6.
    const double mean = MathFunctions::Average(voltages);
    const double min = MathFunctions::Min(voltages);
    const double max = MathFunctions::Max(voltages);
    const double d = (max - min) / 10.0;
    const double low = mean - d;
    const double high = mean + d;

    const size_t n = times.size() / 2;
    std::vector<double> collected;
    for (size_t i = 0; i < n && i < voltages.size(); ++i) {
        const double v = voltages[i];
        if (v >= low && v <= high) {
            collected.push_back(times[i]);
        }
    }
    // Without a crossing sample there is nothing to align to, and the times stay as they are.
    if (collected.empty()) {
        return;
    }
    double tMin = collected[0];
    double tMax = collected[0];
    for (double t : collected) {
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    // A spread above 0.8 UI means the crossing sits on the fold. Times 0.95 and 0.05 would average
    // to 0.5, the middle of the eye; shifted by half a UI they become 0.45 and 0.55, average 0.5,
    // and taking the shift off again gives 0.
    const bool straddles = (tMax - tMin) > 0.8;
    if (straddles) {
        for (double& t : collected) {
            t = std::fmod(t + 0.5, 1.0);
        }
    }
    double c = MathFunctions::Average(collected);
    if (straddles) {
        c -= 0.5;
    }
    for (size_t i = 0; i < n; ++i) {
        // Adding 1 before subtracting c keeps the argument of fmod positive for times within 0 to
        // 1. With c = 0.3, a time of 0.1 becomes 0.8 and not -0.2. The second half of the times is
        // then rewritten from the first.
        times[i] = std::fmod(times[i] + 1.0 - c, 1.0);
        times[i + n] = times[i] + 1.0;
    }
}
