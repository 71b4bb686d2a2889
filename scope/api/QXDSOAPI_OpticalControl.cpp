// Optical power reading, the AOP range and threshold, and the TIA gain
// settings of the optical front end.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>

// Slope 1 and offset 0 leave a reading unscaled until AopFactors supplies the channel's values, so
// that call has to come before ReadAOP. The range goes by reference to the calls, and the callers
// keep whatever it holds afterwards. Exceptions pass through to the callers, which catch them.
double QXDSOAPI::ReadChannelPower(int channel, bool& range) {
    double slope = 1, offset = 0;
    const double rate = configuration.dataRate;
    connectionManager.AopFactors(channel, rate, range, slope, offset);
    return connectionManager.ReadAOP(connectionParams.optical, slope, offset, configuration.aopThresholdSwitch,
                                     configuration.aopDetectionThreshold, range, channel, rate);
}

// Passes the stored thresholds and calibration mode along with the power p, in microwatts, that
// the caller has just read. The mode is a reference, so the caller decides where the chosen gain
// ends up.
void QXDSOAPI::ControlTiaGainOf(int channel, double p, E_TIA_GAIN_MODE& mode) {
    connectionManager.ControlTIAGain(connectionParams.optical, connectionParams.wavelength,
                                     configuration.tiaDetectionThresholds, configuration.tiaGainThreshold1, mode,
                                     channel, configuration.signalCoding, p, configuration.tiaGainCalMode,
                                     configuration.tiaGainThreshold2);
}

// A fixed range and a detection threshold exclude each other: this call switches the threshold
// off, SetAOPDetectionThreshold switches it on, and the later call wins. Both just store settings
// that the next power read uses.
bool QXDSOAPI::SetAOPControl(bool range) {
    configuration.aopRange = range;
    configuration.aopThresholdSwitch = false;
    return true;
}

bool QXDSOAPI::SetAOPDetectionThreshold(double dBm) {
    configuration.aopDetectionThreshold = dBm;
    configuration.aopThresholdSwitch = true;
    return !std::isnan(dBm);
}

// The power itself is dropped; the read is made for the range, which is then stored for later
// reads.
bool QXDSOAPI::DetectAOPControl(int channel, bool& range) {
    if (!ValidChannel(channel)) return false;
    try {
        ReadChannelPower(channel, range);
        configuration.aopRange = range;
        return true;
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetMeasuredAOP(int channel, double* out) {
    if (!optical || out == nullptr || !ValidChannel(channel)) return false;
    try {
        const double p = ReadChannelPower(channel, configuration.aopRange);
        measuredAop = p;
        // The power is in microwatts, so it is divided by 1000 to refer it to 1 mW: 100 microwatts
        // give -10 dBm, and zero gives minus infinity. The caller's array needs two doubles.
        measuredAopDbm = 10 * std::log10(p / 1000);
        out[0] = p;
        out[1] = measuredAopDbm;
        return true;
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetCurrentAopMeasuredDBm(int n, double* out) {
    if (!connectionParams.optical) return false;
    if (out == nullptr) return false;
    // No new reading is taken; the powers held per channel are converted. The cap keeps the loop
    // inside the channel array, and an n of zero or less writes nothing yet returns true.
    const int count = std::min(n, ConnectionManager::kMaxChannels);
    for (int i = 0; i < count; ++i) out[i] = 10 * std::log10(connectionManager.aopPerChannel[i] / 1000);
    return true;
}

bool QXDSOAPI::SetGainCalibrationMode(E_TIA_GAIN_CAL_MODE mode) {
    configuration.tiaGainCalMode = mode;
    return true;
}

// Turns threshold detection on. With n = 1 the first threshold is replaced and the second keeps
// its value; with n = 2 and two values both are replaced.
bool QXDSOAPI::SetDetectionThredholds(int n, std::vector<double> thresholds) {
    configuration.tiaDetectionThresholds = true;
    if (n >= 1 && !thresholds.empty()) configuration.tiaGainThreshold1 = thresholds[0];
    if (n == 2 && thresholds.size() >= 2) configuration.tiaGainThreshold2 = thresholds[1];
    return n > 0;
}

bool QXDSOAPI::SetTIAGainDefaultLevels(int* levels) {
    if (levels == nullptr) return false;
    const int type = connectionManager.OpticalFrontEndType();
    // Front end type 2 gives 1, type 4 gives 2 and any other type 4. The flags are never 0, so the
    // 0 that the wrapper returns on a null pointer or an exception cannot pass for success.
    const int flags = type == 2 ? 1 : type == 4 ? 2 : 4;
    const int n = configuration.tiaGainCalMode == TIA_GAIN_CAL_THREE_LEVELS ? 3 : 2;
    return __SetAdvancedTIAGainLevels(levels, flags, n) == flags;
}

int QXDSOAPI::__SetAdvancedTIAGainLevels(int* levels, int flags, int n) {
    if (levels == nullptr) return 0;
    try {
        return connectionManager.__SetAdvancedTIAGainLevels(levels, flags, n);
    } catch (...) {
        return 0;
    }
}

bool QXDSOAPI::DetectTIAGainControl(int channel, E_TIA_GAIN_MODE& mode) {
    if (!ValidChannel(channel)) return false;
    try {
        // Detection must be on before ControlTiaGainOf runs, because that setting is handed to the
        // gain control. The mode is stored after both calls have returned, so an exception leaves
        // the previous one.
        configuration.tiaDetectionThresholds = true;
        const double p = ReadChannelPower(channel, configuration.aopRange);
        ControlTiaGainOf(channel, p, mode);
        configuration.tiaGainMode = mode;
        return true;
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::SetTIAGainControl(E_TIA_GAIN_MODE mode) {
    if (!ValidGainMode(mode)) return false;
    try {
        configuration.tiaDetectionThresholds = false;
        // Calibration values are read again just for a changed mode. The mode is stored after the
        // read, so if the read throws, the next call still sees a difference and tries again.
        if (mode != configuration.tiaGainMode) {
            connectionManager.ReadCalibValues(connectionParams.optical, connectionParams.wavelength, mode,
                                              playbackFiles);
        }
        configuration.tiaGainMode = mode;
        return true;
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetTIAGainControl(int channel, int* word, E_TIA_GAIN_MODE& mode) {
    if (!ValidChannel(channel) || word == nullptr || !ValidGainMode(mode)) return false;
    try {
        if (mode != configuration.tiaGainMode) {
            connectionManager.ReadCalibValues(connectionParams.optical, connectionParams.wavelength, mode,
                                              playbackFiles);
        }
    } catch (...) {
        return false;
    }
    return Connected(false, [&] {
        // The stored mode is handed over by reference, so the gain control works directly on the
        // configuration; the outcome is then copied back to the caller's mode, which serves as
        // input and output.
        configuration.tiaGainMode = mode;
        const double p = ReadChannelPower(channel, configuration.aopRange);
        ControlTiaGainOf(channel, p, configuration.tiaGainMode);
        *word = connectionManager.currentTiaGainWord;
        mode = configuration.tiaGainMode;
        return true;
    });
}

int QXDSOAPI::GetHighGainStatus() { return static_cast<int>(configuration.tiaGainMode); }
