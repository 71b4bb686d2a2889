// Waveform upload: frequency-response correction with the model's table and
// conversion to the 8-bit samples of the channel's waveform memory.

#include "awg/AWGCorrectionTables.h"
#include "awg/AWGHardware_API.h"
#include "awg/AWGRegisterMap.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"

#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <vector>

using namespace AWGRegisters;

namespace {

constexpr unsigned long kMaxSamples = 33600;
constexpr unsigned long kSampleGranule = 120;

}  // namespace

int AWGHardware_API::SetSRCValues() { return UseCorrectionTable(AWGCorrection::Table6370()); }

int AWGHardware_API::SendAWGData(int channel, short const* samples, unsigned long count, double lineRate,
                                 AWGHARDWARE_OSR osr, bool apply) {
    if (!connected) return 3;
    if (!ValidChannel(channel) || samples == nullptr || !std::isfinite(lineRate)) return 4;
    if (count < 1 || count > kMaxSamples || count % kSampleGranule != 0) return 4;
    if (srcFrequencies == nullptr || srcMagnitudes == nullptr || srcPhases == nullptr || srcSize <= 0) {
        SetSRCValues();
        if (srcFrequencies == nullptr || srcMagnitudes == nullptr || srcPhases == nullptr || srcSize <= 0) return 1;
    }

    try {
        return CorrectAndStage(channel, samples, static_cast<int>(count), lineRate, osr, apply);
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int AWGHardware_API::CorrectAndStage(int channel, short const* samples, int n, double lineRate, AWGHARDWARE_OSR osr,
                                     bool apply) {
    const unsigned long count = static_cast<unsigned long>(n);
    const int half = n / 2;
    const double factor = osr == 0 ? 1.0 : (osr == 1 ? 1.5 : 0.0);
    const double binSpacing = lineRate * factor / n;

    std::vector<std::complex<double>> spectrum(n);
    for (int i = 0; i < n; ++i) spectrum[i] = std::complex<double>(samples[i], 0.0);
    if (!FFT_IFFT::Forward(spectrum.data(), n)) return 1;

    std::vector<double> binFrequencies(half + 1), gain(half + 1), phase(half + 1);
    for (int k = 0; k <= half; ++k) binFrequencies[k] = k * binSpacing;
    // Interpolate only reads the tables.
    Filters::Interpolate(const_cast<double*>(srcFrequencies), const_cast<double*>(srcMagnitudes),
                         binFrequencies.data(), gain.data(), srcSize, half + 1);
    Filters::Interpolate(const_cast<double*>(srcFrequencies), const_cast<double*>(srcPhases),
                         binFrequencies.data(), phase.data(), srcSize, half + 1);

    for (int k = 0; k <= half; ++k) {
        const std::complex<double> x = spectrum[k];
        const std::complex<double> y = std::polar(std::abs(x) * gain[k], std::atan2(x.imag(), x.real()) + phase[k]);
        spectrum[k] = y;
        if (k >= 1 && k < half) spectrum[n - k] = std::conj(y);
    }
    if (!FFT_IFFT::Inverse(spectrum.data(), n, true)) return 1;

    double dmax = -std::numeric_limits<double>::max();
    double emax = -std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        dmax = std::max(dmax, std::fabs(spectrum[i].real()));
        emax = std::max(emax, std::fabs(static_cast<double>(samples[i])));
    }
    std::vector<uint8_t> bytes(n);
    for (int i = 0; i < n; ++i) {
        // 8-bit offset binary; codes saturate to -128..127, an all-zero record gives 0x80.
        const double v = dmax > 0 ? spectrum[i].real() / dmax * emax : 0.0;
        bytes[i] = static_cast<uint8_t>(SaturatingRound(v, -128, 127) + 128);
    }

    const uint32_t p = ChannelPage(channel);
    StageBlock(p + kWaveformMemory, bytes);
    std::vector<uint8_t> countWord;
    Put16(countWord, static_cast<uint32_t>(count & 0xFFFF));
    StageBlock(p + kSampleCount, countWord);
    StageBlock(p + kDataSource, {0, 0});
    pendingConfig.waveformLength[channel - 1] = static_cast<int64_t>(count);
    pendingConfig.dataMode[channel - 1] = 0;
    return ApplyIf(apply);
}
