#pragma once
// Measurements on one period of a pattern-locked waveform.
//
// Once per acquisition the scope API hands the engine its pattern time base
// x (each sample's position in the pattern period, 0 up to 1) and voltage
// record y with the levels of the eye analysis (InitializeData). The engine
// rebuilds one equally spaced, averaged and 80 GHz Gaussian-filtered period
// from them and decodes its symbols (DoPatternMeasurements), and returns that
// period as a _PatternMainPoints record (GetPatternMainPoints), whose
// per-symbol lists the edge and emphasis locators then fill.
//
// Each group of operations lives in its own source file:
//   PatternMeasurements_Engine.cpp     construction, period rebuild and decoding, list text
//   PatternMeasurements_Sequences.cpp  symbol-string search, pattern checks, positions on the period
//   PatternMeasurements_Edges.cpp      edge location, rise and fall times
//   PatternMeasurements_K4Ber.cpp      K factor of a BER
//   (emphasis, VMA, harmonic distortion, noise, PAM4 eyes at a BER and jitter
//   decomposition each get their own file as well)
//
// The engine keeps pointers to the caller's x and y records from
// InitializeData until the next InitializeData; the caller keeps both alive
// and unresized in between. Before the first InitializeData they read as
// empty records. A pattern length below 1, an x shorter than the pattern
// length or a y shorter than x leaves the rebuilt period and the symbols as
// they were. No operation throws on its own or reads outside a record.

#include <complex>
#include <string>
#include <vector>

#include "eye/EyeRecords.h"
#include "scope/pattern/PatternRecords.h"
#include "signal/Filters.h"
#include "signal/MathFunctions.h"
#include "signal/PRBS.h"

class PatternMeasurements {
public:
    // Parameters of CalculateTHD.
    struct THDPARAMS {
        int fundamentalBin = 0;              // transform bin of the fundamental
        bool rawSamples = false;             // true: transform the given samples; false: the rebuilt period
        int harmonicCount = 0;               // number of harmonics summed
        E_THD_MODE mode = THD_ODD_HARMONICS; // which harmonics
    };

    PatternMeasurements();
    // Copying or assigning gives an engine in the initial state: nothing is
    // taken over from the source.
    PatternMeasurements(const PatternMeasurements& other);
    PatternMeasurements& operator=(const PatternMeasurements& other);
    virtual ~PatternMeasurements();

    // ---- Engine: period rebuild and decoding ------------------------------------
    // Does nothing.
    void InitializeMemory();
    // Stores the records (by reference), lengths and levels of an acquisition
    // and sizes the period to patternLength x samplesPerBit points (new
    // points (0, 0)). sampleCount and samplingFrequency are not used.
    // lowerThreshold and upperThreshold are the PAM4 centres of the lower and
    // of the upper eye.
    void InitializeData(std::vector<double>& x, std::vector<double>& y, int sampleCount, double samplingFrequency,
                        int patternLength, double symbolRate, double topLevel, double baseLevel, double oneLevel,
                        double zeroLevel, double crossingLevel, double lowFraction, double highFraction,
                        E_SIGNAL_CODING coding, double lowerThreshold, double upperThreshold);
    // PatternToSignal, then PatternToBits; the arguments are not used.
    void DoPatternMeasurements(double* unusedValues, double unusedValue, bool unusedFlag);
    // Rebuilds the period from the stored records; the flag is not used.
    void PatternToSignal(bool unusedFlag);
    // Decodes the rebuilt period into symbols.
    void PatternToBits();
    // The current period; its nine lists are always empty.
    _PatternMainPoints GetPatternMainPoints();
    // Numbers of a list text: each token (text up to the next separator) as
    // strtod reads it, 0 for an empty or non-numeric token; "" gives nothing,
    // "1,2," gives 1, 2, 0.
    static std::vector<double> ConvertStringToList(std::string text, char separator);

    // ---- Symbol-sequence search and pattern checks ------------------------------
    int CountDifferentBits(std::string a, std::string b);
    int ReturnClosestBitsSequence(std::string pattern, std::string target);
    int ReturnSameBitsSequence(std::string sequence, int offset);
    bool IsPrbsRotated(std::string ideal, std::string measured);
    bool IsPrbsInverted(std::string ideal, std::string measured);
    bool IsPrbsBackwards(std::string ideal, std::string measured);
    // A prbsValidationMsg code; 3 for 126 symbols or fewer.
    int CheckPatternValidity(_PatternMainPoints record);
    int GetLevelFromAmplitude(double voltage);
    // Share of the samples in the central window% of their symbol that lie on
    // the wrong side of the crossing level; NaN when none was examined.
    // Samples whose symbol index falls outside the symbol string are skipped.
    double Getdebugber(_PatternMainPoints record, int window);
    // Nearest flagged index before / after index (wrapping, never index
    // itself); -1 when there is none or index lies outside the flags.
    int GetPreviousValidIdx(int index, std::vector<int> flags);
    int GetNextValidIdx(int index, std::vector<int> flags);
    double InterpolateX(double v, double va, double ta, double vb, double tb);
    // First point of the longest run of high symbols; 0 when there is none.
    int shiftingCorrection(double unused);
    // Distance in ps of the level crossing near position from the nearest
    // symbol boundary, in [-500 / symbolRate, 500 / symbolRate). NaN for a
    // non-finite position or level and when one period of widening does not
    // bracket the level.
    double GetPtbX(double position, double level);

    // ---- Edge location and rise and fall times ---------------------------------
    void LocateRiseAndFall(_PatternMainPoints* record, double topLevel, double baseLevel, double lowFraction,
                           double highFraction, std::string* crossingTimes, std::string* lowThresholdTimes,
                           std::string* highThresholdTimes);
    void GetRiseTime(std::string sequence, int* firstPosition, double* result, int start, int end,
                     _PatternMainPoints record);
    void GetFallTime(std::string sequence, int* firstPosition, double* result, int start, int end,
                     _PatternMainPoints record);

    // ---- Pre-emphasis and de-emphasis -------------------------------------------
    // The writers fill the record's three positive (after "110", above level)
    // or negative (after "001", below level) lists, one entry per symbol, 0
    // where no excursion was found. The heights (volts) and widths (ps)
    // average the occurrences from start on; -1 (heights) or a negative
    // width when none counts, -1 for a start outside the symbol string.
    void PreemphasisPositive(_PatternMainPoints* record, double level);
    void PreemphasisNegative(_PatternMainPoints* record, double level);
    double GetPreEmphasis(int start, int end, std::string symbolString, std::string peaks, double level);
    double GetPostEmphasis(int start, int end, std::string symbolString, std::string peaks, double level);
    double GetPreEmphasisWidth(int start, int end, std::string symbolString, std::string starts, std::string ends,
                               double rateGbps);
    double GetPostEmphasisWidth(int start, int end, std::string symbolString, std::string starts, std::string ends,
                                double rateGbps);

    // ---- Vertical modulation amplitude ------------------------------------------
    // Mean of the ones window minus mean of the zeros window (volts), from
    // the records of the last InitializeData; NaN when a window holds no
    // sample. A position of 1 or more, a NaN position or an empty symbol
    // string gives NaN and leaves the four outputs unchanged.
    double GetVMA(double position, double* onesStart, double* onesEnd, double* zerosStart, double* zerosEnd,
                  _PatternMainPoints record);

    // ---- Harmonic distortion of a pattern ----------------------------------------
    // THD in percent; NaN when a harmonic bin lies beyond the transform or
    // the samples cannot hold the period. An analysing CalculateTHD rebuilds
    // the period from x and y and then refers to the records of the last
    // InitializeData again.
    double CalculateTotalHarmonicDistortion(_PatternMainPoints record, bool rawFlag, int samplesPerSymbol);
    double CalculateTHD(std::vector<double> x, std::vector<double> y, THDPARAMS params, bool analyse);
    // New array (new[]) of values.size() values; the caller releases it with delete[].
    std::complex<double>* calculateHarmonics(std::vector<double> values);

    // ---- Noise decomposition -------------------------------------------------------
    // Null output pointers are not written. The random-noise estimators skip
    // samples outside [0, 1) or past y, and use none when the rebuilt period
    // holds fewer than samplesPerBit x pattern length points; no sample gives
    // NaN and a count of 0. An eye record naming no valid slot gives NaN.
    void GetNoiseDecomposition(std::vector<double> record, std::vector<double> kernel, int samplesPerUI, int window,
                               _MatrixMainPoints eye, _PatternMainPoints pattern, double ber,
                               double* deterministicNoise, double* randomNoiseRms, double* randomNoisePp,
                               double* totalNoise, double crossingTime, double oneSigma, double zeroSigma,
                               bool prbsPatternFlag);
    void CalculateDeterministicNoise(int window, _MatrixMainPoints eye, _PatternMainPoints pattern,
                                     double* deterministicNoise, double* zeroSpread, double* oneSpread,
                                     double oneSigma, double zeroSigma, double crossingTime);
    int CalculateRandomNoiseNrz(int window, _MatrixMainPoints eye, _PatternMainPoints pattern, double* randomNoise,
                                double crossingTime);
    int CalculateRandomNoisePam4(int window, _MatrixMainPoints eye, double* randomNoise);
    // The factor K = 2·Q(BER) for a bit error ratio, from the K table shared
    // with the eye engine (kKFactorPerBerDecade). The entry is picked by the
    // decimal exponent of the ratio rounded to the nearest integer (halves away
    // from zero): 1e-1 gives the first entry, 1e-16 the last. A ratio beyond
    // either end of the table (0 and below included) is clamped to that end;
    // NaN gives NaN.
    static double GetK4BER(double ber);

    // ---- PAM4 eye heights and widths at a BER ------------------------------------
    // Results in the order middle, upper, lower; clamped at 0, NaN kept.
    void CalculateEyeWidthsBERPam4(double randomJitterRmsFs, _MatrixMainPoints eye, double zeroLevel,
                                   double oneLevel, double threeLevel, double twoLevel, double ber,
                                   double* middleWidth, double* upperWidth, double* lowerWidth);
    void CalculateEyeHeightsBERPam4(int window, _MatrixMainPoints eye, double ber, double* middleHeight,
                                    double* upperHeight, double* lowerHeight);
    int CalculateRandomJitterPam4(double level0, double level1, double level2, double level3,
                                  double* randomJitter);

    // ---- Jitter decomposition ------------------------------------------------------
    // The edge fit takes the symbols that all three lists cover and the
    // samples present in both x and y; an edge whose line cannot be fitted
    // adds nothing. A sequence of fewer than two symbols has no occurrence.
    void GetJitterDecomposition(double measuredRjRmsFs, _MatrixMainPoints eye, _PatternMainPoints pattern,
                                double intrinsicRjRmsFs, double ber, double djScale, double rjScale,
                                double jitterPeakToPeakPs, double* dj, double* rjRms, double* rjRmsMinIntrinsic,
                                double* edgeWidth, double* rjPeakToPeak, double* tjAtBer, double* j2, double* j4,
                                double* j9, double* pjPeakToPeak, double* pjRms, double* rjPjRms);
    void CalculateJitterComponents(_MatrixMainPoints eye, _PatternMainPoints pattern, double jitterPeakToPeakPs,
                                   double* edgeSpread, double* rjRmsFs, double* residualPeakToPeak,
                                   double* alwaysNaN, double* pjPeakToPeak, double* pjRms, double* residualRms);
    void GetJitterBetweenSpecificBitSquence(_PatternMainPoints pattern, std::string sequence, int start,
                                            int lastEnd, int symbolsPerPeriod, int* firstIndex,
                                            double* meanDeviation, double* minDeviation, double* maxDeviation);
    void GetJitterISIAndDJ(_PatternMainPoints pattern, std::string unused, int start, int lastEnd,
                           int symbolsPerPeriod, int* firstIndex, double* peakToPeak, double* meanDifference);
    void GetJitterDDJ(_PatternMainPoints pattern, std::string unused, int start, int lastEnd, int symbolsPerPeriod,
                      int* firstIndex, double* peakToPeak);

    // ---- State -----------------------------------------------------------------------
    int samplesPerBit;      // samples per symbol of the rebuilt period: 128 until the first rebuild
    PRBS prbs;              // decodes the symbols
    Filters filters;        // used by the noise decomposition
    const std::vector<double>* xRecord;  // the caller's x of the last InitializeData (not owned)
    const std::vector<double>* yRecord;  // the caller's y of the last InitializeData (not owned)
    std::string symbols;           // decoded symbols of the last period
    std::string referenceSymbols;  // what ReturnSameBitsSequence aligns against; empty at first
    double crossingLevel;  // volts
    double topLevel;       // volts
    double baseLevel;      // volts
    double oneLevel;       // volts
    double zeroLevel;      // volts
    double lowFraction;    // of (top - base)
    double highFraction;   // of (top - base)
    double lowerThreshold; // volts, PAM4 lower decision threshold
    double upperThreshold; // volts, PAM4 upper decision threshold
    E_SIGNAL_CODING coding;
    double symbolWidth;    // 1 / patternLength
    std::vector<_DataPoint> waveform;  // the rebuilt period
    int pointCount;        // patternLength x samplesPerBit
    int patternLength;     // symbols per period
    double symbolRate;     // GBd
    _PatternMainPoints mainPoints;  // refreshed and copied out by GetPatternMainPoints
    // Deviations (ps) of the two symbol sequences of the last ISI/DDJ run.
    double firstSequenceMean;
    double firstSequenceMin;
    double firstSequenceMax;
    double secondSequenceMean;
    double secondSequenceMin;
    double secondSequenceMax;

private:
    // True when the stored records can be rebuilt into a period: a pattern
    // length of at least 1, x at least that long and y at least as long as x.
    bool RecordsUsable() const;
    void EdgeTime(bool rising, std::string sequence, int* firstPosition, double* result, int start, int end,
                  const _PatternMainPoints& record);
};
