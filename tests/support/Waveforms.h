#pragma once
// Synthetic test records: PRBS bit and PAM4 symbol sequences from the
// fixture's own linear-feedback shift registers, and NRZ/PAM4 waveforms made
// from them with chosen levels, samples per unit interval, linear edges and
// Gaussian noise from a seeded std::mt19937 (the same record on every run).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// One bit per element (0/1) of the maximal-length PRBS of the given order
// (7, 9, 11, 15, 23 or 31; period 2^order - 1), from the Fibonacci LFSR with
// taps x^order + x^tap + 1 and a non-zero start state. An unknown order or a
// zero state gives an empty vector.
std::vector<int> PrbsBits(int order, size_t count, uint32_t state = 0x1u);

// One full period of PrbsBits(order).
std::vector<int> PrbsPeriod(int order);

// PAM4 symbols 0..3 from consecutive bit pairs (first bit most significant);
// with gray set the pairs map 00→0, 01→1, 11→2, 10→3.
std::vector<int> BitsToPam4(const std::vector<int>& bits, bool gray = false);

struct WaveformOptions {
    int samplesPerUi = 16;
    double symbolRateGBd = 26.5625;
    std::vector<double> levels;  // volts per symbol value; empty: NRZ ±0.25 V, PAM4 -0.3..0.3 V
    double edgeFraction = 0.0;   // linear transition over this fraction of a UI (0: ideal steps)
    double noiseSigma = 0.0;     // additive Gaussian noise (volts)
    uint32_t seed = 20240601u;   // noise generator seed
    // Symbol-spaced FIR laid on the periodic waveform before the noise:
    // v[i] = sum over k of symbolTaps[k] x clean[i - k x samplesPerUi]
    // (empty: none).
    std::vector<double> symbolTaps;
};

struct Waveform {
    std::vector<double> time;   // seconds, sample i at i·UI/samplesPerUi
    std::vector<double> volts;  // one value per sample
    std::vector<int> symbols;   // the symbol of every unit interval
    int samplesPerUi = 0;
    double uiSeconds = 0.0;
};

// Symbol values index options.levels (clamped to the level table).
Waveform MakeWaveform(const std::vector<int>& symbols, const WaveformOptions& options);
Waveform MakeNrz(const std::vector<int>& bits, WaveformOptions options = {});
Waveform MakePam4(const std::vector<int>& symbols, WaveformOptions options = {});

}  // namespace testsupport
