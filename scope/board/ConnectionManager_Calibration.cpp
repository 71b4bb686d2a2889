/*
 * Keeps calibration factors per channel in m_cal and moves them between memory, the array store
 * behind m_eeprom, an older fixed block layout and an override text file. Group 0 holds rate
 * boundaries, groups 1 and 2 hold A and B, and groups 3 to 6 hold slope and offset for range 1,
 * then for range 2. The entry used within a group comes from comparing the boundaries with the
 * data rate, so boundaries must be loaded before an index is taken. Scope reads and writes turn to
 * the old layout when a channel has neither A nor B arrays. Conversion between codes and signal
 * values uses factors passed in by the caller, together with the current attenuation.
 */
#include "scope/board/ConnectionManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The limit counts header lines and value lines alike.
constexpr int kOverrideMaxLines = 45;
constexpr const char* kHeaderA = "[ACALIBRATIONFACTOR]";
constexpr const char* kHeaderB = "[BCALIBRATIONFACTOR]";

constexpr double kDefaultA = ConnectionManager::kDefaultGainA;
constexpr double kDefaultB = ConnectionManager::kDefaultOffsetB;
// Default entries of groups 1..6 for a channel without calibration arrays.
constexpr double kDefaultEntries[6] = {kDefaultA, kDefaultB, 1.0, 0.0, 1.0, 0.0};

// Old fixed layout: per channel 32 doubles in two 16-double blocks.
constexpr unsigned long kOldChannelStride = 256;
// Offsets are in bytes: 32 doubles fill one stride of 256, and each second block starts 128 bytes,
// or 16 doubles, after its first. Four electrical channels end where the optical area starts: 640
// + 4 * 256 = 1664.
constexpr unsigned long kOldBoard7324Offset = 0x10000;
constexpr unsigned long kOldElectricalFirst = 640;
constexpr unsigned long kOldElectricalSecond = 768;
constexpr unsigned long kOldOpticalFirst = 1664;
constexpr unsigned long kOldOpticalSecond = 1792;

// Positions of A, B, range-1 slope, range-1 offset, range-2 slope, range-2
// offset in the old block for a wavelength band (electrical: band 0).
struct OldPositions {
    // Indexes into the joined 32 doubles: values below 16 lie in the first block, the rest in the
    // second.
    int a, b, slope1, offset1, slope2, offset2;
};
// A and B pairs grow upward from 0 while slope1 moves down from 15 in steps of two. The other
// three sit in the second block as triples. Band 1 gives a 2, b 3, slope1 13, offset1 20, slope2
// 21, offset2 22.
OldPositions OldLayoutPositions(int band) {
    return {2 * band, 2 * band + 1, 15 - 2 * band, 17 + 3 * band, 18 + 3 * band, 19 + 3 * band};
}

double NanOr(double v, double fallback) { return std::isnan(v) ? fallback : v; }

// Array ids of the factors for an input, band and gain mode.
struct FactorIds {
    // The slope and offset ids are -1 for an electrical input, so they may be used only after a
    // check for optical.
    int boundaries, a, b, slope1, slope2, offset1, offset2;
};
// Electrical ids ignore wavelength and mode. For optical inputs only A and B depend on the gain
// mode; boundaries, slopes and offsets are shared by all modes of a band. A mode other than high
// or third keeps the low gain ids.
FactorIds Ids(bool optical, int wavelength, int mode) {
    if (!optical) {
        return {EEPromDSO::ElectricalRateBoundaries, EEPromDSO::ElectricalGainA, EEPromDSO::ElectricalOffsetB,
                -1, -1, -1, -1};
    }
    const int band = GetOpticalWaveLengthIndex(wavelength);
    const int step = EEPromDSO::kOpticalBandIdStep * band;
    FactorIds ids{EEPromDSO::OpticalRateBoundaries + step,
                  EEPromDSO::OpticalGainALowGain + step,
                  EEPromDSO::OpticalOffsetBLowGain + step,
                  EEPromDSO::OpticalAopSlopeRange1 + step,
                  EEPromDSO::OpticalAopSlopeRange2 + step,
                  EEPromDSO::OpticalAopOffsetRange1 + step,
                  EEPromDSO::OpticalAopOffsetRange2 + step};
    if (mode == TIA_GAIN_HIGH) {
        ids.a = EEPromDSO::OpticalGainAHighGain + step;
        ids.b = EEPromDSO::OpticalOffsetBHighGain + step;
    } else if (mode == TIA_GAIN_THIRD) {
        // Third gain ids have a band step of their own, so the common step cannot be reused here.
        ids.a = EEPromDSO::OpticalGainAThirdGain + EEPromDSO::kThirdGainBandIdStep * band;
        ids.b = EEPromDSO::OpticalOffsetBThirdGain + EEPromDSO::kThirdGainBandIdStep * band;
    }
    return ids;
}

EEPromDSO::CalibrationArrays Id(int id) { return static_cast<EEPromDSO::CalibrationArrays>(id); }

void AbsoluteValues(std::vector<double>& v) {
    for (double& x : v) x = std::fabs(x);
}

}  // namespace

// The limits belong to the upper band: 999 gives 0, 1000 and 1399 give 1, 1400 gives 2.
int GetOpticalWaveLengthIndex(int wavelengthNm) {
    if (wavelengthNm < 1000) return 0;
    if (wavelengthNm < 1400) return 1;
    return 2;
}

// Returns the position after the last boundary below the rate, or 0 for an invalid channel or an
// empty list. A rate equal to a boundary stays in the lower range: with {10, 25}, 10 gives 0, 25
// gives 1 and 26 gives 2. The result can equal the number of boundaries, so factor arrays need one
// entry more than the boundary list.
int ConnectionManager::getRateRangeIndx(int channel, double rateGbps) {
    if (!ValidChannel(channel)) return 0;
    const std::vector<double>& b = m_cal[0][channel];
    int index = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] < rateGbps) index = static_cast<int>(i) + 1;
    }
    return index;
}

double ConnectionManager::PowerOfTen(double exponent) {
    // A record converts every sample with the same exponent: the last power is kept.
    uint64_t bits = 0;
    // Comparing bit patterns lets a repeated NaN exponent match the kept one, which == would not.
    // m_power and m_powerExponentBits must change together, or a stale power is returned.
    std::memcpy(&bits, &exponent, sizeof bits);
    if (bits != m_powerExponentBits) {
        m_power = std::pow(10.0, exponent);
        m_powerExponentBits = bits;
    }
    return m_power;
}

// Optical values scale as power and electrical ones as amplitude, hence the divisors 10 and 20. An
// attenuation of 20 multiplies an optical value by 100 and an electrical one by 10.
double ConnectionManager::AddAttenuation(double x) {
    return x * PowerOfTen(attenuation / (m_optical ? 10.0 : 20.0));
}

double ConnectionManager::RemoveAttenuation(double x) {
    return x * PowerOfTen(-attenuation / (m_optical ? 10.0 : 20.0));
}

// B is subtracted, which is why loaded offsets are made positive. Attenuation is applied last, to
// the whole calibrated value.
double ConnectionManager::ReturnYWithFactor(double code, double a, double b, double aop) {
    return AddAttenuation(code * a - b + aop);
}

// Undoes ReturnYWithFactor in reverse order, so attenuation goes first, then rounds to a whole
// code. With a 0.5, b 3, aop 1 and no attenuation, code 10 gives 3, and (3 + 3 - 1) / 0.5 gives 10
// again. The gain a must not be zero. Rounding is done in float, which is exact for whole codes up
// to 2^24.
double ConnectionManager::ReturnYWithoutFactor(double y, double a, double b, double aop) {
    return static_cast<double>(std::roundf(static_cast<float>((RemoveAttenuation(y) + b - aop) / a)));
}

bool ConnectionManager::SetCalValues(int channel, EEPromDSO::CalibrationArrays id, std::vector<double> values) {
    if (!ValidChannel(channel)) return false;
    LendConnection();
    // The store works on one selected channel, so it is set before each transfer rather than
    // assumed from the last call.
    m_eeprom.SetChannel(static_cast<uint16_t>(channel));
    try {
        return m_eeprom.SetArray<double>(id, std::move(values));
    } catch (const char*) {
        // The packet area is full: the store keeps what it had.
        return false;
    }
}

// An invalid channel gives an empty vector, which callers cannot tell from an array without
// entries.
std::vector<double> ConnectionManager::GetCalValues(int channel, EEPromDSO::CalibrationArrays id) {
    if (!ValidChannel(channel)) return {};
    LendConnection();
    m_eeprom.SetChannel(static_cast<uint16_t>(channel));
    return m_eeprom.GetArray<double>(id);
}

void ConnectionManager::GetCalRateBoundaries(int channel, bool optical, int wavelength) {
    if (!ValidChannel(channel)) return;
    // The gain mode passed here has no effect, because boundary ids do not depend on it.
    m_cal[0][channel] = GetCalValues(channel, Id(Ids(optical, wavelength, TIA_GAIN_LOW).boundaries));
}

// Replaces the channel's factors in m_cal but leaves group 0 alone, so boundaries need their own
// call.
void ConnectionManager::GetCalibrationFactors(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode) {
    if (!ValidChannel(channel) || !ValidMode(mode)) return;
    const FactorIds ids = Ids(optical, wavelength, mode);
    m_cal[1][channel] = GetCalValues(channel, Id(ids.a));
    m_cal[2][channel] = GetCalValues(channel, Id(ids.b));
    // Electrical inputs have no ids for groups 3 to 6, so those groups keep their contents.
    if (!optical) return;
    // Group numbers alternate slope and offset: 3 and 4 belong to range 1, 5 and 6 to range 2.
    m_cal[3][channel] = GetCalValues(channel, Id(ids.slope1));
    m_cal[5][channel] = GetCalValues(channel, Id(ids.slope2));
    m_cal[4][channel] = GetCalValues(channel, Id(ids.offset1));
    m_cal[6][channel] = GetCalValues(channel, Id(ids.offset2));
}

// Stores whole arrays from m_cal, so they must have been loaded for the same input, band and mode.
// Boundaries are not written.
bool ConnectionManager::SetCalibrationFactors(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                              bool withAop) {
    if (!ValidChannel(channel) || !ValidMode(mode)) return false;
    const FactorIds ids = Ids(optical, wavelength, mode);
    bool ok = SetCalValues(channel, Id(ids.a), m_cal[1][channel]);
    // The call stands before ok so that it still runs after an earlier failure; swapping the
    // operands would skip the remaining arrays.
    ok = SetCalValues(channel, Id(ids.b), m_cal[2][channel]) && ok;
    if (optical && withAop) {
        ok = SetCalValues(channel, Id(ids.slope1), m_cal[3][channel]) && ok;
        ok = SetCalValues(channel, Id(ids.slope2), m_cal[5][channel]) && ok;
        ok = SetCalValues(channel, Id(ids.offset1), m_cal[4][channel]) && ok;
        ok = SetCalValues(channel, Id(ids.offset2), m_cal[6][channel]) && ok;
    }
    return ok;
}

void ConnectionManager::InitializeCalibrationVectors(int channel) {
    if (!ValidChannel(channel)) return;
    // Group 0 gets no entry because an empty boundary list already selects index 0. Group g takes
    // default g - 1, so group 3 receives 1.0 and group 4 receives 0.0.
    for (int g = 1; g < kCalibrationGroups; ++g) m_cal[g][channel].push_back(kDefaultEntries[g - 1]);
}

bool ConnectionManager::LoadAllCalibrations(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode) {
    if (!ValidChannel(channel) || !ValidMode(mode)) return false;
    return WithCalibrationStore(m_connectionParams, true, false, [&] {
        GetCalRateBoundaries(channel, optical, wavelength);
        GetCalibrationFactors(channel, optical, wavelength, mode);
        // Defaults are added only if both A and B are missing; one array alone is kept as it is.
        if (m_cal[1][channel].empty() && m_cal[2][channel].empty()) InitializeCalibrationVectors(channel);
        // Only the copy in memory changes sign. A stored B of -3 or 3 then has the same effect, as
        // the conversion subtracts it.
        AbsoluteValues(m_cal[2][channel]);
        return true;
    });
}

// With a file list, only the first file is read and the store is not touched. With an empty list,
// each channel is loaded from the store.
bool ConnectionManager::ReadCalibValues(bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                        std::vector<std::string> files) {
    if (!files.empty()) {
        double a = 0, b = 0;
        const bool opened = m_reader.Open(files.front());
        std::string_view line;
        for (int lines = 0; opened && lines < kOverrideMaxLines && m_reader.Next(line);) {
            ++lines;
            // Both tests are kept before the next read, which replaces line with the value line. A
            // header must match the whole line exactly.
            const bool isA = line == kHeaderA;
            const bool isB = line == kHeaderB;
            if (isA || isB) {
                // A header on the last permitted line has no room for its value and ends the scan.
                if (lines >= kOverrideMaxLines || !m_reader.Next(line)) break;
                ++lines;
                double value = 0;
                // Zero also means "not found yet", so an unreadable number counts as a missing
                // one. The scan stops at the first other line once A and B are both nonzero; a B
                // of 0 lets it run on to the limit or the end of the file.
                if (!TextLines::Number(line, value)) value = 0;
                (isA ? a : b) = value;
            } else if (a != 0 && b != 0) {
                break;
            }
        }
        m_reader.Close();
        // A file that gives no usable gain keeps the factors in force.
        if (!opened || !std::isfinite(a) || a == 0 || !std::isfinite(b)) return false;
        // One pair serves four channels as single-entry arrays, with slopes and offsets set to
        // zero. Group 0 keeps its boundaries.
        for (int ch = 0; ch < 4; ++ch) {
            m_cal[1][ch] = {a};
            m_cal[2][ch] = {std::fabs(b)};
            for (int g = 3; g < kCalibrationGroups; ++g) m_cal[g][ch] = {0.0};
        }
        return true;
    }
    // The channel count from the hardware settings is used only for connection type 1; otherwise
    // all kMaxChannels are loaded. Results of single channels do not affect the return value.
    int count = kMaxChannels;
    if (m_connectionParams.connectionType == 1) count = std::min(m_hardwareLayer.Settings().channels, kMaxChannels);
    for (int i = 0; i < count; ++i) LoadAllCalibrations(i, optical, wavelength, mode);
    return true;
}

bool ConnectionManager::ReadCalibValues(bool optical, int wavelength, E_TIA_GAIN_MODE mode) {
    return ReadCalibValues(optical, wavelength, mode, {});
}

// Reloads the channels, then hands out pointers into m_cal, not copies. The caller needs room for
// kCalibrationGroups pointers, must not free them, and sees later loads through them.
bool ConnectionManager::GetAllCalibrations(std::vector<double>** out, bool optical, int wavelength,
                                           E_TIA_GAIN_MODE mode) {
    if (out == nullptr) return false;
    const int channels = std::min(m_hardwareLayer.Settings().channels, kMaxChannels);
    for (int i = 0; i < channels; ++i) LoadAllCalibrations(i, optical, wavelength, mode);
    for (int g = 0; g < kCalibrationGroups; ++g) out[g] = m_cal[g];
    return true;
}

// Copies into memory only; storing takes a separate SetCalibrationFactors call. A null group is
// left unchanged, while any other must hold a vector for each channel in use.
bool ConnectionManager::SetAllCalibrations(std::vector<double>** in) {
    if (in == nullptr) return false;
    const int channels = std::min(m_hardwareLayer.Settings().channels, kMaxChannels);
    for (int i = 0; i < channels; ++i) {
        for (int g = 0; g < kCalibrationGroups; ++g) {
            if (in[g] != nullptr) m_cal[g][i] = in[g][i];
        }
    }
    return true;
}

// The four slope and offset arguments are also inputs: if at least one is not NaN on entry, all
// four are filled. If all are NaN, they stay so.
bool ConnectionManager::ReadScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                             double& a, double& b, double& slope1, double& offset1, double& slope2,
                                             double& offset2) {
    if (!ValidChannel(channel) || !ValidMode(mode)) return false;
    GetCalRateBoundaries(channel, optical, wavelength);
    GetCalibrationFactors(channel, optical, wavelength, mode);
    const bool wantAop = !std::isnan(slope1) || !std::isnan(offset1) || !std::isnan(slope2) || !std::isnan(offset2);
    if (!m_cal[1][channel].empty() || !m_cal[2][channel].empty()) {
        // The index relies on the boundaries read above and on the current m_rateGbps. B is
        // returned with its stored sign here, unlike after LoadAllCalibrations.
        const int r = getRateRangeIndx(channel, m_rateGbps);
        a = Entry(m_cal[1][channel], r, kDefaultA);
        b = Entry(m_cal[2][channel], r, kDefaultB);
        if (wantAop) {
            slope1 = Entry(m_cal[3][channel], r, 0);
            offset1 = Entry(m_cal[4][channel], r, 0);
            slope2 = Entry(m_cal[5][channel], r, 0);
            offset2 = Entry(m_cal[6][channel], r, 0);
        }
        return true;
    }
    if (wantAop) return ReadScopeOldCalibration(channel, optical, wavelength, a, b, slope1, offset1, slope2, offset2);
    return ReadScopeOldCalibration(channel, optical, wavelength, a, b);
}

bool ConnectionManager::ReadScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                             double& a, double& b) {
    // Four NaN values tell the long overload that slopes and offsets are not wanted.
    double nan = std::numeric_limits<double>::quiet_NaN();
    double s1 = nan, o1 = nan, s2 = nan, o2 = nan;
    return ReadScopeCalibration(channel, optical, wavelength, mode, a, b, s1, o1, s2, o2);
}

// Reads the arrays first and changes one entry, so the other rate ranges are stored back with
// their own values. Pass all four slope and offset values or none, since a single number is enough
// to have the whole set written.
bool ConnectionManager::WriteScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                              double a, double b, double slope1, double offset1, double slope2,
                                              double offset2) {
    if (!ValidChannel(channel) || !ValidMode(mode)) return false;
    GetCalRateBoundaries(channel, optical, wavelength);
    GetCalibrationFactors(channel, optical, wavelength, mode);
    const bool withAop = !std::isnan(slope1) || !std::isnan(offset1) || !std::isnan(slope2) || !std::isnan(offset2);
    if (m_cal[1][channel].empty() && m_cal[2][channel].empty()) {
        if (withAop) return WriteScopeOldCalibration(channel, optical, wavelength, a, b, slope1, offset1, slope2, offset2);
        return WriteScopeOldCalibration(channel, optical, wavelength, a, b);
    }
    const std::size_t r = static_cast<std::size_t>(getRateRangeIndx(channel, m_rateGbps));
    // Arrays never grow here. An index past the end changes nothing: a rate above two boundaries
    // gives r = 2 and needs at least three entries.
    auto put = [r](std::vector<double>& v, double x) {
        if (r < v.size()) v[r] = x;
    };
    put(m_cal[1][channel], a);
    put(m_cal[2][channel], b);
    if (withAop) {
        put(m_cal[3][channel], slope1);
        put(m_cal[4][channel], offset1);
        put(m_cal[5][channel], slope2);
        put(m_cal[6][channel], offset2);
    }
    return SetCalibrationFactors(channel, optical, wavelength, mode, withAop);
}

bool ConnectionManager::WriteScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                              double a, double b) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return WriteScopeCalibration(channel, optical, wavelength, mode, a, b, nan, nan, nan, nan);
}

// Moves 32 doubles as two blocks, so values32 must have room for all of them. It needs a positive
// boardId. A failure in the second block leaves the first already transferred.
bool ConnectionManager::OldLayoutTransfer(int channel, bool optical, double* values32, bool write) {
    if (boardId <= 0 || !ValidChannel(channel) || values32 == nullptr) return false;
    unsigned long base = static_cast<unsigned long>(channel) * kOldChannelStride;
    // For this board, optical channel 2 starts at 512 + 65536 + 1664 = 67712, and its second block
    // at 67840.
    if (boardId == 7324) base += kOldBoard7324Offset;
    const unsigned long first = base + (optical ? kOldOpticalFirst : kOldElectricalFirst);
    const unsigned long second = base + (optical ? kOldOpticalSecond : kOldElectricalSecond);
    if (write) {
        if (!m_hardwareLayer.StoreCalibValues(0, first, values32)) return false;
        return m_hardwareLayer.StoreCalibValues(0, second, values32 + 16);
    }
    if (!m_hardwareLayer.GetCalibValues(0, first, values32)) return false;
    return m_hardwareLayer.GetCalibValues(0, second, values32 + 16);
}

bool ConnectionManager::GetScopeCalibration(int channel, double* values32) {
    return OldLayoutTransfer(channel, false, values32, false);
}

bool ConnectionManager::GetOpticalScopeCalibration(int channel, double* values32) {
    return OldLayoutTransfer(channel, true, values32, false);
}

bool ConnectionManager::SetScopeCalibration(int channel, const double* values32) {
    // The cast only fits the signature shared by both directions. The last argument must stay
    // true, as a read would fill the caller's const data.
    return OldLayoutTransfer(channel, false, const_cast<double*>(values32), true);
}

bool ConnectionManager::SetOpticalScopeCalibration(int channel, const double* values32) {
    return OldLayoutTransfer(channel, true, const_cast<double*>(values32), true);
}

bool ConnectionManager::ReadScopeOldCalibration(int channel, bool optical, int wavelength, double& a, double& b,
                                                double& slope1, double& offset1, double& slope2, double& offset2) {
    // A block that could not be read gives the defaults, not the values of
    // an earlier transfer.
    std::fill(std::begin(m_oldLayout), std::end(m_oldLayout), std::numeric_limits<double>::quiet_NaN());
    // The result is ignored on purpose of the NaN fill: positions not read stay NaN and become
    // defaults below, so this method returns true even when the transfer fails.
    OldLayoutTransfer(channel, optical, m_oldLayout, false);
    // Electrical blocks have no bands and use the positions of band 0.
    const OldPositions at = OldLayoutPositions(optical ? GetOpticalWaveLengthIndex(wavelength) : 0);
    a = NanOr(m_oldLayout[at.a], kDefaultA);
    b = NanOr(m_oldLayout[at.b], kDefaultB);
    slope1 = NanOr(m_oldLayout[at.slope1], 0);
    offset1 = NanOr(m_oldLayout[at.offset1], 0);
    slope2 = NanOr(m_oldLayout[at.slope2], 0);
    offset2 = NanOr(m_oldLayout[at.offset2], 0);
    return true;
}

bool ConnectionManager::ReadScopeOldCalibration(int channel, bool optical, int wavelength, double& a, double& b) {
    double s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    return ReadScopeOldCalibration(channel, optical, wavelength, a, b, s1, o1, s2, o2);
}

// Reads the block before changing six positions, so the other bands keep their values. If that
// read fails nothing is written, because m_oldLayout could hold another channel's data.
bool ConnectionManager::WriteScopeOldCalibration(int channel, bool optical, int wavelength, double a, double b,
                                                 double slope1, double offset1, double slope2, double offset2) {
    if (!OldLayoutTransfer(channel, optical, m_oldLayout, false)) return false;
    const OldPositions at = OldLayoutPositions(optical ? GetOpticalWaveLengthIndex(wavelength) : 0);
    m_oldLayout[at.a] = a;
    m_oldLayout[at.b] = b;
    m_oldLayout[at.slope1] = slope1;
    m_oldLayout[at.offset1] = offset1;
    m_oldLayout[at.slope2] = slope2;
    m_oldLayout[at.offset2] = offset2;
    return OldLayoutTransfer(channel, optical, m_oldLayout, true);
}

bool ConnectionManager::WriteScopeOldCalibration(int channel, bool optical, int wavelength, double a, double b) {
    double oldA = 0, oldB = 0, s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    // Fetches the present slopes and offsets so that writing A and B alone preserves them; oldA
    // and oldB are only placeholders for the call. A NaN found among the four is written back as
    // 0.
    ReadScopeOldCalibration(channel, optical, wavelength, oldA, oldB, s1, o1, s2, o2);
    return WriteScopeOldCalibration(channel, optical, wavelength, a, b, s1, o1, s2, o2);
}
