#pragma once
// Jitter and noise de-embedding settings: filled by the scope API from its
// configuration, copied into the board manager and read by the filters.

struct JitterDeembeddingPARAMS {
    double symbolRate = 10.0;          // GBd
    double intrinsicNoiseA = 0.0;      // scope noise (sigma) used when useIntrinsicNoiseA is set
    double intrinsicNoiseB = 0.0;      // scope noise used otherwise
    double intrinsicRj = 350.0;        // the scope's own random jitter, femtoseconds
    bool useIntrinsicNoiseA = false;
    bool deembeddingEnabled = false;   // the owner sets it before use
    int patternLength = 127;           // symbols
    int samplesPerUI = 128;
    int signalCoding = 1;              // E_SIGNAL_CODING value
    double strobeFrequency = 69.097222;  // MHz
    int auxMode = 1;
    int channel = 0;
    double recordFactor = 64.0;        // blocks of 512 samples
    int samplesToSkip = 0;
    bool timeSorted = false;           // records already in time order
    bool doubledQ = false;             // PAM4 pattern of the doubled-Q kind

    JitterDeembeddingPARAMS() = default;
    ~JitterDeembeddingPARAMS() = default;
};
