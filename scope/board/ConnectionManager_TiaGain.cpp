/*
 * Sets the receiver gain of the optical front end and loads the calibration factors that match it.
 * Front-end type 5 is served by groups of bandwidth registers on the board, the other types by a
 * 12-bit gain word on the daughter card, and each of the two entry points returns at once for the
 * other's type. Both first apply the requested mode; with control on they then choose a mode from
 * the optical power, apply it and hand it back through the mode reference. Gain words come from a
 * table that callers can overwrite row by row.
 */
#include "scope/board/ConnectionManager.h"

#include "signal/WaitClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned short kDaughterGainLow = 17;   // gain word bits 0..7
constexpr unsigned short kDaughterGainHigh = 18;  // gain word bits 8..11
constexpr int kKw19FrontEnd = 5;
// The bandwidth register whose value shows which group is in force.
constexpr int kBandwidthMarkerRegister = 84;
constexpr int kBandwidthPauseMs = 200;

// Row of a front-end type in the gain-word table (-1: no TIA).
int TiaRow(int frontEndType) {
    switch (frontEndType) {
        case 2: return 0;
        case 4: return 1;
        case 3: return 2;
        case 6: return 3;
        default: return -1;
    }
}

// Column of a gain mode: the words are held as modes 1, 0, 2.
int TiaColumn(int mode) { return mode == TIA_GAIN_LOW ? 0 : mode == TIA_GAIN_HIGH ? 1 : 2; }

// Microwatts are divided by 1000 to get milliwatts, so 1000 gives 0 dBm and 100 gives -10 dBm.
// Zero power gives minus infinity, which lies below any finite threshold. A negative reading gives
// NaN, which fails the comparisons and leaves the mode as it was.
double PowerDbm(double aopMicrowatts) { return 10 * std::log10(aopMicrowatts / 1000); }

}  // namespace

// The pointer leads into the member table itself, so later changes by __SetAdvancedTIAGainLevels
// show through it. It is null for a front-end type without a row.
const int* ConnectionManager::TiaGainWords(int frontEndType) const {
    const int row = TiaRow(frontEndType);
    return row < 0 ? nullptr : m_tiaGainWords[row];
}

int ConnectionManager::TiaWord(int mode) const {
    const int row = TiaRow(m_opticalType);
    if (row < 0 || !ValidMode(mode)) return 0;
    return m_tiaGainWords[row][TiaColumn(mode)];
}

// Levels holds four rows of n words, each in the order low, high, third. Bit k of flags selects
// row k, and unselected rows still take up their place: flags 5 with n = 3 copies levels 0 to 2
// and 6 to 8 and returns 5. With n = 2 the stored third words are kept.
int ConnectionManager::__SetAdvancedTIAGainLevels(const int* levels, int flags, int n) {
    if (n < 2 || levels == nullptr) return 0;
    for (int k = 0; k < 4; ++k) {
        if (!(flags & (1 << k))) continue;
        const int* row = levels + static_cast<std::ptrdiff_t>(k) * n;
        m_tiaGainWords[k][0] = row[0];
        m_tiaGainWords[k][1] = row[1];
        if (n > 2) m_tiaGainWords[k][2] = row[2];
    }
    return flags & 15;
}

// Joins the two registers into one word and reports false when it is 0, so a stored word of zero
// counts as no value.
bool ConnectionManager::__GetAdvancedTIAGainValue(int& value) {
    value = 0;
    unsigned short low = 0, high = 0;
    AccessDaughterCardRegister(0, kDaughterGainLow, &low);
    AccessDaughterCardRegister(0, kDaughterGainHigh, &high);
    value = high * 256 + low;
    return value != 0;
}

// Splits the word into its low 8 and next 4 bits; 2748 becomes 188 and 10, and higher bits are
// dropped. The references carry what the registers hold, so a second call with the same word costs
// no access.
void ConnectionManager::WriteTiaWord(int word, unsigned short& reg17, unsigned short& reg18) {
    const auto low = static_cast<unsigned short>(word % 256);
    const auto high = static_cast<unsigned short>((word / 256) % 16);
    if (low == reg17 && high == reg18) return;
    unsigned short value = low;
    AccessDaughterCardRegister(1, kDaughterGainLow, &value);
    value = high;
    AccessDaughterCardRegister(1, kDaughterGainHigh, &value);
    reg17 = low;
    reg18 = high;
    currentTiaGainWord = reg18 * 256 + reg17;
}

// Without control only the requested gain word is applied, and neither the mode nor the
// calibration factors change.
void ConnectionManager::ControlTIAGain(bool /*unused*/, int wavelength, bool control, double threshold1Dbm,
                                       E_TIA_GAIN_MODE& mode, int channel, E_SIGNAL_CODING /*coding*/, double aop,
                                       E_TIA_GAIN_CAL_MODE calMode, double threshold2Dbm) {
    if (m_opticalType == kKw19FrontEnd) return;
    if (!ValidMode(mode) || !ValidChannel(channel)) return;
    unsigned short reg17 = 0, reg18 = 0;
    AccessDaughterCardRegister(0, kDaughterGainLow, &reg17);
    AccessDaughterCardRegister(0, kDaughterGainHigh, &reg18);
    WriteTiaWord(TiaWord(mode), reg17, reg18);
    if (!control) return;

    const double p = PowerDbm(aop);
    if (p > threshold1Dbm) {
        mode = TIA_GAIN_LOW;
    } else if (calMode == TIA_GAIN_CAL_THREE_LEVELS) {
        // With thresholds of -3 and -10 dBm, 200 microwatts is about -7 dBm and selects high gain,
        // while 50 microwatts is about -13 dBm and selects the third level. A power exactly on a
        // threshold keeps the current mode.
        if (p > threshold2Dbm && p < threshold1Dbm) {
            mode = TIA_GAIN_HIGH;
        } else if (p < threshold2Dbm) {
            mode = TIA_GAIN_THIRD;
        }
    } else if (p < threshold1Dbm) {
        mode = TIA_GAIN_HIGH;
    }
    WriteTiaWord(TiaWord(mode), reg17, reg18);

    // Must follow the mode choice, because the factors are fetched for the gain now in force. The
    // loop then makes the entries of array 2 for this channel non-negative.
    GetCalibrationFactors(channel, m_optical, wavelength, mode);
    for (double& b : m_cal[2][channel]) b = std::fabs(b);
}

void ConnectionManager::OptimizeOpticalToElectricalBandwidth(bool control, double threshold1Dbm, int channel,
                                                             int wavelength, E_TIA_GAIN_MODE& mode, double aop,
                                                             double selectionKey, E_TIA_GAIN_CAL_MODE calMode,
                                                             double threshold2Dbm) {
    if (m_opticalType != kKw19FrontEnd) return;
    if (!ValidMode(mode) || !ValidChannel(channel)) return;
    // Picks the key and value lists of the gain mode, while the address list is shared by all
    // modes. A mode without keys writes nothing.
    auto apply = [&](int m) {
        const std::vector<double>& keys =
            m == TIA_GAIN_HIGH ? bwKeysHighGain : m == TIA_GAIN_LOW ? bwKeysLowGain : bwKeysThirdGain;
        const std::vector<int>& values =
            m == TIA_GAIN_HIGH ? bwValuesHighGain : m == TIA_GAIN_LOW ? bwValuesLowGain : bwValuesThirdGain;
        if (!keys.empty()) ConfigureKW19BWRegisters(keys, bwAddresses, values, selectionKey);
    };
    apply(mode);
    if (!control) return;

    const double p = PowerDbm(aop);
    // A mode is entered only when it has register groups. Otherwise the old mode stays, so the
    // factors loaded below still belong to the registers in use.
    if (p > threshold1Dbm && !bwKeysLowGain.empty()) {
        mode = TIA_GAIN_LOW;
        apply(mode);
    } else if (calMode != TIA_GAIN_CAL_THREE_LEVELS) {
        if (p < threshold1Dbm && !bwKeysHighGain.empty()) {
            mode = TIA_GAIN_HIGH;
            apply(mode);
        }
    } else if (p > threshold2Dbm && p < threshold1Dbm && !bwKeysHighGain.empty()) {
        mode = TIA_GAIN_HIGH;
        apply(mode);
    } else if (p < threshold2Dbm && !bwKeysThirdGain.empty()) {
        mode = TIA_GAIN_THIRD;
        apply(mode);
    }

    GetCalibrationFactors(channel, m_optical, wavelength, mode);
    for (double& b : m_cal[2][channel]) b = std::fabs(b);
}

// Keys and values are parallel: each key owns an equal run of values. Three keys and 12 values
// give runs of 4, so the second key uses entries 4 to 7, at the same positions in the address
// list. The checks come before the first access, so unusable lists leave the board untouched.
void ConnectionManager::ConfigureKW19BWRegisters(std::vector<double> keys, std::vector<int> addresses,
                                                 std::vector<int> values, double selectionKey) {
    if (keys.empty()) return;
    const std::size_t g = values.size() / keys.size();
    if (g == 0) return;
    // This is an exact comparison of doubles, so the caller must pass the very value held in the
    // list, not a rounded or recomputed one.
    const auto found = std::find(keys.begin(), keys.end(), selectionKey);
    if (found == keys.end()) return;
    const std::size_t first = static_cast<std::size_t>(found - keys.begin()) * g;
    // The whole group must have its addresses.
    if (addresses.size() < first + g) return;
    const auto groupAddresses = addresses.begin() + static_cast<std::ptrdiff_t>(first);
    const auto marker = std::find(groupAddresses, groupAddresses + static_cast<std::ptrdiff_t>(g),
                                  kBandwidthMarkerRegister);
    if (marker == groupAddresses + static_cast<std::ptrdiff_t>(g)) return;
    const std::size_t p = first + static_cast<std::size_t>(marker - groupAddresses);

    unsigned short inForce = 0;
    AccessBoardRegister(0, 0, kBandwidthMarkerRegister, &inForce);
    // The marker already holds this group's value, so the writes and their pauses are skipped.
    // This keeps repeated calls with an unchanged mode fast.
    if (inForce == static_cast<unsigned short>(values[p])) return;

    unsigned short value = 0;
    // The first register of the group is set to 0 before the group's own values follow.
    AccessBoardRegister(1, 0, static_cast<unsigned short>(addresses[first]), &value);
    for (std::size_t k = first; k < first + g; ++k) {
        value = static_cast<unsigned short>(values[k]);
        AccessBoardRegister(1, 0, static_cast<unsigned short>(addresses[k]), &value);
        // The pause blocks the caller after each register, so a group of four takes at least 800
        // ms.
        WaitClock::SleepMs(kBandwidthPauseMs);
    }
}
