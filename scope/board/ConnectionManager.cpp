/*
 * Opens the connection to a scope board, identifies the board and runs register, calibration and
 * optical power operations over it. Connecting stores the parameters, opens the hardware layer and
 * then reads the identity; the resulting boardId later decides which boards are switched to scope
 * mode and which report power. Calibration work runs inside a connect, lend, work, disconnect
 * bracket, either on this manager or on a temporary one for another board. Power readings also
 * depend on the type bits that RetreiveOpticalTranceiverType takes from a register.
 */
#include "scope/board/ConnectionManager.h"

#include "signal/WaitClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// Boards that report an optical power reading.
constexpr int kAopBoards[] = {7301, 7326, 7327, 7328, 7329, 7324};
// Boards that must be switched into scope mode after connecting.
constexpr int kScopeModeBoards[] = {7301, 7327, 7305, 7328, 7318, 7329};

constexpr unsigned short kRegBoardId = 20;
constexpr unsigned short kRegRevision = 12;
constexpr unsigned short kRegMarker = 30;
constexpr unsigned short kRegExtendedRead = 31;
constexpr unsigned short kRegScopeMode = 565;
constexpr unsigned short kRegFrontEnd = 57;
constexpr unsigned short kRegAopRange = 59;
constexpr unsigned short kRegAop = 58;
constexpr unsigned short kRegAopOld = 45;
constexpr int kScopeModePauseMs = 100;

template <std::size_t N>
bool Listed(const int (&list)[N], int id) {
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// Replaces NaN only; an infinity passes through unchanged.
double FiniteOr(double v, double fallback) { return std::isnan(v) ? fallback : v; }

}  // namespace

ConnectionManager::ConnectionManager() = default;

// The hardware layer and the calibration store are built anew instead of copied, so the copy has
// to connect for itself although it carries the board identity and connection parameters. A member
// missing from this list is not carried over.
ConnectionManager::ConnectionManager(const ConnectionManager& other)
    : filters(),
      jitterDeembeddingParams(),
      attenuation(other.attenuation),
      m_optical(other.m_optical),
      m_playbackIndex(other.m_playbackIndex),
      boardId(other.boardId),
      boardRevision(other.boardRevision),
      m_eeprom(),
      m_hardwareLayer(),
      m_connectionParams(other.m_connectionParams),
      m_cmaConnector(other.m_cmaConnector),
      m_cmaHost(other.m_cmaHost),
      m_cmaPatternLength(other.m_cmaPatternLength),
      m_cmaRecordLength(other.m_cmaRecordLength),
      m_soc(other.m_soc) {}

ConnectionManager::~ConnectionManager() = default;

// The comparison is bounded by the array size, so it stays inside the array even without a
// terminating NUL. Other connection parameters do not count.
bool ConnectionManager::SameBoard(const QXDSO::ConnectionParams& a, const QXDSO::ConnectionParams& b) {
    return std::strncmp(a.address, b.address, sizeof a.address) == 0 && a.connectionType == b.connectionType;
}

// Call it after m_connectionParams has been set, because that is the board the loaded image is
// compared with.
void ConnectionManager::LendConnection() {
    // An image of another board is never answered from: it is loaded again.
    if (!SameBoard(m_storeBoard, m_connectionParams)) {
        m_eeprom.SetLoaded(false);
        m_storeBoard = m_connectionParams;
    }
    m_eeprom.LendConnection(&m_hardwareLayer);
}

// A terminator must lie inside the array, otherwise code that takes the address as a C string
// would read past its end.
bool ConnectionManager::AddressFits(const QXDSO::ConnectionParams& params) {
    return std::memchr(params.address, '\0', sizeof params.address) != nullptr;
}

bool ConnectionManager::Connect(std::string address, bool socBoard) {
    // An address as long as the array is refused too, which leaves room for the terminating NUL.
    if (address.size() >= sizeof m_connectionParams.address) return false;
    std::memset(m_connectionParams.address, 0, sizeof m_connectionParams.address);
    std::memcpy(m_connectionParams.address, address.c_str(), address.size());
    m_connectionParams.connectionType = socBoard ? 1 : 0;
    m_soc = socBoard;
    const int port = socBoard ? QXDSO::HardwareLayer::kSocPort : QXDSO::HardwareLayer::kLegacyPort;
    if (!m_hardwareLayer.Connect(m_connectionParams.address, port, socBoard)) return false;
    boardId = GetBoardId();
    m_hardwareLayer.Settings().GetBoardSettings(boardId, m_soc);
    return true;
}

// The parameters are stored before the attempt, so they name the new board even when connecting
// fails. Without readIdentity, boardId and the board settings keep their earlier values.
bool ConnectionManager::Connect(QXDSO::ConnectionParams params, bool readIdentity) {
    if (!AddressFits(params)) return false;
    m_connectionParams = params;
    m_soc = params.connectionType == 1;
    const bool connected = m_hardwareLayer.Connect(params);
    if (connected && readIdentity) {
        boardId = GetBoardId();
        m_hardwareLayer.Settings().GetBoardSettings(boardId, m_soc);
    }
    return connected;
}

bool ConnectionManager::WithCalibrationStore(const QXDSO::ConnectionParams& params, bool readIdentity,
                                             bool freshImage, const std::function<bool()>& work) {
    bool ok = false;
    try {
        if (Connect(params, readIdentity)) {
            // Dropping the image comes before the work, so the work starts from the board's
            // contents and not from an earlier load.
            if (freshImage) m_eeprom.SetLoaded(false);
            LendConnection();
            ok = work();
        }
    } catch (...) {
        ok = false;
    }
    // Reached on success, on a failed connect and after an exception alike, so no path leaves the
    // connection open.
    Disconnect();
    return ok;
}

// Uses a temporary manager with its own hardware layer, so this manager's connection and identity
// stay as they are. An exception counts as failure.
bool ConnectionManager::WithOtherBoard(const QXDSO::ConnectionParams& params, bool writes,
                                       const std::function<bool(ConnectionManager&)>& work) {
    bool ok = false;
    try {
        auto other = std::make_unique<ConnectionManager>();
        other->m_rateGbps = m_rateGbps;
        // A write to this manager's own board keeps that board's cache file
        // up to date, as this manager's store would: otherwise the file, whose
        // date the write may leave as it was, would answer the next load with
        // the values from before the write.
        if (writes && SameBoard(m_connectionParams, params)) {
            other->m_eeprom.SetCalibrationPath(m_eeprom.CalibrationPath());
        }
        ConnectionManager& board = *other;
        ok = board.WithCalibrationStore(params, true, true, [&] { return work(board); });
    } catch (...) {
        ok = false;
    }
    // Written behind this store's back, the image it holds of that board
    // no longer is the board's: it is loaded again before its next use.
    if (writes && (SameBoard(m_storeBoard, params) || SameBoard(m_connectionParams, params))) {
        m_eeprom.SetLoaded(false);
    }
    return ok;
}

bool ConnectionManager::Disconnect() {
    try {
        m_hardwareLayer.Disconnect();
    } catch (...) {
        // Closing never fails towards the caller.
    }
    return true;
}

// Register 20 holds the id either directly or as two bytes. A raw value of 7328 is below 10000 and
// is the id itself; 18716 is 73 * 256 + 28 and gives 73 * 100 + 28 = 7328. The read results are
// not checked: a value that a read leaves untouched counts as 0.
int ConnectionManager::GetBoardId() {
    boardId = 0;
    unsigned short marker = 0, raw = 0, revision = 0, extended = 0;
    AccessBoardRegister(0, 0, kRegMarker, &marker);
    AccessBoardRegister(0, 0, kRegBoardId, &raw);
    AccessBoardRegister(0, 0, kRegRevision, &revision);
    AccessBoardRegister(0, 0, kRegExtendedRead, &extended);
    m_register30Is50 = marker == 50;
    if (raw < 10000) {
        // Boards with a direct id get extended reads whatever register 31 says; the others only
        // when it holds 2.
        m_extendedRead = true;
        boardId = raw;
    } else {
        m_extendedRead = extended == 2;
        boardId = (raw / 256) * 100 + raw % 256;
    }
    boardRevision = revision;
    return boardId;
}

bool ConnectionManager::AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                                            unsigned short* value) {
    if (value == nullptr) return false;
    return m_hardwareLayer.AccessBoardRegister(write, device, reg, value);
}

bool ConnectionManager::AccessDaughterCardRegister(unsigned short write, unsigned short reg, unsigned short* value) {
    const int type = m_connectionParams.connectionType;
    // Connection types 1 and 2 use the register pair 35/36, the others 32/33.
    return AccessDaughterCardRegister(write, reg, value, type == 1 || type == 2);
}

bool ConnectionManager::AccessDaughterCardRegister(unsigned short write, unsigned short reg, unsigned short* value,
                                                   bool secondPair) {
    if (value == nullptr) return false;
    const unsigned short select = secondPair ? 35 : 32;
    const unsigned short data = secondPair ? 36 : 33;
    return m_hardwareLayer.AccessDaughterCardRegister(write, select, data, reg, value);
}

bool ConnectionManager::SetBoardInDSOMode() {
    // Boards that need no switching count as success.
    if (!Listed(kScopeModeBoards, boardId)) return true;
    const bool legacy = m_connectionParams.connectionType == 0;
    unsigned short zero = 0;
    bool ok = AccessBoardRegister(1, 0, kRegScopeMode, &zero);
    const int channels = m_hardwareLayer.Settings().channels;
    for (int i = 0; i < channels; ++i) {
        // The access takes a pointer, so the value is set again before each write.
        zero = 0;
        // The call stands before "&& ok" so that the remaining channels are still written after
        // one has failed.
        ok = AccessBoardRegister(1, static_cast<unsigned short>(i), legacy ? 32 : 33, &zero) && ok;
        if (legacy) WaitClock::SleepMs(kScopeModePauseMs);
    }
    return m_hardwareLayer.SetCaptureMode(QXDSO::CaptureModeNormal) && ok;
}

// A register value of 0x58 has bit 3 set, so the flag is 1, and bits 4 to 6 give type 5. With read
// false the earlier values stay.
void ConnectionManager::RetreiveOpticalTranceiverType(bool read) {
    if (!read) return;
    unsigned short value = 0;
    AccessBoardRegister(0, 0, kRegFrontEnd, &value);
    m_aopRegisterFlag = (value >> 3) & 1;
    m_opticalType = (value >> 4) & 7;
}

bool ConnectionManager::IsAopReadingAvailable(bool optical) {
    return optical && Listed(kAopBoards, boardId) && m_opticalType >= 1 && m_opticalType <= 7;
}

bool ConnectionManager::activateAop(bool lowRange) {
    if (!IsAopReadingAvailable(m_optical)) return false;
    // Type 1 can report power but has no range to switch, so it is turned away here.
    if (m_opticalType < 2 || m_opticalType > 7) return false;
    unsigned short value = lowRange ? 0 : 1;
    return AccessBoardRegister(1, 0, kRegAopRange, &value);
}

// Returns the raw code, doubled for type 5: 1200 becomes 2400. Slope and offset are applied by the
// caller.
double ConnectionManager::ReadAOP() {
    const unsigned short reg = (m_aopRegisterFlag == 1 || m_opticalType == 1) ? kRegAop : kRegAopOld;
    unsigned short code = 0;
    AccessBoardRegister(0, 0, reg, &code);
    return m_opticalType == 5 ? 2.0 * code : static_cast<double>(code);
}

// rangeFlag goes in as the range to start with and comes out as the range chosen. With range
// control the power is read twice: the first reading, scaled with the caller's slope and offset,
// only picks the range, and the second is scaled with the calibration of that range.
double ConnectionManager::ReadAOP(bool optical, double slope, double offset, bool rangeControl, double thresholdDbm,
                                  bool& rangeFlag, int channel, double rateGbps) {
    activateAop(rangeFlag);
    if (!IsAopReadingAvailable(optical)) return 0;
    double p = ReadAOP() * slope + offset;
    if (!rangeControl) return FiniteOr(p, 0);
    // p is in microwatts: 500 gives about -3 dBm. Zero gives minus infinity and selects the low
    // range; a negative p gives NaN, fails both comparisons and leaves the range as it was, as
    // does a power exactly at the threshold.
    const double dBm = 10 * std::log10(p / 1000);
    if (dBm < thresholdDbm) {
        rangeFlag = true;
    } else if (dBm > thresholdDbm) {
        rangeFlag = false;
    }
    // The range has to be set before the second reading, so that the code matches the tables
    // picked below.
    activateAop(rangeFlag);
    const double code = ReadAOP();
    if (!ValidChannel(channel)) return 0;
    const int r = getRateRangeIndx(channel, rateGbps);
    const std::vector<double>& slopes = m_cal[rangeFlag ? 3 : 5][channel];
    const std::vector<double>& offsets = m_cal[rangeFlag ? 4 : 6][channel];
    // Missing entries count as 0, so a channel without calibration for this rate reads 0.
    p = code * Entry(slopes, r, 0) + Entry(offsets, r, 0);
    return FiniteOr(p, 0);
}

// The negative check comes first, since the cast would turn -1 into a huge index. An empty vector
// gives the fallback.
double ConnectionManager::Entry(const std::vector<double>& v, int r, double fallback) {
    if (r < 0 || static_cast<std::size_t>(r) >= v.size()) return fallback;
    return FiniteOr(v[static_cast<std::size_t>(r)], fallback);
}

int ConnectionManager::SendBinaryData(const uint8_t* image, int length, int timeoutSeconds) {
    if (image == nullptr || length < 0) return 0;
    return m_hardwareLayer.SendBinaryData(image, length, timeoutSeconds);
}
