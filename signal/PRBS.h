#pragma once
// Ideal PRBS patterns, their classification against measured bit strings,
// the mapping between symbol strings and ideal waveforms (NRZ and PAM4, with
// and without Gray coding), circular rotation of records and the recovery of
// the ideal PAM4 symbol string of a pattern-locked record.

#include <complex>
#include <string>
#include <vector>

#include "signal/MathFunctions.h"

// Result of PRBS::CheckPatternValidity; printed by the scope API as a number.
enum prbsValidationMsg : int {
    PATTERN_VALID = 0,     // equal to the ideal PRBS or a rotation of it
    PATTERN_INVERTED = 1,  // a rotation of the inverted ideal PRBS
    PATTERN_REVERSED = 2,  // a rotation of the time-reversed ideal PRBS
    PATTERN_INVALID = 3    // none of these
};

class PRBS {
public:
    PRBS();
    // A copy is a fresh object: the statistics member is constructed anew.
    PRBS(const PRBS& other);
    PRBS& operator=(const PRBS& other);
    virtual ~PRBS();

    // ---- Pattern generation and classification --------------------------------
    // One period of the ideal PRBS as '0'/'1'. arg <= 40 is the order itself,
    // a larger arg is a pattern length (possibly several periods). An order
    // outside 2..31 gives "" (arg = 1 gives "1").
    static std::string GetIdealPrbsSequenceNRZ(int arg);
    // round(ln(n + 1) / ln 2), halves away from zero; 0 when undefined (n <= -1).
    static int GetPrbsBase2FromNumBits(int n);
    // First PRBS period (127, 511, 2047, 8191, 32767, 65535) that n holds at
    // least twice a whole number of times; 0.0 when none.
    static double CheckIfPRBSMultiple(int n);
    // Start of the longest run of elements equal to value that an unequal
    // element ends; 0 when none.
    static int getLongestSeq(std::vector<double> v, int value);
    static prbsValidationMsg CheckPatternValidity(std::string bits);
    static bool IsRotation(std::string a, std::string b);
    static bool IsInverted(std::string a, std::string b);
    static bool IsReversed(std::string a, std::string b);
    // Every part followed by the separator (the last one too); null adds nothing.
    static std::string join(std::vector<std::string>& parts, const char* separator);

    // ---- Symbols to waveform ---------------------------------------------------
    static std::vector<double> GetIdealSignalFromPrbsSymbols(double low, double high, std::string symbols,
                                                             int samplesPerSymbol, E_SIGNAL_CODING coding);
    static std::vector<double> GetIdealSignalFromPrbsSymbols_withoutGrayCoding(double low, double high,
                                                                               std::string symbols,
                                                                               int samplesPerSymbol,
                                                                               E_SIGNAL_CODING coding);

    // ---- Waveform to symbols ---------------------------------------------------
    std::string GetPrbsSymbolStringFromSignal(std::vector<double> signal, int nSymbols, E_SIGNAL_CODING coding);
    std::string GetPrbsSymbolStringFromSignal_withoutGrayCoding(std::vector<double> signal, int nSymbols,
                                                                E_SIGNAL_CODING coding);

    // ---- Circular shift ----------------------------------------------------------
    // Rotates *v right by shift (left for a negative shift), optionally
    // reversing it first, and keeps the first `length` elements (all when
    // length is negative or too large). An empty vector is left alone.
    static void CircularShift(int shift, std::vector<double>* v, bool reverseFirst, int length);
    static void CircularShift(int shift, std::vector<std::complex<double>>* v, bool reverseFirst, int length);

    // ---- PAM4 pattern recovery ---------------------------------------------------
    std::string GetIdealPrbsSequence(std::vector<double> signal, int patternLength, E_SIGNAL_CODING coding,
                                     bool doubledQ);
    std::string GetIdealPrbsSequencePAM4(std::vector<double> signal, int patternLength, bool doubledQ);
    // The third argument is not read.
    std::string GetIdealPrbsSequencePAM4_doubledQ(std::vector<double> signal, int patternLength, bool flag);

    MathFunctions mathFunctions;
};
