// Byte encodings of the two board command protocols.
#include "scope/board/BoardWire.h"
#include "scope/board/ZynqAPI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wire = QXDSO::BoardWire;
using Bytes = std::vector<uint8_t>;

namespace {
Bytes Of(const wire::Frame& f) { return Bytes(f.data(), f.data() + f.size); }
// The explicit length keeps NUL bytes inside the frame, which the short capture case below relies
// on.
std::string Text(const wire::Frame& f) { return std::string(reinterpret_cast<const char*>(f.data()), f.size); }
Bytes Head(const wire::CommandPacket& p, size_t n) { return Bytes(p.begin(), p.begin() + static_cast<long>(n)); }
bool ZeroFrom(const wire::CommandPacket& p, size_t from) {
    for (size_t i = from; i < p.size(); ++i)
        if (p[i] != 0) return false;
    return true;
}
}  // namespace

TEST(BoardWire, RegisterWordsOfBothProtocols) {
    // The 256-byte form does not mask the register: 2048 spills into the
    // device bits. A device above 15 is refused, the word left as it was.
    const struct {
        // The write flag is bit 15, the device starts at bit 11 and the register lies below:
        // write, device 3, register 0x100 gives 0x8000 + 0x1800 + 0x100 = 0x9900.
        bool write;
        unsigned device, reg;
        bool built;
        uint16_t word;
    } commandWords[] = {{true, 2, 5, true, 0x9005},      {false, 2, 5, true, 0x1005}, {true, 3, 0x100, true, 0x9900},
                        {false, 0, 0x800, true, 0x0800}, {true, 15, 1, true, 0xF801}, {false, 16, 0, false, 0xABCD},
                        {true, 0xFFFF, 29, false, 0xABCD}};
    for (const auto& c : commandWords) {
        // No accepted row expects this value, so a refused call that touched the word would show.
        uint16_t word = 0xABCD;
        EXPECT_EQ(wire::CommandRegisterWord(c.write, c.device, c.reg, word), c.built) << c.device;
        EXPECT_EQ(word, c.word) << c.device;
    }
    // The one-byte form masks device and register and takes bit 0 of the flag.
    EXPECT_EQ(wire::ByteRegisterWord(1, 1, 0x106), 0x8906);
    EXPECT_EQ(wire::ByteRegisterWord(2, 1, 0x106), 0x0906);
    // Device 0x1F is cut to 15 and register 0xFFFF to 0x7FF: 0x7800 + 0x7FF = 0x7FFF, and the
    // excess bits do not reach bit 15.
    EXPECT_EQ(wire::ByteRegisterWord(0, 0x1F, 0xFFFF), 0x7FFF);
}

TEST(BoardWire, CommandPacketsCarryTheirFieldsAndZerosElsewhere) {
    auto reg = wire::RegisterCommand(0x9005, 0x1234);
    EXPECT_EQ(Head(reg, 8), (Bytes{0xF0, 0, 0, 0, 0x05, 0x90, 0x34, 0x12}));
    EXPECT_TRUE(ZeroFrom(reg, 8));

    uint8_t data[128];
    // Values 1 to 128 contain no zero, so data running past its end would fail the zero check from
    // 9 + 128 = 137.
    for (int i = 0; i < 128; ++i) data[i] = static_cast<uint8_t>(i + 1);
    auto eeWrite = wire::EepromCommand(wire::kEepromWrite, 128, 0, 0x1FF80, data, sizeof data);
    // Bytes 3 and 4 hold the length and 5 to 8 the address, low byte first: 128 is 80 00 and
    // 0x1FF80 is 80 FF 01 00.
    EXPECT_EQ(Head(eeWrite, 9), (Bytes{0xF1, 0x00, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(0, std::memcmp(eeWrite.data() + 9, data, 128));
    EXPECT_TRUE(ZeroFrom(eeWrite, 137));

    // 320 = 0x140 needs both length bytes, 40 01. Byte 2 is 1 here, where the write above has 0.
    EXPECT_EQ(Head(wire::EepromStreamReadCommand(320, 0x10), 9), (Bytes{0xF1, 0, 1, 0x40, 0x01, 0x10, 0, 0, 0}));
    auto samples = wire::SampleBlockCommand(3, false);
    EXPECT_EQ(Head(samples, 3), (Bytes{0xF1, 0x02, 0x03}));
    EXPECT_TRUE(ZeroFrom(samples, 3));
    EXPECT_EQ(Head(wire::SampleBlockCommand(1, true), 3), (Bytes{0xF1, 0x05, 0x01}));
    auto ber = wire::BerSerCommand(2);
    EXPECT_EQ(Head(ber, 4), (Bytes{0xF1, 0x07, 0x01, 0x02}));
    EXPECT_TRUE(ZeroFrom(ber, 4));

    // More data than the packet holds is cut at its end.
    std::vector<uint8_t> big(400, 0xAA);
    auto full = wire::BlockCommand(0, 0, 0, 0, 0, big.data(), big.size());
    EXPECT_EQ(full[255], 0xAA);
}

TEST(BoardWire, RegisterReplyValueTakesOneByteForWords0x000BAnd0x0010) {
    // The first byte takes no part in the results. The value is reply[1] with reply[2] as high
    // byte, except for the two words that take reply[1] alone. The whole word decides: 0x080B has
    // the register bits of 0x000B but still gets two bytes.
    const uint8_t reply[3] = {0x77, 0xAB, 0xCD};
    EXPECT_EQ(wire::RegisterReplyValue(0x000B, reply), 0x00AB);
    EXPECT_EQ(wire::RegisterReplyValue(0x0010, reply), 0x00AB);
    EXPECT_EQ(wire::RegisterReplyValue(0x080B, reply), 0xCDAB);
    EXPECT_EQ(wire::RegisterReplyValue(0x000C, reply), 0xCDAB);
}

TEST(BoardWire, ByteCommandsInBinaryAndCharacterForm) {
    // The character form writes each byte as two lowercase hex digits. The extended capture keeps
    // only the low byte of its first argument, so 0x1FF goes out as FF. The short capture shares
    // command 0x07, but its text is 4 digits followed by NULs up to 8 characters, hence the string
    // built with a length.
    struct Case {
        wire::Frame binary;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {wire::FirmwareRevisionFrame(), {0x01}, "01"},
        {wire::RegisterWriteFrame(0x8906, 0xBEEF), {0x02, 0x06, 0x89, 0xEF, 0xBE}, "020689efbe"},
        {wire::RegisterReadFrame(0x0906), {0x03, 0x06, 0x09}, "030609"},
        {wire::CaptureFrame(0x01, 0x1234), {0x04, 0x01, 0x34, 0x12}, "04013412"},
        {wire::ReadDataFrame(0x1234, 0x00AB), {0x05, 0x34, 0x12, 0xAB, 0x00}, "053412ab00"},
        {wire::FastReadFrame(1, 2), {0x06, 0x01, 0x00, 0x02, 0x00}, "0601000200"},
        {wire::ExtendedCaptureFrame(3, 0x10, 0x00012345), {0x07, 0x03, 0x10, 0x45, 0x23, 0x01, 0x00}, "07031045230100"},
        {wire::ExtendedCaptureFrame(0x1FF, 0, 0), {0x07, 0xFF, 0, 0, 0, 0, 0}, "07ff0000000000"},
        {wire::ShortCaptureFrame(0x0A), {0x07, 0x0A}, std::string("070a\0\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Of(c.binary), c.bytes);
        EXPECT_EQ(Text(wire::CharacterForm(c.binary)), c.text);
    }
    EXPECT_EQ(Of(wire::CaptureModeFrame(0)), (Bytes{0x09, 0x00}));
    EXPECT_EQ(Of(wire::ImageStatusFrame()), (Bytes{0x0B}));
}

TEST(BoardWire, ReplyChecksNeedTheirLengthEchoAndAcknowledge) {
    uint16_t v = 0xFFFF;
    const uint8_t good[] = {0x03, 0x34, 0x12, 0xBA};
    EXPECT_TRUE(wire::DecodeRegisterRead(good, 4, v));
    EXPECT_EQ(v, 0x1234);
    // A known value, to show that failed decodes leave the output alone.
    v = 7;
    const uint8_t noAck[] = {0x03, 0x34, 0x12, 0x00};
    const uint8_t wrongEcho[] = {0x02, 0x34, 0x12, 0xBA};
    EXPECT_FALSE(wire::DecodeRegisterRead(noAck, 4, v));
    EXPECT_FALSE(wire::DecodeRegisterRead(wrongEcho, 4, v));
    // The bytes are still good here; the length passed in is what makes the decode fail.
    EXPECT_FALSE(wire::DecodeRegisterRead(good, 3, v));
    EXPECT_FALSE(wire::DecodeRegisterRead(good, 0, v));
    EXPECT_EQ(v, 7);

    const uint8_t ack[] = {0x02, 0xBA};
    const uint8_t nak[] = {0x02, 0xBB};
    EXPECT_TRUE(wire::IsAck(0x02, ack, 2));
    EXPECT_FALSE(wire::IsAck(0x02, nak, 2));
    EXPECT_FALSE(wire::IsAck(0x04, ack, 2));
    EXPECT_FALSE(wire::IsAck(0x02, ack, 1));

    const uint8_t rev[] = {0x01, 0x07, 0x02, 0xBA};
    uint16_t r = 0;
    EXPECT_TRUE(wire::DecodeFirmwareRevision(rev, 4, r));
    // 27 fits 10 x 2 + 7 from the bytes 07 02; read as a low-first word they would give 0x0207 =
    // 519.
    EXPECT_EQ(r, 27);
    EXPECT_FALSE(wire::DecodeFirmwareRevision(rev, 3, r));
}

// Both sides of each step are tried: below 150 gives 4, 150 to 249 gives 8, and 250 up to the
// largest 16-bit count gives 13.
TEST(BoardWire, CaptureTimeoutFollowsTheCount) {
    EXPECT_EQ(wire::CaptureTimeoutSeconds(0), 4);
    EXPECT_EQ(wire::CaptureTimeoutSeconds(149), 4);
    EXPECT_EQ(wire::CaptureTimeoutSeconds(150), 8);
    EXPECT_EQ(wire::CaptureTimeoutSeconds(249), 8);
    EXPECT_EQ(wire::CaptureTimeoutSeconds(250), 13);
    EXPECT_EQ(wire::CaptureTimeoutSeconds(0xFFFF), 13);
}

TEST(BoardWire, ImageChecksumAndPacket) {
    const std::string abc = "abc", digits = "123456789";
    EXPECT_EQ(wire::ImageChecksum(reinterpret_cast<const uint8_t*>(abc.data()), 3), 0xCADBBEC2u);
    EXPECT_EQ(wire::ImageChecksum(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0xF22931C4u);
    EXPECT_EQ(wire::ImageChecksum(nullptr, 0), 0u);
    // Every byte value against the register walked bit by bit.
    std::vector<uint8_t> image(1000);
    // 37 is odd, so 256 consecutive indices produce every byte value once; i / 256 makes the next
    // run differ.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + i / 256);
    // The register starts as 64 ones, not 32, so ones from the upper half enter bit 31 during the
    // first 32 shifts. For "abc" the 24 shifts flip the top 24 bits of the usual CRC-32:
    // 0x352441C2 becomes 0xCADBBEC2. Narrowing the register to 32 bits would change the checksums.
    uint64_t reg = ~uint64_t{0};
    for (uint8_t b : image) {
        reg ^= b;
        for (int k = 0; k < 8; ++k) reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    EXPECT_EQ(wire::ImageChecksum(image.data(), image.size()), static_cast<uint32_t>(~reg));

    // The length goes low byte first but the checksum high byte first, both ahead of the data.
    EXPECT_EQ(wire::ImagePacket(0x0A, reinterpret_cast<const uint8_t*>(abc.data()), 3),
              (Bytes{0x0A, 0x03, 0, 0, 0, 0xCA, 0xDB, 0xBE, 0xC2, 'a', 'b', 'c'}));
    EXPECT_EQ(wire::ImagePacket(0x99, nullptr, 0), (Bytes{0x99, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BoardWire, BoundedIntegerText) {
    char five[5];
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(0x1234, five, sizeof five, 16), 0);
    EXPECT_STREQ(five, "1234");
    // Five bytes hold four digits and the terminator, so a result of 0 does not say that the whole
    // number fitted.
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(0x12345, five, sizeof five, 16), 0);
    EXPECT_STREQ(five, "1234");
    char eight[8];
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(-42, eight, sizeof eight, 10), 0);
    EXPECT_STREQ(eight, "-42");
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(8, eight, sizeof eight, 8), 0);
    EXPECT_STREQ(eight, "10");
    std::strcpy(eight, "keep");
    // Base 2 writes nothing yet returns 0, while base 7 below returns 1.
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(5, eight, sizeof eight, 2), 0);
    EXPECT_STREQ(eight, "keep");
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(5, eight, sizeof eight, 7), 1);
    EXPECT_EQ(QXDSO::ZynqAPI::_itoa_s(5, nullptr, 0, 10), 1);
}
