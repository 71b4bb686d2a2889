#pragma once
// Boards of the RTOS firmware generation: a byte-addressed register space
// with 24-bit addresses, read and written in blocks. The board object owns
// its byte transport (Ethernet for connection type 0, USB otherwise).
//
// Results: 0 success, 3 not connected, otherwise the failing transport
// step's code (1 failure, 2 time-out, 3 link not connected), or 1 for a
// reply or request the operation rejects; 5 for an operation the board does
// not offer.

#include "comm/BoardRecords.h"
#include "comm/ByteTransport.h"

#include <cstdint>

class Communication_RTOS {
public:
    explicit Communication_RTOS(CONNECTIONTYPE connectionType);
    Communication_RTOS(const Communication_RTOS&) = delete;
    Communication_RTOS& operator=(const Communication_RTOS&) = delete;

    virtual bool isConnected();
    // Opens the transport on the address text with the board kind's TCP port.
    virtual int Connect(const char* address) = 0;
    // One byte at the register address (the register half of reg).
    virtual int AccessBoardRegister(REGACCESS access, Register_Info reg, unsigned short& value);
    virtual int Send(unsigned char* data, int length, int timeout);
    virtual int Receive(unsigned char* buffer, int size, int timeout, int* received);
    // Firmware image upload; 5 on boards that do not take one.
    virtual int SendBinaryData(unsigned char* image, int length, int timeout, char* address,
                               DATATRANSFERSTATUS* status);
    virtual int BlockWrite(int count, Block_Info* blocks, unsigned char* data, int& sequence,
                           unsigned char mode) = 0;
    virtual int BlockRead(int count, Block_Info* blocks, unsigned char* buffer, int& sequence,
                          unsigned char mode) = 0;
    virtual int GetEthernetInfo(EthInfo* info, bool overEthernet) = 0;
    virtual int SetEthernetInfo(EthInfo info, bool overEthernet);
    virtual int SetDHCPMode(bool on, bool overEthernet) = 0;
    virtual int GetDHCPMode(bool overEthernet, bool& on) = 0;
    // Lists USB-attached boards through the transport, at most capacity entries.
    virtual int GetAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                 unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity);
    virtual int GetBoardInfo(BrdInfo* info);
    virtual ~Communication_RTOS();

    int Disconnect();

    // Size of the scratch areas that take a read reply of either board kind.
    static constexpr int kReplyScratch = 1024;

protected:
    int ConnectOnPort(const char* address, int port);
    // Checks a block list before anything is sent: count 0 or more, blocks
    // present, lengths 0 or more, each block and the total within the 24-bit
    // address space. Gives the total length. False when the request is refused.
    static bool CheckBlocks(int count, const Block_Info* blocks, long long& total);
    // The DHCP query of the boards' USB link: {0xFD, 0x01}, a 2-byte reply.
    int UsbGetDhcp(bool& on);
    // The 5-byte block header of both dialects, big-endian: length (16 bits),
    // then address (its low 24 bits).
    static void PutBlockHeader(unsigned char* p, long long length, long long address);

    uint8_t sequence_ = 0;
    VXConnection::ConnectionManager* transport_;
    bool connected_ = false;
};
