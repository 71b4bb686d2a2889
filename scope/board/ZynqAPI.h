#pragma once
// Transport of the SoC scope board: one-byte commands on TCP port 7, replies
// that echo the command byte and end with 0xBA. Each command has a binary
// method and a C_ method that sends the character form when the board is in
// character mode (decided right after connecting).

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace QXDSO {

namespace BoardWire {
struct Frame;
}

class ZynqAPI {
public:
    static constexpr uint16_t kPort = 7;
    static constexpr std::size_t kReplyBufferSize = 8192;

    // Firmware-image status codes (SendBinaryData).
    enum ImageStatus {
        kImageNotSent = 0,
        kNoStatusReply = 1,
        kUnknownStatus = 2,
        kImageAccepted = 4,
        kBoardNotReachable = 5,
        // Board codes 1..6 map to 6..11.
    };

    ZynqAPI();
    // A copy starts unconnected and in binary mode.
    ZynqAPI(const ZynqAPI&);
    ZynqAPI& operator=(const ZynqAPI&);
    // Closes a socket the transport still holds.
    virtual ~ZynqAPI();

    // Connects (an earlier connection of this object is closed first); on
    // success detects the character mode. The result is the connect result.
    bool Connect(const char* address, uint16_t port);
    bool Disconnect();
    bool IsConnected() const;
    // Sends "01": a reply starting with 0x01 means character mode. No reply
    // within 5 s: false, the mode is left as it is.
    bool detectCharMode();
    bool CharMode() const { return m_charMode != 0; }

    bool FWRev(uint16_t& revision);
    bool C_FWRev(uint16_t& revision);
    bool SPIWrite(uint16_t word, uint16_t value);
    bool C_SPIWrite(uint16_t word, uint16_t value);
    // The value is set only on success.
    bool SPIRead(uint16_t word, uint16_t& value);
    bool C_SPIRead(uint16_t word, uint16_t& value);
    // Capture 0x04; the acknowledge time-out follows the count (4, 8 or 13 s).
    bool Capture(uint8_t parameter, uint16_t count);
    bool C_Capture(uint8_t parameter, uint16_t count);
    // Extended capture 0x07 with a time-out in seconds (100000 = 0.1 s).
    bool Capture(int blocks, uint8_t parameter, unsigned long samples, long timeoutSeconds);
    bool C_Capture(int blocks, uint8_t parameter, unsigned long samples, long timeoutSeconds);
    bool FastCapture(uint8_t parameter);
    bool C_FastCapture(uint8_t parameter);
    // Read data 0x05: send, pause, receive into the caller's buffer (at most
    // bufferBytes); true when exactly 1392 bytes arrived. `length` reports the
    // bytes received.
    bool ReadData(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                  std::size_t bufferBytes = kReplyBufferSize);
    bool C_ReadData(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                    std::size_t bufferBytes = kReplyBufferSize);
    // Fast read 0x06: send, pause, one receive (at most bufferBytes).
    bool FastRead(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                  std::size_t bufferBytes = kReplyBufferSize);
    bool C_FastRead(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                    std::size_t bufferBytes = kReplyBufferSize);

    // Register access with the assembled address word; bit 0 of write selects
    // the direction.
    bool AccessBoardRegister(uint16_t write, uint16_t device, uint16_t reg, uint16_t* value);
    // One receive with a 0.1 s time-out; true when bytes arrived.
    bool ClearBuffer(uint16_t* scratch, double& length, std::size_t bufferBytes = kReplyBufferSize);
    // Capture mode 0x09 (always binary).
    bool SetCaptureMode(uint8_t mode);
    // Per-byte EEPROM write through registers 10 (address) and 11 (data) of
    // the device (device 1 from address 0x10000 on); stops at the first
    // failing write. A non-zero pause follows every byte written.
    bool StoreCalibValues(uint8_t device, uint32_t address, const uint8_t* bytes, int length,
                          std::chrono::steady_clock::duration pauseAfterByte = {});
    // Per-byte EEPROM read: register 10 takes the address, register 11 gives
    // the byte (its low 8 bits); stops at the first failing access.
    bool GetCalibValues(uint8_t device, uint32_t address, uint8_t* bytes, int length);
    // Raw exchange: sends the bytes and receives once (5 s) into the reply
    // buffer of replySize bytes.
    bool SendReceiveETHPacket(const uint8_t* command, int length, uint8_t* reply, int replySize);
    // Firmware image upload; returns an ImageStatus code (6..11 for board codes 1..6).
    int SendBinaryData(const char* address, const uint8_t* image, int length, int timeoutSeconds, uint16_t port);

    // Bounded integer-to-text: base 8, 10 or 16 (0 on success), base 2 writes
    // nothing and gives 0, any other base 1.
    static int _itoa_s(int value, char* buffer, std::size_t size, int base);

private:
    bool SendFrame(const uint8_t* bytes, std::size_t size);
    // Sends the command, in its character form when text is set, and gathers
    // at least `needed` reply bytes into the reply buffer.
    bool Command(const BoardWire::Frame& binary, bool text, std::size_t needed, long timeoutSeconds,
                 std::size_t& got);
    // A command answered with {command byte, 0xBA}.
    bool AckCommand(const BoardWire::Frame& binary, bool text, long timeoutSeconds);
    bool RevisionCommand(bool text, uint16_t& revision);
    bool RegisterReadCommand(bool text, uint16_t word, uint16_t& value);
    // Register 10 then register 11 for each byte, the 16-bit address advancing.
    bool EepromBytes(bool write, uint8_t device, uint32_t address, uint8_t* bytes, int length,
                     std::chrono::steady_clock::duration pauseAfterByte);
    bool DataRead(bool text, bool exact, uint8_t command, uint16_t first, uint16_t second, uint16_t* buffer,
                  double& length, int pauseMs, std::size_t bufferBytes);

    unsigned int m_socket;
    int m_charMode;
    uint8_t m_reply[kReplyBufferSize];
};

}  // namespace QXDSO
