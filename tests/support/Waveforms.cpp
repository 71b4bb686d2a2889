/*
 * Generates PRBS bits with a shift register, pairs them into PAM4 symbols and renders symbols as
 * sampled voltages. MakeNrz and MakePam4 only fill in default levels before MakeWaveform does the
 * work. Rendering lays down edges first, then the symbol-spaced filter, then noise, and treats the
 * record as periodic throughout.
 */
#include "support/Waveforms.h"

#include <algorithm>
#include <random>

namespace testsupport {

namespace {
// The second feedback tap for each supported order; 0 marks an unsupported one and makes the
// callers return an empty vector.
int TapFor(int order) {
    switch (order) {
        case 7: return 6;
        case 9: return 5;
        case 11: return 9;
        case 15: return 14;
        case 23: return 18;
        case 31: return 28;
        default: return 0;
    }
}
}  // namespace

std::vector<int> PrbsBits(int order, size_t count, uint32_t state) {
    const int tap = TapFor(order);
    // Shifting a 32-bit value by 32 is undefined, so orders from 32 up get their mask directly.
    const uint32_t mask = order >= 32 ? 0xffffffffu : ((1u << order) - 1u);
    // Masked before the zero test, because a state with bits only above the register would
    // otherwise lock it at zero.
    state &= mask;
    std::vector<int> bits;
    if (tap == 0 || state == 0) return bits;
    bits.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The feedback bit is both shifted in and output. Order 7 from state 1 gives 0 0 0 0 0 1 1
        // 0, the first 1 coming when the set bit reaches the tap.
        const uint32_t fb = ((state >> (order - 1)) ^ (state >> (tap - 1))) & 1u;
        state = ((state << 1) | fb) & mask;
        bits.push_back(static_cast<int>(fb));
    }
    return bits;
}

std::vector<int> PrbsPeriod(int order) {
    if (TapFor(order) == 0) return {};
    return PrbsBits(order, (size_t{1} << order) - 1);
}

std::vector<int> BitsToPam4(const std::vector<int>& bits, bool gray) {
    static const int kGray[4] = {0, 1, 3, 2};
    std::vector<int> symbols;
    symbols.reserve(bits.size() / 2);
    // An odd last bit is dropped: 127 bits give 63 symbols.
    for (size_t i = 0; i + 1 < bits.size(); i += 2) {
        const int v = (bits[i] ? 2 : 0) | (bits[i + 1] ? 1 : 0);
        symbols.push_back(gray ? kGray[v] : v);
    }
    return symbols;
}

Waveform MakeWaveform(const std::vector<int>& symbols, const WaveformOptions& o) {
    Waveform w;
    w.samplesPerUi = std::max(1, o.samplesPerUi);
    w.uiSeconds = o.symbolRateGBd > 0 ? 1e-9 / o.symbolRateGBd : 0.0;
    w.symbols = symbols;
    // The symbols and UI length are already set, but time and volts stay empty.
    if (symbols.empty() || o.levels.empty()) return w;

    auto level = [&](int s) {
        const int idx = std::clamp(s, 0, static_cast<int>(o.levels.size()) - 1);
        return o.levels[static_cast<size_t>(idx)];
    };
    const size_t n = symbols.size() * static_cast<size_t>(w.samplesPerUi);
    const double edge = std::clamp(o.edgeFraction, 0.0, 1.0);
    std::mt19937 rng(o.seed);
    // The distribution needs a positive sigma; the 1.0 only satisfies that, as nothing is drawn
    // when noise is off.
    std::normal_distribution<double> noise(0.0, o.noiseSigma > 0 ? o.noiseSigma : 1.0);
    w.time.resize(n);
    w.volts.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t sym = i / static_cast<size_t>(w.samplesPerUi);
        const double phase = static_cast<double>(i % static_cast<size_t>(w.samplesPerUi)) / w.samplesPerUi;
        const double now = level(symbols[sym]);
        // Periodic record: the first symbol's edge comes from the last symbol.
        const double before = level(symbols[(sym + symbols.size() - 1) % symbols.size()]);
        double v = now;
        // From 0 to 0.4 V with edge 0.5, phase 0.25 gives 0.2 V. The ramp starts at the symbol
        // boundary, not centred on it.
        if (edge > 0 && phase < edge) v = before + (now - before) * (phase / edge);
        w.time[i] = static_cast<double>(i) * w.uiSeconds / w.samplesPerUi;
        w.volts[i] = v;
    }
    if (!o.symbolTaps.empty()) {
        // The taps must read unfiltered samples, and volts is overwritten in the loop.
        const std::vector<double> clean = w.volts;
        const size_t step = static_cast<size_t>(w.samplesPerUi);
        for (size_t i = 0; i < n; ++i) {
            double v = 0.0;
            for (size_t k = 0; k < o.symbolTaps.size(); ++k) {
                // Adding n before subtracting keeps the unsigned index from wrapping: i = 0, k = 1
                // and step 16 read sample n - 16, the end of the period.
                v += o.symbolTaps[k] * clean[(i + n - (k * step) % n) % n];
            }
            w.volts[i] = v;
        }
    }
    if (o.noiseSigma > 0) {
        for (double& v : w.volts) v += noise(rng);
    }
    return w;
}

Waveform MakeNrz(const std::vector<int>& bits, WaveformOptions o) {
    if (o.levels.empty()) o.levels = {-0.25, 0.25};
    return MakeWaveform(bits, o);
}

Waveform MakePam4(const std::vector<int>& symbols, WaveformOptions o) {
    if (o.levels.empty()) o.levels = {-0.3, -0.1, 0.1, 0.3};
    return MakeWaveform(symbols, o);
}

}  // namespace testsupport
