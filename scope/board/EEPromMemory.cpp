/*
 * Keeps calibration records in 128-byte packets, held in m_packets and written through m_layer.
 * Set and get calls first run InitializeEEprom, which fills the list from the cache file or the
 * board; packets are then found by header byte and id, and a get on a loaded store needs no board
 * traffic. List entry 0 is the main header and entry i the packet 128 * i bytes below it, so list
 * order, addresses and m_dynamicTopAddress must stay in step. Calls pass working values through
 * members such as m_recordKindArray and m_packetHeader, without a lock.
 */
#include "scope/board/EEPromMemory.h"

#include <ctime>

namespace QXDSO {

namespace {

// Thrown as a const char*, so a handler for std::exception does not catch it.
constexpr const char* kAreaFull = "No more memory available in EEProm";
// SetMainHeader puts these into bytes 0..5; the 4-byte top address follows at kTopOffset and the
// date at byte 10.
constexpr uint8_t kFreshHeader[6] = {0x02, 0x00, 0x00, 0x50, 0x01, 0x00};
constexpr int kTopOffset = 6;
// Array packet: id in bytes 1..2, element count in 3..4, values from byte 8.
constexpr int kArrayOverhead = 8;
constexpr int kValuesPerPacket = (EEPromMemory::kPacketSize - kArrayOverhead) / 8;  // 15
// Group packet: id in byte 1, entry count in byte 2, entries from byte 3.
constexpr int kGroupOverhead = 3;
constexpr int kEntryCountOffset = 2;

// Bit 7 marks an array, bits 6..2 hold the low five channel bits mirrored, bits 1..0 the device
// type. Channel 3 reversed over 7 bits is 0x60, so its array header for device type 0 is 0xE0.
// Higher channel bits are masked off.
uint8_t HeaderByte(bool array, unsigned channel, int deviceType, BitManipulation& bits) {
    return static_cast<uint8_t>((array ? 0x80u : 0u) | (bits.ReverseBits(channel, 7) & 0x7Cu) |
                                (static_cast<unsigned>(deviceType) & 0x03u));
}

// Entries of (1 + value size) bytes that fit behind the group overhead.
int EntriesPerPacket(int valueSize) { return (EEPromMemory::kPacketSize - kGroupOverhead) / (1 + valueSize); }

// Shifting fixes the stored byte order whatever the host uses, and drops what does not fit:
// 0x1FF00 in 4 bytes becomes 00 FF 01 00.
void PutLe(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* at, int bytes) {
    uint64_t v = 0;
    // The widening comes before the shift because a plain byte is promoted to int, too narrow for
    // shifts of 32 and more.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return v;
}

}  // namespace

// ------------------------------------------------------------------ bit helpers

void BitManipulation::SetClearBitValue(uint8_t& byte, int bit, bool value) {
    if (bit < 0 || bit > 7) return;
    if (value) {
        byte = static_cast<uint8_t>(byte | (1u << bit));
    } else {
        byte = static_cast<uint8_t>(byte & ~(1u << bit));
    }
}

int BitManipulation::GetBitValue(uint8_t byte, int bit) {
    if (bit < 0 || bit > 7) return 0;
    return (byte >> bit) & 1;
}

unsigned BitManipulation::ReverseBits(unsigned value, int n) {
    // The cap keeps every shift below the width of the type; an n of zero or less gives 0. With n
    // = 7 the value 3 becomes 0x60.
    n = std::min(n, 32);
    unsigned out = 0;
    for (int i = 0; i < n; ++i) {
        if ((value >> i) & 1u) out |= 1u << (n - 1 - i);
    }
    return out;
}

std::vector<std::vector<uint8_t>> BitManipulation::SplitBytes(const std::vector<uint8_t>& bytes, std::size_t size) {
    std::vector<std::vector<uint8_t>> out;
    // A zero size would leave i where it is and the loop would never end; SplitPackets has the
    // same guard.
    if (size == 0) return out;
    for (std::size_t i = 0; i + size <= bytes.size(); i += size) out.emplace_back(bytes.begin() + i, bytes.begin() + i + size);
    return out;
}

std::vector<std::vector<uint8_t>> BitManipulation::SplitPackets(const std::vector<uint8_t>& bytes, std::size_t size) {
    std::vector<std::vector<uint8_t>> out;
    if (size == 0) return out;
    for (std::size_t i = 0; i < bytes.size(); i += size) {
        out.emplace_back(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + size));
    }
    return out;
}

// ------------------------------------------------------------------ store

EEPromMemory::EEPromMemory() = default;

// Delegating to the default constructor makes m_layer point at the copy's own layer. A memberwise
// copy would point into the source object and dangle once that is gone.
EEPromMemory::EEPromMemory(const EEPromMemory&) : EEPromMemory() {}

EEPromMemory::~EEPromMemory() = default;

bool EEPromMemory::LoadCalibrationFromFile(std::string) { return false; }

bool EEPromMemory::SaveCalibrationToFile(std::string) { return true; }

void EEPromMemory::LendConnection(HardwareLayer* live) { m_layer = live != nullptr ? live : &m_hardwareLayer; }

// Builds the byte from m_recordKindArray, m_channel and m_deviceType, so these must be set before
// the call. Groups do not go through here: they are always stored under channel 0.
uint8_t EEPromMemory::SetPacketHeader() {
    m_packetHeader = HeaderByte(m_recordKindArray, m_channel, m_deviceType, m_bits);
    return m_packetHeader;
}

void EEPromMemory::SyncHeaderPacket() {
    if (m_packets.empty()) return;
    // Entry 0 is a copy of the header buffer, not a view of it, so each change to m_mainHeader has
    // to be followed by this call or the cache file would get the old header.
    m_packets[0].assign(m_mainHeader, m_mainHeader + kPacketSize);
}

void EEPromMemory::AdoptHeaderPacket() {
    std::memset(m_mainHeader, 0, sizeof m_mainHeader);
    if (m_packets.empty()) return;
    // The packet may be shorter than the buffer; the bytes it lacks stay zero from the memset.
    std::copy_n(m_packets[0].begin(), std::min<std::size_t>(m_packets[0].size(), kPacketSize), m_mainHeader);
    m_dynamicTopAddress = GetLe(m_mainHeader + kTopOffset, 4);
}

namespace {

// A top the packet area can grow from: inside the area and on the packet
// grid. Anything else (an unformatted EEPROM reads -1) would put the next
// packet over the header or across two slots.
bool TopOnGrid(int32_t top) {
    // A top equal to the main header address is valid and means no packets. 0x1FE80 lies 0x100
    // below the header, two whole packets, and passes; 0x1FE90 leaves a remainder of 0x70 and
    // fails. The range tests come first, so a negative top never reaches the unsigned subtraction.
    return top >= static_cast<int32_t>(EEPromMemory::kLowestPacketAddress) &&
           top <= static_cast<int32_t>(EEPromMemory::kMainHeaderAddress) &&
           (EEPromMemory::kMainHeaderAddress - static_cast<uint64_t>(top)) % EEPromMemory::kPacketSize == 0;
}

int32_t HeaderTop(const uint8_t* header) { return static_cast<int32_t>(GetLe(header + kTopOffset, 4)); }

}  // namespace

bool EEPromMemory::ReadMainHeader(uint8_t (&header)[kPacketSize]) {
    std::memset(header, 0, sizeof header);
    return m_layer->GetCalibValuesInBytes(0, m_mainHeaderAddress, header, kMainHeaderSize);
}

void EEPromMemory::InitializeEEprom() {
    // Later calls return here, which makes it cheap to start each get and set with this method.
    // SetLoaded(false) is what forces a new read.
    if (m_loaded) return;
    m_packets.clear();
    if (LoadCalibrationFromFile(m_calibrationPath)) {
        AdoptHeaderPacket();
        m_loaded = true;
        return;
    }
    // An override of LoadCalibrationFromFile may have added packets before it failed; they must
    // not mix with those from the board.
    m_packets.clear();

    // A failed read leaves the store not loaded: the next operation tries again.
    uint8_t header[kPacketSize];
    if (!ReadMainHeader(header)) return;
    bool format = !TopOnGrid(HeaderTop(header));
    if (format) {
        // Formatting makes the whole calibration unreachable: a header that
        // asks for it must read the same once more (a stray reply would not).
        uint8_t again[kPacketSize];
        if (!ReadMainHeader(again)) return;
        if (std::memcmp(header, again, sizeof header) != 0) {
            // The two reads differ, so at least one was wrong. A valid second header is taken as
            // it is; if that one is off the grid too, nothing is decided and the next operation
            // starts over.
            if (!TopOnGrid(HeaderTop(again))) return;
            std::memcpy(header, again, sizeof header);
            format = false;
        }
    }
    std::memcpy(m_mainHeader, header, sizeof header);
    m_dynamicTopAddress = static_cast<uint64_t>(static_cast<int64_t>(HeaderTop(m_mainHeader)));
    // Entry 0 must exist before SetMainHeader, whose SyncHeaderPacket skips an empty list, and
    // before the walk, so that the first packet read lands at index 1.
    m_packets.emplace_back(m_mainHeader, m_mainHeader + kPacketSize);
    if (format) SetMainHeader();

    // The walk starts one slot below the header and ends at the top address. The first 5 bytes of
    // a packet are enough to tell its kind and its count. In an empty store the start 0x1FF00 lies
    // below the top 0x1FF80, and the walk succeeds without reading.
    EEPromParam walk{m_mainHeaderAddress - kPacketSize, m_dynamicTopAddress, m_mainHeaderAddress, kPacketSize, 5, 0,
                     7, kEntryCountOffset, 3, kArrayOverhead, kGroupOverhead};
    if (!m_layer->LoadEEpromPacket(walk, m_packets)) {
        // A partial list would put new packets at the wrong list index and
        // rewrite other packets' addresses: the store stays not loaded (writes
        // are refused) and no cache file is made from it.
        m_packets.clear();
        return;
    }
    SaveCalibrationToFile(m_calibrationPath);
    m_loaded = true;
}

// Puts the top back at the header address, so packets stored earlier are no longer reached, though
// their bytes are not erased.
bool EEPromMemory::SetMainHeader() {
    std::memcpy(m_mainHeader, kFreshHeader, sizeof kFreshHeader);
    m_dynamicTopAddress = m_mainHeaderAddress;
    return UpdateDynamicTopAddress();
}

bool EEPromMemory::UpdateDynamicTopAddress() {
    // Tested before the buffer is touched, so a throw leaves m_mainHeader as it was and NewPacket
    // has only the list and the top to restore. From 0x1FF80 down to 0x15000 there is room for 351
    // packets.
    if (m_dynamicTopAddress < kLowestPacketAddress) throw kAreaFull;
    PutLe(m_mainHeader + kTopOffset, m_dynamicTopAddress, 4);
    std::memset(m_mainHeader + m_headerFixedLength, 0, sizeof m_mainHeader - static_cast<std::size_t>(m_headerFixedLength));
    SyncHeaderPacket();
    return m_layer->StoreCalibValuesInBytes(0, m_mainHeaderAddress, m_mainHeader, kMainHeaderSize);
}

// Fills header bytes 10..17 with local time. Each new packet clears them again through
// UpdateDynamicTopAddress, so call this after the last write of a calibration.
bool EEPromMemory::UpdateCalibrationDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return false;
    const unsigned year = static_cast<unsigned>(local.tm_year + 1900);
    uint8_t* d = m_mainHeader + kDateOffset;
    // The year takes two bytes, low byte first: 2024 is 0x07E8 and is stored as E8 07.
    d[0] = static_cast<uint8_t>(year & 0xFF);
    d[1] = static_cast<uint8_t>(year >> 8);
    d[2] = static_cast<uint8_t>(local.tm_mon + 1);
    d[3] = static_cast<uint8_t>(local.tm_mday);
    d[4] = static_cast<uint8_t>(local.tm_hour);
    d[5] = static_cast<uint8_t>(local.tm_min);
    d[6] = static_cast<uint8_t>(local.tm_sec);
    d[7] = static_cast<uint8_t>(local.tm_isdst);
    SyncHeaderPacket();
    // Only the 8 date bytes are sent; the fixed part and the top address on the board are not
    // rewritten.
    return m_layer->StoreCalibValuesInBytes(0, m_mainHeaderAddress + kDateOffset, d, kDateSize);
}

std::vector<std::size_t> EEPromMemory::Collect(uint8_t header, uint8_t id) const {
    std::vector<std::size_t> found;
    // Entry 0 is the main header and never a record. Indices come out ascending, which is the
    // order the packets were added in; SetArray and GetArray rely on that to match packets with
    // chunks.
    for (std::size_t i = 1; i < m_packets.size(); ++i) {
        const auto& p = m_packets[i];
        if (p.size() >= 2 && p[0] == header && p[1] == id) found.push_back(i);
    }
    return found;
}

// Extends the list and moves the top in one step, so the returned index and the address describe
// the same slot: the first packet gets index 1 and 0x1FF00. A failed header write does not undo
// this; it is only reported through headerWritten.
std::size_t EEPromMemory::NewPacket(uint64_t& address, bool& headerWritten) {
    const uint64_t oldTop = m_dynamicTopAddress;
    m_dynamicTopAddress -= kPacketSize;
    address = m_dynamicTopAddress;
    m_packets.emplace_back(kPacketSize, 0);
    try {
        headerWritten = UpdateDynamicTopAddress();
    } catch (...) {
        // A refused packet leaves the store as it was.
        m_packets.pop_back();
        m_dynamicTopAddress = oldTop;
        throw;
    }
    return m_packets.size() - 1;
}

void EEPromMemory::RefreshCache() {
    if (!m_calibrationPath.empty()) SaveCalibrationToFile(m_calibrationPath);
}

// Cuts the values into chunks of 15 and overwrites the packets already held for the id in order,
// adding new ones when they run out. After a shrink the surplus packets keep their old bytes;
// GetArray ignores them because it takes the count from the first packet.
template <typename T>
bool EEPromMemory::SetArray(int id, std::vector<T> values) {
    InitializeEEprom();
    // Without the header the top is unknown: a new packet could land on the header.
    if (!m_loaded) return false;
    // The element count is 16 bits wide; a longer array cannot be described.
    if (values.size() > 0xFFFF) return false;
    m_recordKindArray = true;
    SetPacketHeader();
    m_arrayId = static_cast<uint16_t>(id);
    m_elementSize = 8;
    m_elementCount = static_cast<uint16_t>(values.size());

    const std::vector<std::size_t> collected = Collect(m_packetHeader, static_cast<uint8_t>(m_arrayId & 0xFF));
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 8);
    for (const T& v : values) {
        const auto b = BitManipulation::Serialize(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    std::vector<std::vector<uint8_t>> chunks;
    // An empty array still needs one chunk, so that a packet with count 0 is written; SplitPackets
    // would return none. 20 doubles are 160 bytes and become chunks of 120 and 40.
    if (bytes.size() <= 119) {
        chunks.push_back(bytes);
    } else {
        chunks = m_bits.SplitPackets(bytes, kPacketSize - kArrayOverhead);
    }

    bool ok = true;
    bool headerWritten = true;
    // The length follows from the total count: 4 values send 8 + 32 = 40 bytes, while 20 values
    // send both packets at the full 128, the second padded with zeros.
    const int length = std::min(kPacketSize, kArrayOverhead + 8 * static_cast<int>(m_elementCount));
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        std::vector<uint8_t> packet(kPacketSize, 0);
        packet[0] = m_packetHeader;
        PutLe(&packet[1], m_arrayId, 2);
        PutLe(&packet[3], m_elementCount, 2);
        std::copy(chunks[k].begin(), chunks[k].end(), packet.begin() + kArrayOverhead);
        std::size_t index = 0;
        uint64_t address = 0;
        if (k < collected.size()) {
            index = collected[k];
            address = PacketAddress(index);
        } else {
            index = NewPacket(address, headerWritten);
            ok = headerWritten && ok;
        }
        m_packets[index] = packet;
        // The call stands before && ok so that it runs even after an earlier failure; the other
        // way round the remaining chunks would be skipped.
        ok = m_layer->StoreCalibValuesInBytes(0, address, packet.data(), length) && ok;
    }
    // The cache file is left alone after a failed write, so it does not take on values the board
    // may lack.
    if (ok) RefreshCache();
    return ok;
}

// Returns an empty vector when the id is not stored or the store could not be loaded, since the
// list is empty then.
template <typename T>
std::vector<T> EEPromMemory::GetArray(int id) {
    InitializeEEprom();
    m_recordKindArray = true;
    SetPacketHeader();
    m_elementSize = 8;
    const std::vector<std::size_t> collected = Collect(m_packetHeader, static_cast<uint8_t>(id & 0xFF));
    std::vector<T> values;
    if (collected.empty()) return values;
    const auto& first = m_packets[collected.front()];
    m_elementCount = static_cast<uint16_t>(GetLe(&first[3], 2));
    for (std::size_t index : collected) {
        const auto& p = m_packets[index];
        const std::vector<uint8_t> body(p.begin() + kArrayOverhead, p.begin() + kArrayOverhead + 8 * kValuesPerPacket);
        for (const auto& group : m_bits.SplitBytes(body, 8)) {
            T v{};
            std::memcpy(&v, group.data(), std::min<std::size_t>(sizeof v, 8));
            values.push_back(v);
        }
    }
    // Each packet yields 15 values, padding included, so 20 stored values are first read as 30 and
    // cut here. If packets are missing, the tail is filled with zeros.
    values.resize(m_elementCount, T{});
    return values;
}

// Replaces the entry with this index if a packet of the group has it, else appends to the group's
// last packet, else starts a new packet. The whole used part of that packet is sent again.
template <typename T>
bool EEPromMemory::SetSingleValue(int group, int index, T value) {
    InitializeEEprom();
    if (!m_loaded) return false;
    m_elementSize = 8;
    m_entryCount = 0;
    m_recordKindArray = false;
    m_packetHeader = HeaderByte(false, 0, m_deviceType, m_bits);
    m_groupId = static_cast<uint8_t>(group);
    m_entryIndex = static_cast<uint8_t>(index);
    const std::vector<uint8_t> serialized = BitManipulation::Serialize(value);
    const int entrySize = 1 + m_elementSize;
    const int perPacket = EntriesPerPacket(m_elementSize);

    const std::vector<std::size_t> collected = Collect(m_packetHeader, m_groupId);
    std::vector<uint8_t> working;
    bool chosen = false;
    std::size_t packetIndex = 0;
    int slot = 0;
    int count = 0;
    for (std::size_t i : collected) {
        working = m_packets[i];
        packetIndex = i;
        count = working[kEntryCountOffset];
        // The count byte comes from the EEPROM and can claim up to 255 entries; the clamp to 13
        // keeps the search inside the packet.
        const int used = std::min(count, perPacket);
        for (int e = 0; e < used; ++e) {
            if (working[kGroupOverhead + entrySize * e] == m_entryIndex) {
                slot = e;
                chosen = true;
                break;
            }
        }
        if (chosen) break;
    }
    // After a search without a match, working, packetIndex and count still describe the last
    // packet. With 2 entries the new one takes slot 2, at byte 3 + 9 * 2 = 21. With 13 the slot
    // fails the test against perPacket below and a new packet is made.
    if (!chosen && !collected.empty()) {
        // The last packet of the group takes one more entry, when it has room.
        slot = count;
        count = count + 1;
        chosen = true;
    }
    uint64_t address = 0;
    bool headerWritten = true;
    if (chosen && slot < perPacket) {
        address = PacketAddress(packetIndex);
    } else {
        count = 1;
        slot = 0;
        // working may still hold the full packet of the search, so it is cleared before it becomes
        // the new one.
        working.assign(kPacketSize, 0);
        packetIndex = NewPacket(address, headerWritten);
    }
    m_entryCount = static_cast<uint8_t>(std::min(count, perPacket));
    working[0] = m_packetHeader;
    working[1] = m_groupId;
    working[kEntryCountOffset] = m_entryCount;
    working[kGroupOverhead + entrySize * slot] = m_entryIndex;
    std::copy(serialized.begin(), serialized.begin() + m_elementSize, working.begin() + kGroupOverhead + entrySize * slot + 1);
    m_packets[packetIndex] = working;
    // A top that did not reach the board hides the packet from the next load: that fails the write too.
    const bool ok =
        m_layer->StoreCalibValuesInBytes(0, address, working.data(), kGroupOverhead + entrySize * m_entryCount) &&
        headerWritten;
    if (ok) RefreshCache();
    return ok;
}

// The first match in list order wins. T{} also stands for a missing entry or a store that could
// not be loaded, so a caller cannot tell these from a stored zero.
template <typename T>
T EEPromMemory::GetSingleValue(int group, int index) {
    InitializeEEprom();
    m_recordKindArray = false;
    m_packetHeader = HeaderByte(false, 0, m_deviceType, m_bits);
    m_elementSize = static_cast<int>(sizeof(T));
    const int entrySize = 1 + m_elementSize;
    const int perPacket = EntriesPerPacket(m_elementSize);
    for (std::size_t i : Collect(m_packetHeader, static_cast<uint8_t>(group))) {
        const auto& p = m_packets[i];
        const int used = std::min<int>(p[kEntryCountOffset], perPacket);
        for (int e = 0; e < used; ++e) {
            const uint8_t* entry = &p[kGroupOverhead + entrySize * e];
            if (entry[0] != static_cast<uint8_t>(index)) continue;
            T value{};
            std::memcpy(&value, entry + 1, sizeof value);
            return value;
        }
    }
    return T{};
}

// The template bodies are visible only in this source file, so other files can link just these
// instantiations; another value type needs its own line here.
template bool EEPromMemory::SetArray<double>(int, std::vector<double>);
template std::vector<double> EEPromMemory::GetArray<double>(int);
template bool EEPromMemory::SetSingleValue<double>(int, int, double);
template double EEPromMemory::GetSingleValue<double>(int, int);
template int32_t EEPromMemory::GetSingleValue<int32_t>(int, int);

}  // namespace QXDSO
