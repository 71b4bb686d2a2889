#pragma once
// Records of the pattern engines: the rebuilt pattern period with its
// per-symbol lists, the harmonic selection of a THD and the intermodulation
// result.

#include <string>
#include <vector>

#include "signal/MathFunctions.h"

// One rebuilt, pattern-locked period, copied whole by value.
//
// The nine lists are text: one value per symbol, in symbol order, joined by
// "," with no separator before the first value or after the last, each value
// in the standard stream's default format (six significant digits, %g
// notation). An empty text means the list has not been filled. Positions are
// fractions of the pattern period (a boundary after the last symbol may carry
// 1 added), levels are volts.
struct _PatternMainPoints {
    std::vector<_DataPoint> waveform;  // patternLength x samplesPerBit equally spaced points (x phase, y volts)
    double symbolRate = 0.0;           // GBd
    int patternLength = 0;             // symbols per period
    std::string symbols;               // one character per symbol: '0'/'1', Pam4 '0','1','3','2' bottom to top
    double crossingLevel = 0.0;        // volts; for PAM4 the middle decision threshold
    double zeroLevel = 0.0;            // volts; settled low level of the eye
    double oneLevel = 0.0;             // volts; settled high level of the eye
    double symbolWidth = 0.0;          // 1 / patternLength
    std::string crossingTimes;           // list 1: crossing-level time after each symbol, "-1" none
    std::string lowThresholdTimes;       // list 2: low-threshold time, "-1" none
    std::string highThresholdTimes;      // list 3: high-threshold time, "-1" none
    std::string positiveEmphasisStarts;  // list 4: rise through oneLevel before the overshoot, "0" none
    std::string positiveEmphasisEnds;    // list 5: fall back through oneLevel, "0" none
    std::string positiveEmphasisPeaks;   // list 6: overshoot peak (volts), "0" none
    std::string negativeEmphasisStarts;  // list 7: fall through zeroLevel before the undershoot, "0" none
    std::string negativeEmphasisEnds;    // list 8: rise back through zeroLevel, "0" none
    std::string negativeEmphasisPeaks;   // list 9: undershoot trough (volts), "0" none
};

// Which harmonics of the fundamental bin a THD sums; any other value behaves
// like THD_ALL_FROM_THIRD.
enum E_THD_MODE : int {
    THD_ODD_HARMONICS = 0,    // 3, 5, 7, ...
    THD_EVEN_HARMONICS = 1,   // 2, 4, 6, ...
    THD_ALL_FROM_SECOND = 2,  // 2, 3, 4, ...
    THD_ALL_FROM_THIRD = 3,   // 3, 4, 5, ...
};

// Intermodulation distortion of a two-tone spectrum, dB. Each value is the
// not-measured mark 2.2250738585072014e-308 when it cannot be measured.
struct _IMDResult {
    double lower = 0.0;     // lower product against the lower tone
    double upper = 0.0;     // upper product against the upper tone
    double combined = 0.0;  // both tones against both products
};
