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
