#pragma once
// The walk over the calibration packet area of a board EEPROM, shared by the
// scope-side hardware layer and the generator-side legacy boards: packets are
// read from the start address down to the end address, each into the list
// entry (top address - packet address) / packet size.

#include <cstdint>
#include <functional>
#include <vector>

namespace QXDSO {

// Description of one walk over the packet area.
struct EEPromParam {
    uint64_t startAddress;
    uint64_t endAddress;
    uint64_t topAddress;  // the main header address
    int packetSize;
    int headerSize;
    int flagByte;        // header byte that holds the record-kind flag
    int flagBit;         // flag bit: set for an array record
    int count8Offset;    // single-value (group) record: 8-bit value count
    int count16Offset;   // array record: 16-bit element count, low byte first
    int arrayExtra;      // array record: bytes used besides 8 per element
    int singleExtra;     // group record: bytes used besides 9 per value
};

using EEpromPacketList = std::vector<std::vector<uint8_t>>;
// Reads count bytes at an EEPROM address; false when the read failed.
using EEpromReader = std::function<bool(uint64_t address, uint8_t* out, int count)>;

enum class EEpromWalk {
    WholePackets,  // every packet read whole
    UsedBytes,     // the header, then only the bytes its record uses
};

// Walks the area. Every packet appends one zero-filled entry to the list and
// lands at its index (the list grows when the index lies beyond it). What a
// record claims to use is limited to its packet. False on a failed read or a
// description that does not fit a packet (nothing is read then).
bool WalkEEpromPackets(const EEPromParam& param, EEpromPacketList& packets, EEpromWalk walk,
                       const EEpromReader& read);

}  // namespace QXDSO
