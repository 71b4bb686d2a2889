#pragma once
// The scope API: one object per scope board, driven from one thread. It holds
// every scope-side engine by value, the configuration image, the connection
// record, the sample record, the measurement results and histories and the
// file streams of the result writers. Its operations are divided by role over
// the QXDSOAPI_*.cpp sources of this folder.

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clock/LMX2582.h"
#include "clock/Si5326V3.h"
#include "eye/EyeMask.h"
#include "eye/EyeMeasurements.h"
#include "eye/EyeRecords.h"
#include "eye/IEEE_Measurement_Method.h"
#include "eye/TDECQPARAMS.h"
#include "eye/TIAA.h"
#include "scope/api/FilterType.h"
#include "scope/api/MeasurementGetters.h"
#include "scope/api/RunningStatistics.h"
#include "scope/api/ScopeEnums.h"
#include "scope/board/ConnectionManager.h"
#include "scope/board/HardwareLayer.h"
#include "scope/pattern/FrequencyMeasurements.h"
#include "scope/pattern/PatternMeasurements.h"
#include "scope/pattern/SparamMeasurements.h"
#include "scope/pattern/SparamRecords.h"
#include "signal/Filters.h"
#include "signal/MathFunctions.h"
#include "signal/PRBS.h"

class QXDSOAPI {
public:
    // ---- Records -----------------------------------------------------------------

    // The configuration image: 46 fields in this order. A default-constructed
    // record holds the values a new object starts with (QXDSOAPI_Config.cpp).
    struct ConfigurationParams {
        ConfigurationParams();

        double dataRate;                  //  1 Gb/s (taken as GBd)
        double recordFactor;              //  2 record length in blocks of 512 samples
        int32_t patternLength;            //  3 symbols per pattern period
        bool wanderCorrection;            //  4 the capture loop corrects crossing wander
        bool patternProcessing;           //  5 pattern-locked processing of each acquisition
        E_CLOCK_MODE clockMode;           //  6 clock source and synthesiser mode
        double referenceClock;            //  7 MHz, the caller's clock frequency
        double nrzWindowStart;            //  8 lower transition reference level (fraction)
        double nrzWindowEnd;              //  9 upper transition reference level (fraction)
        bool samplingPlan;                // 10 plan the sampling clock (else take the caller's frequency)
        int32_t auxiliarySampling;        // 11 handed to the all-channel capture as its sampling value
        double compensationOffset;        // 12 dB of external attenuation the board manager compensates
        double totalJitterTargetBer;      // 13 when not 0, replaces the total-jitter BER
        double scopeRandomJitter;         // 14 fs, the scope's own random jitter
        double deterministicJitterScale;  // 15 factor on the deterministic jitter
        double randomJitterScale;         // 16 factor on the random jitter
        bool periodicJitterRemoval;       // 17 the board manager removes periodic jitter
        int32_t levelWindow;              // 18 percent of a UI around the eye centre for levels
        E_SIGNAL_CODING signalCoding;     // 19 NRZ, PAM4, QAM4, QAM16
        int32_t eyeAnalysisSetting;       // 20 eye engine window, pattern bit-error estimate
        int32_t samplesPerUi;             // 21 record length / pattern length once configured
        bool aopRange;                    // 22 which optical-power calibration pair is in use
        int32_t inputChannel;             // 23 device of the bandwidth register and the CDR
        double scopeNoise;                // 24 volts RMS removed in quadrature
        bool aopThresholdSwitch;          // 25 the AOP detection threshold applies
        double aopDetectionThreshold;     // 26 dBm
        bool besselThomson;               // 27 apply the Bessel-Thomson reference receiver
        double besselThomsonFactor;       // 28 its bandwidth as a fraction of the data rate
        bool tiaDetectionThresholds;      // 29 TIA gain chosen from power thresholds
        double tiaGainThreshold1;         // 30 dBm
        E_TIA_GAIN_MODE tiaGainMode;      // 31 current TIA gain mode
        bool sirc;                        // 32 SIRC kernels prepared and applied
        double sircBandwidth;             // 33 SIRC target bandwidth
        bool tdecqEqualizer;              // 34 apply the TDECQ reference equaliser
        bool jitterDeembedding;           // 35 the board manager's de-embedding switch
        bool erCorrection;                // 36 correct optical NRZ levels for the extinction ratio
        double erCorrectionFactor;        // 37 percent
        bool tiPll;                       // 38 use the LMX2582 path
        Bandwith widePllBandwidth;        // 39 loop bandwidth of the LMX2582 path
        bool doubledQPattern;             // 40 the PAM4 pattern is the doubled-Q form of its PRBS
        double bandwidthSelectionRate;    // 41 key of the optimised-bandwidth tables
        bool lockValidationOff;           // 42 pattern-lock validation answers false
        E_TIA_GAIN_CAL_MODE tiaGainCalMode;  // 43 two- or three-level TIA gain switching
        double tiaGainThreshold2;         // 44 dBm
        int32_t measurementMode;          // 45 0 = TDR preparation
        double samplingFrequencyCeiling;  // 46 MHz, upper bound of the Si534x sampling search
    };

    // Measurement flags, index 0 to 53 in declaration order; the initial
    // values are those a new object selects.
    struct ActivationParams {
        bool anyEye = true;                 //  0 derived from the others
        bool top = true;                    //  1
        bool base = true;                   //  2
        bool minimum = true;                //  3
        bool maximum = true;                //  4
        bool riseTimeEye = true;            //  5
        bool fallTimeEye = true;            //  6
        bool peakToPeak = true;             //  7
        bool eyeAmplitude = true;           //  8
        bool eyeHeight = true;              //  9 NRZ eye height or the three PAM4 heights
        bool eyeHeightByBer = true;         // 10 derived
        bool eyeWidth = true;               // 11 NRZ eye width or the three PAM4 widths
        bool eyeWidthByBer = true;          // 12 derived
        bool verticalEyeClosure = true;     // 13
        bool tdec = false;                  // 14
        bool jitterP2P = true;              // 15
        bool jitterRms = true;              // 16
        bool crossing = true;               // 17 crossing level and percentage
        bool maskTest = false;              // 18 mask test at a fixed margin
        bool maskMarginSearch = false;      // 19
        bool maskRelative = false;          // 20 mask coordinates relative to the levels
        bool s21MaskFailingPoints = false;  // 21
        bool noiseDecomposition = true;     // 22
        bool snr = true;                    // 23
        bool sndr = true;                   // 24 PAM4
        bool steadyStateVoltage = true;     // 25 PAM4
        bool vrms = true;                   // 26
        bool randomJitter = true;           // 27 random, periodic and total jitter
        bool deterministicJitter = true;    // 28
        bool riseTimePattern = true;        // 29
        bool fallTimePattern = true;        // 30
        bool preEmphasisHeight = true;      // 31
        bool preEmphasisWidth = true;       // 32
        bool deEmphasisHeight = true;       // 33
        bool deEmphasisWidth = true;        // 34
        bool vma = true;                    // 35
        bool debugBer = true;               // 36
        bool unused37 = false;              // 37 read by nothing
        bool oma = false;                   // 38
        bool outerOma = false;              // 39 PAM4
        bool tdecq = false;                 // 40 PAM4
        bool omaDbm = false;                // 41
        bool aop = false;                   // 42 average optical power
        bool aopDbm = false;                // 43
        bool extinctionRatio = false;       // 44
        bool prbsValidation = false;        // 45
        bool totalHarmonicDistortion = false;  // 46
        bool iqTimeDelays = false;          // 47
        bool dbLossAtNyquist = false;       // 48
        bool threeDbPoint = false;          // 49
        bool unused50 = false;              // 50 read by nothing
        bool unused51 = false;              // 51 read by nothing
        bool pam4Rlm = false;               // 52 PAM4 level mismatch
        bool pam4EyeSkew = false;           // 53
    };

    // One field per measurement, in declaration order. Volts (microwatts on
    // an optical front end), picoseconds for times, UI for eye positions.
    // Sentinels: -1.0 before the first measurement, kNotMeasured since the
    // last ClearAllMeasurements, NaN when not available.
    struct MeasurementResults {
        MeasurementResults();  // every double -1.0, failing points -1, PRBS validation 3

        double top, base;
        double zeroLevel, oneLevel, threeLevel, twoLevel;  // PAM4: rising voltage zero, one, three, two
        double oneStd, zeroStd, twoStd, threeStd;
        double minimum, maximum;
        double riseTimeEye, fallTimeEye, riseTimeEyeStartX, riseTimeEyeEndX, fallTimeEyeStartX, fallTimeEyeEndX;
        double peakToPeak, eyeAmplitude;
        double pam4AVupp, pam4AVmid, pam4AVlow;
        double verticalEyeClosure, tdec;  // dB
        double pam4Vupp, pam4Vmid, pam4Vlow;
        double pam4Hupp, pam4Hmid, pam4Hlow;
        double pam4VuppBer, pam4VmidBer, pam4VlowBer;
        double pam4HuppBer, pam4HmidBer, pam4HlowBer;
        double pam4VlowTop, pam4VlowBase, pam4VmidTop, pam4VmidBase, pam4VuppTop, pam4VuppBase;
        double pam4HlowStartX, pam4HlowEndX, pam4HmidStartX, pam4HmidEndX, pam4HuppStartX, pam4HuppEndX;
        double voltageAmplitude, eyeHeight, eyeHeightTop, eyeHeightBase, eyeWidth;
        double jitterP2P, jitterRms, jitterStartX, jitterEndX;
        double crossingY, crossingX;
        int32_t failingPointsCount;
        double maskMargin;    // percent
        double maskHitRatio;  // failing samples / samples the mask engine tested
        double patternScratch;  // left alone by ClearAllMeasurements
        double rjPP, rjRms, rjRmsMinIntrinsic, dj, totalJitterByBer, totalJitterJ2, totalJitterJ4, totalJitterJ9;
        double dn, rnRms, rnPP, totalNoiseByBer, eyeHeightByBer, eyeWidthByBer;
        double snr, sndr, steadyStateVoltage, vrms;
        double pjPP, pjRms, edgeWidth, rjPjRms;
        double riseTimePattern, fallTimePattern;
        double preEmphasisHeight, preEmphasisDb, preEmphasisWidth;
        double postEmphasisHeight, postEmphasisDb, postEmphasisWidth;
        double vma, vmaOneStart, vmaOneEnd, vmaZeroStart, vmaZeroEnd, debugBer;
        prbsValidationMsg prbsValidation;
        double oma, outerOma, outerOmaLevelZero, outerOmaLevelOne, tdecq;
        double aop, aopMeasured, omaDbm, aopDbm, aopMeasuredDbm, er;
        // Elements 18, 1, 2 and 17 of the TDECQ result array; kept by ClearAllMeasurements.
        double tdecqCeq, tdecqSigmaLeft, tdecqSigmaRight, tdecqScopeNoise;
        // Per-bit crossing lists of the mid level, low and high thresholds; kept too.
        std::string crossingListMid, crossingListLow, crossingListHigh;
        double dbLossAtNyquist, s21MaskFailingPoints, threeDbPointHz, totalHarmonicDistortion;
        double timeDelayIQX, timeDelayIQY, timeDelayChanXY;
        double timeDifferenceIQX, timeDifferenceIQY, timeDifferenceChanXY;
        double crossingPercentage;
        double pam4LevelSpacingRatio, pam4Rlm;
        double pam4EyeSkew[3];

        // The double fields that ClearAllMeasurements marks, in declaration
        // order (all of them except the pattern scratch value and the four
        // kept TDECQ results).
        static const std::vector<double MeasurementResults::*>& ClearedDoubles();
        static const std::vector<double (MeasurementResults::*)[3]>& ClearedArrays();
    };

    // Capture flags 3 and 2 of the board manager's capture.
    struct CAPTUREOPTIONS {
        bool captureFlag3;
        bool captureFlag2;
    };

    // A Gaussian low-pass kernel of ApplyGaussianFilter.
    struct GAUSSIANFILTERCONFIG {
        int kernelLength;      // points of the impulse response
        double bandwidthGHz;   // -3 dB bandwidth
        bool floor;            // replace the magnitude above floorStartGHz by floorValue
        double floorValue;
        double floorStartGHz;
    };

    // The TDECQ reference equaliser of GenerateTdecqEqualizer (8 bytes).
    struct TDECQEQUALIZERPARAMS {
        bool referencePattern;  // with 65535 symbols, design against the held symbol text
        int tapCount;           // equaliser taps
    };

    // The impulse response of GenerateSparamFilter (16 bytes).
    struct SPARAMFILTERCONFIG {
        double symbolRate;  // GBd
        int samplesPerUI;
        int span;           // unit intervals
    };
    static_assert(sizeof(TDECQEQUALIZERPARAMS) == 8 && offsetof(TDECQEQUALIZERPARAMS, tapCount) == 4,
                  "TDECQEQUALIZERPARAMS is {bool, int} in 8 bytes");
    static_assert(sizeof(SPARAMFILTERCONFIG) == 16 && offsetof(SPARAMFILTERCONFIG, samplesPerUI) == 8 &&
                      offsetof(SPARAMFILTERCONFIG, span) == 12,
                  "SPARAMFILTERCONFIG is {double, int, int} in 16 bytes");

    // What is known about pattern lock when a record is aligned.
    enum LOCKCHECKSTATE : int {
        LOCK_CHECK_FROM_DATA = 0,
        LOCK_CHECK_LOCKED = 1,
        LOCK_CHECK_NOT_LOCKED = 2,  // every other value counts as not locked too
    };

    // Histories of the reported measurements, in the order the results texts
    // report them. The mask failing-points count, which comes between
    // H_CrossingX and H_MaskMargin in that order, is kept as ints in
    // failingPointsHistory; the other 120 are the doubles of histories[].
    enum E_HISTORY : int {
        H_TopMeasurement,
        H_BaseMeasurement,
        H_MinMeasurement,
        H_MaxMeasurement,
        H_RiseTimeEye,
        H_FallTimeEye,
        H_RiseTimeEyeStartX,
        H_RiseTimeEyeEndX,
        H_FallTimeEyeStartX,
        H_FallTimeEyeEndX,
        H_PeakToPeak,
        H_EyeAmplitude,
        H_EyeHeight,
        H_EyeHeightTop,
        H_EyeHeightBase,
        H_EyeWidth,
        H_JitterP2P,
        H_JitterStartX,
        H_JitterEndX,
        H_CrossingY,
        H_CrossingX,
        H_MaskMargin,
        H_RJPP,
        H_DJ,
        H_RJrms,
        H_RJrmsMinIntrinsic,
        H_TotalJitterByBER,
        H_OneLevel,
        H_ZeroLevel,
        H_VoltageAmplitude,
        H_RiseTimePattern,
        H_FallTimePattern,
        H_PreEmphasisHeight,
        H_PreEmphasisDb,
        H_PreEmphasisWidth,
        H_PostEmphasisHeight,
        H_PostEmphasisDb,
        H_PostEmphasisWidth,
        H_Oma,
        H_OmaDBm,
        H_Aop,
        H_AopDBm,
        H_TDEC,
        H_ER,
        H_TotalJitterJ2,
        H_TotalJitterJ4,
        H_TotalJitterJ9,
        H_DN,
        H_RNrms,
        H_RNpp,
        H_TotalNoiseByBER,
        H_EyeHeightByBER,
        H_SNR,
        H_JitterRms,
        H_EyeWidthByBER,
        H_VerticalEyeClosure,
        H_ThreeLevel,
        H_TwoLevel,
        H_Pam4AVupp,
        H_Pam4AVmid,
        H_Pam4AVlow,
        H_Pam4Vupp,
        H_Pam4Vmid,
        H_Pam4Vlow,
        H_Pam4Hupp,
        H_Pam4Hmid,
        H_Pam4Hlow,
        H_Pam4VuppBER,
        H_Pam4VmidBER,
        H_Pam4VlowBER,
        H_Pam4HuppBER,
        H_Pam4HmidBER,
        H_Pam4HlowBER,
        H_Pam4VuppTop,
        H_Pam4VmidTop,
        H_Pam4VlowTop,
        H_Pam4HuppStartX,
        H_Pam4HmidStartX,
        H_Pam4HlowStartX,
        H_Pam4VuppBase,
        H_Pam4VmidBase,
        H_Pam4VlowBase,
        H_Pam4HuppEndX,
        H_Pam4HmidEndX,
        H_Pam4HlowEndX,
        H_VMA,
        H_VMAOneStart,
        H_VMAOneEnd,
        H_VMAZeroStart,
        H_VMAZeroEnd,
        H_PJpp,
        H_PJrms,
        H_EdgeWidth,
        H_RJPJrms,
        H_Debugber,
        H_OneStd,
        H_ZeroStd,
        H_DbLossAtNyquist,
        H_S21MaskFailingPoints,
        H_ThreeDbPointHz,
        H_TotalHarmonicDistortion,
        H_TimeDelayIQX,
        H_TimeDelayIQY,
        H_TimeDelayChanXY,
        H_TimeDifferenceIQX,
        H_TimeDifferenceIQY,
        H_TimeDifferenceChanXY,
        H_MaskHitRatio,
        H_CrossingPercentage,
        H_OuterOma,
        H_OuterOmaLevelZero,
        H_OuterOmaLevelOne,
        H_TDECQ,
        H_AopMeasured,
        H_AopMeasuredDBm,
        H_Pam4Rlm,
        H_Pam4LevelSpacingRatio,
        H_SNDR,
        H_SteadyStateVoltage,
        H_VRMS,
        HISTORY_DOUBLE_COUNT
    };
    // Position of the failing-points count among the 121 rows (from 0).
    static constexpr int kFailingPointsRow = H_MaskMargin;
    static constexpr int kHistoryCount = HISTORY_DOUBLE_COUNT + 1;

    // ---- Constants ---------------------------------------------------------------

    static constexpr double kNotMeasured = 2.2250738585072014e-308;  // the smallest normal double
    // Board address text until a connection is made (a private IPv4 address).
    static const char* const kDefaultAddress;
    static const char* const kRevisionText;  // "$Revision: 7781 $"
    // Header lines of the filter configuration file.
    static const std::string lineClockDelay;  // "DFE Clock Delay ="
    static const std::string lineDfeTap;      // "DFE Taps ="

    // ---- Object (QXDSOAPI_Object.cpp) -------------------------------------------

    QXDSOAPI();
    // A fresh object that takes only the two S21 smoothing settings of other.
    QXDSOAPI(const QXDSOAPI& other);
    QXDSOAPI& operator=(const QXDSOAPI&) = delete;
    virtual ~QXDSOAPI();

    double GetDSOAPIRev();  // 7781.0
    void ClearLine();       // no effect

    // ---- Application paths and output directories (QXDSOAPI_Paths.cpp) -----
    // Stores the calibration path, the two bases and the output switches,
    // then Init(); false when Init() is, or (nothing stored) for a null text
    // or a number of QAM export periods that is negative or not finite
    // (QXDSOAPI_Paths.cpp).
    bool ConfigureApplication(char* calibrationPath, char* configurationBase, char* resultsBase,
                              bool statisticsFile, bool dataFiles, bool consoleResults, bool consoleEye,
                              double qamExportPeriods);
    // Creates the directory tree under the two bases (parents included,
    // existing ones left alone) and sets standard output to 15 digits. False
    // when a directory of the tree is missing afterwards; the rest are still made.
    bool Init();

    // ---- Connection (QXDSOAPI_Connection.cpp) ----------------------------------
    // Connections are short: an operation opens, works and lets the board
    // manager disconnect. A playback record contacts nothing and appends its
    // file to the list; a live record clears the list. An address or path of
    // 256 characters or more is refused (false) and nothing is replaced.
    bool ConnectToDSO(std::string address, bool optical, int wavelength, bool socBoard,
                      std::vector<std::string> playbackFiles);
    bool ConnectToDSO(std::string address, bool optical, int wavelength, bool socBoard);
    bool Connect(QXDSO::ConnectionParams params);
    void UpdateConnectionParams(QXDSO::ConnectionParams params);
    bool InitializeConnection();
    bool OpenConnection();
    bool DisconnectFromDSO();

    // ---- Applying a configuration ---------------------------------------------
    bool ConfigureDSO(double dataRate, double recordFactor, int patternLength, bool wanderCorrection,
                      bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock, double nrzWindowStart,
                      double nrzWindowEnd, bool samplingPlan, int auxiliarySampling, double compensationOffset,
                      double totalJitterTargetBer, double scopeRandomJitter, double deterministicJitterScale,
                      double randomJitterScale, bool periodicJitterRemoval, int levelWindow,
                      double& samplingFrequency, E_SIGNAL_CODING coding, int eyeAnalysisSetting, int samplesPerUi,
                      bool aopRange, double& synthInputA, double& synthOutputA, double& clockFrequency,
                      double& samplingFrequency2, int inputChannel, double scopeNoise, bool aopThresholdSwitch,
                      double aopDetectionThreshold, bool besselThomson, double besselThomsonFactor,
                      bool tiaDetectionThresholds, double tiaGainThreshold1, bool highTiaGain, bool sirc,
                      double sircBandwidth, bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                      double erCorrectionFactor, double bandwidthSelectionRate);
    bool ConfigureDSO(double dataRate, int recordFactor, int patternLength, bool wanderCorrection,
                      bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock, double nrzWindowStart,
                      double nrzWindowEnd, bool samplingPlan, int auxiliarySampling, double compensationOffset,
                      double totalJitterTargetBer, double scopeRandomJitter, double deterministicJitterScale,
                      double randomJitterScale, bool periodicJitterRemoval, int levelWindow,
                      double& samplingFrequency, E_SIGNAL_CODING coding, int eyeAnalysisSetting, int samplesPerUi,
                      bool aopRange, double& synthInputA, double& synthOutputA, double& clockFrequency,
                      double& samplingFrequency2, int inputChannel, double scopeNoise, bool aopThresholdSwitch,
                      double aopDetectionThreshold, bool besselThomson, double besselThomsonFactor,
                      bool tiaDetectionThresholds, double tiaGainThreshold1, bool highTiaGain, bool sirc,
                      double sircBandwidth, bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                      double erCorrectionFactor, double bandwidthSelectionRate);
    bool ConfigureDSO(double dataRate, double recordFactor, int patternLength, bool wanderCorrection,
                      bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock, double nrzWindowStart,
                      double nrzWindowEnd, bool samplingPlan, int auxiliarySampling, double compensationOffset,
                      double totalJitterTargetBer, double scopeRandomJitter, double deterministicJitterScale,
                      double randomJitterScale, bool periodicJitterRemoval, int levelWindow,
                      double& samplingFrequency, E_SIGNAL_CODING coding, int eyeAnalysisSetting, int samplesPerUi,
                      bool aopRange, int inputChannel, double scopeNoise, bool aopThresholdSwitch,
                      double aopDetectionThreshold, bool besselThomson, double besselThomsonFactor,
                      bool tiaDetectionThresholds, double tiaGainThreshold1, bool highTiaGain, bool sirc,
                      double sircBandwidth, bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                      double erCorrectionFactor, double bandwidthSelectionRate);
    // ConfigureDSO: false, with nothing stored or sent, for an input channel
    // the board does not have (0..7, and below a known board's count).
    // Configure: no step's failure stops it; every step runs and the five io
    // entries are written back on every path. False when the planning fails
    // or cannot connect, when the sampling frequency is not finite and above
    // 0, and when the record factor or pattern length gives no record (then
    // the steps that need a record are not run).
    bool Configure(ConfigurationParams params, double* io);

    // ---- TDR (QXDSOAPI_Tdr.cpp) -------------------------------------------------
    // Empties the TDR reference, then appends the leading number of every
    // line of "TDR_Reference" in the working directory (0.0 for a line that
    // is not a number); true when a value was read.
    bool ReadReferenceTDRFile();

    // ---- Sampling-clock planning and clock settings ----------------------------
    void configureSI();
    bool ConfigurePLL(bool tiPll);
    bool ConfigureWidePLL_Bandwidth(Bandwith bandwidth);
    bool ConfigureFsMaxRange(double ceilingMHz);
    void SetSamplingFrequency(double samplingMHz);
    void MatchSamplingAsOtherChannels(double samplingMHz);
    // Writes the sampling frequency when it is valid; returns the valid flag
    // (QXDSOAPI_Sampling.cpp).
    bool GetSamplingFrequency(double* samplingMHz);
    void SetCompensationOffset(double dB);
    bool SetCaptureOptions(CAPTUREOPTIONS options);
    bool SetSilabIndex(int index);
    int GetSilabIndex();

    // ---- Board pass-through operations ---------------------------------------
    // Registers, identity, clocks and locks (QXDSOAPI_Board.cpp), the
    // calibration store (QXDSOAPI_BoardCalibration.cpp), optical power and
    // TIA gain (QXDSOAPI_OpticalControl.cpp). An operation that connects
    // leaves the board disconnected and fails without connecting in
    // playback; one that works on the caller's connection neither opens nor
    // closes it.
    bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg, unsigned short* value);
    bool BoardRegisterAccess(unsigned short write, unsigned short device, unsigned short reg, unsigned short* value);
    bool AccessDaughterCardRegister(unsigned short a, unsigned short b, unsigned short* value);
    int GetBoardId();
    bool GetIsNewSiLab();
    unsigned short GetTemperature();
    double GetFirmwareRev();
    double GetFPGARev();
    bool ReadSerialNumber(unsigned long long* serial);
    bool SetBW(int device, int value);
    bool SetClkDivider(double* frequency);
    bool switchBetweenTIPLL_DSPPLL(bool a, bool b);
    bool GetLocksStatus(bool& lock1, bool& lock2, bool open, int tries, int pauseMs);
    bool GetSilabLock(bool open);
    double GetMaxFreqRange(int boardId);
    bool GetMaxFreqRange(double* out);
    bool GetNumberOfChannels(unsigned short* out, int boardId);
    bool GetNumberOfChannels(unsigned short* out);
    bool GetCalibration(unsigned char block, double* out, unsigned short offset);
    bool GetCalibrationValuesInBytes(unsigned char device, unsigned long address, unsigned char* data, int n);
    bool GetStoreCalibrationValueInBytes(unsigned char device, unsigned long address, unsigned char* data, int n);
    bool GetCalibrationDate(tm& date);
    bool InitializeEEPROM();
    // The board manager's calibration store path := path
    // (QXDSOAPI_Connection.cpp).
    void SetCalibrationPath(std::string path);
    bool GetAllCalibrations(std::vector<double>** out, bool optical, int wavelength, E_TIA_GAIN_MODE mode);
    bool SetAllCalibrations(std::vector<double>** in);
    bool WriteScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                               double a, double b, double s1, double o1, double s2, double o2);
    bool WriteScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                               double a, double b);
    bool ReadScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                              double& a, double& b, double& s1, double& o1, double& s2, double& o2);
    bool ReadScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                              double& a, double& b);
    int SendBinaryData_(unsigned char* data, int length, int timeoutSeconds);
    double ReadDoubleValue();
    bool SetAOPControl(bool range);
    bool SetAOPDetectionThreshold(double dBm);
    bool DetectAOPControl(int channel, bool& range);
    bool GetMeasuredAOP(int channel, double* out);
    bool GetCurrentAopMeasuredDBm(int n, double* out);
    bool SetGainCalibrationMode(E_TIA_GAIN_CAL_MODE mode);
    bool SetDetectionThredholds(int n, std::vector<double> thresholds);
    bool SetTIAGainDefaultLevels(int* levels);
    int __SetAdvancedTIAGainLevels(int* levels, int flags, int n);
    bool DetectTIAGainControl(int channel, E_TIA_GAIN_MODE& mode);
    bool SetTIAGainControl(E_TIA_GAIN_MODE mode);
    bool GetTIAGainControl(int channel, int* word, E_TIA_GAIN_MODE& mode);
    int GetHighGainStatus();

    // ---- Capture operations (QXDSOAPI_Capture.cpp) -------------------------------
    // A channel outside 0..7 or the board's channels, or a sample count below
    // 1, fails before anything is captured or resized. Vectors shorter than n
    // phases and 2n eye times are resized first.
    bool GetRawSamples(unsigned char channel, int n, unsigned short* codes, bool f1, int averaging, bool f2,
                       bool f3);
    bool GetScopeSamples(unsigned char channel, int n, unsigned short* codes, bool f1, bool f2, int averaging,
                         bool f3, bool f4);
    bool GetSamplesRawAll(int n, unsigned short** codes, bool f1, bool f2, int averaging, bool f3, bool f4);
    bool GetScopeSamples(unsigned char channel, int n, std::vector<double>& phase, std::vector<double>& eye,
                         double* out, bool* locked, bool f1, int i, bool f2, bool f3);
    bool GetScopeSamples(unsigned char channel, int n, double* out, bool f1, int i, bool f2, bool f3);
    int GetMeasurementData(int channel, int n, std::vector<double>& phase, std::vector<double>& eye, double* out);
    bool GetSamplesAll(int n, std::vector<double>& phase, std::vector<double>& eye, std::vector<double>* y,
                       bool* locked, bool f1, int averaging, bool f2, bool f3);
    bool GetSamplesAll(int n, double* phase, double* eye, double** y, bool* locked, bool f1, int averaging,
                       bool f2, bool f3);
    bool GetScopeSamplesAll(int n, std::vector<double>* y, bool f1, int averaging, bool f2, bool f3);
    bool GetScopeSamplesAll(int n, double** y, bool f1, int averaging, bool f2, bool f3);
    // All channels into channelRecords, each reordered by pattern phase and
    // held twice in a row; for the S21, S-parameter and TDR measurements. The
    // pattern-phase and eye-time vectors get the time base of the samples the
    // records hold (the record length stays). Opens and closes the connection.
    bool CaptureData(bool boardAveraging, int count, AveragingType type);
    void SetData(const std::vector<double>& phase, const std::vector<double>& y);
    void SortXData(std::vector<double>& phase, std::vector<double>& eye);
    int ReadEyeData(std::vector<double>& x, std::vector<double>& y, bool centre);
    int ReadPatternData(std::vector<double>& x, std::vector<double>& y);
    int ReadQAMData(std::vector<double>& phase, std::vector<double>& q0, std::vector<double>& q1,
                    std::vector<double>& q2, std::vector<double>& q3);
    // Frequency axis and spectrum of the last frequency-domain measurement;
    // the number of frequency points (QXDSOAPI_Frequency.cpp).
    int ReadFrequencyDomain(std::vector<double>& frequencies, std::vector<std::complex<double>>& spectrum);

    // ---- Capture-and-measure loop (QXDSOAPI_CaptureMeasure.cpp) ---------------------
    // For one channel (0..7), iterations of one capture pass, or with
    // persistence points enough passes to fill that many eye points; every
    // locked pass is conditioned, aligned and accumulated, then the selected
    // measurements run once per iteration, followed by the files, the
    // statistics display and the run statistics. True when no iteration ran,
    // otherwise the outcome of the last iteration (false when its capture
    // failed). False before anything is cleared for a channel outside 0..7 or,
    // with the statistics file on, a device name (the address, or in playback
    // the playback file's name) that is not one plain file-name component;
    // false without a sampling plan or connection. Playback counts as locked.
    bool CaptureAndMeasure(int channel, int iterations, int points);
    bool CaptureAndMeasure(int channel, int iterations);

    // ---- Time axis and record assembly (QXDSOAPI_TimeAxis.cpp) ----------------
    // phase[i] = frac(i x c), eye[i] = frac(N x phase[i]), eye[n + i] =
    // eye[i] + 1 with c = frac(Ts / Tp), the product formed from i. Vectors
    // shorter than n and 2n are resized first; n <= 0 or n > INT_MAX / 2
    // (no int length for the doubled record) leaves them alone. A
    // sampling frequency, rate or pattern length that is not finite and
    // positive gives zero phases and eye times.
    void CalculateXValues(int n, std::vector<double>& phase, std::vector<double>& eye);
    // The same for the record length on the record members; the capture time
    // base becomes a copy of the phases.
    void CalculateXValues();
    // Zeroed record vectors for n samples; n > INT_MAX / 2 leaves them as
    // they are.
    void InitializeVectors(int n);
    void CalculateXPattern(std::vector<double>& out);
    void GetXValues(std::vector<double>& eye, std::vector<double>& phase);
    void SetXValues(std::vector<double> eye, std::vector<double> phase);
    void GetYValues(std::vector<double>& y);
    void SetYValues(std::vector<double> y);
    const std::vector<double>& GetYValuesRef();
    // Resamples the record onto N x S equally spaced phases (QAM codings: the
    // four channel records, the measured channel's becoming the voltages).
    void ApplyPTB();
    int EquallySpacedResampling(std::vector<double>& phase, std::vector<double>& eye, std::vector<double>& y);
    void ResetRawData();
    // v holds count records of size / count samples end to end; v becomes
    // their mean. A count below 1 leaves v unchanged.
    void PerformSoftwareAveraging(std::vector<double>& v, int count);
    // The array form shared with the filters (signal/SoftwareAveraging.h).
    static bool PerformSoftwareAveraging(const double* in, double* out, int recordCount, int recordLength);
    // out = N x 1000 / (n x R) ps; false only when out is exactly 0.
    bool GetTimeBase(double& out, int patternLength, double rateGbps, int n);
    // Codings 1 and 3: t[i] = fmod(0.5 - crossing + t[i] + 4, 2) for i < n.
    void AlignXToCenter(int n, double* t, double crossing);
    void AlignXEyeToCenter(int n, std::vector<double>& eye, double crossing);
    void SortYData(std::vector<double> x, std::vector<double>& y);
    double InterpolateX(double x, double x0, double y0, double x1, double y1);

    // ---- Pattern-lock validation (QXDSOAPI_PatternLock.cpp) ---------------------
    // False with lock validation switched off, for an empty x or y and for a
    // pattern length <= 0. With y shorter than x only the common length is
    // binned.
    bool ValidatePatternLock(std::vector<double> x, std::vector<double> y, int patternLength, bool flag);
    bool ValidatePatternLock(std::vector<double> x, std::vector<double> y);
    bool ValidatePatternLock();
    bool CheckPatternXValue(std::vector<double> x, std::vector<double> y, int patternLength, double centre,
                            double yMin, double yMax, bool flag);

    // ---- Crossing-wander correction (QXDSOAPI_Wander.cpp) ---------------------------
    // Moves every eye time and pattern phase so that the crossing of its
    // tracking window lands on 0.5 UI. Records of fewer than 4096 samples are
    // left unchanged.
    void ApplyWander();

    // ---- QAM channel deskew and step deskew position ------------------------------
    bool DeSkewQAMChannels(int delaySymbols);
    int Deskew();

    // ---- Clean reference (QXDSOAPI_CleanReference.cpp) ------------------------------
    // The ideal symbol text of the pattern: a PRBS period, a repeated PRBS
    // period, the joined lines of cleanReferenceFolder/cleanReferenceName.txt
    // (65535 symbols with fromFile), or "". Changes no member.
    std::string prepareCleanReferenceForAlignmentAndPAM4Measurements(int patternLength, bool fromFile);

    // ---- Sequence correction, edge alignment, accumulation, persistence ---------
    // Resamples the first n samples onto the grid i / n and rotates the period
    // so that it starts where the ideal symbol sequence starts
    // (QXDSOAPI_PatternAlign.cpp).
    void CorrectAndAlignSequence(std::vector<double>& eye, std::vector<double>& voltage, std::vector<double>& phase,
                                 int n);
    // Smooths a step record with the step kernel, puts its edge at sample 99
    // and scales its plateau window to a mean of 1000 (QXDSOAPI_EdgeAlign.cpp).
    void AlignByEdge(std::vector<double>& record);
    // Result array of the alignment step: minimum, maximum, peak-to-peak,
    // crossing time, crossing level, top, base, zero, one, two, three level.
    // Inputs of n < 1, a channel outside 0..7 or the board, or a negative
    // persistence limit or count return at once; shorter vectors are resized.
    static constexpr int kAccumulateResults = 11;
    void InitializeAlignAndAccumulate(std::vector<double>& eye, std::vector<double>& voltage,
                                      std::vector<double>& phase, int n, LOCKCHECKSTATE lockState, double* result);
    void InitializeAlignAndAccumulate(int channel);
    // Array form: the persistence state travels with the caller. eye and
    // voltage hold 2n values, phase n. With persistenceLimit > 0 the three
    // persisted arrays hold the buffer of persistedCount earlier
    // acquisitions: min(n x persistedCount, persistenceLimit / 2) phases and
    // twice as many eye times and voltages are read, and the merged buffer
    // is written back as m phases and 2m eye times and voltages. Arrays with
    // room for max(2n, persistenceLimit) eye times and voltages and max(n,
    // persistenceLimit / 2) phases always suffice; the new count is
    // persistedCount + 1. The object's own persistence limit, count and
    // buffers are the same afterwards.
    void InitializeAlignAndAccumulate(double* eye, double* voltage, double* phase, int n, LOCKCHECKSTATE lockState,
                                      int persistenceLimit, double* persistedEye, double* persistedVoltage,
                                      double* persistedPhase, int persistedCount, double* result);
    int InitializeAndAlignData(int unused, double* eye, double* voltage, double* phase, int n);
    void AlignAndAccumulate(LOCKCHECKSTATE lockState);
    // Merges one aligned acquisition into the persistence buffer and thins the
    // result to limit eye points; returns the new record length
    // (QXDSOAPI_Persistence.cpp).
    int AccumulateAndPersistDataPoints(std::vector<double>& eye, std::vector<double>& voltage,
                                       std::vector<double>& phase, int limit, int& count);
    int AccumulateAndPersistDataPoints(int limit, int& count);
    // Drops one point at a random position of each of count equal blocks of a,
    // from a and b and from c where c holds the index. A count <= 0, not
    // finite or above the size of a leaves all three unchanged.
    void ReduceEquallyFromConcatenatedSources(double count, std::vector<double>& a, std::vector<double>& b,
                                              std::vector<double>& c);

    // ---- Filter chain (QXDSOAPI_FilterChain.cpp) -----------------------------------
    // Loads the filter configuration file line by line (each line without its
    // '\n'); true when it held at least one line. Sets the samples per UI and
    // the active pattern-processing switch first; a samples per UI below 1 is
    // refused (false, nothing changed).
    bool ConfigureFilters(int samplesPerUI, std::string path);
    bool ClearFilters();  // empties the lines; always true
    // The type's name and ":"; ":" for a value without a name.
    std::string GetFilterConfigHeader(FilterType type);
    // Runs the FIR and DFE sections of the lines on the period working copy,
    // then writes it back as two copies.
    void ApplyFilters();
    // The circular convolution of samples with kernel (samples' length).
    std::vector<double> ApplyFilter(std::vector<double> samples, std::vector<double> kernel);
    // Filters the first n voltages with kernel; the raw copy takes the result
    // and the voltages become two copies of it.
    const std::vector<double>& ApplyFilter(const std::vector<double>& kernel);

    // ---- Reference receivers, CTLEs and pass-throughs (QXDSOAPI_ReferenceReceivers.cpp)
    // 4th-order Bessel-Thomson at fraction x R (whole percent, truncated),
    // built on the length of samples; empty for a NaN fraction.
    std::vector<double> ApplyBesselThomson(std::vector<double> samples, double fraction, bool floor,
                                           int floorPercent);
    // The Bessel-Thomson impulse response of that order and bandwidth, built
    // on 512 x record factor points.
    std::vector<double> GenerateBesselThomson(int order, double bandwidthGHz, bool floor, int floorPercent);
    std::vector<double> ApplyGaussianFilter(GAUSSIANFILTERCONFIG config, std::vector<double> samples);
    std::vector<double> GetCTLEFilter_IEEE_802_3_bs(double peakingDb);
    std::vector<double> GetCTLEFilter(double peakingDb);
    std::vector<double> GetCTLEFilter_HDMI_2_1(double gainSetting);
    std::vector<double> GetCTLEFilter_HDMI_2_0();
    void CalculateAndApplyCTLE_IEEE_802_3_bs(std::vector<double> samples, double peakingDb, std::vector<double>& out);
    void ApplyCTLE_IEEE_802_3_bs(std::vector<double> samples, double p1, double p2, double p3, double p4, double p5,
                                 double p6, double p7, std::vector<double>& out);
    void MovingAverageSmoothing(std::vector<double>& v, int window);
    // Nothing happens for a null pointer or a count below 1.
    void Interpolate(double* x, double* y, double* xi, double* yi, int n, int ni);
    bool Interpolatefreqdomain_optimized(std::vector<double>& x, std::vector<double>& y, std::vector<double> times,
                                         int factor, bool align, bool sort, bool doubled, bool grow, int delta);
    std::vector<double> Polyfit(std::vector<double> x, std::vector<double> y, int degree);
    // The frequency engine's spectrum of the held record (n samples).
    void InitializeFFT();

    // ---- Equalisers (QXDSOAPI_Equalizers.cpp) ----------------------------------------
    // DFE of a pattern-locked waveform, brought to whole pattern periods and
    // back; estimated taps and delay are written to taps and delay.
    std::vector<double> ApplyDfe(std::vector<double> waveform, std::vector<double>& taps, double& delay,
                                 bool useGiven);
    // 9-tap least-squares FFE of the period working copy, written back.
    void RunAndApplyAdaptiveFFE();
    // 3-tap estimated DFE of the period working copy, written back.
    void RunAndApplyAdaptiveDFE();
    // Least-squares FFE taps normalised by their (signed or absolute) sum into
    // taps, returned spread over the sample grid. Fewer than 1 tap or 1 tap
    // per UI gives an empty result and leaves taps alone; a zero or
    // non-finite sum divides nothing.
    std::vector<double> GetFFEAutomaticCoefficients(std::vector<double> waveform, int tapCount, int tapsPerUI,
                                                    bool signedSum, std::vector<double>& taps);
    std::vector<double> GetFFEAutomaticCoefficients(std::vector<double> eyeTime, std::vector<double> patternPhase,
                                                    std::vector<double> waveform, int tapCount, int tapsPerUI,
                                                    bool signedSum, std::vector<double>& taps);
    // The TDECQ reference equaliser of waveform; recorded in the TDECQ settings.
    std::vector<double> GenerateTdecqEqualizer(std::vector<double> waveform, TDECQEQUALIZERPARAMS params);

    // ---- Normalising filter (QXDSOAPI_NormalizingFilter.cpp) -------------------------
    std::vector<double> GetNormalizingFilter(std::vector<double> waveform, double gain, bool usePatternText,
                                             bool preserveNoise, int floorPercent);
    void RunAndApplyNormalizingFilter(double gain, bool usePatternText, bool preserveNoise, int floorPercent);

    // ---- S-parameter filters (QXDSOAPI_SparamFilters.cpp) ------------------------------
    static std::map<double, std::complex<double>> loadSparamFile(std::string path, Filters::PortOrderS4P order);
    // The impulse response of sparams at config's rate and resolution, over
    // config's span (inverted for de-embedding). Empty when samples per UI x
    // span is below 2 or beyond an int, or the transform fails.
    std::vector<double> GenerateSparamFilter(SPARAMFILTERCONFIG config, std::map<double, std::complex<double>> sparams,
                                             bool invert);
    // out := the impulse response of the Touchstone file over one pattern
    // period at the held rate and samples per UI; returns the size of out.
    int GenerateSparamFilter(std::string path, std::vector<double>& out, Filters::PortOrderS4P order, bool invert);
    // Refreshes the board manager's jitter de-embedding settings, rebuilds
    // out from the sample times (pattern-period fractions) and the captured
    // records with the scope's own jitter and noise replaced (blocks: the
    // capture's block count; measuredRj: take the scope's jitter from the
    // record), and sets the record length to the size of out.
    void RemoveIntrinsicJitterProcess(std::vector<double> times, std::vector<double> records, double blocks,
                                      bool measuredRj, std::vector<double>& out);

    // ---- Measurement selection (QXDSOAPI_Activation.cpp) -------------------------
    // Every selection operation ends with UpdateDependentMeasurementActivations
    // and returns true.
    bool ConfigureEyeMeasurements(bool top, bool base, bool minimum, bool maximum, bool riseTime, bool fallTime,
                                  bool peakToPeak, bool eyeAmplitude, bool eyeHeight, bool eyeWidth, bool crossing,
                                  bool jitter, bool snr, bool verticalEyeClosure, bool tdec, bool pam4Rlm);
    bool ConfigurePatternMeasurements(bool randomJitter, bool deterministicJitter, bool riseTime, bool fallTime,
                                      bool preEmphasisHeight, bool preEmphasisWidth, bool deEmphasisHeight,
                                      bool deEmphasisWidth, bool noiseDecomposition, std::string riseSequence,
                                      std::string fallSequence, bool vma, double vmaWindow, bool debugBer,
                                      bool prbsValidation, bool totalHarmonicDistortion, bool iqTimeDelays);
    bool ConfigurePam4Measurements(bool eyeHeights, bool eyeWidths, bool verticalEyeClosure, bool eyeHeightsByBer,
                                   bool eyeWidthsByBer);
    // Mask coordinates c1 to c6, then c7 to c13, in the eye mask's order.
    bool ConfigureMaskMeasurements(bool search, double startMargin, int fixedMargin, double c1, double c2, double c3,
                                   double c4, double c5, double c6, bool relative, double c7, double c8, double c9,
                                   double c10, double c11, double c12, double c13, bool topBase);
    // force, or (a and b and not c).
    bool EnableDisableTopBaseMask(bool force, bool a, bool b, bool c);
    // The mask outline and the margin outline of the last mask test, as
    // doubles; at most kMaskOutlinePoints points each, nothing to a null array.
    void GetMaskPoints(double* maskX, double* maskY, double* marginX, double* marginY);
    static constexpr size_t kMaskOutlinePoints = 12;
    // The dependency rule on the selected block; returns flag 0.
    bool UpdateDependentMeasurementActivations();
    void ClearAllFlags();
    void SetNRZWindowStart(double level);
    void SetNRZWindowEnd(double level);
    void SetPercentUIforLevels(int percent);
    // A new target BER marks the eleven results that depend on it not measured.
    void SetTotalJitterTargetBER(double ber);
    // Position of a time in the frame whose crossing lies at 0.5 UI.
    double CenterLocationX(double time);
    // Fills the board manager's jitter de-embedding settings from the
    // configuration; returns the doubled-Q switch.
    bool SetJitterDeembeddingParams();
    // The board manager's CMA de-embedding switch (connector, host).
    bool EnableCmaDeembedding(bool connector, bool host);

    // ---- SIRC calibration kernels (QXDSOAPI_Sirc.cpp) ---------------------------------
    // The per-device calibration folders are named by the board address of the
    // connection record, relative to the working directory. An address that is
    // not one plain path component (letters, digits, '.', '-', '_'; not "." or
    // "..") opens, lists and writes nothing: the operations below return false.
    //
    // Empties the three kernels, then loads each from its SIRC file of the
    // configuration's rate, pattern length, samples per UI and SIRC bandwidth;
    // true when one holds values.
    bool LoadSIRCFilter();
    // Computes and saves every kernel not loaded, from the first "txt" file of
    // its gain folder against the first of the "DCA" folder. True at once in
    // playback; false without a reference file or at the first unusable kernel.
    bool GenerateSIRCFilter(double dataRate, int patternLength, int samplesPerUI, double bandwidth);
    std::vector<double> GetSIRCFilter(E_TIA_GAIN_MODE mode);  // empty for a mode other than 0, 1, 2
    std::vector<double> GetSIRCFilter();                      // of the current TIA gain mode
    // out := samples circularly convolved with the current mode's kernel;
    // false (out unchanged) while pattern processing or SIRC is off or the
    // mode has no kernel.
    bool ApplySIRC(std::vector<double> samples, std::vector<double>& out);
    // A kernel from the two given files for the configured rate, pattern
    // length and samples per UI; nothing is stored.
    std::vector<double> GenerateSircFilter_BasedOnDCA(std::string measurementFile, std::string referenceFile,
                                                      double bandwidth);
    // One value per line as to_string writes it; false when the file cannot
    // be created or a write fails.
    bool SaveFile(std::string path, std::vector<double> values);

    // ---- Noise calibration (QXDSOAPI_NoiseCal.cpp) ------------------------------------
    // Appends the channel-0 total-noise calibration of the high-gain folder,
    // then that of the low-gain folder, to the mode-0 kernel; true when the
    // low-gain file was read. The argument is not used.
    bool LoadNoiseCal(double* values);

    // ---- Optimised bandwidth tables (QXDSOAPI_Bandwidth.cpp) --------------------------
    // Loads the first "csv" file of each gain folder under BANDWIDTH_KW19 into
    // the board manager's tables; true when the shared word list is not empty.
    bool loadOptimizedBandwidth();
    // Clears the three lists, then reads the file at path: a line of three
    // fields is key, shared word, word; a line of two or more other fields
    // adds shared word and word to the current key; shorter lines are skipped.
    void loadOptimizedBandwidthData(std::string path, std::vector<double>& keys, std::vector<int>& words,
                                    std::vector<int>& shared);

    // ---- One-call measurements on records the host holds -------------------------
    // The record arrays are laid out like the record: eye times (2n, the second
    // half one unit interval later), voltages (2n, the second half repeating
    // the first), pattern phases (n). A count n <= 0, a 2n beyond an int or a
    // null array is refused before anything is copied. Every operation that
    // runs the dispatcher clears both activation blocks first, so the host's
    // selection is empty afterwards. No exception leaves them: an allocation
    // failure gives false (NaN for the transition time).

    // TDECQ settings that GetPam4OpticalEyesCharacteristics copies into the
    // TDECQ record; they serve every later TDECQ measurement.
    struct TDECQMEASPARAMS {
        bool thresholdAdjust;
        double scopeNoise;
        double noiseToRemove;
        bool noiseFlag;
        bool subtractNoise;
        int32_t equalizerLength;
    };

    // Offline arrays, count after the arrays (QXDSOAPI_OfflineArrays.cpp).
    // With skipUpdate false (update true for the count-first forms, init true
    // for the PAM4 level and skew forms) the eye is located again on the new
    // record and its levels, amplitude and crossing are measured on it before
    // the measurement; an object never configured (no Gaussian kernel) then
    // returns false. With skipUpdate true the eye, levels and crossing of the
    // record initialised before stay in force and only the samples change.
    bool GetJitterProfile(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    bool GetNoiseProfile(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    // Optical connection only; they return the optical flag on success.
    bool GetOMA(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    bool GetOuterOMA(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    bool GetER(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    // skipUpdate true replaces only the voltages.
    bool GetAOP(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    // A BER not above 0 (NaN too) asks for the plain value; above 1 is refused.
    bool GetEyeHeight(double* eyeTimes, double* voltages, double* phases, int n, double* out, double ber,
                      bool skipUpdate);
    bool GetEyeWidth(double* eyeTimes, double* voltages, double* phases, int n, double* out, double ber,
                     bool skipUpdate);
    // Working coding NRZ only.
    bool GetRiseTime(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    bool GetFallTime(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    bool GetRiseFallTimes(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate);
    // Replaces voltages and phases only; never locates the eye.
    bool GetVrms(double* phases, double* voltages, int n, double* out);
    // Offline arrays, count first; they also set the record length. out
    // layouts: 19, 11 and 3 values.
    bool GetPam4EyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages, bool update,
                                    double* out);
    bool GetPam4OpticalEyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages, bool update,
                                           TDECQMEASPARAMS params, double* out);
    bool GetNRZOpticalEyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages, bool update,
                                          double* out);

    // Mask test in one call (QXDSOAPI_MaskTest.cpp): the 18 arguments of
    // ConfigureMaskMeasurements, then out. The record form writes out[0..7]
    // (margin, hit ratio, failing points all, top, central, bottom, samples
    // tested, boundary lines), the array form out[0..6]. The last bool of the
    // record form is not used.
    bool CheckMask(bool search, double startMargin, int fixedMargin, double c1, double c2, double c3, double c4,
                   double c5, double c6, bool relative, double c7, double c8, double c9, double c10, double c11,
                   double c12, double c13, bool topBase, double* out, bool unused);
    bool CheckMask(double* eyeTimes, double* voltages, double* phases, int n, bool search, double startMargin,
                   int fixedMargin, double c1, double c2, double c3, double c4, double c5, double c6, bool relative,
                   double c7, double c8, double c9, double c10, double c11, double c12, double c13, bool topBase,
                   double* out, bool skipUpdate);
    // The mask engine's failing-point lists (never filled by the mask test);
    // the number of times copied.
    int ReadMaskFailingPoints(std::vector<double>& times, std::vector<double>& values);

    // Harmonic and intermodulation distortion (QXDSOAPI_Distortion.cpp).
    // THD in percent of the held spectrum at the pattern-length bin.
    double GetTHD(int harmonics, E_THD_MODE mode);
    // THD in percent of a repeating pattern given as two vectors.
    double GetTHD(std::vector<double> times, std::vector<double> values, unsigned long word, int harmonics,
                  E_THD_MODE mode, bool recompute);
    _IMDResult GetIMD(int order, double f1GHz, double f2GHz);
    // How many times the shortest power-of-two period of the word repeats in
    // its 64 bits (1 to 64).
    static int GetRepeatingFactor(unsigned long word);

    // IEEE 802.3bs PAM4 eyes and transition time (QXDSOAPI_Ieee8023bs.cpp).
    // levels: zero, one, two, three; result: 21 values. False unless the
    // configured coding is PAM4.
    bool GetPam4EyesCharacteristics_IEEE802_3bs(int n, double* eyeTimes, double* voltages, double* levels,
                                                double* result);
    // Picoseconds, the faster of the 20-80 % edges of the 000333 and 333000
    // runs; NaN when it cannot be measured.
    double GetTransitionTime_802_3bs_120E(double* phases, double* eyeTimes, double* voltages, int n, bool filter);
    double GetTransitionTime_802_3bs_120E(bool filter);

    // PAM4 level mismatch and eye skew (QXDSOAPI_Pam4LevelSkew.cpp). out: RLM
    // and level-spacing ratio, or the three skews (ps). levels: zero, one,
    // two, three.
    bool GetPAM4RLM(double* out);
    bool GetPAM4RLM(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* out);
    bool GetPAM4RLM(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* levels,
                    double* out);
    bool GetPAM4EyeSkew(double* out);
    bool GetPAM4EyeSkew(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* out);

    // ---- Measurement initialisation on a record (QXDSOAPI_Initialize.cpp) -----------
    // Clears the results, decides the pattern lock (0 from the data, 1
    // locked, any other value not locked), locates the eye of the working
    // record and measures extremes, top and base, levels, amplitude and
    // crossing; then prepares the pattern engine on the record vectors.
    void InitializeMeasurements(LOCKCHECKSTATE lockState);
    // Re-locates the eye on the caller's arrays (at most as many samples as
    // eye and volts hold); touches no result.
    void updateData(int n, std::vector<double> phase, std::vector<double> eye, std::vector<double> volts);

    // ---- Measurement dispatcher (QXDSOAPI_Dispatcher.cpp, the PAM4 and optical
    // steps in QXDSOAPI_Pam4Optical.cpp) ----------------------------------------------
    // Runs the measurement of every flag set on the last initialised record
    // and stores it in the results; always true.
    virtual bool DoRequiredMeasurements(ActivationParams flags);

    // ---- Measurement getters (QXDSOAPI_Getters.cpp) ----------------------------------
    // An on-demand getter returns its field; when the field holds exactly
    // kNotMeasured it first clears both flag blocks and runs the dispatcher
    // once with its flags (MeasurementGetters.h).
#define QXDSOAPI_DECLARE_GETTER(getter, ...) double getter();
    QXDSOAPI_ON_DEMAND_GETTERS(QXDSOAPI_DECLARE_GETTER)
    QXDSOAPI_PLAIN_GETTERS(QXDSOAPI_DECLARE_GETTER)
#undef QXDSOAPI_DECLARE_GETTER
    // Flag 24, and 22 as well while the RN rms result is not measured.
    double GetSNDR();
    // The mask failing-point count of the last mask test; never measures.
    double GetFailingPointsCount();
    // With the sampling lock of the last capture the PRBS validation runs on
    // every call; without it the stored result is returned.
    prbsValidationMsg GetPRBSValidation();
    // Delay of b against a (circular alignment) in picoseconds: 0 for
    // identical records, k samples for b = a delayed by k, wrapped into
    // (-m/2, m/2] samples of the m the records hold; one sample is N x 1000 /
    // (n x R) ps with n the pattern-phase length. NaN for records of unequal
    // length or empty ones.
    double CalculateTimeDifference(std::vector<double> a, std::vector<double> b);

    // One on-demand getter: its name, the getter, the field it reads and the
    // flags it requests.
    struct OnDemandGetter {
        const char* name;
        double (QXDSOAPI::*getter)();
        double MeasurementResults::*field;
        std::vector<int> flags;
    };
    static const std::vector<OnDemandGetter>& OnDemandGetters();
    // The plain getters: name, getter and field.
    struct PlainGetter {
        const char* name;
        double (QXDSOAPI::*getter)();
        double MeasurementResults::*field;
    };
    static const std::vector<PlainGetter>& PlainGetters();
    // Member of the flag at position index (0 to 53) of ActivationParams; a
    // position outside names the unused flag 37.
    static constexpr int kActivationFlagCount = 54;
    static bool ActivationParams::*ActivationFlag(int index);

    // ---- Results, histories and calibration folders ---------------------------------
    // Marks every result not measured (QXDSOAPI_Results.cpp).
    void ClearAllMeasurements();
    // Empties all 121 histories, keeping their storage; always true
    // (QXDSOAPI_Statistics.cpp).
    bool ClearStatistics();

    // ---- Measurement histories, results texts, display and data files -----------
    // How AddResults treats a measurement.
    enum class AppendRule : uint8_t {
        NotNaN,        // the value, unless it is NaN (the sentinels included)
        Optical,       // the same, but only with an optical front end
        WithRiseTime,  // whenever the eye rise time is appended, whatever the value
        WithFallTime,  // whenever the eye fall time is appended, whatever the value
        Always,        // every call (the failing-points count)
    };
    // What the results texts write just before a measurement's field.
    enum class LeadingField : uint8_t { None, SampleCount, PrbsValidation };
    // One reported measurement: its current value, its history, its append
    // rule and its place in the results texts. The 121 rows are in the order
    // of the results texts (QXDSOAPI_Statistics.cpp).
    struct HistoryRow {
        double MeasurementResults::*value;  // null for the failing-points count (an int)
        int history;                        // E_HISTORY; -1 for failingPointsHistory,
                                            // kNoSuchHistory for no history
        AppendRule rule;
        bool inLatest;        // GetResultsLatest has a field for it
        bool inSpread;        // GetResultsMin, GetResultsMax and GetResultsStd have a field for it
        bool spreadLiteral;   // ... which holds the literal "-1" instead of a statistic
        LeadingField leading;
    };
    static const std::array<HistoryRow, kHistoryCount>& HistoryTable();
    // The table row that keeps history h; for an h outside the histories a
    // row of no history (kNoSuchHistory, no value, in no results text).
    static const HistoryRow& RowOfHistory(E_HISTORY h);
    static constexpr int kNoSuchHistory = -2;
    // Appends the current values to the histories by their rules.
    void AddResults();

    // Results texts: fields joined by ',' (QXDSOAPI_ResultsText.cpp).
    std::string GetResults();        // 123 fields: averages
    std::string GetResultsMin();     // 120 fields: minima
    std::string GetResultsMax();     // 120 fields: maxima (never below -4096)
    std::string GetResultsStd();     // 120 fields: standard deviations
    std::string GetResultsLatest();  // 111 fields: the current values
    std::vector<double> GetResultsDouble();
    std::vector<double> GetResultsMinDouble();
    std::vector<double> GetResultsMaxDouble();
    std::vector<double> GetResultsStdDouble();
    std::vector<double> GetResultsLatestDouble();
    // The numbers of the texts between separators, in order.
    static std::vector<double> ConvertStringToList(std::string text, char separator);

    // One block per acquisition to the open statistics file and, with the
    // console flags, the table and the eye on standard output, which is left
    // at ten significant digits (QXDSOAPI_Display.cpp).
    void DisplayResults();
    void DisplayResultsHelper(std::vector<double> history, double current, std::string name);
    // One row of the display: console row first, then the file row.
    void DisplayStatisticsRow(const std::string& name, double current, double average, double minimum,
                              double maximum, double deviation);

    // Eye, pattern and (codings 3 and 4) QAM waveform files of the current
    // acquisition; false when a file could not be opened, written or closed,
    // every file still being tried (QXDSOAPI_DataFiles.cpp).
    bool SaveDataFiles(unsigned long long run, unsigned long long counter);
    // Data lines of each QAM waveform file for n points per period: periods
    // x n rounded up, at most the samples of the acquisition record (512 x
    // record factor, at least n); 0 for a count not above 0 or NaN.
    std::size_t QamExportLines(std::size_t n) const;
    // True when the path can be opened for reading.
    bool fileExists(const char* path);
    // Entry names of dir in listing order ("." and ".." included); with an
    // extension, only names whose getFileExt equals it exactly. A folder that
    // cannot be opened lists as empty (QXDSOAPI_Directory.cpp).
    static std::vector<std::string> read_directory(const std::string& dir, std::string extension);
    // Text after the last '.'; "" without one.
    static std::string getFileExt(const std::string& name);

    // ---- S21 configuration, masks and figures (QXDSOAPI_S21Config.cpp) --------------
    // Empties the combined component filter and both masks, switches pattern
    // processing on, keeps the four switches, reads the mask file, then the
    // configuration file. True when the combined component filter holds a value.
    bool ConfigureS21(std::string configurationFile, bool s2pOutput, bool switch3, bool switch4,
                      std::string maskFile, bool switch6);
    // Appends frequency (Hz), |S21| and phase (rad) of every map entry; the
    // number of values now in frequencies.
    int ReadS21Data(std::vector<double>& frequencies, std::vector<double>& magnitudes,
                    std::vector<double>& phases);
    // Number of map points at or outside a mask limit; 0 with empty masks.
    double GetS21Mask();
    // Level (dB) at half the data rate; NaN unless the map brackets it.
    double CalculateDbLossAtNyquist();
    // Frequency (Hz) 3 dB below the lowest point; NaN when no point drops that far.
    double CalculateThreeDbPointHz();
    // Adds mask points, interpolated between the file's points, at the map's frequencies.
    void InterpolateMaskValues();
    // Greatest element below key, first element above key; -1.0 without one.
    double GetPreviousValidKey(double key, std::vector<double> keys);
    double GetNextValidKey(double key, std::vector<double> keys);

    // ---- S21 from measured records (QXDSOAPI_S21.cpp) ---------------------------------
    // Per acquisition: one pattern period of the voltage record through the
    // combined component filter; nothing while the filter is empty.
    void CalculateS21();
    // S21 of measured against reference (normalised so that point
    // normalisationPoint has magnitude normalisation when that is >= 0).
    void CalculateS21(std::map<double, std::complex<double>>& out, std::vector<double> measured,
                      std::vector<double> reference, double normalisation, int smoothing, int unused);
    // The S21 map from one period of n points of the measured record.
    void CalculateS21DataFromMeasured_Add_Subtract_Components(int n, std::vector<double> measured);
    // Reference division: the S21 map from measured / reference spectra.
    std::map<double, std::complex<double>> CalculateS21DataFromMeasured_Add_Subtract_Components(
        std::vector<double> reference, std::vector<double> measured, int unitIntervals, double rateGbps,
        bool halving, int smoothing, int unused);
    // The raw record of the last acquisition against a host reference of n
    // samples in capture order; the number of frequencies written.
    int CalculateSParameters(std::vector<double> reference, int n, int smoothing, int unused,
                             std::vector<double>& frequencies, std::vector<std::complex<double>>& values);
    // Captures all channels (CaptureData) and copies channel i's record into
    // references[i]; the record length, 0 on failure (QXDSOAPI_S21Capture.cpp).
    int SetSparameterReference(std::vector<double>* references, bool boardAveraging, int count, AveragingType type);
    // Captures, then divides the first half of every listed channel's record
    // by references[channel] (n values) or by the ideal pattern filtered with
    // a Gaussian of bandwidthGHz. 0 before any capture for a listed channel
    // outside the board's or a null array.
    int CalculateSParameters(std::vector<int> channels, double** references, int n, int smoothing, int unused,
                             std::vector<double>& frequencies, std::vector<std::complex<double>>* out,
                             bool boardAveraging, int count, AveragingType type);
    int CalculateSParameters(std::vector<int> channels, double bandwidthGHz, int smoothing, int unused,
                             std::vector<double>& frequencies, std::vector<std::complex<double>>* out,
                             bool boardAveraging, int count, AveragingType type);

    // ---- S2P file (QXDSOAPI_S2p.cpp) --------------------------------------------------
    // Writes the S21 map to resultsBase + "S2P/" + "ID-<run>-<time stamp>Aqui-<counter>.S2P";
    // false when the file cannot be opened, written or closed.
    bool SaveS2p(unsigned long long run, unsigned long long counter);

    // ---- TDR impedance (QXDSOAPI_Tdr.cpp) ---------------------------------------------
    enum InputConfiguration : int {
        SINGLE_ENDED = 0,  // 50 ohm, limit 250 ohm, half-step correction
        DIFFERENTIAL = 1,  // every other value: 100 ohm, limit 500 ohm
    };
    struct qxtdrParams {
        int singleEnded;      // nonzero: single-ended conversion
        int requestedStart;   // first sample of the profile in the raw record
        int smoothingWindow;  // moving average over the raw record when above 1
    };
    // Gain and offset applied after the rotation of AlignTDRs on boards other than 7328.
    static constexpr double kTdrAlignGain = 1.0;
    static constexpr double kTdrAlignOffset = 0.0;
    // time[i] = i x time step (ps), distance[i] = time[i] x v x 0.3 / 2000 (m);
    // false when the time step is 0 (or an array is null, or n < 0).
    bool CalculateTdrXValues(int n, double velocity, double* times, double* distances);
    // Rotates a host TDR record right by 100 samples when its edges are few.
    void AlignTDRs(std::vector<double>& record);
    // Impedance (ohm) of every sample; empty when the level window is empty
    // or outside the record.
    std::vector<double> ConvertToOhms(std::vector<double> record, InputConfiguration configuration);
    // -1 outside TDR mode, 0 without a raw record, else the number of values written.
    int GetImpedance(qxtdrParams params, double* voltages, double* impedances);

    // ---- S-parameter calibration and measurement (QXDSOAPI_Sparam.cpp) ------------------
    bool InitializeSparamCalibration(QXDSO::SPARAM::CalEquations equations, QXDSO::SPARAM::CALTYPE type,
                                     int averages, QXDSO::SPARAM::PinMapping pins, double maximumGHz);
    bool InitializeSparamCalibration(QXDSO::SPARAM::CalKit kit, QXDSO::SPARAM::CALTYPE type, int averages,
                                     QXDSO::SPARAM::PinMapping pins, double maximumGHz);
    bool StartSparamCalibration(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::REFERENCE reference);
    // False on a singular system (the message still goes to standard error).
    bool ApplySparamCalibration(QXDSO::SPARAM::CalCoef& coefficients);
    // Host records: no board traffic; a pin at or beyond the number of
    // records, or a record shorter than the record length, gives false.
    bool MeasureSparam(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::CalCoef coefficients,
                       QXDSO::SPARAM::PinMapping pins, int averages, QXDSO::SPARAM::SparamData& out,
                       std::vector<std::vector<double>> records);
    // {-1.0} stands for the calibration grid; true when the first value is the frequency step.
    bool ValidateConfigurationSparam(std::vector<double> frequencies);
    QXDSO::SPARAM::CalibrationSettings GetSparamCalibrationSettings();
    bool GetSparamIsInitialized();

    // =================================================================================
    // Members, by group, in construction order.

    // connection: the address text is emptied first, before any engine
    std::string addressText;

    // engines 1 and 2, and the configuration image
    TDECQPARAMS tdecqParams;
    ConfigurationParams configuration;
    IEEE_Measurement_Method ieeeMeasurement;
    ConnectionManager connectionManager;
    EyeMeasurements eyeMeasurements;
    PatternMeasurements patternMeasurements;
    FrequencyMeasurements frequencyMeasurements;
    TIAA tiaa;
    EyeMask eyeMask;
    MathFunctions mathFunctions;
    Filters filters;
    PRBS prbs;
    SparamMeasurements sparamMeasurements;
    QXDSO::Si5326V3 si5326;

    // connection
    QXDSO::ConnectionParams connectionParams;  // empty address, type -1, not optical, no playback
    bool socBoard = false;
    bool optical = false;
    int wavelength = 0;  // nm
    std::vector<std::string> playbackFiles;

    // clock and sampling
    double samplingFrequency = 69.097222;  // MHz
    bool samplingFrequencyValid = false;
    double clockFrequency = 156.25;  // MHz
    double synthInputA = 50.0;       // MHz
    double synthOutputA = 250.0;     // MHz
    int clockDivider = 2;
    int recordLength = 16384;
    int captureRecordLength = 0;  // samples of one capture, as the configuration laid them out
    int channelCopy = 0;
    int si5326Addresses[45] = {};
    int si5326Values[45] = {};
    int si5326Dividers[5] = {};

    // capture options
    CAPTUREOPTIONS captureOptions = {false, false};

    // board pass-through
    double measuredAop = 0;      // microwatts, last GetMeasuredAOP
    double measuredAopDbm = 0;   // dBm
    bool samplingLock = false;   // last lock test of a capture
    std::string inputLine;       // last line ReadDoubleValue took
    double inputValue = 0;

    // calibration
    bool calibrationRead = false;
    std::string bandwidthFolder = "BANDWIDTH_KW19";
    std::string lowGainFolder = "Low_TIA_GAIN";
    std::string highGainFolder = "High_TIA_GAIN";
    std::string thirdGainFolder = "Third_TIA_GAIN";

    // signal state
    int currentCoding = NRZ;
    double totalJitterBer = 0.001;
    bool activePatternProcessing = false;

    // sample record
    std::vector<double> eyeTime;          // 2n, unit intervals; entry n + i = entry i + 1
    std::vector<double> patternPhase;     // n, 0 <= p < 1
    std::vector<double> voltage;          // 2n, entry n + i repeats entry i
    std::vector<double> captureTimeBase;  // copy of the phases made with the time base
    std::vector<double> rawVoltage;       // before any conditioning
    std::vector<double> rawPatternPhase;
    std::vector<double> qamRecords[4];    // the four I/Q streams of codings 3 and 4
    int currentChannel = 0;               // channel of the running acquisition
    bool channelLocks[ConnectionManager::kMaxChannels] = {};  // pattern lock of each channel's last capture
    std::vector<double> channelRecords[ConnectionManager::kMaxChannels];  // CaptureData's records
    bool dataCaptured = false;            // CaptureData got past the connection

    // time base (microseconds)
    double samplePeriod = 0;    // Ts = 1 / fs
    double unitInterval = 0;    // 1 / (1000 R)
    double uiFraction = 0;      // frac(Ts / UI)
    double patternPeriod = 0;   // N x UI
    double phaseStep = 0;       // c = frac(Ts / Tp)
    double lastPhase = 0;       // i x c of the last sample computed
    unsigned timeBaseCounter = 0;

    // wander: one crossing (UI) per tracking window and the last one again
    std::vector<double> windowCrossings;
    int windowCount = 0;
    double windowCrossingMin = 0;
    double windowCrossingMax = 0;
    double crossingTime = 0;   // UI, crossing of the short eye
    double crossingLevel = 0;  // volts
    int eyeAnalysisLength = 8192;

    // alignment and persistence
    std::string cleanReference;
    std::string cleanReferenceFolder;  // folder of the pattern text file (no setter)
    std::string cleanReferenceName;    // its name without extension (no setter)
    std::vector<double> persistEyeTime;
    std::vector<double> persistVolts;   // index for index with persistEyeTime
    std::vector<double> persistPhase;   // half as many entries after a merge
    int persistencePoints = 0;          // 0 or less: persistence off
    int persistedAcquisitions = 0;
    std::minstd_rand persistenceRandom;  // positions the thinning drops

    // kernels
    std::vector<double> gaussianKernel;
    std::vector<double> tdrReference;
    std::vector<double> tdrKernel;
    std::vector<double> sircHighGain;
    std::vector<double> sircLowGain;
    std::vector<double> sircThirdLevel;

    // TDR
    int tdrWindowBounds[3] = {1200, 200, 1600};  // samples
    int tdrWindowTimes[3] = {1200, 200, 1600};   // ps
    double tdrTimeStep = 0;                      // ps

    // measurement settings (the levels, level window and target BER live in
    // the configuration; totalJitterBer is the working copy)
    double maskCoordinates[13] = {};  // passed unchanged to the eye mask
    double maskStartMargin = 0.0;     // percent, where the margin search starts
    double maskFixedMargin = 0.0;     // percent, the fixed test margin
    std::string riseTimeSequence;     // pattern symbols at which rise times are measured
    std::string fallTimeSequence;
    double vmaWindowFraction = 0.0;

    // measurement control
    ActivationParams selected;
    ActivationParams requested;  // one-shot block of the on-demand getters
    MeasurementResults results;
    _PatternMainPoints patternMainPoints;
    _MatrixMainPoints locatedEye;

    // measurement histories
    std::array<std::vector<double>, HISTORY_DOUBLE_COUNT> histories;
    // The display's statistics of each history, following it as it grows.
    std::array<RunningStatistics, HISTORY_DOUBLE_COUNT> displayStatistics;
    std::vector<int> failingPointsHistory;

    // filter chain
    std::vector<std::string> filterConfigurationLines;

    // S21
    std::vector<double> s21Reference;                // combined component filter, one tap per file line
    std::map<double, std::complex<double>> s21;      // Hz -> S21 of the last computation
    std::map<double, double> s21UpperMask;           // GHz -> dB
    std::map<double, double> s21LowerMask;           // GHz -> dB, the same frequencies as the upper mask
    double sparamMinimumFrequency = 50000000.0;      // Hz, lower band bound of every reference division
    int normalisationPoint = 5;                      // S21 point scaled by the optional normalisation
    double s21MinimumFrequency = 50000000.0;         // Hz; with the maximum 0 the band is empty
    double s21MaximumFrequency = 0.0;                // Hz
    bool s21AssumeIdeal = false;
    bool s2pOutput = false;
    bool s21Switches[3] = {false, false, false};     // arguments 3, 4 and 6 of ConfigureS21, read by nothing
    // Touchstone header lines, dated with the time stamp of construction.
    std::string s2pHeader;
    std::string s2pFilePath;                         // the last S2P file written
    QXDSO::SPARAM::CalibrationSettings sparamCalibration;

    // output settings
    std::string configurationBase = "./";
    std::string resultsBase = "./";
    bool statisticsFileSwitch = false;
    bool dataFileSwitch = false;
    bool consoleResults = false;
    bool consoleEye = false;
    double qamExportPeriods = 0.0;
    // The board serial number of the QAM waveform files, read on the first
    // data files of a connection (UpdateConnectionParams forgets it).
    struct DataFileSerial {
        bool known = false;
        unsigned long long value = 0;
    } dataFileSerial;
    std::string statisticsFileName = "Statistics.csv";
    std::string statisticsFolder = "Statistics/";
    std::string eyeDataFolder = "EyeData/";
    std::string patternDataFolder = "PatternData/";
    std::string qamDataFolder = "QAMDcaData/";
    std::string s2pFolder = "S2P/";
    std::string currentFilePath;  // the last file a writer opened

    // counters
    int iterationCount = 0;  // of the last capture-and-measure call
    uint64_t runCounter = 0;
    uint64_t fileCounter = 0;
    int acquisitionCounter = 0;

    // streams: output 0 is the statistics file, output 1 the data file of
    // the waveform writers and output 5 the clock-plan writer; input 0 is the
    // clock-plan reader
    std::ofstream outputFiles[6];
    std::ifstream inputFiles[6];
    std::stringstream planName;
    char lineBuffer[100] = {};
    char* lineEnd = lineBuffer;

private:
    // Offline record arrays: true when n > 0, 2n fits an int and none of the
    // arrays is null.
    static bool ValidRecordArrays(int n, std::initializer_list<const double*> arrays);
    // The caller's record replaces voltages, pattern phases and eye times (in
    // this order; a null array leaves its vector alone) and the record length
    // becomes n. The voltages are stored before the optical attenuator with
    // removeAttenuation. With locate the eye is located again on it and its
    // levels and crossing are measured (RelocateOnRecord); false when that is
    // refused.
    bool LoadRecordArrays(int n, const double* eyeTimes, const double* voltages, const double* phases,
                          bool locate, bool removeAttenuation = false);
    // updateData and MeasureLevelsAndCrossing on the first n samples of the
    // working record; false, with nothing done, when the object holds no
    // Gaussian kernel.
    bool RelocateOnRecord(int n);
    // Requests the flags in the requested block after ClearAllFlags and runs
    // the dispatcher on it.
    bool RunRequested(std::initializer_list<bool ActivationParams::*> flags);
    // One offline measurement: refuses a bad count or a null array among
    // those given (a null eye-time or phase array is then simply not loaded),
    // loads the record, runs the flags and, when the dispatcher succeeds,
    // writes the given results to out[0], out[1], ...
    bool MeasureOffline(int n, const double* eyeTimes, const double* voltages, const double* phases, bool locate,
                        bool removeAttenuation, std::initializer_list<bool ActivationParams::*> flags, double* out,
                        std::initializer_list<double MeasurementResults::*> values);
    // The eye height or width by the offline arrays: the plain value for a
    // BER not above 0, else the value by BER with the BER as both target
    // copies; false for a BER above 1.
    bool MeasureByTargetBer(double* eyeTimes, double* voltages, double* phases, int n, double* out, double ber,
                            bool skipUpdate, bool ActivationParams::*plainFlag, double MeasurementResults::*plain,
                            bool ActivationParams::*byBerFlag, double MeasurementResults::*byBer);
    // The level mismatch of the levels held into out (RLM, level-spacing
    // ratio, unclamped); false when the dispatcher fails.
    bool MeasurePam4Rlm(double* out);
    // The transition time on the record held (n samples).
    double TransitionTime120E(int n, bool filter);
    enum class ResultsVariant { Average, Minimum, Maximum, Deviation, Latest };
    std::string ResultsText(ResultsVariant variant);
    void DrawConsoleEye();
    // Opens the connection, runs work and disconnects on every path; failure
    // when the connection cannot be opened or work throws.
    template <typename T, typename F>
    T Connected(T failure, F work) {
        try {
            if (!OpenConnection()) {
                connectionManager.Disconnect();
                return failure;
            }
            T result = work();
            connectionManager.Disconnect();
            return result;
        } catch (...) {
            connectionManager.Disconnect();
            return failure;
        }
    }
    // Opens the connection for the calibration store (not in playback), runs
    // work and disconnects (ConnectionManager::WithCalibrationStore).
    bool OnCalibrationStore(bool freshImage, const std::function<bool()>& work);
    static bool ValidChannel(int channel) { return channel >= 0 && channel < ConnectionManager::kMaxChannels; }
    static bool ValidGainMode(E_TIA_GAIN_MODE mode) { return mode >= TIA_GAIN_HIGH && mode <= TIA_GAIN_THIRD; }
    // A frequency the planning and the configuration may use: finite and above 0.
    static bool UsableFrequency(double f) { return std::isfinite(f) && f > 0; }
    // The sampling frequency of the playback file (QXDSOAPI_Configure.cpp):
    // the line after "[SAMPLINGFREQUENCY]" within the first 45 lines.
    void ReadPlaybackSamplingFrequency();
    // The five in/out values of a configuration.
    void WriteBack(double* io) const;
    // Clock planning steps (QXDSOAPI_ClockPlan.cpp). PlanSamplingClock runs
    // on the open connection and is false when no usable plan came about.
    bool PlanSamplingClock();
    // Line 1 and the 45 pairs of the open plan reader; false (members
    // untouched) unless Fs is finite and above 0 and all pairs are well formed.
    bool ReadClockPlan();
    // The plan file under a temporary name, then renamed to `name`.
    void WriteClockPlan(const std::string& name);
    void WriteSi5326Plan();
    // The Si534x divisor search; updates the record length, returns Fs (MHz).
    double SearchSi534xSampling();

    // Optical power of a channel (microwatts) with the calibration pair the
    // range flag picks; the board manager may flip the flag.
    double ReadChannelPower(int channel, bool& range);
    // The board manager's TIA gain decision for a channel at power p.
    void ControlTiaGainOf(int channel, double p, E_TIA_GAIN_MODE& mode);

    // The period working copy: the first N x S voltages. False (w untouched)
    // when N x S is not positive, overflows an int or exceeds the voltages.
    bool PeriodWorkingCopy(std::vector<double>& w) const;
    // Voltages := w followed by a second copy of w.
    void PeriodWriteBack(const std::vector<double>& w);
    // Brings y to the largest whole number of pattern periods in place (x
    // and t are the time axes handed to the resampler) and returns the length
    // change; 0 when y is already whole or cannot be resampled. A result is
    // mapped back with ChangeRecordLength(result, x, t, -delta).
    int ResampleToWholePeriods(std::vector<double>& y, const std::vector<double>& x, const std::vector<double>& t);
    // Changes the length of y by delta samples with the eye engine's
    // band-limited resampling (spectrum zero-padded when delta > 0).
    void ChangeRecordLength(std::vector<double>& y, std::vector<double> x, const std::vector<double>& t,
                            int delta);
    // 512 x record factor, truncated and saturated to an int.
    int LengthOfRecordFactor() const;

    // Letters, digits, '.', '-' and '_' only, and neither "." nor ".."
    // (QXDSOAPI_Sirc.cpp).
    static bool PlainPathComponent(const std::string& name);
    // The device folder of the calibration files: false when the address of
    // the connection record is not one plain path component.
    bool DeviceFolder(std::string& folder) const;
    // The kernel of a TIA gain mode; null for a mode other than 0, 1, 2.
    std::vector<double>* SircKernel(int mode);

    // Alignment helpers (QXDSOAPI_Accumulate.cpp): the record's Gaussian
    // kernel rebuilt for n samples when its length differs; the lock of a
    // LOCKCHECKSTATE (0 from the data, 1 locked, any other not locked); the
    // alignment of n samples to the ideal pattern (locked) or of the eye
    // alone, returning the lock.
    void RefreshGaussianKernel(int n);
    // Builds the 80 GHz Gaussian kernel of n points for the configured rate
    // and samples per UI, whatever is held.
    void BuildGaussianKernel(int n);
    bool LockFromState(LOCKCHECKSTATE lockState, const std::vector<double>& phase, const std::vector<double>& volts);
    bool AlignAcquisition(LOCKCHECKSTATE lockState, std::vector<double>& eye, std::vector<double>& volts,
                          std::vector<double>& phase, int n);

    // The eye engine, extremes and located eye on n samples of the record
    // members, then levels, crossing and the pattern engine; false when top or
    // zero level is NaN (QXDSOAPI_Accumulate.cpp).
    bool InitializeOnRecord(int n, bool locked);
    // The record members := copies of the three vectors (none of a member itself).
    void AdoptRecord(const std::vector<double>& eye, const std::vector<double>& volts,
                     const std::vector<double>& phase);

    // Capture helpers (QXDSOAPI_Capture.cpp): argument check, the board's
    // channel count (at most 8), and the single-channel capture of the
    // record's voltages with a fresh time base on phase and eye.
    bool CaptureArgumentsValid(int channel, int n);
    // n samples per channel are no more than the source of a capture can
    // deliver (the board's record limit, the playback reader's record);
    // checked before anything is sized for n.
    bool WithinCaptureLimit(int n) const;
    int BoardChannels();
    // An input channel of the board: 0..7, and below the channel count of a
    // live board whose settings are known.
    bool BoardHasChannel(int channel);
    bool CaptureChannel(int channel, int n, std::vector<double>& phase, std::vector<double>& eye, bool captureByte,
                        int averagingCount, bool fastRead, bool extendedCapture);
    // The same capture without clearing anything.
    bool AcquireRecord(int channel, int n, std::vector<double>& phase, std::vector<double>& eye, bool captureByte,
                       int averagingCount, bool fastRead, bool extendedCapture);

    // Capture-and-measure helpers (QXDSOAPI_CaptureMeasure.cpp). The device
    // part of the statistics file name; false when it is not plain.
    bool StatisticsDevicePart(std::string& part) const;
    // Passes of an iteration for p persistence points.
    int PassesPerIteration(int points) const;
    // One iteration of n-sample passes; false when a capture failed.
    bool MeasureIteration(int channel, int passes, int n);
    // Wander, lock, pattern time base, reference receiver, SIRC, TDECQ
    // equaliser, filter chain and S21 of the acquisition just captured.
    void ConditionAcquisition(int channel);
    // Reset of the conditioned record to its raw copy before the pattern
    // time base; set by nothing.
    bool rawDataReset = false;
    // Clears results and statistics, record length := n, and captures every
    // channel of the board into y.
    bool CaptureAllChannels(int n, std::vector<double>* y, bool f1, int averaging, bool f2, bool f3);
    // GetSilabLock(true) on the open connection, kept in samplingLock.
    bool SamplingClockLocked();
    // Channels of the array forms: the board's count, 4 before a board id is read.
    int ArrayChannels();

    // Refreshes the time-base members; false when fs, R or N is not finite
    // and positive (the members are then 0).
    bool RefreshTimeBase();
    // Record length bounded by what the record vectors hold (n phases, 2n
    // eye times and voltages).
    int MeasuredRecordLength() const;
    // Top and base, levels (with the extinction-ratio correction), crossing
    // and the pattern engine on the working record of n samples, against
    // locatedEye. False when top or zero level is NaN: the crossing and the
    // pattern decoding are then skipped, the pattern engine still prepared.
    bool MeasureLevelsAndCrossing(int n);
    // Dispatcher steps of the PAM4 and optical measurements.
    void MeasureOuterOmaAndTdecq(const ActivationParams& flags);
    void MeasurePam4LevelMismatch();
    void MeasurePam4EyeSkew();
    void MeasureAverageOpticalPower();
    void MeasureOmaAndExtinctionRatio();
    // SNDR and steady-state voltage from one linear fit of the record.
    void MeasureSndrAndSteadyStateVoltage(bool sndr, bool steadyStateVoltage);
    // The steps of DoRequiredMeasurements, in order.
    void RunMeasurementSteps(const ActivationParams& flags);
    // Pattern steps of the dispatcher: time-interval-error jitter (PAM4
    // widths by BER), noise decomposition (PAM4 heights by BER), the pattern
    // transitions, emphasis, VMA, debug BER, THD and PRBS validation of the
    // two-level codings, and the IQ delays of the QAM records.
    void MeasureTieJitter(bool fourLevel, double ui);
    void MeasureNoiseDecomposition(bool fourLevel);
    void MeasurePatternTransitions(const ActivationParams& flags, double ui, bool isOptical);
    void MeasureIqDelays();
    // Mask test at the fixed margin, or with search the margin search, on n
    // samples of the record, relative to the levels or in absolute
    // coordinates; then the hit ratio.
    void MeasureMask(bool search, bool relative, int n);

    // Clears both blocks, requests the flags and runs the dispatcher once.
    void MeasureOnDemand(const std::vector<int>& flags);
    double OnDemand(double MeasurementResults::*field, const std::vector<int>& flags);
};
