#pragma once
// Measurements on one period of a pattern-locked waveform.

class PatternMeasurements {
public:
    // The factor K = 2·Q(BER) for a bit error ratio, from the K table shared
    // with the eye engine (kKFactorPerBerDecade). The entry is picked by the
    // decimal exponent of the ratio rounded to the nearest integer (halves away
    // from zero): 1e-1 gives the first entry, 1e-16 the last. A ratio beyond
    // either end of the table (0 and below included) is clamped to that end;
    // NaN gives NaN.
    static double GetK4BER(double ber);
};
