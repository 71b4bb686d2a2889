#pragma once
// Simulated waveform-generator board: an RTOS FPGA board (block protocol on
// port 7) on its own loopback address, 127.0.0.16. Tests preset its identity
// (0x0000), network (0x0051) and other registers, and script the
// configuration-busy byte 0x9A to read non-zero for the next n reads.

#include "support/RtosBoardSim.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace testsupport {

class GeneratorBoardSim : public RtosFpgaSim {
public:
    static constexpr const char* kAddress = "127.0.0.16";

    explicit GeneratorBoardSim(std::string address = kAddress, uint16_t port = 7)
        : RtosFpgaSim(std::move(address), port) {}
    ~GeneratorBoardSim() override { Server().Stop(); }

    // Identity bytes r0..r8: board id (high byte first), revision, firmware.
    void SetIdentity(uint16_t boardId, uint8_t r2 = 1, uint8_t r3 = 0, uint8_t r4 = 1, uint8_t r5 = 0,
                     uint8_t r6 = 0, uint8_t r7 = 0, uint8_t r8 = 0);
    // Big-endian 16-bit value and host-order double.
    void Set16(uint32_t address, uint16_t value);
    void SetDouble(uint32_t address, double value);
    uint16_t Get16(uint32_t address) const;
    double GetDouble(uint32_t address) const;

    // The busy byte 0x9A reads `value` for the next n reads that cover it, then 0.
    void ScriptBusyReads(int n, uint8_t value = 1);
    int BusyReadsSeen() const;

    // Requests of one kind among the recorded packets.
    std::vector<RtosPacket> Writes() const;
    std::vector<RtosPacket> Reads() const;

protected:
    void BeforeBlockRead(const RtosPacket& p) override;

private:
    mutable std::mutex busyMutex_;
    int busyReads_ = 0;
    uint8_t busyValue_ = 1;
    int busyReadsSeen_ = 0;
};

}  // namespace testsupport
