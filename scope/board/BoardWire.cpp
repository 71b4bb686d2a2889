/*
 * Packs commands for two board protocols into fixed-size buffers and checks the replies, working
 * on memory alone. A register access first packs its address word, which then goes into
 * RegisterCommand or one of the register frames, and the reply goes to the matching decoder. The
 * block requests all pass through BlockCommand and the short frames through Make, both of which
 * start from zeroed bytes. Multi-byte fields go out low byte first, except the image checksum.
 */
#include "scope/board/BoardWire.h"

#include <algorithm>
#include <cstring>

namespace QXDSO {
namespace BoardWire {

// Device 2, register 20 gives 0x1014 for a read and 0x9014 for a write. The register has to stay
// below 0x800, because higher bits would be ORed into the device field.
bool CommandRegisterWord(bool write, unsigned device, unsigned reg, uint16_t& word) {
    if (device > 15) return false;
    const uint16_t w = static_cast<uint16_t>((device << 11) | reg);
    word = write ? static_cast<uint16_t>(w | 0x8000u) : static_cast<uint16_t>(w & 0x7FFFu);
    return true;
}

// Out-of-range numbers wrap instead of being refused: device 17 shifts to 0x8800, loses bit 15 to
// the mask and ends as device 1 (0x0800).
uint16_t ByteRegisterWord(unsigned writeFlag, unsigned device, unsigned reg) {
    return static_cast<uint16_t>(((device << 11) & 0x7FFFu) | (reg & 0x7FFu) | ((writeFlag & 1u) << 15));
}

CommandPacket RegisterCommand(uint16_t word, uint16_t value) {
    CommandPacket p{};
    p[0] = kRegisterCommand;
    p[4] = static_cast<uint8_t>(word & 0xFF);
    p[5] = static_cast<uint8_t>(word >> 8);
    p[6] = static_cast<uint8_t>(value & 0xFF);
    p[7] = static_cast<uint8_t>(value >> 8);
    return p;
}

// The caller checks the length first, since up to three bytes are read here. The two one-byte
// cases compare the whole word, so they hold for device 0 only: register 11 of device 1 is word
// 0x080B and takes both bytes.
uint16_t RegisterReplyValue(uint16_t word, const uint8_t* reply) {
    if (word == 0x000B || word == 0x0010) return reply[1];
    return static_cast<uint16_t>(reply[1] | (reply[2] << 8));
}

CommandPacket BlockCommand(uint8_t sub, uint8_t byte2, uint8_t byte3, uint8_t byte4, uint32_t address,
                           const uint8_t* data, std::size_t length) {
    CommandPacket p{};
    p[0] = kBlockCommand;
    p[1] = sub;
    p[2] = byte2;
    p[3] = byte3;
    p[4] = byte4;
    // Low byte first: address 0x00012345 fills bytes 5 to 8 with 45 23 01 00.
    for (int i = 0; i < 4; ++i) p[5 + i] = static_cast<uint8_t>(address >> (8 * i));
    if (data != nullptr && length > 0) {
        // Longer data is cut without notice, so 300 bytes send the first 247; a caller with more
        // has to split it.
        std::memcpy(p.data() + kBlockHeaderSize, data, std::min(length, kMaxBlockData));
    }
    return p;
}

CommandPacket EepromCommand(uint8_t direction, uint8_t count, uint8_t device, uint32_t address,
                            const uint8_t* data, std::size_t length) {
    return BlockCommand(kEeprom, direction, count, device, address, data, length);
}

// The count takes the two bytes that EepromCommand uses for count and device, so this form carries
// no device byte. A count of 1000 (0x03E8) puts E8 in byte 3 and 03 in byte 4.
CommandPacket EepromStreamReadCommand(uint16_t count, uint32_t address) {
    return BlockCommand(kEeprom, kEepromRead, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8),
                        address);
}

CommandPacket SampleBlockCommand(uint8_t channel, bool alternative) {
    return BlockCommand(alternative ? kSampleBlockAlternative : kSampleBlock, channel, 0, 0, 0);
}

CommandPacket BerSerCommand(uint8_t channel) { return BlockCommand(kBerSer, 1, channel, 0, 0); }

namespace {
// The list must fit the 16 bytes of a frame; the longest one built here has seven.
Frame Make(std::initializer_list<uint8_t> bytes) {
    Frame f;
    for (uint8_t b : bytes) f.bytes[f.size++] = b;
    return f;
}
uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t Hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
}  // namespace

Frame FirmwareRevisionFrame() { return Make({kFirmwareRevision}); }
Frame RegisterWriteFrame(uint16_t word, uint16_t value) {
    return Make({kRegisterWrite, Lo(word), Hi(word), Lo(value), Hi(value)});
}
Frame RegisterReadFrame(uint16_t word) { return Make({kRegisterRead, Lo(word), Hi(word)}); }
Frame CaptureFrame(uint8_t parameter, uint16_t count) { return Make({kCapture, parameter, Lo(count), Hi(count)}); }
Frame ReadDataFrame(uint16_t first, uint16_t second) {
    return Make({kReadData, Lo(first), Hi(first), Lo(second), Hi(second)});
}
Frame FastReadFrame(uint16_t first, uint16_t second) {
    return Make({kFastRead, Lo(first), Hi(first), Lo(second), Hi(second)});
}
// Only the low byte of blocks is sent, so 300 goes out as 44. 100000 samples (0x000186A0) go out
// as A0 86 01 00.
Frame ExtendedCaptureFrame(int blocks, uint8_t parameter, uint32_t samples) {
    return Make({kExtendedCapture, static_cast<uint8_t>(blocks & 0xFF), parameter, Lo(samples), Hi(samples),
                 static_cast<uint8_t>(samples >> 16), static_cast<uint8_t>(samples >> 24)});
}
// Shares its command byte with the extended capture; CharacterForm tells the two apart by the size
// of 2.
Frame ShortCaptureFrame(uint8_t parameter) { return Make({kExtendedCapture, parameter}); }
Frame CaptureModeFrame(uint8_t mode) { return Make({kCaptureMode, mode}); }
Frame ImageStatusFrame() { return Make({kImageStatus}); }

Frame CharacterForm(const Frame& binary) {
    static const char kDigits[] = "0123456789abcdef";
    Frame text;
    // Each byte becomes two characters, so at most eight bytes fit the 16-byte buffer.
    const std::size_t n = std::min(binary.size, text.bytes.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
        text.bytes[text.size++] = static_cast<uint8_t>(kDigits[binary.bytes[i] >> 4]);
        text.bytes[text.size++] = static_cast<uint8_t>(kDigits[binary.bytes[i] & 0x0F]);
    }
    if (binary.size == 2 && binary.bytes[0] == kExtendedCapture) {
        // The short capture goes out as its four characters and four NUL bytes.
        for (int i = 0; i < 4; ++i) text.bytes[text.size++] = 0;
    }
    return text;
}

bool IsAck(uint8_t command, const uint8_t* reply, std::size_t length) {
    return reply != nullptr && length >= 2 && reply[0] == command && reply[1] == kAck;
}

bool DecodeRegisterRead(const uint8_t* reply, std::size_t length, uint16_t& value) {
    if (reply == nullptr || length < kRegisterReadReplyBytes || reply[0] != kRegisterRead || reply[3] != kAck) {
        return false;
    }
    value = static_cast<uint16_t>(reply[1] + 256 * reply[2]);
    return true;
}

// The acknowledge is looked for in the last byte received, so length must be the true reply
// length. {01, 05, 02, BA} gives 2 * 10 + 5 = 25.
bool DecodeFirmwareRevision(const uint8_t* reply, std::size_t length, uint16_t& revision) {
    if (reply == nullptr || length < kRevisionReplyBytes || reply[0] != kFirmwareRevision ||
        reply[length - 1] != kAck) {
        return false;
    }
    revision = static_cast<uint16_t>(reply[2] * 10 + reply[1]);
    return true;
}

int CaptureTimeoutSeconds(uint16_t count) {
    if (count < 150) return 4;
    if (count < 250) return 8;
    return 13;
}

namespace {
// Eight register steps for each value of the low byte; the bits above it only shift.
struct ChecksumTable {
    uint64_t step[256];
    ChecksumTable() {
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t r = i;
            for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
            step[i] = r;
        }
    }
};
}  // namespace

uint32_t ImageChecksum(const uint8_t* image, std::size_t length) {
    static const ChecksumTable table;
    // The upper 32 one bits shift down into the low half during the first four bytes, so a 32-bit
    // register would give other sums. With no bytes the complement is 0.
    uint64_t reg = ~uint64_t{0};
    if (image == nullptr) length = 0;
    for (std::size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ table.step[(reg ^ image[i]) & 0xFF];
    return static_cast<uint32_t>(~reg);
}

std::vector<uint8_t> ImagePacket(uint8_t header, const uint8_t* image, std::size_t length) {
    if (image == nullptr) length = 0;
    std::vector<uint8_t> p(kImageHeaderSize + length);
    const uint32_t n = static_cast<uint32_t>(length);
    const uint32_t sum = ImageChecksum(image, length);
    p[0] = header;
    for (int i = 0; i < 4; ++i) {
        p[1 + i] = static_cast<uint8_t>(n >> (8 * i));
        // The checksum runs the other way round from the length: its top byte lands in p[5].
        p[5 + i] = static_cast<uint8_t>(sum >> (8 * (3 - i)));
    }
    if (length > 0) std::memcpy(p.data() + kImageHeaderSize, image, length);
    return p;
}

}  // namespace BoardWire
}  // namespace QXDSO
