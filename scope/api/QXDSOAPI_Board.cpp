// Board registers, identity, firmware, clock divider and PLL switch, the
// sampling-clock lock test, per-board settings and the console number input.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "signal/WaitClock.h"

namespace {

constexpr unsigned short kRegBoardId = 20;
constexpr unsigned short kRegExtendedRead = 31;
constexpr unsigned short kRegTemperature = 16;
constexpr unsigned short kRegFirmware = 9;
constexpr unsigned short kRegSerialFirst = 21;  // 21..25
constexpr unsigned short kRegBandwidth = 29;
constexpr unsigned short kRegClockDivider = 257;
constexpr unsigned short kRegPllSelect = 258;
constexpr unsigned short kRegPllControl = 2;  // of device 3
constexpr unsigned short kRegChipAddress = 262;
constexpr unsigned short kRegChipValue = 263;
constexpr unsigned short kRegLock = 264;
// The serial number a board without a consistent serial block reports.
constexpr unsigned long long kFallbackSerial = 198306130531ULL;

constexpr int kBoardTiPll = 7301;
constexpr int kClockDividerBoards[] = {7301, 7305, 7319};

bool Listed(int id) { return std::find(std::begin(kClockDividerBoards), std::end(kClockDividerBoards), id) !=
                             std::end(kClockDividerBoards); }

}  // namespace

// Goes through Connected, whose first argument is the result when no connection can be opened, so
// false covers a null pointer, a missing connection and a failed access alike.
bool QXDSOAPI::AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                                   unsigned short* value) {
    if (value == nullptr) return false;
    return Connected(false, [&] { return connectionManager.AccessBoardRegister(write, device, reg, value); });
}

// The same access without Connected, for a caller that already holds the connection, as in
// GetLocksStatus with open set.
bool QXDSOAPI::BoardRegisterAccess(unsigned short write, unsigned short device, unsigned short reg,
                                   unsigned short* value) {
    try {
        return connectionManager.AccessBoardRegister(write, device, reg, value);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::AccessDaughterCardRegister(unsigned short a, unsigned short b, unsigned short* value) {
    try {
        return connectionManager.AccessDaughterCardRegister(a, b, value);
    } catch (...) {
        return false;
    }
}

// Ids above 9999 come packed, the hundreds in the high byte and the rest in the low byte: raw
// 18693 is 73 * 256 + 5 and gives 73 * 100 + 5 = 7305. The id is stored in the board manager,
// where SetClkDivider and the PLL switch look for it; a raw 0 keeps the id stored before.
int QXDSOAPI::GetBoardId() {
    unsigned short raw = 0;
    AccessBoardRegister(0, 1, kRegBoardId, &raw);
    if (raw == 0) return 0;
    const int id = raw > 9999 ? (raw / 256) * 100 + raw % 256 : raw;
    connectionManager.boardId = id;
    return id;
}

// Tests register 20 as read, without the decoding of GetBoardId: a value below 10000 is enough,
// while a packed id also needs 2 in register 31. False can also mean that a read failed.
bool QXDSOAPI::GetIsNewSiLab() {
    unsigned short extended = 0, id = 0;
    if (!AccessBoardRegister(0, 0, kRegExtendedRead, &extended)) return false;
    if (!AccessBoardRegister(0, 0, kRegBoardId, &id)) return false;
    return id < 10000 || extended == 2;
}

unsigned short QXDSOAPI::GetTemperature() {
    unsigned short raw = 0;
    return AccessBoardRegister(0, 0, kRegTemperature, &raw) ? raw : 0;
}

// The register counts in tenths, so 23 gives 2.3; 0.0 also stands for a failed read.
double QXDSOAPI::GetFirmwareRev() {
    unsigned short raw = 0;
    return AccessBoardRegister(0, 0, kRegFirmware, &raw) ? raw / 10.0 : 0.0;
}

double QXDSOAPI::GetFPGARev() {
    return Connected(0.0, [&] {
        unsigned short revision = 0;
        return connectionManager.Hardware().GetFPGARev(revision) == 1 ? revision / 10.0 : 0.0;
    });
}

bool QXDSOAPI::ReadSerialNumber(unsigned long long* serial) {
    if (serial == nullptr) return false;
    // The five registers on one connection; a register that cannot be read
    // counts as 0.
    unsigned long long r[5] = {};
    Connected(false, [&] {
        for (unsigned short i = 0; i < 5; ++i) {
            unsigned short v = 0;
            // Register 21 fills the lowest 16 bits of the serial and 24 the highest: with 21 = 7,
            // 22 = 23 = 0, 24 = 2 and 25 = 10 the check below holds and the serial is 2 * 2^48 +
            // 7. A register 24 above 13107 cannot pass, since five times it exceeds 16 bits.
            if (connectionManager.AccessBoardRegister(0, 0, static_cast<unsigned short>(kRegSerialFirst + i), &v)) {
                r[i] = v;
            }
        }
        return true;
    });
    // A consistent block has register 25 = 5 x register 24 (so 21 beside 4 is not one).
    *serial = r[3] * 5 == r[4] ? (r[3] << 48) | (r[2] << 32) | (r[1] << 16) | r[0] : kFallbackSerial;
    return true;
}

bool QXDSOAPI::SetBW(int device, int value) {
    return Connected(false, [&] {
        unsigned short v = static_cast<unsigned short>(value);
        connectionManager.AccessBoardRegister(1, static_cast<unsigned short>(device), kRegBandwidth, &v);
        return true;
    });
}

// The variable carries the frequency in and the divided one out: 1200 selects divider 4 and comes
// back as 300, 2000 selects 8 and comes back as 250, provided the board reads back what was
// written.
bool QXDSOAPI::SetClkDivider(double* frequency) {
    if (frequency == nullptr || !Listed(connectionManager.boardId)) return false;
    return Connected(false, [&] {
        const double f = *frequency;
        unsigned short divider = f <= 800 ? 1 : f <= 1600 ? 4 : 8;  // a NaN frequency gives 8
        const bool written = connectionManager.AccessBoardRegister(1, 0, kRegClockDivider, &divider);
        unsigned short read = 0;
        const bool readBack = connectionManager.AccessBoardRegister(0, 0, kRegClockDivider, &read);
        // Divides by what the board reports, not by what was written; a failed read or a 0 leaves
        // the caller's frequency as it was.
        if (readBack && read != 0) *frequency = f / read;
        return written && readBack;
    });
}

bool QXDSOAPI::switchBetweenTIPLL_DSPPLL(bool a, bool b) {
    if (connectionManager.boardId != kBoardTiPll) return false;
    return Connected(false, [&] {
        auto write = [&](unsigned short device, unsigned short reg, unsigned short value) {
            return connectionManager.AccessBoardRegister(1, device, reg, &value);
        };
        if (a && b) return write(0, kRegPllSelect, 2);
        if (a) {
            // The later writes stand before && ok, so they still run after a failed one; turned
            // round, the short circuit would skip them.
            bool ok = write(3, kRegPllControl, 0xDE35);
            ok = write(0, kRegChipAddress, 258) && ok;
            return write(0, kRegChipValue, 0) && ok;
        }
        if (b) return write(0, kRegPllSelect, 0);
        return write(3, kRegPllControl, 0xCE35);
    });
}

// Polls device 0 and then device 1 until one shows the lock bit. Both flags get the same value, so
// they do not tell which device locked. With tries of 0 or less nothing is read and, outside
// playback, the result is false.
bool QXDSOAPI::GetLocksStatus(bool& lock1, bool& lock2, bool open, int tries, int pauseMs) {
    if (connectionParams.playback) {
        lock1 = lock2 = true;
        return true;
    }
    // One read of the lock bit: 1 set, 0 clear or a failed read, -1 no
    // connection (the caller's is not open, or none can be opened). Without
    // a connection no later round can succeed, so the poll ends at once.
    auto readLock = [&](unsigned short device) {
        unsigned short v = 0;
        if (open) {
            if (!connectionManager.Hardware().IsConnected()) return -1;
            return BoardRegisterAccess(0, device, kRegLock, &v) && (v & 1) != 0 ? 1 : 0;
        }
        return Connected(-1, [&] { return connectionManager.AccessBoardRegister(0, device, kRegLock, &v) &&
                                                  (v & 1) != 0 ? 1 : 0; });
    };
    lock1 = lock2 = false;
    for (int round = 0; round < tries; ++round) {
        for (unsigned short device : {0, 1}) {
            const int read = readLock(device);
            if (read < 0) return false;
            if (read > 0) {
                lock1 = lock2 = true;
                return true;
            }
        }
        // The pause follows the last round as well: 10 tries with 100 ms take about a second
        // before the poll gives up.
        WaitClock::SleepMs(std::max(pauseMs, 0));
    }
    return false;
}

// One flag is enough, as GetLocksStatus sets both alike.
bool QXDSOAPI::GetSilabLock(bool open) {
    bool x = false, y = false;
    GetLocksStatus(x, y, open, 10, 100);
    return x;
}

// Looks the board up in the hardware layer's settings object, which BoardChannels reads too, so
// asking about another board can change the channel count that later captures go by.
double QXDSOAPI::GetMaxFreqRange(int boardId) {
    QXDSO::BoardSettings& settings = connectionManager.Hardware().Settings();
    settings.GetBoardSettings(boardId, settings.soc);
    return settings.frequencyLimit2;
}

bool QXDSOAPI::GetMaxFreqRange(double* out) {
    if (out == nullptr || connectionManager.boardId <= 0) return false;
    *out = GetMaxFreqRange(connectionManager.boardId);
    return true;
}

bool QXDSOAPI::GetNumberOfChannels(unsigned short* out, int boardId) {
    if (out == nullptr) return false;
    QXDSO::BoardSettings& settings = connectionManager.Hardware().Settings();
    const bool soc = connectionParams.connectionType == 1;
    // Stays in the shared settings, where the other lookups take it from.
    settings.soc = soc;
    const bool ok = settings.GetBoardSettings(boardId, soc);
    *out = static_cast<unsigned short>(settings.channels);
    return ok;
}

bool QXDSOAPI::GetNumberOfChannels(unsigned short* out) {
    if (out == nullptr || connectionManager.boardId <= 0) return false;
    QXDSO::BoardSettings& settings = connectionManager.Hardware().Settings();
    settings.GetBoardSettings(connectionManager.boardId, settings.soc);
    *out = static_cast<unsigned short>(settings.channels);
    return true;
}

int QXDSOAPI::SendBinaryData_(unsigned char* data, int length, int timeoutSeconds) {
    if (data == nullptr) return 0;
    return Connected(0, [&] { return connectionManager.SendBinaryData(data, length, timeoutSeconds); });
}

// The first line that is not empty decides: 2.5 gives 2.5, and text that is no number gives 0. The
// line and its value are kept in inputLine and inputValue, which stay unchanged at the end of the
// input.
double QXDSOAPI::ReadDoubleValue() {
    try {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) continue;
            inputLine = line;
            double v = 0;
            if (!TextLines::ClassicNumber(line.c_str(), v)) v = 0;
            inputValue = v;
            return v;
        }
    } catch (...) {
    }
    // The end of the input gives 0.
    return 0;
}
