/*
 * Writes the calibration packets to a text file and reads them back, so that a cached copy can
 * stand in for the board's memory while it still matches. Saving puts the calibration date in
 * front of the packets; loading compares that date with the one read from the board and then
 * checks the packet addresses and count. Loading collects the packets in a local list and hands
 * them to the store only when every check has passed.
 */
#include "scope/board/EEPromDSO.h"

#include "signal/NumberText.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* kDateFormat = " %Y-%m-%d %H:%M:%S ";
// The formatted date has 21 characters, counting the spaces at both ends, and the terminating zero
// makes 22.
constexpr std::size_t kDateBufferSize = 22;
// The same 21 date characters plus the one dst digit that follows them in the file.
constexpr std::size_t kDateFieldLength = 22;
// Counts the packet addresses from the main header down to the lowest one, both included. It
// limits how much an overlong file can make the loader store.
constexpr std::size_t kMaxDataLines =
    (QXDSO::EEPromMemory::kMainHeaderAddress - QXDSO::EEPromMemory::kLowestPacketAddress) /
        QXDSO::EEPromMemory::kPacketSize +
    1;

// One decimal integer read from the text; 0 when there is none.
int string_to_int(const std::string& text) {
    std::istringstream in(text);
    Classic(in);
    int value = 0;
    if (!(in >> value)) return 0;
    return value;
}

// A stored calibration date: year (2 bytes), month, day, hour, minute, second, dst.
struct StoredDate {
    // The year is stored low byte first: 0xE8, 0x07 is 2024. The dst byte is read as signed, so
    // 0xFF becomes -1, which leaves the choice to mktime.
    unsigned year, month, day, hour, minute, second;
    int dst;
    explicit StoredDate(const uint8_t* d)
        : year(d[0] | (d[1] << 8u)), month(d[2]), day(d[3]), hour(d[4]), minute(d[5]), second(d[6]),
          dst(static_cast<int8_t>(d[7])) {}
    // A date a board stores after a calibration (an unformatted or cleared one is not).
    bool Valid() const { return hour < 255 && minute < 255 && second < 255 && year >= 2000 && day >= 1 && day <= 254; }
    // std::tm counts years from 1900 and months from 0, hence the two subtractions.
    std::tm Broken() const {
        std::tm t{};
        t.tm_year = static_cast<int>(year) - 1900;
        t.tm_mon = static_cast<int>(month) - 1;
        t.tm_mday = static_cast<int>(day);
        t.tm_hour = static_cast<int>(hour);
        t.tm_min = static_cast<int>(minute);
        t.tm_sec = static_cast<int>(second);
        t.tm_isdst = dst;
        return t;
    }
};

}  // namespace

// During construction a virtual call does not reach a more derived class, so the type set here is
// the one this class returns.
EEPromDSO::EEPromDSO() { m_deviceType = GetDeviceType(); }

EEPromDSO::EEPromDSO(const EEPromDSO& other) : EEPromMemory(other) { m_deviceType = GetDeviceType(); }

EEPromDSO::~EEPromDSO() = default;

int EEPromDSO::GetDeviceType() { return 0; }

double EEPromDSO::GetSingleValue_QamDeskewVals(QamDeskewVals_Enum index) {
    return GetSingleValue<double>(kQamDeskewGroup, static_cast<int>(index));
}

bool EEPromDSO::SetSingleValueQamDeskewVals(QamDeskewVals_Enum index, double value) {
    return SetSingleValue<double>(kQamDeskewGroup, static_cast<int>(index), value);
}

int32_t EEPromDSO::GetSingleValue_LastUsedSettings(LastUsedSettings_intEnum index) {
    return GetSingleValue<int32_t>(kLastUsedSettingsGroup, static_cast<int>(index));
}

bool EEPromDSO::SaveCalibrationToFile(std::string path) {
    if (path.empty()) return false;
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0) {
        std::error_code ignored;
        // The error is ignored on purpose: if the directory is still missing, opening the file
        // below fails and the method returns false.
        std::filesystem::create_directories(path.substr(0, slash), ignored);
    }

    char date[kDateBufferSize] = {};
    const StoredDate stored(m_mainHeader + kDateOffset);
    std::tm when = stored.Broken();
    int dst = m_mainHeader[kDateOffset + 7];
    // Falls back to the current local time when the stored date is not valid or does not fit the
    // buffer, as with a five-digit year. The dst value is replaced along with it, so date and flag
    // come from the same source.
    if (!stored.Valid() || std::strftime(date, sizeof date, kDateFormat, &when) == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        dst = local.tm_isdst;
        if (std::strftime(date, sizeof date, kDateFormat, &local) == 0) date[0] = '\0';
    }

    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) return false;
    Classic(out);
    out << "!QXCalibration File\n";
    out << "!NOT USER EDITABLE\n";
    out << "!Version = " << to_string(static_cast<int>(m_mainHeader[0])) << "\n";
    out << "#Date =" << date << to_string(dst) << "\n";
    for (std::size_t i = 0; i < m_packets.size(); ++i) {
        std::string line = to_string(PacketAddress(i)) + ",";
        for (uint8_t b : m_packets[i]) line += to_string(static_cast<int>(b)) + ",";
        out << line << "\n";
    }
    // Closing first flushes the buffered text, so a write error that appears only then, such as a
    // full disk, still makes the result false.
    out.close();
    return !out.fail();
}

// Needs a working hardware layer once the file has a date line, because the board's date is read
// at that point. A rejected file also discards the packets the store held before.
bool EEPromDSO::LoadCalibrationFromFile(std::string path) {
    if (path.empty()) return false;
    std::ifstream in(path);
    Classic(in);
    if (!in) return false;

    QXDSO::EEpromPacketList packets;
    bool accepted = true;
    std::string line;
    while (accepted && std::getline(in, line)) {
        if (line.empty() || line[0] == '!') continue;
        if (line[0] == '#') {
            const std::size_t eq = line.find('=');
            // The equals sign is followed by 22 characters, so the line must reach index eq + 22,
            // where the dst digit stands.
            if (eq == std::string::npos || line.size() < eq + kDateFieldLength + 1) {
                accepted = false;
                break;
            }
            std::tm fileDate{};
            strptime(line.substr(eq + 1, kDateFieldLength).c_str(), kDateFormat, &fileDate);
            fileDate.tm_isdst = string_to_int(line.substr(eq + kDateFieldLength, 1));

            uint8_t board[kDateSize] = {};
            if (!m_layer->GetCalibValuesInBytes(0, kMainHeaderAddress + kDateOffset, board, kDateSize)) {
                accepted = false;
                break;
            }
            const StoredDate boardDate(board);
            // When the board holds no valid date there is nothing to compare with, and the file's
            // date is not held against it.
            if (boardDate.Valid()) {
                std::tm boardTm = boardDate.Broken();
                // Both dates become time_t values, so they are compared as points in time, with
                // dst taken into account.
                const std::time_t a = std::mktime(&fileDate);
                const std::time_t b = std::mktime(&boardTm);
                if (a == static_cast<std::time_t>(-1) || b == static_cast<std::time_t>(-1) || a != b) accepted = false;
            }
            continue;
        }

        // A data line: its address, then up to 128 byte values, each followed by a comma.
        if (packets.size() >= kMaxDataLines) {
            accepted = false;
            break;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        Classic(split);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        // The expected address follows from the packets read so far, so a missing, repeated or
        // reordered line is rejected.
        const uint64_t expected = PacketAddress(packets.size());
        if (fields.empty() || string_to_int(fields[0]) != static_cast<int>(expected) ||
            fields.size() - 1 > static_cast<std::size_t>(kPacketSize)) {
            accepted = false;
            break;
        }
        // The packet starts as zeros, so a line with fewer than 128 values leaves the rest at 0.
        packets.emplace_back(kPacketSize, 0);
        for (std::size_t k = 1; k < fields.size(); ++k) {
            packets.back()[k - 1] = static_cast<uint8_t>(string_to_int(fields[k]) & 0xFF);
        }
    }

    if (accepted && !packets.empty()) {
        const auto& h = packets.front();
        // Bytes 6 to 9 of the main header hold an address, low byte first, that must equal the
        // last packet's. With three packets it is 130944 - 256 = 130688, and the count check gives
        // (256 + 128) / 128 = 3. A file cut off at a line end fails here.
        const uint64_t top = h[6] | (h[7] << 8u) | (h[8] << 16u) | (static_cast<uint64_t>(h[9]) << 24u);
        const uint64_t last = PacketAddress(packets.size() - 1);
        accepted = top == last && top >= kLowestPacketAddress && top <= kMainHeaderAddress &&
                   packets.size() == (kMainHeaderAddress - last + kPacketSize) / kPacketSize;
    } else {
        accepted = false;
    }
    if (accepted) {
        m_packets = std::move(packets);
    } else {
        m_packets.clear();
    }
    return accepted;
}
