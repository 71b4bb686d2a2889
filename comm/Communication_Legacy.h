#pragma once
// Boards of the older firmware generation: FPGA-served boards (FPGA, TCP
// port 7) and microcontroller-served boards (Micro, TCP port 6653). The base
// owns the byte transport (Ethernet for connection type 0, USB otherwise),
// passes raw sends and receives through, and builds board identity, network
// settings, DHCP mode and daughter-card access on the board's own register
// access.
//
// Results: 0 success; the transport's 1 (failure), 2 (time-out), 3 (not
// connected); 1 for a reply or request the operation rejects; 5 for an
// operation the board does not offer.

#include "comm/BoardRecords.h"
#include "comm/ByteTransport.h"

class Communication_Legacy {
public:
    explicit Communication_Legacy(CONNECTIONTYPE connectionType);
    Communication_Legacy(const Communication_Legacy&) = delete;
    Communication_Legacy& operator=(const Communication_Legacy&) = delete;
    virtual ~Communication_Legacy();

    // Opens the transport on the address text with the board kind's port.
    virtual int Connect(const char* address) = 0;
    // direction 0 reads into *value, any other value writes *value.
    virtual int AccessBoardRegister(unsigned short direction, unsigned short device, unsigned short reg,
                                    unsigned short* value) = 0;
    virtual int Send(unsigned char* data, int length, int timeout);
    virtual int Receive(unsigned char* buffer, int size, int timeout, int* received);
    // Firmware image upload; 5 (not available) on boards that take none.
    virtual int SendBinaryData(unsigned char* image, int length, int timeout, char* address,
                               DATATRANSFERSTATUS* status);
    // registerForm: through board registers of device 0 (Ethernet), else the
    // raw 0xF9 / 0xFD commands of the boards' USB link.
    virtual int GetEthernetInfo(EthInfo* info, bool registerForm);
    virtual int SetEthernetInfo(EthInfo info, bool registerForm);
    virtual int SetDHCPMode(bool on, bool registerForm);
    virtual int GetDHCPMode(bool registerForm, bool& on);
    virtual int GetAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                 unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity);
    virtual int GetBoardInfo(BrdInfo* info);
    virtual int StoreCalibValues(unsigned char device, unsigned long address, double* values, int count) = 0;
    virtual int GetCalibValues(unsigned char device, unsigned long address, double* values, int count) = 0;

    int Disconnect();
    // Sends the command (5 s), then gathers exactly replyLength bytes within
    // the time-out (seconds, 0 no limit), all of them before it returns: a
    // reply that stays short fails with the transport's code or 2 (time-out).
    int SendReceivePacket(unsigned char* command, int commandLength, unsigned char* reply, int replyLength,
                          int timeout);
    // Writes the daughter-card register number to the select register, then
    // accesses the data register (both on device 0).
    int AccessDaughterCardRegister(unsigned short direction, unsigned short selectRegister,
                                   unsigned short dataRegister, unsigned short daughterCardRegister,
                                   unsigned short* value);

    static constexpr int kCommandSize = 256;
    static constexpr int kReplySize = 1024;

protected:
    int ConnectOnPort(const char* address, int port);

    VXConnection::ConnectionManager* transport_;
    unsigned char command_[kCommandSize];
    unsigned char reply_[kReplySize];
};
