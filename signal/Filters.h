#pragma once
// The filter library: reference-receiver filters (Gaussian, Bessel-Thomson,
// the Gaussian kernel of the TDR path), smoothing, CTLE, DFE and FFE design,
// the normalising filter, the Touchstone reader and S-parameter impulse
// responses, jitter and noise de-embedding, total-noise measurement and the
// calibration filters.
//
// Each group of operations lives in its own source file:
//   Filters_ReferenceReceivers.cpp  class members, Gaussian / Bessel-Thomson / TDR filters
//   Filters_Smoothing.cpp           moving averages, spectrum smoothing, polynomial fit, interpolation
//   Filters_Ctle.cpp                CTLE responses
//   Filters_Dfe.cpp                 decision-feedback equaliser
//   Filters_Ffe.cpp                 feed-forward equaliser and normalising filter
//   Filters_Touchstone.cpp          Touchstone reader and mixed-mode conversion
//   Filters_SparamImpulse.cpp       S-parameter impulse responses
//   Filters_JitterDeembedding.cpp   jitter and noise de-embedding
//   Filters_TotalNoise.cpp          total noise and noise preservation
//   Filters_Calibration.cpp         SIRC calibration filter

#include <complex>
#include <map>
#include <string>
#include <vector>

#include "signal/JitterDeembeddingPARAMS.h"
#include "signal/MathFunctions.h"
#include "signal/PRBS.h"

class Filters {
public:
    // How a pair of numbers of a Touchstone data line is read.
    enum AmplitudeFormat : int { DB = 0, MA = 1, RI = 2 };
    // How the four ports of a four-port file pair up into differential ports.
    enum PortOrderS4P : int { PortOrder12_34 = 0, PortOrder13_24 = 1 };

    using SparamMap = std::map<double, std::complex<double>>;

    Filters();
    virtual ~Filters();

    // ---- Reference receivers and their numeric helpers --------------------------
    static double GetGaussianFilterValue(double frequencyHz, double bandwidthGHz);
    static std::complex<double> ComplexConjugate(std::complex<double> value);
    // n! in 32-bit arithmetic; -1 for negative n.
    static int Factorial(int n);
    // Coefficient of s^k of the Bessel polynomial of the given order.
    static double bTFactor(int order, int k);
    // Normalised angular cutoff of the Bessel-Thomson response of that order.
    static double GetDefaultCutoff(int order, bool halfAmplitude);
    static void ApplyGaussianFilter(std::vector<double>* samples, double rateGBd, double bandwidthGHz,
                                    int samplesPerUI);
    static std::vector<double> GetGaussianFilter(double rateGBd, double bandwidthGHz, int samplesPerUI, int n,
                                                 bool withFloor, double floorValue, double floorStartGHz);
    static void TdrGaussFilter(int n, double samplePeriod, double bandwidthHz, std::vector<double>& kernel);
    static std::complex<double> BesselThomson4thPolyomial(std::complex<double> s);
    // New heap array of frequencies.size() values; the caller releases it with delete[].
    static std::complex<double>* BesselThomson4th(std::vector<double> frequencies, double bandwidth);
    static void BesselThomson4th(std::vector<double>* samples, std::vector<double> frequencies, double bandwidth);
    // New heap array of frequencies.size() values; the caller releases it with delete[].
    static std::complex<double>* BesselThomson4th_corrected(std::vector<double> frequencies, double fromBandwidth,
                                                             double toBandwidth);
    static std::vector<double> GetBesselThomsonFrequencyDomainFilter(double rateGBd, double samplePeriod, int order,
                                                                     double bandwidthPercent, bool halfAmplitude,
                                                                     int n, bool withFloor, int floorPercent);

    // ---- Smoothing, interpolation and polynomial fit -----------------------------
    static void MovingAverageSmoothing(std::vector<double>* samples, int window);
    static void ApplySmoothing_nonCircular(std::vector<double>* samples, int window);
    static void SmoothFilter(std::vector<std::complex<double>>& spectrum, double thresholdDb, double magnitudeLimit);
    std::vector<double> Polyfit(std::vector<double> x, std::vector<double> y, int degree);
    static void Interpolate(double* x, double* y, double* xi, double* yiOut, int n, int ni);

    // ---- CTLE filters ----------------------------------------------------------
    static std::vector<double> GetCTLEFilter_IEEE802_3bs(double rateGBd, double samplesPerUI, double peakingDb,
                                                         double dcGain, double pole1GHz, double pole2GHz,
                                                         double zero1GHz, double pole3GHz, double zero2GHz);
    static std::vector<double> GetCTLEFilter_IEEE802_3bs(double rateGBd, double samplesPerUI, double peakingDb);
    static std::vector<double> GetCTLEFilter(double rateGBd, double samplesPerUI, double peakingDb);
    std::vector<double> GetCTLEFilter_HDMI_2_0(double rateGBd, double samplesPerUI, int n);
    static std::vector<double> GetCTLEFilter_HDMI_2_1(double rateGBd, double samplesPerUI, double setting);

    // ---- Decision-feedback equaliser -------------------------------------------
    std::vector<double> ApplyDfe(std::vector<double> waveform, int patternLength, int samplesPerUI, double rateGBd,
                                 double clockDelayPs, std::vector<double> taps, E_SIGNAL_CODING coding, bool doubledQ,
                                 bool useGivenTaps);
    std::vector<double> GetApplyDfe(std::vector<double> waveform, int patternLength, int samplesPerUI,
                                    double rateGBd, double& clockDelayPs, std::vector<double>& taps,
                                    E_SIGNAL_CODING coding, bool useGivenTaps);

    // ---- Feed-forward equaliser and normalising filter ---------------------------
    std::vector<double> GenerateFFEAutomaticCoefficients(std::vector<double> waveform, double rateGBd,
                                                         int patternLength, int samplesPerUI, int nTaps,
                                                         int tapsPerUI, E_SIGNAL_CODING coding, bool doubledQ,
                                                         bool narrowDelaySearch, double bandwidthGHz);
    std::vector<double> GetFFEAutomaticCoefficients(std::vector<double> waveform, double rateGBd, int patternLength,
                                                    int samplesPerUI, int nTaps, int tapsPerUI,
                                                    E_SIGNAL_CODING coding, bool doubledQ);
    // Taps spaced `spacing` samples apart as a sample-rate kernel: each tap
    // followed by spacing - 1 zeros (none for a spacing below 2).
    static std::vector<double> SpreadTaps(const std::vector<double>& taps, int spacing);
    std::vector<double> GenerateNormalizingFilter(std::vector<double> waveform, std::vector<double> timeAxis,
                                                  double rateGBd, int samplesPerUI, int patternLength,
                                                  double targetAmplitude, E_SIGNAL_CODING coding,
                                                  std::string patternSymbols, bool useGivenPattern, bool doubledQ,
                                                  bool halfAmplitude, bool withFloorAndNoise, int floorPercent);

    // ---- Touchstone reader -----------------------------------------------------
    // The int and the double are accepted and not used.
    static SparamMap loadSparamFile(std::string path, PortOrderS4P portOrder, int unusedInt, double unusedDouble);
    static std::complex<double> ReadAmplitude(AmplitudeFormat format, double a, double b);
    static std::complex<double> ReadMA(double magnitude, double angleDeg, bool magnitudeInDb);
    static std::complex<double> ReadDB(double magnitudeDb, double angleDeg);
    static std::complex<double> ReadRI(double re, double im);
    static void convertFromSingleEndedToMixedMode(SparamMap& out, std::vector<std::complex<double>> values,
                                                  std::vector<double> frequencies, PortOrderS4P portOrder);

    // ---- S-parameter impulse responses ---------------------------------------------
    // Throws a pointer to a new std::exception when the inverse transform fails.
    static std::vector<double> ConvertSparamFilterDataToImpulseResponse(double rateGBd, int n, int symbols,
                                                                        SparamMap sparams, bool invert,
                                                                        int smoothingThresholdDb,
                                                                        int smoothingMagnitudeLimit,
                                                                        bool unusedFlag, int unusedValue);
    static std::vector<double> ProcessImpulseResponse(std::vector<double> response, std::vector<double> kernel,
                                                      int n);

    // ---- Jitter and noise de-embedding -------------------------------------------
    static double ReturnXinPs(double x, double rateGBd, double patternLength, bool xInUI);
    static void InsertJitter(double rjFs, double rateGBd, double patternLength, std::vector<double> waveform,
                             std::vector<double>& out);
    static double ProcessScopeSamplesForTIE(JitterDeembeddingPARAMS params, std::vector<double> times,
                                            std::vector<double> samples, std::vector<double> reference);
    void RemoveIntrinsicJitterProcess(std::vector<double> times, std::vector<double> records,
                                      std::vector<double>& out, JitterDeembeddingPARAMS params,
                                      double captureBlocks, bool rjFromMeasurement);
    static void Remove_PJ(std::vector<double>* samples, int patternLength, int blocks, double symbolRateGBd,
                          double strobeMHz);
    static int MTestFrequency_to_BinInBand(int bin, int n);

    // ---- Total noise and noise preservation ---------------------------------------
    double MeasureTotalNoise(std::vector<double> reference, std::vector<double> measured, double symbolRateGBd,
                             int patternLength, int samplesPerUI, E_SIGNAL_CODING coding, bool doubledQ);
    std::vector<double> preserveNoise(int n, std::vector<double> kernel, double symbolRateGBd, int samplesPerUI,
                                      int floorPercent);

    // ---- Calibration filters -------------------------------------------------------
    std::vector<double> GenerateSircFilter_BasedOnDCA(std::string responsePath, std::string referencePath,
                                                      double rateGBd, double patternLength, double samplesPerUI,
                                                      double bandwidthPercent, E_SIGNAL_CODING coding);
    double generateOMACorrectionFactor(std::string pattern, bool flag1, int value1, int value2,
                                       E_SIGNAL_CODING coding, std::vector<double> samples, bool flag2);

    // ---- Members -------------------------------------------------------------------
    std::string lowTiaGainFolder;
    std::string highTiaGainFolder;
    std::string thirdLevelTiaGainFolder;
    std::string dcaFolder;
    std::string noiseCalibrationFolder;
    std::string totalNoiseCalibrationFolder;
    double dcaBesselThomsonBandwidth;  // Hz
    double dcaSymbolRate;              // symbols per second
    int dcaRecordFactor;               // blocks of 512 samples per pattern period
    int dcaPatternLength;              // symbols
    MathFunctions mathFunctions;
    PRBS prbs;
};

// Removes every blank, comma and tab and returns the remaining characters
// one per element.
std::vector<std::string> removeSpecialEntries(std::string text);
