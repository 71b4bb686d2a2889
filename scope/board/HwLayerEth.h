#pragma once
// Transport of the legacy scope board: 256-byte commands on TCP port 6653,
// each answered by a 1024-byte reply that is gathered whole within the 5 s
// time-out before any of its bytes is used.
//
// The protocol has no framing: a reply is known only by arriving after its
// command. So bytes already waiting when a command goes out (the rest of a
// reply that carried extra bytes, a reply that came late) are dropped first,
// and an exchange that failed or timed out closes the connection: a reply
// still on its way could only be taken for the next command's.

#include <cstddef>
#include <cstdint>

namespace QXDSO {

class HwLayerEth {
public:
    static constexpr int kPort = 6653;
    static constexpr int kTimeoutSeconds = 5;

    HwLayerEth();
    // A copy starts unconnected: only one object ever owns a descriptor.
    HwLayerEth(const HwLayerEth&);
    HwLayerEth& operator=(const HwLayerEth&);
    virtual ~HwLayerEth();

    // Connects (from the wildcard local address) within 5 s; an earlier
    // connection of this object is closed first.
    bool Connect(const char* address, int port);
    // True when a socket was closed, false when there was none.
    bool Disconnect();
    bool IsConnected() const { return m_socket >= 0; }

    // Drops the bytes waiting on the connection, sends the command (all
    // bytes, else false); with the wait flag receives into the reply buffer
    // until at least replyNeeded bytes (at most replySize) arrived within the
    // time-out. `received` (when given) reports the byte count. Any failure
    // closes the connection.
    bool SendReceiveETHPacket(const uint8_t* command, int length, uint8_t* reply, int replySize, int timeoutSeconds,
                              bool waitForReply, int replyNeeded = 1, std::size_t* received = nullptr);

    // Register command; write non-zero writes *value, else reads into *value
    // (assigned even when the exchange failed, from a zero-cleared reply).
    bool AccessBoardRegister(uint16_t write, uint16_t device, uint16_t reg, uint16_t* value);

    // 128-byte EEPROM blocks (16 doubles in memory order, or raw bytes).
    bool StoreCalibValues(uint8_t bank, uint32_t address, const double* values16);
    bool StoreCalibValues(uint8_t bank, uint32_t address, const uint8_t* bytes128);
    bool GetCalibValues(uint8_t bank, uint32_t address, double* values16);
    bool GetCalibValues(uint8_t bank, uint32_t address, uint8_t* bytes128);
    // n EEPROM bytes (1..128) in one block command carrying the count n: a
    // write sends exactly n bytes, a read copies at most n. Other n: false,
    // nothing sent.
    bool StoreCalibBytes(uint8_t bank, uint32_t address, const uint8_t* bytes, int n);
    bool GetCalibBytes(uint8_t bank, uint32_t address, uint8_t* bytes, int n);
    // n doubles (1..128) from the EEPROM in one command.
    bool ReadEEPROMStream(uint32_t address, int n, double* values);

    // `blocks` sample blocks of 512 samples into buffer (512 x blocks samples).
    // 0 blocks: false without traffic. Stops at the first failed block.
    bool GetScopeSamples(uint8_t channel, uint16_t blocks, uint16_t* buffer, bool alternative);
    // Bit-error counters: the 1024-byte reply (128 counters) into the buffer.
    bool ReadBERHW(uint64_t* counters128);

private:
    // Sends the 256-byte packet and gathers its whole 1024-byte reply into
    // `reply` (cleared first); false when either fails.
    bool Exchange(const uint8_t* packet, uint8_t* reply);
    bool ReceiveEepromBlock(const uint8_t* packet, uint8_t* out, std::size_t count);

    int m_socket;
};

}  // namespace QXDSO
