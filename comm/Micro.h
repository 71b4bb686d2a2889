#pragma once
// Legacy microcontroller board: the 256-byte command protocol of the legacy
// scope board over TCP port 6653 (or USB). Every command is answered by a
// 1024-byte reply, received whole.

#include "comm/Communication_Legacy.h"
#include "scope/board/EEpromPacketWalk.h"

class Micro : public Communication_Legacy {
public:
    static constexpr int kPort = 6653;
    // Most data bytes an EEPROM write carries behind the block header.
    static constexpr int kMaxStoreCount = 247;
    // Most bytes an EEPROM read can ask for (the 8-bit count byte).
    static constexpr int kMaxReadCount = 255;

    explicit Micro(CONNECTIONTYPE connectionType) : Communication_Legacy(connectionType) {}

    int Connect(const char* address) override;
    // direction 0 reads into *value, any other value writes *value.
    int AccessBoardRegister(unsigned short direction, unsigned short device, unsigned short reg,
                            unsigned short* value) override;
    // count bytes (at most 247) taken from the values as raw bytes.
    int StoreCalibValues(unsigned char device, unsigned long address, double* values, int count) override;
    // count bytes (at most 255) into the values as raw bytes.
    int GetCalibValues(unsigned char device, unsigned long address, double* values, int count) override;

    // One 128-byte packet; the caller's array (count bytes) must hold it.
    int StoreCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count);
    int GetCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count);
    // Whole 128-byte packets; other packet sizes are refused (1).
    int LoadEEpromPacket(QXDSO::EEPromParam param, QXDSO::EEpromPacketList& packets);
    // blockCount blocks of 512 samples into out; stops at the first failing
    // block and returns its code. 0 blocks: 0 without traffic.
    int GetScopeSamples(unsigned short unused1, unsigned short unused2, unsigned char unused3,
                        unsigned short unused4, unsigned char channel, unsigned short* out, double& unused5,
                        unsigned short blockCount, bool alternative, int unused6, bool unused7, bool unused8,
                        long unused9);
    // The board's 1024-byte BER/SER record of a channel.
    int ReadBERSER(int channel, unsigned char* buffer);
    // No image upload on this board: does nothing, 0.
    int SendBinaryData(unsigned char* image, int length, int timeout, char* address);
    using Communication_Legacy::SendBinaryData;

private:
    int Exchange(const unsigned char* packet, unsigned char* reply);
};
