// QAM channel deskew (the three stream corrections kept in the calibration
// EEPROM) and the settle position of a TDR step record.

#include <cmath>

#include "scope/api/QXDSOAPI.h"

namespace {

constexpr double kStepPlateau = 1000.0;   // AlignByEdge scales the plateau to this
constexpr double kStepTolerance = 100.0;  // a sample within this of the plateau has settled
constexpr double kSettleMarginPs = 10.0;  // added after the settle point
constexpr double kSettleLimit = 0.8 * 0.5;  // of the record length

}  // namespace

bool QXDSOAPI::DeSkewQAMChannels(int delaySymbols) {
    const E_SIGNAL_CODING coding = configuration.signalCoding;
    if (coding != QAM4 && coding != QAM16) {
        return false;
    }
    const double n = configuration.patternLength;
    const double rate = configuration.dataRate;
    if (!(n > 0) || !(rate > 0)) {
        return false;
    }
    double values[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k <= 3; ++k) {
        const double d = CalculateTimeDifference(qamRecords[0], qamRecords[k]);  // ps
        // A stream that could not be aligned gives no usable correction.
        if (!std::isfinite(d)) {
            return false;
        }
        values[k - 1] = std::fmod(k * (delaySymbols / n) + 1.0 - d * rate / (n * 1000.0), 1.0);
    }

    // Written onto the board's image loaded again; "No more memory available
    // in EEProm" gives false and what was written stays.
    return OnCalibrationStore(true, [&] {
        EEPromDSO& store = connectionManager.CalibrationStore();
        const EEPromDSO::QamDeskewVals_Enum slots[3] = {EEPromDSO::QamDeskewStream1, EEPromDSO::QamDeskewStream2,
                                                         EEPromDSO::QamDeskewStream3};
        for (int k = 0; k < 3; ++k) {
            if (!store.SetSingleValueQamDeskewVals(slots[k], values[k])) {
                return false;
            }
        }
        return true;
    });
}

int QXDSOAPI::Deskew() {
    if (configuration.measurementMode != 0) {
        return -1;
    }
    AlignByEdge(rawVoltage);

    const int half = static_cast<int>(rawVoltage.size() / 2);
    double b = 0;  // samples; a double so that a tiny spacing cannot overflow
    for (int k = half - 1; k >= 1; --k) {
        if (std::fabs(rawVoltage[k] - kStepPlateau) < kStepTolerance) {
            b = k - 1;
            break;
        }
    }
    if (tdrTimeStep > 0) {
        b += std::floor(kSettleMarginPs / tdrTimeStep);
    }
    const int bound = tdrWindowBounds[2];
    if (b > kSettleLimit * recordLength) {
        return bound;
    }
    return b > bound ? static_cast<int>(b) : bound;
}
