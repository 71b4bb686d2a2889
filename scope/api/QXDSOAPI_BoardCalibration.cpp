// The board's calibration store through the scope API: calibration blocks
// and bytes, the calibration date, the EEPROM packet area, the calibration
// vectors and the explicit-address scope calibration.

#include "scope/api/QXDSOAPI.h"

#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr int kBoardUpperBank = 7324;  // calibration blocks 0x10000 higher
constexpr unsigned long kUpperBankOffset = 0x10000;
constexpr int kBlockBytes = 128;
constexpr int kBlockDoubles = 16;

}  // namespace

bool QXDSOAPI::GetCalibration(unsigned char block, double* out, unsigned short offset) {
    if (out == nullptr || connectionManager.boardId <= 0) return false;
    unsigned long a = block * 256UL + offset;
    if (connectionManager.boardId == kBoardUpperBank) a += kUpperBankOffset;
    return Connected(false, [&] {
        QXDSO::HardwareLayer& layer = connectionManager.Hardware();
        return layer.GetCalibValues(0, a, out) && layer.GetCalibValues(0, a + kBlockBytes, out + kBlockDoubles);
    });
}

bool QXDSOAPI::GetCalibrationValuesInBytes(unsigned char device, unsigned long address, unsigned char* data, int n) {
    if (data == nullptr) return false;
    return Connected(false,
                     [&] { return connectionManager.Hardware().GetCalibValuesInBytes(device, address, data, n); });
}

bool QXDSOAPI::GetStoreCalibrationValueInBytes(unsigned char device, unsigned long address, unsigned char* data,
                                               int n) {
    if (data == nullptr) return false;
    try {
        return connectionManager.Hardware().StoreCalibValuesInBytes(device, address, data, n);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetCalibrationDate(tm& date) {
    using Store = QXDSO::EEPromMemory;
    unsigned char b[Store::kDateSize] = {};
    if (!GetCalibrationValuesInBytes(0, Store::kMainHeaderAddress + Store::kDateOffset, b, Store::kDateSize)) {
        return false;
    }
    const int year = b[0] | (b[1] << 8);
    date.tm_year = year - 1900;
    date.tm_mon = b[2] - 1;
    date.tm_mday = b[3];
    date.tm_hour = b[4];
    date.tm_min = b[5];
    date.tm_sec = b[6];
    date.tm_isdst = b[7];
    return year >= 2006 && year <= 2100 && b[2] >= 1 && b[2] <= 12 && b[3] >= 1 && b[3] <= 31 && b[4] <= 23 &&
           b[5] < 60 && b[6] < 60;
}

bool QXDSOAPI::OnCalibrationStore(bool freshImage, const std::function<bool()>& work) {
    // In playback the address is a file name: no board is contacted.
    if (connectionParams.playback) return false;
    return connectionManager.WithCalibrationStore(connectionParams, false, freshImage, work);
}

bool QXDSOAPI::InitializeEEPROM() {
    return OnCalibrationStore(false, [&] {
        connectionManager.CalibrationStore().InitializeEEprom();
        return true;
    });
}

bool QXDSOAPI::GetAllCalibrations(std::vector<double>** out, bool optical, int wavelength, E_TIA_GAIN_MODE mode) {
    try {
        calibrationRead = connectionManager.GetAllCalibrations(out, optical, wavelength, mode);
    } catch (...) {
        calibrationRead = false;
    }
    return calibrationRead;
}

bool QXDSOAPI::SetAllCalibrations(std::vector<double>** in) {
    try {
        calibrationRead = connectionManager.SetAllCalibrations(in);
    } catch (...) {
        calibrationRead = false;
    }
    return calibrationRead;
}

namespace {

// The stored record with the given address; false for a missing address or
// one of 256 characters or more.
bool RecordFor(const QXDSO::ConnectionParams& stored, const char* address, QXDSO::ConnectionParams& copy) {
    if (address == nullptr) return false;
    const size_t n = strnlen(address, sizeof copy.address);
    if (n >= sizeof copy.address) return false;
    copy = stored;
    std::memset(copy.address, 0, sizeof copy.address);
    std::memcpy(copy.address, address, n);
    return true;
}

// Runs work on a board manager of its own for the given address (its own
// identity, calibration store and factors), so the object's manager, store
// and board stay as they were; a write to the object's own board leaves its
// store to load that board's image again. Exceptions give false, among them
// the store's "No more memory available in EEProm" of a calibration write.
bool AtAddress(ConnectionManager& manager, const QXDSO::ConnectionParams& stored, const char* address, bool writes,
               const std::function<bool(ConnectionManager&)>& work) {
    QXDSO::ConnectionParams copy;
    if (!RecordFor(stored, address, copy)) return false;
    return manager.WithOtherBoard(copy, writes, work);
}

}  // namespace

bool QXDSOAPI::WriteScopeCalibration(char* address, int channel, bool optical, int wavelength,
                                     E_TIA_GAIN_MODE mode, double a, double b, double s1, double o1, double s2,
                                     double o2) {
    if (!ValidChannel(channel) || !ValidGainMode(mode)) return false;
    return AtAddress(connectionManager, connectionParams, address, true, [&](ConnectionManager& board) {
        return board.WriteScopeCalibration(channel, optical, wavelength, mode, a, b, s1, o1, s2, o2);
    });
}

bool QXDSOAPI::WriteScopeCalibration(char* address, int channel, bool optical, int wavelength,
                                     E_TIA_GAIN_MODE mode, double a, double b) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return WriteScopeCalibration(address, channel, optical, wavelength, mode, a, b, nan, nan, nan, nan);
}

bool QXDSOAPI::ReadScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                    double& a, double& b, double& s1, double& o1, double& s2, double& o2) {
    if (!ValidChannel(channel) || !ValidGainMode(mode)) return false;
    return AtAddress(connectionManager, connectionParams, address, false, [&](ConnectionManager& board) {
        return board.ReadScopeCalibration(channel, optical, wavelength, mode, a, b, s1, o1, s2, o2);
    });
}

bool QXDSOAPI::ReadScopeCalibration(char* address, int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode,
                                    double& a, double& b) {
    double s1 = std::numeric_limits<double>::quiet_NaN(), o1 = s1, s2 = s1, o2 = s1;
    return ReadScopeCalibration(address, channel, optical, wavelength, mode, a, b, s1, o1, s2, o2);
}
