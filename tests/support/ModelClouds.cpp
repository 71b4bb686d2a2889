/*
 * Makes PAM4 test clouds by generating a waveform from a PRBS7 symbol sequence and folding its
 * samples into one unit interval, with helpers to sort a cloud and to space values evenly.
 */
#include "support/ModelClouds.h"

#include <algorithm>
#include <numeric>

#include "support/Waveforms.h"

namespace ModelClouds {

std::vector<int> pam4Symbols(int nSymbols)
{
    if (nSymbols <= 0) {
        return {};
    }
    return testsupport::BitsToPam4(testsupport::PrbsBits(7, 2 * static_cast<size_t>(nSymbols)));
}

Cloud pam4Cloud(int nSymbols, int samplesPerUi, double noiseSigma, std::uint32_t seed)
{
    testsupport::WaveformOptions options;
    options.samplesPerUi = samplesPerUi;
    options.levels = {0.0, 1.0, 2.0, 3.0};
    options.edgeFraction = 0.2;
    options.noiseSigma = noiseSigma;
    options.seed = seed;
    const testsupport::Waveform w = testsupport::MakePam4(pam4Symbols(nSymbols), options);
    Cloud cloud;
    cloud.amplitudes = w.volts;
    cloud.times.resize(w.volts.size());
    for (size_t i = 0; i < cloud.times.size(); ++i) {
        // With 16 samples per UI, sample 35 is number 3 of its symbol and lands at 3/16 = 0.1875;
        // the time never reaches 1.
        cloud.times[i] = static_cast<double>(i % static_cast<size_t>(w.samplesPerUi)) / w.samplesPerUi;
    }
    return cloud;
}

Cloud sortedByTime(const Cloud& in)
{
    std::vector<size_t> order(in.times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indices keeps each time with its amplitude. Equal times are common, as every symbol
    // repeats them, and stay in input order.
    std::stable_sort(order.begin(), order.end(), [&in](size_t a, size_t b) { return in.times[a] < in.times[b]; });
    Cloud out;
    for (size_t k : order) {
        out.times.push_back(in.times[k]);
        out.amplitudes.push_back(in.amplitudes[k]);
    }
    return out;
}

std::vector<double> evenlySpaced(double a, double b, int n)
{
    std::vector<double> v(static_cast<size_t>(n > 0 ? n : 0));
    for (int k = 0; k < n; ++k) {
        // A single value is a itself, which avoids dividing by zero. From 0 to 1 with n = 5, k = 3
        // gives 0.75.
        v[static_cast<size_t>(k)] = (n == 1) ? a : a + (b - a) * k / (n - 1);
    }
    return v;
}

} // namespace ModelClouds
