// Applying a configuration: ConfigureDSO packs its arguments into the
// configuration image and Configure prepares everything an acquisition needs
// (calibration, record length, sampling frequency, bandwidth, kernels, TDR
// and TDECQ settings).

#include "scope/api/QXDSOAPI.h"
#include "signal/NumberText.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kPlaybackHeaderLines = 45;
constexpr int kBandwidthWord = 0x800;
constexpr int kRevisionTiPll = 11;
constexpr double kTdrBandwidthHz = 1e11;
constexpr double kTdecqTargetSer = 0.00048;
constexpr double kDefaultSynthInputA = 50.0;
constexpr double kDefaultSynthOutputA = 250.0;

}  // namespace

bool QXDSOAPI::ConfigureDSO(double dataRate, double recordFactor, int patternLength, bool wanderCorrection,
                            bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock,
                            double nrzWindowStart, double nrzWindowEnd, bool samplingPlan, int auxiliarySampling,
                            double compensationOffset, double totalJitterTargetBer, double scopeRandomJitter,
                            double deterministicJitterScale, double randomJitterScale, bool periodicJitterRemoval,
                            int levelWindow, double& samplingFrequency, E_SIGNAL_CODING coding,
                            int eyeAnalysisSetting, int samplesPerUi, bool aopRange, double& synthInputA,
                            double& synthOutputA, double& clockFrequency, double& samplingFrequency2,
                            int inputChannel, double scopeNoise, bool aopThresholdSwitch,
                            double aopDetectionThreshold, bool besselThomson, double besselThomsonFactor,
                            bool tiaDetectionThresholds, double tiaGainThreshold1, bool highTiaGain, bool sirc,
                            double sircBandwidth, bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                            double erCorrectionFactor, double bandwidthSelectionRate) {
    if (synthInputA == 0.0) synthInputA = kDefaultSynthInputA;
    if (synthOutputA == 0.0) synthOutputA = kDefaultSynthOutputA;
    if (clockFrequency == 0.0) clockFrequency = referenceClock;
    if (samplingFrequency2 == 0.0) samplingFrequency2 = samplingFrequency;

    ConfigurationParams& c = configuration;
    c.dataRate = dataRate;
    c.recordFactor = recordFactor;
    c.patternLength = patternLength;
    c.wanderCorrection = wanderCorrection;
    c.patternProcessing = patternProcessing;
    c.clockMode = clockMode;
    c.referenceClock = referenceClock;
    c.nrzWindowStart = nrzWindowStart;
    c.nrzWindowEnd = nrzWindowEnd;
    c.samplingPlan = samplingPlan;
    c.auxiliarySampling = auxiliarySampling;
    c.compensationOffset = compensationOffset;
    c.totalJitterTargetBer = totalJitterTargetBer;
    c.scopeRandomJitter = scopeRandomJitter;
    c.deterministicJitterScale = deterministicJitterScale;
    c.randomJitterScale = randomJitterScale;
    c.periodicJitterRemoval = periodicJitterRemoval;
    c.levelWindow = levelWindow;
    c.signalCoding = coding;
    c.eyeAnalysisSetting = eyeAnalysisSetting;
    c.samplesPerUi = samplesPerUi;
    c.aopRange = aopRange;
    c.inputChannel = inputChannel;
    c.scopeNoise = scopeNoise;
    c.aopThresholdSwitch = aopThresholdSwitch;
    c.aopDetectionThreshold = aopDetectionThreshold;
    c.besselThomson = besselThomson;
    c.besselThomsonFactor = besselThomsonFactor;
    c.tiaDetectionThresholds = tiaDetectionThresholds;
    c.tiaGainThreshold1 = tiaGainThreshold1;
    c.tiaGainMode = highTiaGain ? TIA_GAIN_HIGH : TIA_GAIN_LOW;
    c.sirc = sirc;
    c.sircBandwidth = sircBandwidth;
    c.tdecqEqualizer = tdecqEqualizer;
    c.jitterDeembedding = jitterDeembedding;
    c.erCorrection = erCorrection;
    c.erCorrectionFactor = erCorrectionFactor;
    c.tiPll = false;
    c.widePllBandwidth = BW_9;
    c.bandwidthSelectionRate = bandwidthSelectionRate;
    c.lockValidationOff = false;
    c.tiaGainCalMode = TIA_GAIN_CAL_TWO_LEVELS;
    c.tiaGainThreshold2 = -1.0;
    activePatternProcessing = patternProcessing;
    this->clockFrequency = referenceClock;

    double io[5] = {samplingFrequency, synthInputA, synthOutputA, clockFrequency, samplingFrequency2};
    const bool valid = Configure(configuration, io);
    samplingFrequency = io[0];
    synthInputA = io[1];
    synthOutputA = io[2];
    clockFrequency = io[3];
    samplingFrequency2 = io[4];
    return valid;
}

bool QXDSOAPI::ConfigureDSO(double dataRate, int recordFactor, int patternLength, bool wanderCorrection,
                            bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock,
                            double nrzWindowStart, double nrzWindowEnd, bool samplingPlan, int auxiliarySampling,
                            double compensationOffset, double totalJitterTargetBer, double scopeRandomJitter,
                            double deterministicJitterScale, double randomJitterScale, bool periodicJitterRemoval,
                            int levelWindow, double& samplingFrequency, E_SIGNAL_CODING coding,
                            int eyeAnalysisSetting, int samplesPerUi, bool aopRange, double& synthInputA,
                            double& synthOutputA, double& clockFrequency, double& samplingFrequency2,
                            int inputChannel, double scopeNoise, bool aopThresholdSwitch,
                            double aopDetectionThreshold, bool besselThomson, double besselThomsonFactor,
                            bool tiaDetectionThresholds, double tiaGainThreshold1, bool highTiaGain, bool sirc,
                            double sircBandwidth, bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                            double erCorrectionFactor, double bandwidthSelectionRate) {
    return ConfigureDSO(dataRate, static_cast<double>(recordFactor), patternLength, wanderCorrection,
                        patternProcessing, clockMode, referenceClock, nrzWindowStart, nrzWindowEnd, samplingPlan,
                        auxiliarySampling, compensationOffset, totalJitterTargetBer, scopeRandomJitter,
                        deterministicJitterScale, randomJitterScale, periodicJitterRemoval, levelWindow,
                        samplingFrequency, coding, eyeAnalysisSetting, samplesPerUi, aopRange, synthInputA,
                        synthOutputA, clockFrequency, samplingFrequency2, inputChannel, scopeNoise,
                        aopThresholdSwitch, aopDetectionThreshold, besselThomson, besselThomsonFactor,
                        tiaDetectionThresholds, tiaGainThreshold1, highTiaGain, sirc, sircBandwidth,
                        tdecqEqualizer, jitterDeembedding, erCorrection, erCorrectionFactor,
                        bandwidthSelectionRate);
}

bool QXDSOAPI::ConfigureDSO(double dataRate, double recordFactor, int patternLength, bool wanderCorrection,
                            bool patternProcessing, E_CLOCK_MODE clockMode, double referenceClock,
                            double nrzWindowStart, double nrzWindowEnd, bool samplingPlan, int auxiliarySampling,
                            double compensationOffset, double totalJitterTargetBer, double scopeRandomJitter,
                            double deterministicJitterScale, double randomJitterScale, bool periodicJitterRemoval,
                            int levelWindow, double& samplingFrequency, E_SIGNAL_CODING coding,
                            int eyeAnalysisSetting, int samplesPerUi, bool aopRange, int inputChannel,
                            double scopeNoise, bool aopThresholdSwitch, double aopDetectionThreshold,
                            bool besselThomson, double besselThomsonFactor, bool tiaDetectionThresholds,
                            double tiaGainThreshold1, bool highTiaGain, bool sirc, double sircBandwidth,
                            bool tdecqEqualizer, bool jitterDeembedding, bool erCorrection,
                            double erCorrectionFactor, double bandwidthSelectionRate) {
    double inputA = 0.0, outputA = 0.0, clock = 0.0, sampling = 0.0;
    return ConfigureDSO(dataRate, recordFactor, patternLength, wanderCorrection, patternProcessing, clockMode,
                        referenceClock, nrzWindowStart, nrzWindowEnd, samplingPlan, auxiliarySampling,
                        compensationOffset, totalJitterTargetBer, scopeRandomJitter, deterministicJitterScale,
                        randomJitterScale, periodicJitterRemoval, levelWindow, samplingFrequency, coding,
                        eyeAnalysisSetting, samplesPerUi, aopRange, inputA, outputA, clock, sampling, inputChannel,
                        scopeNoise, aopThresholdSwitch, aopDetectionThreshold, besselThomson, besselThomsonFactor,
                        tiaDetectionThresholds, tiaGainThreshold1, highTiaGain, sirc, sircBandwidth, tdecqEqualizer,
                        jitterDeembedding, erCorrection, erCorrectionFactor, bandwidthSelectionRate);
}

void QXDSOAPI::ReadPlaybackSamplingFrequency() {
    std::ifstream& reader = inputFiles[0];
    reader.close();
    reader.clear();
    Classic(reader).open(addressText);
    if (reader.is_open()) {
        for (int i = 0; i < kPlaybackHeaderLines; ++i) {
            std::string line;
            if (!ReadBufferedLine(reader, line)) break;
            if (line != "[SAMPLINGFREQUENCY]") continue;
            if (ReadBufferedLine(reader, line)) {
                double fs = 0;
                // A value that is no usable frequency counts as a missing line.
                if (ConnectionManager::ParseClassicDouble(line.c_str(), fs) && UsableFrequency(fs)) {
                    samplingFrequency = fs;
                }
            }
            break;
        }
    }
    reader.close();
    reader.clear();
}

bool QXDSOAPI::Configure(ConfigurationParams params, double* io) {
    try {
        if (io != nullptr) {
            if (io[1] == 0.0) io[1] = kDefaultSynthInputA;
            if (io[2] == 0.0) io[2] = kDefaultSynthOutputA;
            if (io[3] == 0.0) io[3] = params.referenceClock;
            if (io[4] == 0.0) io[4] = io[0];
        }
        configuration = params;
        ConfigurationParams& c = configuration;
        samplingFrequency = c.samplingPlan || io == nullptr ? c.referenceClock : io[0];
        clockFrequency = c.referenceClock;
        activePatternProcessing = c.patternProcessing;
        if (c.totalJitterTargetBer != 0.0) totalJitterBer = c.totalJitterTargetBer;
        currentCoding = c.signalCoding;
        connectionManager.signalCoding = c.signalCoding;
        eyeMeasurements.signalCoding = c.signalCoding;

        if (!calibrationRead) {
            // A live board's calibration comes over its own connection; in
            // playback only the files are read.
            const bool live = OpenConnection();
            connectionManager.ReadCalibValues(connectionParams.optical, connectionParams.wavelength, c.tiaGainMode,
                                              playbackFiles);
            if (live) connectionManager.Disconnect();
            calibrationRead = true;
        }
        UpdateDependentMeasurementActivations();

        channelCopy = c.inputChannel;
        samplingFrequencyValid = false;
        const double blocks = std::round(512.0 * c.recordFactor);
        if (!(blocks >= 1 && blocks <= INT_MAX) || c.patternLength <= 0) {
            // No record can be laid out: nothing is planned.
            return false;
        }
        recordLength = static_cast<int>(blocks);
        c.samplesPerUi = recordLength / c.patternLength;

        const bool playback = connectionParams.playback;
        if (playback || !c.samplingPlan) {
            // The address text names a playback file only in playback.
            if (playback) ReadPlaybackSamplingFrequency();
            samplingFrequencyValid = UsableFrequency(samplingFrequency);
        } else {
            if (connectionParams.optical) loadOptimizedBandwidth();
            switchBetweenTIPLL_DSPPLL(c.tiPll, connectionManager.boardRevision == kRevisionTiPll);
            SetClkDivider(&clockFrequency);
            configureSI();
            SetBW(c.inputChannel, kBandwidthWord);
            if (connectionParams.optical) {
                if (OpenConnection()) connectionManager.activateAop(c.aopRange);
                connectionManager.Disconnect();
            }
            if (!samplingFrequencyValid) {
                // The planning failed or could not connect: nothing after it
                // runs and the in/out values stay as they came in.
                return false;
            }
        }

        connectionManager.ConfigureCmaDeembedding(c.patternLength, c.dataRate, recordLength);
        if (!playback && (currentCoding == 3 || currentCoding == 4)) {
            connectionManager.ReadDeskewingValsForCMA(addressText);
        }

        int kernelLength = recordLength;
        if (c.patternProcessing) {
            if (c.sirc) {
                LoadSIRCFilter();
                GenerateSIRCFilter(c.dataRate, c.patternLength, c.samplesPerUi, c.sircBandwidth);
            }
            kernelLength = c.patternLength * c.samplesPerUi;
        }
        BuildGaussianKernel(kernelLength);

        cleanReference = prepareCleanReferenceForAlignmentAndPAM4Measurements(c.patternLength, false);

        if (c.measurementMode == 0) {
            if (tdrReference.empty()) ReadReferenceTDRFile();
            tdrTimeStep = 0;
            GetTimeBase(tdrTimeStep, c.patternLength, c.dataRate, recordLength);
            if (std::isfinite(tdrTimeStep) && tdrTimeStep > 0) {
                for (int i = 0; i < 3; ++i) {
                    const double bound = tdrWindowTimes[i] / tdrTimeStep;
                    tdrWindowBounds[i] = bound < INT_MAX ? static_cast<int>(bound) : INT_MAX;
                }
                if (tdrKernel.empty()) {
                    Filters::TdrGaussFilter(recordLength, tdrTimeStep * 1e-12, kTdrBandwidthHz, tdrKernel);
                }
            }
        }

        if (currentCoding == PAM4 && activePatternProcessing) {
            TDECQPARAMS& t = tdecqParams;
            t.symbolRate = c.dataRate;
            t.thresholdAdjust = false;
            t.scopeNoise = 0.0;
            t.noiseToRemove = 0.0;
            t.optionFlag = false;
            t.subtractNoise = false;
            t.configurationFlag = connectionParams.optical;
            t.useGivenSymbols = false;
            t.patternLength = c.patternLength;
            t.samplesPerUi = c.samplesPerUi;
            t.tapCount = 5;
            t.bandwidthFactor = c.sirc ? c.sircBandwidth / 100 : 0.75;
            t.symbolText = cleanReference;
            t.equalizerTaps.clear();
            t.doubledQPattern = c.doubledQPattern;
            t.targetSymbolErrorRatio = kTdecqTargetSer;
        }

        SetJitterDeembeddingParams();
        WriteBack(io);
        return samplingFrequencyValid;
    } catch (...) {
        connectionManager.Disconnect();
        samplingFrequencyValid = false;
        return false;
    }
}

void QXDSOAPI::WriteBack(double* io) const {
    if (io == nullptr) return;
    io[0] = samplingFrequency;
    io[1] = synthInputA;
    io[2] = synthOutputA;
    io[3] = clockFrequency;
    io[4] = samplingFrequency;
}
