// A small host program on the library's analysis base: it makes a PRBS-like
// NRZ record, takes its Fourier transform, filters it with a first-order low-pass
// impulse response by circular convolution and prints a few statistics.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"
#include "signal/MathFunctions.h"

namespace {

// PRBS7 (x^7 + x^6 + 1), one period of 127 bits.
std::vector<int> Prbs7() {
    std::vector<int> bits;
    uint32_t state = 0x7f;
    for (int i = 0; i < 127; ++i) {
        const uint32_t fb = ((state >> 6) ^ (state >> 5)) & 1u;
        state = ((state << 1) | fb) & 0x7fu;
        bits.push_back(static_cast<int>(fb));
    }
    return bits;
}

}  // namespace

int main() {
    const int samplesPerUi = 32;
    const double symbolRateGBd = 26.5625;
    const double sampleSeconds = 1e-9 / symbolRateGBd / samplesPerUi;

    std::vector<double> record;
    for (int bit : Prbs7())
        for (int i = 0; i < samplesPerUi; ++i) record.push_back(bit ? 0.25 : -0.25);
    const int n = static_cast<int>(record.size());

    std::vector<std::complex<double>> lines(record.begin(), record.end());
    if (!FFT_IFFT::Forward(lines.data(), n)) {
        std::fprintf(stderr, "transform failed\n");
        return 1;
    }
    // Strongest line above DC.
    int peakBin = 1;
    for (int k = 1; k < n / 2; ++k)
        if (std::abs(lines[k]) > std::abs(lines[peakBin])) peakBin = k;
    const double binHz = 1.0 / (n * sampleSeconds);

    // First-order low-pass with a time constant of a quarter UI.
    const double tau = samplesPerUi / 4.0;
    std::vector<double> kernel;
    double sum = 0.0;
    for (int i = 0; i < 8 * samplesPerUi; ++i) {
        kernel.push_back(std::exp(-i / tau));
        sum += kernel.back();
    }
    for (double& k : kernel) k /= sum;
    std::vector<double> filtered = Convolution::CircularConv(record, kernel);

    // 20 % to 80 % rise time of the first rising edge after the filter.
    double riseSamples = NAN;
    for (int i = 1; i < n; ++i) {
        if (record[i - 1] < 0 && record[i] > 0) {
            int start = -1;
            for (int j = i; j < i + samplesPerUi * 4 && j < n; ++j) {
                const double level = (filtered[j] + 0.25) / 0.5;
                if (start < 0 && level >= 0.2) start = j;
                if (start >= 0 && level >= 0.8) {
                    riseSamples = j - start;
                    break;
                }
            }
            break;
        }
    }

    std::printf("record: %d samples (PRBS7, %d samples per UI, %.4f GBd)\n", n, samplesPerUi, symbolRateGBd);
    std::printf("mean %.6f V, std %.6f V, min %.3f V, max %.3f V\n", MathFunctions::Average(record),
                MathFunctions::Std(record), MathFunctions::Min(record), MathFunctions::Max(record));
    std::printf("transform: DC %.3f, strongest line %.3f at %.3f GHz\n", std::abs(lines[0]) / n,
                std::abs(lines[peakBin]) / n, peakBin * binHz * 1e-9);
    std::printf("filtered: std %.6f V, median %.6f V, 20-80%% rise %.2f ps\n", MathFunctions::Std(filtered),
                MathFunctions::Median(filtered), riseSamples * sampleSeconds * 1e12);
    return 0;
}
