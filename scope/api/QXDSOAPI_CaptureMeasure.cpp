// The capture-and-measure loop: for one channel, a number of iterations of
// one or more acquisitions each. Every locked acquisition is conditioned
// (wander, pattern time base, reference receiver, SIRC, TDECQ equaliser,
// filter chain, S21), aligned and accumulated; the dispatcher then runs once
// per iteration, followed by the optional files, the statistics display and
// the run statistics.

#include <algorithm>
#include <climits>
#include <cmath>

#include "scope/api/QXDSOAPI.h"
#include "scope/api/TextFunctions.h"
#include "signal/Convolution.h"
#include "signal/NumberText.h"

namespace {

// The file name without its folders.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool QXDSOAPI::CaptureAndMeasure(int channel, int iterations) { return CaptureAndMeasure(channel, iterations, 0); }

bool QXDSOAPI::StatisticsDevicePart(std::string& part) const {
    part = playbackFiles.empty() ? addressText : BaseName(playbackFiles.front());
    return PlainPathComponent(part);
}

int QXDSOAPI::PassesPerIteration(int points) const {
    const double perPass = 2.0 * (512.0 * configuration.recordFactor - 2.0);
    if (points <= 0 || !(perPass > 0.0)) {
        return 1;
    }
    // A record of barely more than two samples asks for very many passes: at
    // most the largest int.
    return static_cast<int>(std::min(std::ceil(static_cast<double>(points) / perPass), static_cast<double>(INT_MAX)));
}

bool QXDSOAPI::CaptureAndMeasure(int channel, int iterations, int points) {
    if (!ValidChannel(channel)) {
        return false;
    }
    std::string device;
    if (statisticsFileSwitch && !StatisticsDevicePart(device)) {
        return false;
    }
    std::ofstream& statistics = outputFiles[0];
    bool result = true;
    try {
        // Set-up.
        currentChannel = channel;
        if (!samplingFrequencyValid && playbackFiles.empty() && configuration.samplingPlan) {
            configureSI();
        }
        if (!samplingFrequencyValid && playbackFiles.empty()) {
            return false;
        }
        samplingFrequencyValid = true;
        samplingLock = GetSilabLock(false);
        // The capture length of the configuration; the record length itself
        // follows the conditioned record of the last acquisition.
        const int n = captureRecordLength > 0 ? captureRecordLength : recordLength;
        recordLength = n;
        CalculateXValues();
        iterationCount = iterations;
        ClearAllMeasurements();
        ClearStatistics();
        if (playbackFiles.empty() && !OpenConnection()) {
            connectionManager.Disconnect();
            return false;
        }
        ++runCounter;
        if (statisticsFileSwitch) {
            currentFilePath = resultsBase + statisticsFolder + "Device_" + device + "_chan_" +
                              to_string<int>(channel) + "_" + GetTimeAsString() + statisticsFileName;
            statistics.close();
            statistics.clear();
            Classic(statistics).open(currentFilePath, std::ios::out | std::ios::trunc);
        }
        const int p = points - points % 2;
        persistencePoints = p;
        if (p > 0) {
            persistEyeTime.reserve(static_cast<std::size_t>(p));
            persistVolts.reserve(static_cast<std::size_t>(p));
            persistPhase.reserve(static_cast<std::size_t>(p / 2));
        }
        SetJitterDeembeddingParams();
        const int passes = PassesPerIteration(p);

        // Iterations.
        for (acquisitionCounter = 1; acquisitionCounter <= iterations; ++acquisitionCounter) {
            result = MeasureIteration(channel, passes, n);
        }
    } catch (...) {
        // A reservation that failed, or a stream or engine that threw.
        result = false;
    }

    // End steps.
    if (statisticsFileSwitch) {
        statistics.close();
    }
    dataCaptured = true;
    connectionManager.Disconnect();
    samplingLock = samplingLock && result;
    return result;
}

bool QXDSOAPI::MeasureIteration(int channel, int passes, int n) {
    persistedAcquisitions = 0;
    persistEyeTime.clear();
    persistVolts.clear();
    persistPhase.clear();
    for (int pass = 0; pass < passes; ++pass) {
        // Every pass starts on the capture time base of the record length.
        recordLength = n;
        CalculateXValues();
        if (!AcquireRecord(channel, n, patternPhase, eyeTime, false, 1, true, false)) {
            return false;
        }
        if (!samplingLock) {
            continue;
        }
        ConditionAcquisition(channel);
        InitializeAlignAndAccumulate(channel);
    }
    if (configuration.signalCoding == PAM4) {
        double levels[4] = {results.zeroLevel, results.oneLevel, results.twoLevel, results.threeLevel};
        ieeeMeasurement.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(voltage, eyeTime, levels,
                                                                         results.eyeHeight, results.eyeWidth);
    }
    if (samplingLock || connectionParams.playback) {
        DoRequiredMeasurements(selected);
    }
    if (dataFileSwitch || qamExportPeriods > 0.01) {
        SaveDataFiles(runCounter, fileCounter);
        ++fileCounter;
    }
    if (s2pOutput) {
        SaveS2p(runCounter, fileCounter);
    }
    DisplayResults();
    AddResults();
    return true;
}

void QXDSOAPI::ConditionAcquisition(int channel) {
    rawVoltage = voltage;
    rawPatternPhase = patternPhase;
    if (configuration.wanderCorrection) {
        ApplyWander();
    }
    channelLocks[channel] =
        ValidatePatternLock(patternPhase, voltage, configuration.patternLength, configuration.doubledQPattern);
    if (!activePatternProcessing || !channelLocks[channel]) {
        return;
    }
    if (rawDataReset) {
        ResetRawData();
    }
    ApplyPTB();
    // A step whose result is empty or of another length leaves the record
    // as it was.
    const std::size_t n = static_cast<std::size_t>(std::max(recordLength, 0));
    auto firstPeriod = [&] {
        return std::vector<double>(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(std::min(n, voltage.size())));
    };
    auto writeBackTwice = [&](const std::vector<double>& w) {
        if (w.empty() || w.size() != n) return;
        voltage.assign(w.begin(), w.end());
        voltage.insert(voltage.end(), w.begin(), w.end());
    };
    if (configuration.besselThomson) {
        writeBackTwice(ApplyBesselThomson(firstPeriod(), configuration.besselThomsonFactor, false, 0));
    }
    if (configuration.sirc && !voltage.empty()) {
        const std::vector<double>* kernel = SircKernel(configuration.tiaGainMode);
        if (kernel != nullptr && !kernel->empty()) {
            writeBackTwice(Convolution::CircularConv(firstPeriod(), *kernel));
        }
    }
    if (configuration.tdecqEqualizer) {
        std::vector<double> equalised =
            eyeMeasurements.GenerateAndApplyTdecqEqualizer(voltage, tdecqParams, gaussianKernel);
        if (!equalised.empty() && equalised.size() == voltage.size()) {
            voltage.swap(equalised);
        }
    }
    ApplyFilters();
    CalculateS21();
}
