#pragma once
// Legacy FPGA board: the one-byte command protocol of the SoC scope board
// over TCP port 7 (or USB): register commands 0x02 / 0x03 acknowledged with
// 0xBA, EEPROM bytes through registers 10 (address) and 11 (data), capture
// and sample-read commands, firmware image upload.

#include "comm/Communication_Legacy.h"
#include "scope/board/EEpromPacketWalk.h"

#include <cstddef>

class FPGA : public Communication_Legacy {
public:
    static constexpr int kPort = 7;
    // Work buffer sizes of the sample reads, in bytes.
    static constexpr std::size_t kReadDataBytes = 1392;
    static constexpr std::size_t kFastReadBytes = 4096;
    static constexpr std::size_t kMaxReplyBytes = 8192;

    explicit FPGA(CONNECTIONTYPE connectionType) : Communication_Legacy(connectionType) {}

    int Connect(const char* address) override;
    // Bit 0 of direction set: writes *value, else reads into it.
    int AccessBoardRegister(unsigned short direction, unsigned short device, unsigned short reg,
                            unsigned short* value) override;
    int SendBinaryData(unsigned char* image, int length, int timeout, char* address,
                       DATATRANSFERSTATUS* status) override;
    // 16 values (count at least 16) as one 128-byte packet, one byte at a time.
    int StoreCalibValues(unsigned char device, unsigned long address, double* values, int count) override;
    // count bytes (at most 128), count / 8 values.
    int GetCalibValues(unsigned char device, unsigned long address, double* values, int count) override;

    int SPIWrite(unsigned short word, unsigned short value);
    int SPIRead(unsigned short word, unsigned short& value);
    // One byte per register pair; device 1 when the start address is above
    // 0xFFFF, else 0. Writes pause 10 s after every byte.
    int StoreCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count);
    int GetCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count);
    int LoadEEpromPacket(QXDSO::EEPromParam param, QXDSO::EEpromPacketList& packets);

    int Capture(unsigned char channel, unsigned short count);
    int FastCapture(int blocks, unsigned char parameter, unsigned long samples, long timeoutSeconds);
    // One read of at most bufferBytes; 0 when exactly 1392 bytes arrived.
    int ReadData(unsigned short first, unsigned short second, unsigned short* buffer, double& count, int pauseMs,
                 std::size_t bufferBytes = kMaxReplyBytes);
    // Reads exactly count bytes (at most bufferBytes).
    int FastRead(unsigned short first, unsigned short second, unsigned short* buffer, double& count, int pauseMs,
                 std::size_t bufferBytes = kMaxReplyBytes);
    // Reads and discards exactly count bytes within 1 s (at most bufferBytes).
    int ClearBuffer(unsigned short* buffer, double& count, std::size_t bufferBytes = kMaxReplyBytes);
    int GetScopeSamples(unsigned short first, unsigned short second, unsigned char channel,
                        unsigned short captureCount, unsigned char unused1, unsigned short* out, double& samples,
                        unsigned short unused2, bool unused3, int unused4, bool fast, bool fastCapture,
                        long fastCaptureTimeout);
    // Not offered by this board: 1.
    int ReadBERSER(int channel, unsigned char* buffer);

private:
    int ReadExactly(unsigned short* buffer, double& count, std::size_t bufferBytes, int timeoutSeconds);
};
