#pragma once
// A pattern-locked capture as the scope API hands it to the pattern engine:
// x is the pattern phase of each sample (ascending, in [0, 1)), y its voltage
// from a symbol string with chosen levels, linear edges centred on the symbol
// boundaries, a delay per rising and per falling edge, Gaussian edge jitter
// and Gaussian voltage noise from a seeded std::mt19937.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PatternCaptureOptions {
    size_t sampleCount = 16384;
    // Volts of each symbol character, indexed by its digit ('0' → levels[0]);
    // empty: '0' -0.25 V, '1' 0.25 V, '2' 0.75 V, '3' 1.25 V.
    std::vector<double> levels;
    double edgeUi = 0.0;         // width of the linear transition (0: ideal steps)
    double risingDelayUi = 0.0;  // shift of every rising edge from its boundary
    double fallingDelayUi = 0.0; // shift of every falling edge
    double jitterSigmaUi = 0.0;  // Gaussian timing jitter, drawn for every sample
    double noiseSigma = 0.0;     // Gaussian voltage noise (volts)
    double phaseOffset = 0.0;    // sample k sits at (k + phaseOffset) / sampleCount
    uint32_t seed = 20261231u;
};

struct PatternCapture {
    std::vector<double> x;  // pattern phase
    std::vector<double> y;  // volts
    std::string symbols;    // the symbols the capture was made from
};

PatternCapture MakePatternCapture(const std::string& symbols, const PatternCaptureOptions& options = {});

// One period of the fixture's PRBS of that order as '0'/'1' text.
std::string PrbsSymbolText(int order);

// PAM4 symbol text from consecutive bit pairs of bits: the pair value v
// (first bit most significant) is the level number from the bottom, written
// as the engine's character for it ('0', '1', '3', '2' bottom to top). Use it
// with PatternCaptureOptions::levels {bottom, second, top, third}.
std::string Pam4SymbolText(const std::vector<int>& bits);

}  // namespace testsupport
