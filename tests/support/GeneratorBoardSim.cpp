#include "support/GeneratorBoardSim.h"

#include <cstring>

namespace testsupport {

namespace {
constexpr uint32_t kBusy = 0x9A;
constexpr uint32_t kTransceiverBusy = 0xA0006;  // 2 bytes
constexpr uint32_t kRateIndex = 0xA0002;        // 4 bytes
constexpr uint32_t kRateSet = 0xA000C;
constexpr uint32_t kAdcCapture = 0x12AE;        // 4 bytes
constexpr uint32_t kAdcMemory = 0x200000;

// Whether any block of the request touches [address, address + length).
bool Touches(const RtosPacket& p, uint32_t address, uint32_t length) {
    for (const RtosBlock& b : p.blocks) {
        if (b.address < address + length && address < b.address + b.length) return true;
    }
    return false;
}
}  // namespace

void GeneratorBoardSim::SetIdentity(uint16_t boardId, uint8_t r2, uint8_t r3, uint8_t r4, uint8_t r5, uint8_t r6,
                                    uint8_t r7, uint8_t r8) {
    SetBytes(0x0000, {static_cast<uint8_t>(boardId >> 8), static_cast<uint8_t>(boardId & 0xFF), r2, r3, r4, r5, r6,
                      r7, r8});
}

void GeneratorBoardSim::Set16(uint32_t address, uint16_t value) {
    SetBytes(address, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

void GeneratorBoardSim::SetDouble(uint32_t address, double value) {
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

void GeneratorBoardSim::ScriptBusyReads(int n, uint8_t value) { Script(configBusy_, n, value); }
int GeneratorBoardSim::BusyReadsSeen() const { return Seen(configBusy_); }
void GeneratorBoardSim::ScriptTransceiverBusyReads(int n, uint8_t value) { Script(transceiverBusy_, n, value); }
int GeneratorBoardSim::TransceiverBusyReadsSeen() const { return Seen(transceiverBusy_); }

void GeneratorBoardSim::Script(BusyScript& script, int n, uint8_t value) {
    std::lock_guard<std::mutex> lock(busyMutex_);
    script.reads = n;
    script.value = value;
}

int GeneratorBoardSim::Seen(const BusyScript& script) const {
    std::lock_guard<std::mutex> lock(busyMutex_);
    return script.seen;
}

void GeneratorBoardSim::SetAdcFrames(Bytes frames) {
    std::lock_guard<std::mutex> lock(busyMutex_);
    adcFrames_ = std::move(frames);
}

uint8_t GeneratorBoardSim::NextBusyValue(BusyScript& script) {
    std::lock_guard<std::mutex> lock(busyMutex_);
    ++script.seen;
    if (script.reads <= 0) return 0;
    --script.reads;
    return script.value;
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
    if (Touches(p, kBusy, 1)) SetBytes(kBusy, {NextBusyValue(configBusy_)});
    if (Touches(p, kTransceiverBusy, 2)) SetBytes(kTransceiverBusy + 1, {NextBusyValue(transceiverBusy_)});
}

void GeneratorBoardSim::AfterBlockWrite(const RtosPacket& p) {
    if (Touches(p, kRateIndex, 4)) SetBytes(kRateSet, {0, 1});
    if (Touches(p, kAdcCapture, 4)) {
        Bytes frames;
        {
            std::lock_guard<std::mutex> lock(busyMutex_);
            frames = adcFrames_;
        }
        SetBytes(kAdcMemory, frames);
    }
}

}  // namespace testsupport
