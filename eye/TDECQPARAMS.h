#pragma once
// TDECQ settings: filled by the scope API and passed by value into the TDECQ
// measurements and by reference into the reference-equaliser operations.

#include <cstdint>
#include <string>
#include <vector>

struct TDECQPARAMS {
    double oma = 0.0;               // outer OMA: TDECQ numerator and threshold spacing
    double symbolRate = 10.0;       // GBd
    double eyeStart = 0.5;          // UI of the crossing that opens the measured eye
    bool thresholdAdjust = false;   // search the thresholds within +-1 % of oma
    double scopeNoise = 0.0;        // instrument noise (rms)
    double noiseToRemove = 0.0;     // taken out of scopeNoise in quadrature when subtractNoise is set
    bool optionFlag = false;
    bool subtractNoise = false;
    bool configurationFlag = false;
    bool useGivenSymbols = false;   // with 65535 symbols, take them from symbolText
    int32_t patternLength = 127;
    int32_t samplesPerUi = 128;
    int32_t tapCount = 5;
    double bandwidthFactor = 0.75;  // reference-receiver bandwidth / symbol rate
    std::string symbolText;         // one character '0'..'3' per symbol
    std::vector<double> equalizerTaps;  // on the sample grid, zero-padded to the record length
    int32_t equalizerLength = 0;    // 0: no equaliser
    bool doubledQPattern = false;
    double targetSymbolErrorRatio = 0.0;  // set by the scope configuration

    TDECQPARAMS() = default;
    ~TDECQPARAMS() = default;
};
