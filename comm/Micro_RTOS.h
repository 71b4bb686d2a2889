#pragma once
// RTOS microcontroller board: TCP port 6653 (or USB). Every request and every
// reply is exactly 1024 bytes; replies are not examined.

#include "comm/Communication_RTOS.h"

class Micro_RTOS : public Communication_RTOS {
public:
    static constexpr int kPort = 6653;
    static constexpr int kFrame = 1024;

    explicit Micro_RTOS(CONNECTIONTYPE connectionType) : Communication_RTOS(connectionType) {}

    int Connect(const char* address) override;
    // sequence < 0: the board's counter supplies the number, which is written back;
    // otherwise its low 8 bits are used as they are. Requests that do not fit one
    // frame are refused with 1 before anything is sent.
    int BlockWrite(int count, Block_Info* blocks, unsigned char* data, int& sequence, unsigned char mode) override;
    // The 1024-byte reply carries the block data from its first byte; the buffer
    // receives that data, as many bytes as the blocks' total length (at most 1024).
    int BlockRead(int count, Block_Info* blocks, unsigned char* buffer, int& sequence, unsigned char mode) override;
    int GetEthernetInfo(EthInfo* info, bool overEthernet) override;
    // Over Ethernet the board's DHCP request can only switch DHCP on: off gives 5.
    int SetDHCPMode(bool on, bool overEthernet) override;
    int GetDHCPMode(bool overEthernet, bool& on) override;

private:
    // Sequence byte for a request and whether the caller supplied it.
    uint8_t TakeSequence(int& sequence, bool& supplied);
};
