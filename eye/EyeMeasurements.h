/*
 * Declares one stateful object that holds a folded sample record, the grids and labels derived
 * from it, and the methods that turn them into eye figures. InitializeData takes the record and
 * its settings. The matrix and location steps without parameters can exchange results only through
 * the public members, so the order in which they run matters. The measurement methods are instead
 * handed times, voltages and a _MatrixMainPoints by the caller and answer through pointers,
 * references or a return value. The static ones cannot read the object and depend on their
 * arguments alone.
 */
#pragma once
// The eye-diagram engine: keeps the folded record of an acquisition, bins it
// into an eye matrix, locates the eyes and measures them.
//
// Each group of operations lives in its own source file:
//   EyeMeasurements_Engine.cpp      construction, InitializeData, coordinate conversions
//   EyeMeasurements_Location.cpp    eye matrix and eye location
//   EyeMeasurements_Nrz.cpp         NRZ levels, height, crossing and SNR
//   EyeMeasurements_NrzJitter.cpp   NRZ jitter, widths, transition times, OMA, optical levels
//   EyeMeasurements_Pam4.cpp        PAM4 levels, heights, widths and skew
//   EyeMeasurements_Ber.cpp         BER extrapolation and Q thresholds
//   EyeMeasurements_Tdec.cpp        TDEC
//   EyeMeasurements_TdecqEqualizer.cpp  TDECQ reference equaliser
//   EyeMeasurements_Tdecq.cpp       TDECQ measurement
//   EyeMeasurements_Ieee.cpp        IEEE 802.3 pulse-response measurements
//   EyeMeasurements_Pam4Ber.cpp     PAM4 eye heights by BER
//   EyeMeasurements_Resampling.cpp  frequency-domain resampling and eye folding

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "eye/EyeRecords.h"
#include "eye/Histogram.h"
#include "eye/KValuesForRms.h"
#include "eye/TDECQPARAMS.h"
#include "signal/Filters.h"
#include "signal/MathFunctions.h"
#include "signal/PRBS.h"

// The three 181 x 81 grids are stored inside the object: 14661 cells of 4 bytes each, about 176 KB
// together before the label tables are counted. An engine as a local variable therefore takes that
// much stack.
class EyeMeasurements {
public:
    // First index of the three grids, so valid columns run from 0 to 180. The odd count leaves a
    // true middle column, 90, with 90 columns on either side.
    static constexpr int kMatrixColumns = 181;
    static constexpr int kMatrixRows = 81;
    // Capacity of the per-label tables, fixed at compile time. Raising it enlarges labelCells,
    // objectPoints and objectPointsLow together.
    static constexpr int kMaxLabels = 1024;

    EyeMeasurements();
    // A copy is a freshly built engine: nothing of the source is copied.
    EyeMeasurements(const EyeMeasurements& other);
    // Assigning likewise leaves a freshly built engine.
    EyeMeasurements& operator=(const EyeMeasurements& other);
    // The copy operations declared above suppress the implicit moves. A std::move or the growth of
    // a vector of engines thus ends in the copy constructor and yields a fresh engine without the
    // record; hand engines on by reference or pointer.
    virtual ~EyeMeasurements();

    // ---- Engine and coordinates -------------------------------------------------------
    void InitializeData(std::vector<double> times, std::vector<double> voltages, int sampleCount, double dataRate,
                        double lowerFraction, double upperFraction, int levelWindowPercent, E_SIGNAL_CODING coding,
                        int auxiliarySetting);
    // The parameters share their names with two members, so a body that keeps these names reaches
    // the members only through this->. The grids keep their compiled size of 181 x 81 whatever is
    // set here.
    void SetNumberOfPartitions(int partitionsX, int partitionsY);
    // The column count is the caller's and is not tied to partitionsX. A result used as a first
    // index into hitMatrix, hitCount or objectMatrix has to lie within 0 to 180.
    int XToMatrix(double time, int columns);
    // Range comes before min here, but ReturnInitialY takes min before range. Both are doubles, so
    // arguments copied from one call to the other compile and silently exchange the two values.
    int YToMatrix(double voltage, int rows, double range, double min);
    // An int column selects this overload and a fractional one such as 90.5 the next. A long or
    // unsigned argument converts equally well to both, so that call is ambiguous and needs a cast.
    double ReturnInitialX(int column, double columns);
    double ReturnInitialX(double column, double columns);
    double ReturnInitialY(int row, double rows, double min, double range);
    // Serves rows held as double, such as lowerEmphasisRow and upperEmphasisRow. Casting those to
    // int would select the other overload and drop the fraction.
    double ReturnInitialY(double row, double rows, double min, double range);
    // value + 0.5 truncated towards zero.
    int ConvertToInt32(double value);

    // ---- Eye matrix and eye location --------------------------------------------------
    _MatrixMainPoints DoInitMeasurements(std::vector<double> reference, int factor, std::vector<double> kernel,
                                         bool passThrough, bool resample);
    // Takes and returns nothing, so its input must already be in the members when it is called and
    // its results stay there for the steps that follow.
    void CalculateResultsAsMatrix();
    void SeparateObjects(int column, int row, int label, int* count);
    void CalculateMainPoints();
    void LocatingTheBigEye();
    void LocatingTheSecondBigEye();
    void LocatingPam4Eyes();
    void LocateStartOfPrePostEmphasis();
    // Both flags have no default value and must be passed, although the declaration names them
    // unused.
    _MatrixMainPoints GetMatrixMainPoints(bool unused1, bool unused2);
    _MatrixMainPoints GetNrzMatrixMainPoints(bool unused1, bool unused2);
    _MatrixMainPoints GetPam4MatrixMainPoints();
    void CalculateCrossing(const std::vector<double>& times, const std::vector<double>& voltages,
                           const _MatrixMainPoints& points, int slot, double upperLevel, double lowerLevel,
                           double* crossingTime, double* crossingLevel);
    double GetEyeCenterXInUI_UnAligned();
    void Correct_CenterX_UnAligned_Post_Shifting();

    // ---- NRZ levels, height, crossing and SNR --------------------------------------------
    double CalculateEyeAmplitudeNrz(const std::vector<double>& times, const std::vector<double>& voltages,
                                    const _MatrixMainPoints& points, double* one, double* zero, double* sigmaOne,
                                    double* sigmaZero);
    // The count n travels separately from the two vectors, which are const and keep their length.
    // A count above their size has no samples behind it.
    void CalculateTopBase(const std::vector<double>& times, const std::vector<double>& voltages, int n,
                          const _MatrixMainPoints& points, double* top, double* base, double* amplitude);
    void CalculateEyeHeightNrz(const std::vector<double>& times, const std::vector<double>& voltages, int unused,
                               const _MatrixMainPoints& points, double* innerTop, double* innerBase, double* height,
                               double* one, double* zero, double* sigmaOne, double* sigmaZero);
    // Needs top and base as finished values, in the order in which CalculateTopBase delivers them.
    // CalculateCrossing is the more general form, with explicit levels and a slot.
    void CalculateCrossingNRZ(const std::vector<double>& times, const std::vector<double>& voltages,
                              const _MatrixMainPoints& points, double top, double base, double* crossingTime,
                              double* crossingLevel);
    // The ignored double sits between zero and the result pointer and still has to be supplied, or
    // the call does not compile.
    void CalculateSNR(const std::vector<double>& times, const std::vector<double>& voltages,
                      const _MatrixMainPoints& points, double one, double zero, double unused, double* snr);
    static double CalculateVerticalEyeClosureNrz(bool optical, double a, double b);
    // The noise input follows the result pointer, unlike the usual order of inputs first. Both
    // vectors are taken by value, so the caller's records stay as they were.
    void CalculateVrms(std::vector<double> samples, std::vector<double> reference, double* vrms, double noise);

    // ---- NRZ jitter, widths, transition times, OMA and optical levels ------------------
    static void CalculateWidthWithinBox(const std::vector<double>& times, const std::vector<double>& voltages,
                                        double timeCentre, double voltageCentre, double timeHalfWidth,
                                        double voltageHalfHeight, int bins, double* width, double* start, double* end,
                                        double* voltageHigh, double* voltageLow, int minSamples);
    // The three overloads are told apart by their argument count: 13 with the two voltage results,
    // 11 here without them, and 12 in the next one, which adds rms at the end.
    static void CalculateWidthWithinBox(const std::vector<double>& times, const std::vector<double>& voltages,
                                        double timeCentre, double voltageCentre, double timeHalfWidth,
                                        double voltageHalfHeight, int bins, double* width, double* start, double* end,
                                        int minSamples);
    static void CalculateWidthWithinBox(const std::vector<double>& times, const std::vector<double>& voltages,
                                        double timeCentre, double voltageCentre, double timeHalfWidth,
                                        double voltageHalfHeight, int bins, double* width, double* start, double* end,
                                        int minSamples, double* rms);
    // The crossing level is an input, so the crossing has to be measured before the jitter. The
    // dataRate parameter hides the member of that name, which lets a caller pass a rate other than
    // the stored one.
    void CalculateJitterNrz(const std::vector<double>& times, const std::vector<double>& voltages,
                            const _MatrixMainPoints& points, double dataRate, double crossingLevel, double* peakToPeak,
                            double* start, double* end, double* rms);
    // Fall results precede rise results throughout: fallTime before riseTime, then the fall limits
    // before the rise limits. All six are double pointers, so a swapped pair goes unnoticed by the
    // compiler.
    void CalculateRiseFallTime(const std::vector<double>& times, const std::vector<double>& voltages, int unused,
                               const _MatrixMainPoints& points, double dataRate, double amplitude, double base,
                               double lowFraction, double highFraction, double* fallTime, double* riseTime,
                               double* fallStart, double* fallEnd, double* riseStart, double* riseEnd);
    double CalculateOma(int windowPercent, const std::vector<double>& times, const std::vector<double>& voltages,
                        const _MatrixMainPoints& points, double* one, double* zero);
    void CalculateOpticalA0(const std::vector<double>& times, const std::vector<double>& voltages,
                            const _MatrixMainPoints& points, double& a0);
    void findFirstAndLast(std::vector<double> values, int n, double value, int& first, int& last);

    // ---- PAM4 levels, heights, widths and skew ------------------------------------------
    void CalculateEyeLevelsPam4(const std::vector<double>& times, const std::vector<double>& voltages,
                                const _MatrixMainPoints& points, double* level0, double* level1, double* level2,
                                double* level3);
    // The levels are listed 0, 1, 2, 3 but the sigmas 0, 1, 3, 2. Sigma pointers passed in numeric
    // order would leave the values of levels 2 and 3 exchanged.
    void CalculateEyeLevelsPam4_New(const std::vector<double>& times, const std::vector<double>& voltages,
                                    const _MatrixMainPoints& points, double windowPercent, double* level0,
                                    double* level1, double* level2, double* level3, double* sigma0, double* sigma1,
                                    double* sigma3, double* sigma2);
    // Levels and sigmas both come in the order 0, 1, 3, 2, unlike the level outputs of
    // CalculateEyeLevelsPam4_New. With levels of 0, 1, 2 and 3 V passed in numeric order, level3
    // would receive 2 V and level2 would receive 3 V.
    static void CalculateEyeHeightPam4_New(double level0, double level1, double level3, double level2, double sigma0,
                                           double sigma1, double sigma3, double sigma2, double* lowerTop,
                                           double* lowerBase, double* lowerHeight, double* middleTop,
                                           double* middleBase, double* middleHeight, double* upperTop,
                                           double* upperBase, double* upperHeight);
    static void CalculateEyeHeightPam4(int windowPercent, const std::vector<double>& times,
                                       const std::vector<double>& voltages, const _MatrixMainPoints& points,
                                       double* lowerTop, double* lowerBase, double* lowerHeight, double* middleTop,
                                       double* middleBase, double* middleHeight, double* upperTop, double* upperBase,
                                       double* upperHeight);
    // Each eye reports width, end, start, with the end first, whereas CalculateJitterNrz reports
    // start before end.
    static void CalculateEyeWidthPam4(const std::vector<double>& times, const std::vector<double>& voltages,
                                      const _MatrixMainPoints& points, double dataRate, double* lowerWidth,
                                      double* lowerEnd, double* lowerStart, double* middleWidth, double* middleEnd,
                                      double* middleStart, double* upperWidth, double* upperEnd,
                                      double* upperStart);
    static void CalculatePAM4EyesSkew(_MatrixMainPoints points, double dataRate, double* skew);
    // The arguments form three pairs, a1 with b1 up to a3 with b3, and give a single result. The
    // NRZ counterpart takes one such pair.
    static double CalculateVerticalEyeClosurePam4(bool optical, double a1, double b1, double a2, double b2,
                                                  double a3, double b3);

    // ---- BER extrapolation and Q thresholds ---------------------------------------------
    double GetBerFromK(double k);
    double CalCulate_QT(double targetSer);
    std::vector<double> CalculateSER(double sigma, double scale, std::vector<double> cum1, std::vector<double> cum2,
                                     std::vector<double> cum3, double threshold1, double threshold2,
                                     double threshold3, std::vector<double> x, double binWidth);
    // The pdf is copied on entry, so the same vector may be passed as input and as out without the
    // input changing during the calculation.
    void calculate_cum_func(std::vector<double> pdf, int index, std::vector<double>& out);
    // Carries three indices and three outputs for one pdf. CalculateSER takes three cumulative
    // vectors and three thresholds, matched by position, so their order must be kept.
    void cum_prob_func(std::vector<double> pdf, int index1, int index2, int index3, std::vector<double>& out1,
                       std::vector<double>& out2, std::vector<double>& out3);
    void Construct_IEEE_MIDCDF0_MIDCDF1(double upperLevel, double lowerLevel, double rmsNoise, double peakNoise,
                                        double* height, double* centre);
    void Construct_IEEE_MID0CDFL_MID0CDFR(double randomJitter, double deterministicJitter, double span,
                                          double* centre);

    // ---- TDEC ---------------------------------------------------------------------------
    void CalculateTdec(std::vector<double> times, std::vector<double> voltages, double scopeNoise, double eyeStart,
                       double levelOne, double levelZero, double maxVoltage, double minVoltage, double oma,
                       double& tdec);
    double FindMinSigma(double startSigma, std::vector<double> upperPdf, std::vector<double> lowerPdf,
                        double threshold, std::vector<double> bins, double targetRatio);
    // Takes one sigma with the same two distributions, threshold and bins that FindMinSigma
    // receives. Passing named vectors copies all three on every call, which counts when many
    // sigmas are tried.
    double calculateError(double sigma, std::vector<double> upperPdf, std::vector<double> lowerPdf,
                          double threshold, std::vector<double> bins);

    // ---- TDECQ settings and reference equaliser ---------------------------------------------
    double CalculateCeq(TDECQPARAMS settings, int n, int tapsLength);
    std::vector<double> GenerateTDECQAutomaticCoefficients(std::vector<double> record, std::vector<double> filter,
                                                           std::string symbols, int patternLength,
                                                           int samplesPerUi, int tapCount, bool useGivenSymbols,
                                                           bool doubledQPattern);
    // The settings are a non-const reference, so changes made here reach the caller. The TDECQ
    // measurements take settings by value, so anything meant to carry over must be in the object
    // before they are called.
    std::vector<double> GenerateTdecqEqualizer(std::vector<double> record, TDECQPARAMS& settings,
                                               std::vector<double> filter);
    std::vector<double> GenerateAndApplyTdecqEqualizer(std::vector<double> record, TDECQPARAMS& settings,
                                                       std::vector<double> filter);

    // ---- TDECQ measurement ------------------------------------------------------------------
    // out receives 19 values.
    void CalculateTdecq_threshold_optimized(std::vector<double> times, std::vector<double> amplitudes,
                                            std::vector<double> keys, TDECQPARAMS settings, bool resample,
                                            double* out);
    // out receives 5 values.
    void CalculateTdecq_optimized(std::vector<double> times, std::vector<double> amplitudes,
                                  std::vector<double> keys, TDECQPARAMS settings, bool resample, double* out);

    // ---- IEEE 802.3 pulse-response measurements -------------------------------------------
    void LinearFitProcedure(int samplesPerUi, int symbols, std::vector<double> waveform, std::vector<double>& pulse,
                            std::vector<double>& error, std::string symbolText, bool useGivenSymbols,
                            bool doubledQPattern);
    void CalculateSteadyStateVoltage_IEEE(int samplesPerUi, int symbols, std::vector<double> waveform,
                                          std::string symbolText, bool useGivenSymbols, bool doubledQPattern,
                                          double& vf);
    // Noise stands before the two flags. A double converts to bool and back without an error, so
    // exchanged arguments still compile.
    void CalculateSNDR_IEEE(int samplesPerUi, int symbols, std::vector<double> waveform, std::string symbolText,
                            double noise, bool useGivenSymbols, bool doubledQPattern, double& sndr);
    // The two results of one linear fit (pulse and error as LinearFitProcedure
    // leaves them), NaN for no fit: a record that needs both is fitted once.
    static double SteadyStateVoltageOfFit(const std::vector<double>& pulse, int samplesPerUi);
    // May alter both vectors, as they are non-const references, while SteadyStateVoltageOfFit only
    // reads the pulse. When one fit serves both, take the steady-state voltage first or keep a
    // copy. A NaN result compares unequal even to itself, so test it with std::isnan.
    static double SndrOfFit(std::vector<double>& pulse, std::vector<double>& error, double noise);
    double CalculateOuterOma_IEEE(double& levelThree, double& levelZero, std::vector<double> lengthReference,
                                  std::vector<double> scratch, std::vector<double> values, bool samplesPerUiGiven,
                                  int samplesPerUi, int symbols, bool ignoredFlag, bool resample,
                                  bool invertAroundMean, bool useGivenSymbols, std::string symbolText,
                                  std::vector<double> alternateValues, bool useAlternateValues,
                                  bool doubledQPattern);

    // ---- PAM4 eye heights by BER ------------------------------------------------------------
    void CalculateEyeHeightsBERPam4_New(_MatrixMainPoints points, std::vector<double> waveform,
                                        std::vector<double> filter, double ber, int patternLength,
                                        int samplesPerUi, bool noiseFlag, double level0, double level1,
                                        double level3, double level2, double sigma0, double sigma1, double sigma3,
                                        double sigma2, double* middleHeight, double* upperHeight,
                                        double* lowerHeight, double* totalNoise);

    // ---- Frequency-domain resampling and eye folding ------------------------------------------
    bool interpolatefreqdomain_optimized(std::vector<double>& x, std::vector<double>& y, std::vector<double> keys,
                                         int periodSymbols, bool align, bool sortByKeys, bool halfRecord,
                                         bool zeroPad, int extraPoints);
    // Only times can change for the caller, since voltages is a copy. Samples pair up by index, so
    // a reordering of times would not be matched in the caller's voltages.
    static void AlignEye(std::vector<double>& times, std::vector<double> voltages);

    // ---- Members ------------------------------------------------------------------------------
    int32_t partitionsX;
    int32_t partitionsY;
    // Indexed column first, then row, so the 81 rows of a column are adjacent in memory: cell
    // [2][5] lies at offset 2 * 81 + 5 = 167. Swapped indices can leave the row range, as rows end
    // at 80.
    int32_t objectMatrix[kMatrixColumns][kMatrixRows];
    // This and the next three members are the engines that ResetState leaves alone, so whatever
    // they hold survives a reset.
    KValuesForRms kValues;
    Histogram histogram;
    PRBS prbs;
    Filters filters;
    // Many methods have parameters called times and voltages that hide these two members. Inside
    // them the plain names mean the caller's record, not the stored one.
    std::vector<double> voltages;
    std::vector<double> times;
    E_SIGNAL_CODING signalCoding;
    double dataRate;
    double upperFraction;
    double lowerFraction;
    int32_t levelWindowPercent;
    int32_t auxiliarySetting;
    int32_t eyeSpanUi;
    _MatrixMainPoints mainPoints;
    double dataMin;
    double dataMax;
    double dataRange;
    // The matrix limits are kept apart from the data limits above. Conversions receive min and
    // range as arguments, so a value taken to a row and back needs the same set both ways.
    double matrixMin;
    double matrixMax;
    double matrixRange;
    int32_t rowHistogram[kMatrixRows];
    int32_t sampleCount;
    // Separate from the int32_t partition counts, so a change to one pair does not reach the
    // other. Dividing by a double avoids integer truncation: 1 / 181 is 0 in int arithmetic.
    double partitionsXd;
    double partitionsYd;
    int32_t labelCount;
    // Has 1025 entries, one more than the two tables below. Index 1024 is valid here but one past
    // the end of objectPoints, so a label used for all of them must stay within 0 to 1023.
    int32_t labelCells[kMaxLabels + 1];
    EyeObjectPoints objectPoints[kMaxLabels];
    EyeObjectPoints objectPointsLow[kMaxLabels];
    int32_t hitMatrix[kMatrixColumns][kMatrixRows];
    int32_t hitCount[kMatrixColumns][kMatrixRows];
    // A label from this group that is used as an index into objectPoints must first be known to
    // lie within 0 to 1023.
    int32_t bigEyeLabel;
    int32_t secondEyeLabel;
    int32_t lowerEyeLabel;
    int32_t upperEyeLabel;
    int32_t middleEyeLabel;
    int32_t leftEyeLabel;
    int32_t rightEyeLabel;
    double lowerEmphasisRow;
    double upperEmphasisRow;
    double pam4CrossingTime;

private:
    // Gives every member other than the member engines its start value.
    void ResetState();
};

// Exchanges the two ints.
void swap(int& a, int& b);

// Adds the count of a histogram entry to a running sum.
template <typename Sum, typename Key>
Sum accumulator(Sum sum, const std::pair<const Key, int>& entry)
{
    // The key plays no part. The start value fixes the type of the sum: 0.0 with counts 3 and 4
    // gives 7.0, while an int start keeps an int sum that can overflow. Passed to std::accumulate,
    // the template needs its arguments spelled out, as in accumulator<double, double>, because
    // they cannot be deduced there.
    return sum + entry.second;
}
