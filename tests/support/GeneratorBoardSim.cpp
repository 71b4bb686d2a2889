/*
 * Implements register presets, packet filters and the scripted busy byte of the simulated
 * generator board. Presets and read-backs go through the byte store of the base class. A test sets
 * a busy script, and BeforeBlockRead consumes it one covering read at a time, with busyMutex_
 * guarding the script and its counter.
 */
#include "support/GeneratorBoardSim.h"

#include <cstring>

namespace testsupport {

namespace {
constexpr uint32_t kBusy = 0x9A;
}

void GeneratorBoardSim::SetIdentity(uint16_t boardId, uint8_t r2, uint8_t r3, uint8_t r4, uint8_t r5, uint8_t r6,
                                    uint8_t r7, uint8_t r8) {
    // The board id goes in high byte first: 0x6350 is stored as 0x63, 0x50.
    SetBytes(0x0000, {static_cast<uint8_t>(boardId >> 8), static_cast<uint8_t>(boardId & 0xFF), r2, r3, r4, r5, r6,
                      r7, r8});
}

void GeneratorBoardSim::Set16(uint32_t address, uint16_t value) {
    SetBytes(address, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

void GeneratorBoardSim::SetDouble(uint32_t address, double value) {
    // Unlike the 16-bit values, doubles are copied in host byte order without swapping.
    Bytes raw(8);
    std::memcpy(raw.data(), &value, 8);
    SetBytes(address, raw);
}

uint16_t GeneratorBoardSim::Get16(uint32_t address) const {
    Bytes b = GetBytes(address, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

double GeneratorBoardSim::GetDouble(uint32_t address) const {
    Bytes b = GetBytes(address, 8);
    double v;
    std::memcpy(&v, b.data(), 8);
    return v;
}

// Replaces what is left of an earlier script; the count of busy reads seen carries on and is not
// reset.
void GeneratorBoardSim::ScriptBusyReads(int n, uint8_t value) {
    std::lock_guard<std::mutex> lock(busyMutex_);
    busyReads_ = n;
    busyValue_ = value;
}

int GeneratorBoardSim::BusyReadsSeen() const {
    std::lock_guard<std::mutex> lock(busyMutex_);
    return busyReadsSeen_;
}

std::vector<RtosPacket> GeneratorBoardSim::Writes() const {
    std::vector<RtosPacket> out;
    for (auto& p : Packets())
        if (p.type == RtosPacket::Type::BlockWrite) out.push_back(p);
    return out;
}

std::vector<RtosPacket> GeneratorBoardSim::Reads() const {
    std::vector<RtosPacket> out;
    for (auto& p : Packets())
        if (p.type == RtosPacket::Type::BlockRead) out.push_back(p);
    return out;
}

void GeneratorBoardSim::BeforeBlockRead(const RtosPacket& p) {
    bool covers = false;
    // The block range is half open: a read of 2 bytes at 0x98 misses 0x9A, one of 3 bytes covers
    // it.
    for (const RtosBlock& b : p.blocks) covers = covers || (b.address <= kBusy && kBusy < b.address + b.length);
    if (!covers) return;
    uint8_t value = 0;
    {
        std::lock_guard<std::mutex> lock(busyMutex_);
        ++busyReadsSeen_;
        if (busyReads_ > 0) {
            --busyReads_;
            value = busyValue_;
        }
    }
    // Written on each covering read, even with no script, so a value preset at 0x9A is replaced by
    // 0. The lock is already released here.
    SetBytes(kBusy, {value});
}

}  // namespace testsupport
