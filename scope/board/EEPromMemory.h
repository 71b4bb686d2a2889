#pragma once
// Calibration packet store in a board EEPROM: an 18-byte main header at
// 0x1FF80 and a stack of 128-byte packets growing down from 0x1FF00 to at
// most 0x15000. Packets hold arrays of doubles (per id and channel) or
// single-value groups (index -> value). The store reads the packet area once
// (or takes it from a cache file), answers reads from memory and writes every
// change through to the EEPROM. All traffic goes through a hardware layer
// whose connection the owner lends before each operation; the store never
// opens or closes a connection.

#include "scope/board/EEpromPacketWalk.h"
#include "scope/board/HardwareLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace QXDSO {

class BitManipulation {
public:
    virtual ~BitManipulation() = default;

    void SetClearBitValue(uint8_t& byte, int bit, bool value);
    int GetBitValue(uint8_t byte, int bit);
    // The low n bits in reverse order: bit i becomes bit n - 1 - i.
    unsigned ReverseBits(unsigned value, int n);
    // Groups of exactly size bytes; a shorter remainder is dropped.
    std::vector<std::vector<uint8_t>> SplitBytes(const std::vector<uint8_t>& bytes, std::size_t size);
    // Chunks of size bytes, the last one holding the remainder; none for no bytes.
    std::vector<std::vector<uint8_t>> SplitPackets(const std::vector<uint8_t>& bytes, std::size_t size);

    // Whether a value of the type is stored as its own memory bytes (doubles)
    // or as a 32-bit integer written twice (everything else).
    template <typename T>
    static constexpr bool is_integral_type() {
        return std::is_same<T, double>::value;
    }
    // The 8 stored bytes of a value.
    template <typename T>
    static std::vector<uint8_t> Serialize(T value) {
        std::vector<uint8_t> out(8, 0);
        if (is_integral_type<T>()) {
            std::memcpy(out.data(), &value, std::min<std::size_t>(sizeof value, 8));
        } else {
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
            for (int i = 0; i < 4; ++i) out[i] = out[4 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        return out;
    }
};

class EEPromMemory {
public:
    static constexpr uint64_t kMainHeaderAddress = 0x1FF80;
    static constexpr uint64_t kLowestPacketAddress = 0x15000;
    static constexpr int kPacketSize = 128;
    static constexpr int kMainHeaderSize = 18;
    static constexpr int kDateOffset = 10;
    static constexpr int kDateSize = 8;

    EEPromMemory();
    // Nothing is copied: the copy starts like a new store.
    EEPromMemory(const EEPromMemory&);
    EEPromMemory& operator=(const EEPromMemory&) = delete;

    virtual int GetDeviceType() = 0;
    // True when the packet list was filled from the cache file.
    virtual bool LoadCalibrationFromFile(std::string path);
    virtual bool SaveCalibrationToFile(std::string path);

    // The owner's open connection for the coming operations (nullptr: the
    // store's own layer, which is never connected). The owner keeps the layer
    // alive while it is lent.
    void LendConnection(HardwareLayer* live);
    HardwareLayer& Layer() { return *m_layer; }

    // Loads the packet area once: the cache file first, else the header and
    // the packets from the EEPROM (then the cache file is written anew). A
    // header whose top lies off the packet grid is written fresh only when a
    // second read gives the same bytes. Any failed read leaves the store not
    // loaded, with an empty list.
    void InitializeEEprom();
    uint8_t SetPacketHeader();
    bool SetMainHeader();
    // Writes the top address into the header (clearing the date) and the 18
    // header bytes to the EEPROM. Throws "No more memory available in EEProm"
    // (const char*) when the top lies below 0x15000; nothing is written then.
    bool UpdateDynamicTopAddress();
    bool UpdateCalibrationDate();

    // Writes fail (false, nothing sent) while the packet area could not be loaded.
    template <typename T>
    bool SetArray(int id, std::vector<T> values);
    template <typename T>
    std::vector<T> GetArray(int id);
    template <typename T>
    bool SetSingleValue(int group, int index, T value);
    // The value of a group entry (little-endian, sizeof(T) bytes); 0 when
    // there is none.
    template <typename T>
    T GetSingleValue(int group, int index);

    void SetChannel(uint16_t channel) { m_channel = channel; }
    uint16_t Channel() const { return m_channel; }
    void SetCalibrationPath(const std::string& path) { m_calibrationPath = path; }
    const std::string& CalibrationPath() const { return m_calibrationPath; }
    bool IsLoaded() const { return m_loaded; }
    // Clearing makes the next operation load the packet area again.
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    uint64_t DynamicTopAddress() const { return m_dynamicTopAddress; }
    const EEpromPacketList& Packets() const { return m_packets; }

protected:
    // Not virtual: a store is never destroyed through this base.
    ~EEPromMemory();

    // EEPROM address of packet i of the list.
    static uint64_t PacketAddress(std::size_t index) { return kMainHeaderAddress - kPacketSize * index; }
    // Reads the 18 header bytes at the main header address (the rest zero).
    bool ReadMainHeader(uint8_t (&header)[kPacketSize]);
    // Keeps packet 0 of the list equal to the header buffer.
    void SyncHeaderPacket();
    // Takes the header buffer and the top address from packet 0 of the list.
    void AdoptHeaderPacket();
    // List indices of the packets whose bytes 0 and 1 match.
    std::vector<std::size_t> Collect(uint8_t header, uint8_t id) const;
    // Appends a zero packet below the top and writes the new top (whether
    // that write succeeded goes to headerWritten); restores the list and the
    // top when the area is full (and rethrows).
    std::size_t NewPacket(uint64_t& address, bool& headerWritten);
    // Rewrites the cache file after a successful change, when a path is set.
    void RefreshCache();

    BitManipulation m_bits;
    HardwareLayer m_hardwareLayer;
    HardwareLayer* m_layer = &m_hardwareLayer;
    uint8_t m_packetHeader = 0;
    EEpromPacketList m_packets;
    bool m_loaded = false;
    std::string m_calibrationPath;
    uint8_t m_mainHeader[kPacketSize] = {};
    int m_headerFixedLength = 10;
    uint64_t m_dynamicTopAddress = 0x1FFFF;
    uint64_t m_mainHeaderAddress = kMainHeaderAddress;
    bool m_recordKindArray = true;
    int m_elementSize = 8;
    int m_deviceType = 0;
    uint16_t m_channel = 0;
    uint16_t m_elementCount = 0;
    uint16_t m_arrayId = 0;
    uint8_t m_groupId = 0;
    uint8_t m_entryIndex = 0;
    uint8_t m_entryCount = 0;
};

}  // namespace QXDSO
