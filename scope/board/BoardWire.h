#pragma once
// Byte encodings of the two board command protocols, kept in one place for
// every class that speaks them (the scope transports, the generator-side
// legacy boards and the RTOS FPGA board):
//
// - the 256-byte command protocol of microcontroller-served boards (legacy
//   scope board, TCP 6653): register command 0xF0 and block command 0xF1,
//   replies of up to 1024 bytes;
// - the one-byte command protocol of FPGA/SoC-served boards (SoC scope board,
//   TCP 7): short binary commands answered with the echoed command byte and
//   the acknowledge byte 0xBA, optionally sent as hexadecimal text.
//
// Nothing here touches a socket.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QXDSO {
namespace BoardWire {

// ---------------------------------------------------------------------------
// Board register address word: bit 15 write, bits 14..11 device, 10..0 register.

// 256-byte protocol form: (device << 11) | register truncated to 16 bits, bit 15
// then set for a write and cleared for a read. The register is not masked; a
// device above 15, which the four device bits cannot carry, is refused (false,
// word untouched) rather than aliased to another device.
bool CommandRegisterWord(bool write, unsigned device, unsigned reg, uint16_t& word);
// One-byte protocol form: device masked to 4 bits, register to 11, bit 15 from
// bit 0 of the write flag.
uint16_t ByteRegisterWord(unsigned writeFlag, unsigned device, unsigned reg);

// ---------------------------------------------------------------------------
// 256-byte command protocol.

constexpr std::size_t kCommandSize = 256;
constexpr std::size_t kReplySize = 1024;
constexpr std::size_t kEepromBlockSize = 128;
constexpr std::size_t kSamplesPerBlock = 512;
// Header bytes in front of the data of a block command.
constexpr std::size_t kBlockHeaderSize = 9;
constexpr std::size_t kMaxBlockData = kCommandSize - kBlockHeaderSize;  // 247
// Reply bytes a register read needs (the value is in bytes 1 and 2).
constexpr std::size_t kRegisterReplyBytes = 3;

constexpr uint8_t kRegisterCommand = 0xF0;
constexpr uint8_t kBlockCommand = 0xF1;

enum BlockSubCommand : uint8_t {
    kEeprom = 0x00,
    kSampleBlock = 0x02,
    kSampleBlockAlternative = 0x05,
    kBerSer = 0x07,
};

constexpr uint8_t kEepromWrite = 0;
constexpr uint8_t kEepromRead = 1;

using CommandPacket = std::array<uint8_t, kCommandSize>;

// {F0, 0, 0, 0, word lo, word hi, value lo, value hi, 0...}.
CommandPacket RegisterCommand(uint16_t word, uint16_t value = 0);
// Register value from a reply of at least kRegisterReplyBytes: byte 1 | byte 2 << 8,
// byte 1 alone for the words 0x000B and 0x0010.
uint16_t RegisterReplyValue(uint16_t word, const uint8_t* reply);

// {F1, sub, byte2, byte3, byte4, address (4 bytes, LSB first), data...}. At most
// kMaxBlockData data bytes are copied.
CommandPacket BlockCommand(uint8_t sub, uint8_t byte2, uint8_t byte3, uint8_t byte4, uint32_t address,
                           const uint8_t* data = nullptr, std::size_t length = 0);
// EEPROM transfer of up to 247 bytes: direction, count (low 8 bits), device/bank
// byte, address, data of a write.
CommandPacket EepromCommand(uint8_t direction, uint8_t count, uint8_t device, uint32_t address,
                            const uint8_t* data = nullptr, std::size_t length = 0);
// EEPROM stream read: the 16-bit byte count in bytes 3 (low) and 4 (high).
CommandPacket EepromStreamReadCommand(uint16_t count, uint32_t address);
// Sample block request {F1, 02 or 05, channel}.
CommandPacket SampleBlockCommand(uint8_t channel, bool alternative);
// BER/SER record request {F1, 07, 01, channel}.
CommandPacket BerSerCommand(uint8_t channel);

// ---------------------------------------------------------------------------
// One-byte command protocol.

constexpr uint8_t kAck = 0xBA;

enum ByteCommand : uint8_t {
    kFirmwareRevision = 0x01,
    kRegisterWrite = 0x02,
    kRegisterRead = 0x03,
    kCapture = 0x04,
    kReadData = 0x05,
    kFastRead = 0x06,
    kExtendedCapture = 0x07,
    kCaptureMode = 0x09,
    kFirmwareImage = 0x0A,
    kImageStatus = 0x0B,
};

// Reply lengths the commands are checked against.
constexpr std::size_t kAckReplyBytes = 2;
constexpr std::size_t kRegisterReadReplyBytes = 4;
constexpr std::size_t kRevisionReplyBytes = 4;
constexpr std::size_t kReadDataReplyBytes = 1392;
constexpr std::size_t kMaxDataReplyBytes = 8192;
// Header of a firmware image packet: command, length (4), checksum (4).
constexpr std::size_t kImageHeaderSize = 9;

// A short command: binary bytes or their character form.
struct Frame {
    std::array<uint8_t, 16> bytes{};
    std::size_t size = 0;
    const uint8_t* data() const { return bytes.data(); }
};

Frame FirmwareRevisionFrame();                               // 01
Frame RegisterWriteFrame(uint16_t word, uint16_t value);     // 02 wl wh vl vh
Frame RegisterReadFrame(uint16_t word);                      // 03 wl wh
Frame CaptureFrame(uint8_t parameter, uint16_t count);       // 04 p cl ch
Frame ReadDataFrame(uint16_t first, uint16_t second);        // 05 f f s s
Frame FastReadFrame(uint16_t first, uint16_t second);        // 06 f f s s
Frame ExtendedCaptureFrame(int blocks, uint8_t parameter, uint32_t samples);  // 07 b p s s s s
Frame ShortCaptureFrame(uint8_t parameter);                  // 07 p
Frame CaptureModeFrame(uint8_t mode);                        // 09 m
Frame ImageStatusFrame();                                    // 0B

// Character form: every byte as two lower-case hexadecimal digits, high nibble
// first, not terminated. The short capture pads its four characters with four
// NUL bytes (8 bytes in all); the other commands are twice their binary size.
Frame CharacterForm(const Frame& binary);

// Reply checks; each needs the reply length and reads no byte beyond it.
// Acknowledge {cmd, BA} (at least two bytes).
bool IsAck(uint8_t command, const uint8_t* reply, std::size_t length);
// {03, lo, hi, BA}: the value lo + 256 hi.
bool DecodeRegisterRead(const uint8_t* reply, std::size_t length, uint16_t& value);
// {01, lo, hi, ..., BA} (at least four bytes, last byte BA): revision hi * 10 + lo.
bool DecodeFirmwareRevision(const uint8_t* reply, std::size_t length, uint16_t& revision);

// Acknowledge time-out of the capture command 0x04 in seconds: 4 below 150,
// 8 below 250, else 13.
int CaptureTimeoutSeconds(uint16_t count);

// Firmware image check value: CRC with the reflected polynomial 0xEDB88320 in
// a 64-bit register that starts with all bits set; the low 32 bits of the
// complement. Differs from the standard CRC-32 for every non-empty image.
uint32_t ImageChecksum(const uint8_t* image, std::size_t length);
// {header, length (4, LSB first), checksum (4, MSB first), image}. The SoC
// scope board takes header 0x0A, the FPGA generator boards 0x99.
std::vector<uint8_t> ImagePacket(uint8_t header, const uint8_t* image, std::size_t length);

}  // namespace BoardWire
}  // namespace QXDSO
