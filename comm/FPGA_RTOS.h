#pragma once
// RTOS FPGA board: TCP port 7 (or USB). Write packets of up to 1024 bytes,
// each acknowledged with its sequence byte; a read is one request and one
// reply of the requested size plus two bytes.

#include "comm/Communication_RTOS.h"

class FPGA_RTOS : public Communication_RTOS {
public:
    static constexpr int kPort = 7;

    explicit FPGA_RTOS(CONNECTIONTYPE connectionType) : Communication_RTOS(connectionType) {}

    int Connect(const char* address) override;
    int SendBinaryData(unsigned char* image, int length, int timeout, char* address,
                       DATATRANSFERSTATUS* status) override;
    // The mode byte has no effect; sequence receives the last request's sequence byte.
    int BlockWrite(int count, Block_Info* blocks, unsigned char* data, int& sequence, unsigned char mode) override;
    int BlockRead(int count, Block_Info* blocks, unsigned char* buffer, int& sequence, unsigned char mode) override;
    int GetEthernetInfo(EthInfo* info, bool overEthernet) override;
    int SetDHCPMode(bool on, bool overEthernet) override;
    int GetDHCPMode(bool overEthernet, bool& on) override;

    int SPIWrite(unsigned short address, unsigned short value);
    int SPIRead(unsigned short address, unsigned short& value);

private:
    // Next sequence byte: 1 to 255, never 0.
    uint8_t NextSequence();
};
