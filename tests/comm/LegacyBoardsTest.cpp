// Legacy-generation boards (FPGA on port 7, Micro on port 6653) and their rows
// of the qxcommunication_* interface, against the simulated legacy boards.
#include "comm/FPGA.h"
#include "comm/Micro.h"
#include "comm/QXCommunication.h"
#include "scope/board/BoardWire.h"
#include "signal/WaitClock.h"
#include "support/BoardSimulators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace std::chrono;
using testsupport::ByteBoardSim;
using testsupport::Bytes;
using testsupport::CommandBoardSim;
using testsupport::Fault;

namespace {

// The connection functions take a plain char*, so the const of the address constants is cast away
// here. That is valid only as long as the callee does not write through the pointer.
char* Address(const char* text) { return const_cast<char*>(text); }

// Commands of the Micro board travel as fixed packets of 256 bytes. Only the leading bytes differ
// from zero, so tests give just those and the rest is padded. The head must not exceed 256 bytes,
// because the copy does not check.
Bytes Packet(std::initializer_list<uint8_t> head) {
    Bytes p(256, 0);
    std::copy(head.begin(), head.end(), p.begin());
    return p;
}

// A whole Micro reply is 1024 bytes. A shorter one would leave the receiving side waiting until
// its time-out, so queued replies are padded to that size.
Bytes Reply(std::initializer_list<uint8_t> head) {
    Bytes r(1024, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

// The register number goes into the upper 16 bits and the device into the lower: Reg(5, 2) is
// 0x00050002. The cast comes before the shift, because an unsigned short would be promoted to int,
// and a register from 0x8000 up would then shift into the sign bit.
unsigned int Reg(unsigned short reg, unsigned short device) { return (static_cast<unsigned int>(reg) << 16) | device; }

// Member order matters in this fixture. The shortened time-out exists before the board and the
// client are made, and on the way out the client is destroyed first, while the simulated board is
// still there to talk to.
class LegacyFpgaBoard : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 7 lies below 1024, where Unix-like systems by default let only privileged processes
        // listen. The check therefore stands before the assertion that the board is listening.
        ORLISCA_REQUIRE_PRIVILEGED_PORTS();
        ASSERT_TRUE(board.Listening()) << board.Error();
        ASSERT_EQ(fpga.Connect(testsupport::kLegacyFpgaBoardAddress), 0);
    }

    // An expired time-out costs 20 ms instead of seconds.
    VXConnection::ScopedTimeoutSecond shortSeconds{milliseconds(20)};
    ByteBoardSim board{ByteBoardSim::Kind::FpgaBoard, testsupport::kLegacyFpgaBoardAddress, 7};
    FPGA fpga{CONNECTION_ETHERNET};
};

// Built like the FPGA fixture, with the client declared last so that it goes first. Port 6653 is
// above the privileged range, so no port check is needed.
class LegacyMicroBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.Listening()) << board.Error();
        ASSERT_EQ(micro.Connect(testsupport::kLegacyMicroBoardAddress), 0);
    }

    VXConnection::ScopedTimeoutSecond shortSeconds{milliseconds(20)};
    CommandBoardSim board{CommandBoardSim::Kind::MicroBoard, testsupport::kLegacyMicroBoardAddress, 6653};
    Micro micro{CONNECTION_ETHERNET};
};

}  // namespace

// ------------------------------------------------------------------ FPGA

TEST_F(LegacyFpgaBoard, RegisterCommandsThroughTheCInterface) {
    // Ends the fixture's own link first, so the handle created next is the only client of the
    // simulated board.
    ASSERT_NO_FATAL_FAILURE(fpga.Disconnect());
    CommunicationHandle* h = qxcommunication_createInstance(2, 0);
    ASSERT_EQ(qxcommunication_openConnection(h, Address(testsupport::kLegacyFpgaBoardAddress)), 0);
    unsigned short value = 0x1234;
    EXPECT_EQ(qxcommunication_accessRegister(h, REGACCESS_WRITE, Reg(5, 2), &value), 0);
    // The third byte holds the device shifted left by 3, plus 0x80 for a write: 2 << 3 is 0x10,
    // which gives 0x90. The value follows low byte first, so 0x1234 is sent as 0x34, 0x12.
    EXPECT_EQ(board.Received(), (Bytes{0x02, 0x05, 0x90, 0x34, 0x12}));
    board.ClearReceived();
    value = 0;
    EXPECT_EQ(qxcommunication_accessRegister(h, REGACCESS_READ, Reg(5, 2), &value), 0);
    // A read has its own command byte, leaves out the 0x80 and carries no value, which makes it
    // three bytes instead of five.
    EXPECT_EQ(board.Received(), (Bytes{0x03, 0x05, 0x10}));
    EXPECT_EQ(value, 0x1234);

    // A reply that does not acknowledge its command.
    board.QueueRawReply({0x02, 0xBB});
    EXPECT_EQ(qxcommunication_accessRegister(h, REGACCESS_WRITE, Reg(5, 2), &value), 1);
    board.InjectFault(Fault::WrongAck(-1));
    // A marker value: a failed read must leave the caller's variable as it was, so 0x7777 has to
    // survive the wrong acknowledgement.
    value = 0x7777;
    EXPECT_EQ(qxcommunication_accessRegister(h, REGACCESS_READ, Reg(5, 2), &value), 1);
    EXPECT_EQ(value, 0x7777);
    // With no answer at all the result is 2, the time-out code, and not the 1 that a wrong answer
    // gives.
    board.InjectFault(Fault::Silent());
    EXPECT_EQ(qxcommunication_accessRegister(h, REGACCESS_READ, Reg(6, 0), &value), 2);

    unsigned short id = 0;
    board.SetRegister(20, 1234);
    EXPECT_EQ(qxcommunication_closeConnection(h), 0);
    EXPECT_EQ(qxcommunication_openConnection(h, Address(testsupport::kLegacyFpgaBoardAddress)), 0);
    // The board number comes from register 20, set above while the link was still the old one.
    // 1234 is handed out unchanged.
    EXPECT_EQ(qxcommunication_readBoardID(h, &id), 0);
    EXPECT_EQ(id, 1234);
    int sequence = 0;
    // Legacy boards have no block functions. The answer is 5 even on an open link, and the null
    // pointers do no harm with a count of 0.
    EXPECT_EQ(qxcommunication_blockRead(h, 0, nullptr, nullptr, &sequence), 5);
    qxcommunication_destroyInstance(h);
}

TEST_F(LegacyFpgaBoard, EepromBytesThroughAddressAndDataRegisters) {
    const double value = -2.75;
    // Twelve bytes are one double plus four left over. The 0x99 in the first spare byte would show
    // up in values[1] if the remainder were wrongly turned into a value.
    Bytes stored(12, 0);
    std::memcpy(stored.data(), &value, sizeof value);
    stored[8] = 0x99;
    // The 16-bit address register wraps from 0xFFFF to 0x0000 on device 1.
    board.SetEeprom(1, 0xFFFE, Bytes(stored.begin(), stored.begin() + 2));
    board.SetEeprom(1, 0x0000, Bytes(stored.begin() + 2, stored.end()));
    double values[2] = {1.0, 1.0};
    // The device is taken from the address: 0x1FFFE has 1 above its low 16 bits, so device 1 is
    // read from 0xFFFE although the first argument is 0.
    ASSERT_EQ(fpga.GetCalibValues(0, 0x1FFFE, values, 12), 0);
    EXPECT_EQ(values[0], value);
    EXPECT_EQ(values[1], 1.0);  // the last 4 bytes make no value
    const Bytes sent = board.Received();
    // One EEPROM byte costs two commands: 5 bytes to write the address register 0x0A and 3 bytes
    // to read the data register 0x0B, hence 8 bytes sent per byte read.
    ASSERT_EQ(sent.size(), 12u * 8u);
    // Device 1, address register 0xFFFE, 0xFFFF, then 0x0000 on device 1.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8), (Bytes{0x02, 0x0A, 0x88, 0xFE, 0xFF, 0x03, 0x0B, 0x08}));
    // Offset 16 is the third byte's exchange. The address has wrapped to 0x0000 while 0x88 still
    // selects device 1, so the overflow is not carried into the device number.
    EXPECT_EQ(Bytes(sent.begin() + 16, sent.begin() + 21), (Bytes{0x02, 0x0A, 0x88, 0x00, 0x00}));
    // The refusal also protects this call: 129 bytes would make 16 doubles, and the array holds
    // two.
    EXPECT_EQ(fpga.GetCalibValues(0, 0, values, 129), 1);
    // Fewer than 8 bytes make no value: the bytes are read, the (null) array is never touched.
    EXPECT_EQ(fpga.GetCalibValues(0, 0x1FFFE, nullptr, 7), 0);

    // From here on pauses are added up instead of waited for, since the writes below pause for
    // many minutes in total.
    ScopedVirtualTime time;
    double sixteen[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = i * 0.5;
    // Here the count is a number of doubles, and only a full packet of 16 is accepted. Micro's
    // StoreCalibValues counts bytes instead.
    EXPECT_EQ(fpga.StoreCalibValues(0, 0x1FF80, sixteen, 15), 1);
    ASSERT_EQ(fpga.StoreCalibValues(0, 0x1FF80, sixteen, 16), 0);
    Bytes raw(128);
    std::memcpy(raw.data(), sixteen, 128);
    // Sixteen doubles fill 128 bytes, from 0xFF80 up to exactly 0xFFFF on device 1, so this write
    // does not wrap.
    EXPECT_EQ(board.Eeprom(1, 0xFF80, 128), raw);
    // Ten seconds are slept for each byte written, 1280 seconds in all. The exact match also shows
    // that the refused call with 15 values did not pause.
    EXPECT_EQ(time.Slept(), seconds(10) * 128);

    board.ClearReceived();
    unsigned char none[1];
    EXPECT_EQ(fpga.StoreCalibValuesInBytes(0, 0x100, none, 0), 0);
    EXPECT_TRUE(board.Received().empty());
    // The first failing write ends the transfer.
    board.InjectFault(Fault::WrongAck(0), 1);
    unsigned char three[3] = {1, 2, 3};
    EXPECT_EQ(fpga.StoreCalibValuesInBytes(0, 0x100, three, 3), 1);
    // Ten bytes are one address write and one data write of 5 bytes each; the second and third
    // data bytes are not attempted.
    EXPECT_EQ(board.Received().size(), 10u);
}

TEST_F(LegacyFpgaBoard, PacketAreaReadsOnlyUsedBytes) {
    Bytes packet = {0x80, 0x11, 0x01, 0x01, 0x00};  // array record of one value: 16 bytes used
    for (int i = 0; i < 11; ++i) packet.push_back(static_cast<uint8_t>(0xA0 + i));
    board.SetEeprom(1, 0xFF00, packet);
    // The first two addresses are equal, so the walk covers a single packet. The Micro test
    // further down sets the second one 128 bytes lower and gets two packets.
    QXDSO::EEPromParam walk{0x1FF00, 0x1FF00, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3};
    QXDSO::EEpromPacketList packets(1, std::vector<uint8_t>(128, 0));
    ASSERT_EQ(fpga.LoadEEpromPacket(walk, packets), 0);
    // Loaded packets are appended behind what the list already holds, so the first one read is at
    // index 1.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(Bytes(packets[1].begin(), packets[1].begin() + 16), packet);
    EXPECT_EQ(packets[1][16], 0);
    // Sixteen used bytes at 8 sent bytes each make 128. Reading the whole packet of 128 bytes
    // would have sent 1024.
    EXPECT_EQ(board.Received().size(), 16u * 8u);
    // Three replies pass: address and data of the first byte, then the address of the second. The
    // link closes on the fourth, in the middle of the walk, which must end with a failure.
    board.InjectFault(Fault::Close(), 3);
    EXPECT_EQ(fpga.LoadEEpromPacket(walk, packets), 1);
}

TEST_F(LegacyFpgaBoard, CapturesAndSampleReads) {
    std::vector<unsigned short> out(1000, 0);
    double wanted = 1000;
    ASSERT_EQ(fpga.GetScopeSamples(1, 2, 3, 150, 0, out.data(), wanted, 0, false, 0, false, false, 4), 0);
    const Bytes read = {0x05, 0x01, 0x00, 0x02, 0x00};
    // The capture command carries the third and fourth arguments, 3 and 150. Each read carries the
    // first two, 1 and 2, as 16-bit numbers with the low byte first, and 1000 samples take two
    // reads.
    Bytes expected = {0x04, 0x03, 150, 0};
    expected.insert(expected.end(), read.begin(), read.end());
    expected.insert(expected.end(), read.begin(), read.end());
    EXPECT_EQ(board.Received(), expected);
    // Checking the whole range shows that the second read's samples are placed directly behind the
    // first's, without a gap or overlap.
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], ByteBoardSim::SampleValue(k)) << k;

    // Fast reads after an extended capture.
    ASSERT_TRUE(fpga.Disconnect() == 0 && fpga.Connect(testsupport::kLegacyFpgaBoardAddress) == 0);
    board.ClearReceived();
    // The length counts bytes. 3000 samples are 6000 bytes, so two fast reads of 4096 are needed,
    // and the surplus of the second must not run past the 3000 entries of the output.
    board.SetFastReadLength(4096);
    std::vector<unsigned short> fastOut(3000, 0);
    wanted = 3000;
    ASSERT_EQ(fpga.GetScopeSamples(0, 0, 1, 2, 0, fastOut.data(), wanted, 0, false, 0, true, true, 9), 0);
    const Bytes sent = board.Received();
    // One extended capture command of 7 bytes, then two reads of 5 bytes each. In the capture
    // command 3000 is 0x0BB8, sent as four bytes with the lowest first.
    ASSERT_EQ(sent.size(), 7u + 2 * 5u);
    // Blocks = ceil(2 * 3000 / 524288) = 1, capture count low byte, 3000 samples.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 7), (Bytes{0x07, 0x01, 0x02, 0xB8, 0x0B, 0x00, 0x00}));
    // Fast reads use command byte 0x06, where the ordinary reads above use 0x05.
    EXPECT_EQ(sent[7], 0x06);
    EXPECT_EQ(fastOut[2999], ByteBoardSim::SampleValue(2999));

    // A short read-data reply: its length, and a failure.
    board.SetReadDataLength(1000);
    std::vector<unsigned short> buffer(4096);
    double count = 0;
    EXPECT_EQ(fpga.ReadData(0, 0, buffer.data(), count, 0), 1);
    // The count is filled in even though the call reports a failure, so a caller can tell how much
    // arrived.
    EXPECT_EQ(count, 1000.0);
    // A capture whose acknowledgement is wrong fails the whole capture.
    board.InjectFault(Fault::WrongAck(-1));
    wanted = 10;
    EXPECT_EQ(fpga.GetScopeSamples(0, 0, 1, 1, 0, out.data(), wanted, 0, false, 0, false, false, 4), 1);
    EXPECT_EQ(fpga.ReadBERSER(0, nullptr), 1);
}

TEST_F(LegacyFpgaBoard, FirmwareImageUpload) {
    // The upload pauses for at least a minute across the two calls below, so time is made virtual
    // before it starts.
    ScopedVirtualTime time;
    CommunicationHandle* h = qxcommunication_createInstance(2, 0);
    ASSERT_EQ(qxcommunication_openConnection(h, Address(testsupport::kLegacyFpgaBoardAddress)), 0);
    board.ClearReceived();
    unsigned char image[3] = {'a', 'b', 'c'};
    board.SetImageStatus(0);
    EXPECT_EQ(qxcommunication_sendBinaryData(h, image, 3, 10, Address(testsupport::kLegacyFpgaBoardAddress)), 0);
    // The length 3 follows the command byte as 32 bits, low byte first. Four more header bytes
    // come before the image, which starts at offset 9.
    EXPECT_EQ(board.Received(), (Bytes{0x99, 0x03, 0, 0, 0, 0xCA, 0xDB, 0xBE, 0xC2, 'a', 'b', 'c', 0x0A}));
    // The board takes the same bytes again but reports a status other than 0. That status decides
    // the result, so the upload counts as failed although it was sent in full.
    board.SetImageStatus(3);
    EXPECT_EQ(qxcommunication_sendBinaryData(h, image, 3, 10, Address(testsupport::kLegacyFpgaBoardAddress)), 1);
    EXPECT_GE(time.Slept(), seconds(60));
    qxcommunication_destroyInstance(h);
}

// ------------------------------------------------------------------ Micro

TEST_F(LegacyMicroBoard, RegisterCommandsAreWholePackets) {
    unsigned short value = 0xBEEF;
    ASSERT_EQ(micro.AccessBoardRegister(1, 3, 0x100, &value), 0);
    // The register word joins device and register: 3 << 11 is 0x1800, plus 0x100 makes 0x1900, and
    // bit 15 marks a write, giving 0x9900. It is sent low byte first, as is the value 0xBEEF.
    EXPECT_EQ(board.Received(), Packet({0xF0, 0, 0, 0, 0x00, 0x99, 0xEF, 0xBE}));
    EXPECT_EQ(board.Register(0x1900), 0xBEEF);

    struct Case {
        // On device 0, registers 11 and 16 give only the low byte of the reply's value; on device
        // 1, register 11 gives both bytes. The value sits at offset 1 of the reply, low byte
        // first, so 0xAB, 0xCD reads as 0xCDAB.
        unsigned short device, reg, expected;
    } cases[] = {{0, 11, 0x00AB}, {0, 16, 0x00AB}, {1, 11, 0xCDAB}};
    for (const auto& c : cases) {
        board.QueueRawReply(Reply({0x55, 0xAB, 0xCD}));
        value = 0;
        EXPECT_EQ(micro.AccessBoardRegister(0, c.device, c.reg, &value), 0);
        EXPECT_EQ(value, c.expected);
    }
    // A reply cut short never completes: time-out, the value stays.
    board.InjectFault(Fault::ShortReply(3));
    value = 0x4444;
    // The three bytes that do arrive already include the value at offsets 1 and 2. It is still not
    // used, because an exchange counts only once its full 1024 bytes are in.
    EXPECT_EQ(micro.AccessBoardRegister(0, 0, 1, &value), 2);
    EXPECT_EQ(value, 0x4444);
}

TEST_F(LegacyMicroBoard, RepliesSplitInTwoSegmentsAreGatheredWholeOneByOne) {
    // As across a real network: 300 bytes, a pause, then the other 724.
    board.SplitEveryReply(300);
    for (unsigned short r = 0; r < 10; ++r) {
        // 0x0840 + r is register 0x40 + r on device 1, since 1 << 11 is 0x0800. Each register gets
        // a different value, so an answer left over from an earlier exchange would show as a
        // mismatch.
        board.SetRegister(static_cast<unsigned short>(0x0840 + r), static_cast<unsigned short>(0x1000 + 0x111 * r));
    }
    for (unsigned short r = 0; r < 10; ++r) {
        unsigned short value = 0;
        ASSERT_EQ(micro.AccessBoardRegister(0, 1, static_cast<unsigned short>(0x40 + r), &value), 0);
        EXPECT_EQ(value, 0x1000 + 0x111 * r) << "register " << r;
    }

    Bytes eeprom(128);
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<uint8_t>(0xA0 ^ i);
    board.SetEeprom(2, 0x2000, eeprom);
    double values[2] = {};
    ASSERT_EQ(micro.GetCalibValues(2, 0x2000, values, 16), 0);
    // Compared as raw bytes, because the test pattern is not chosen to form meaningful doubles,
    // and a NaN would be unequal even to itself.
    EXPECT_EQ(0, std::memcmp(values, eeprom.data(), sizeof values));
    board.SetEeprom(0, 0x2000, eeprom);
    unsigned char packet[128] = {};
    ASSERT_EQ(micro.GetCalibValuesInBytes(0, 0x2000, packet, 128), 0);
    EXPECT_EQ(Bytes(packet, packet + 128), eeprom);

    // Three blocks of 1024 bytes are 3 * 512 = 1536 samples. The buffer must hold that many,
    // because the call is given the block count and not the buffer's size.
    std::vector<unsigned short> samples(1536, 0xFFFF);
    double unused = 0;
    ASSERT_EQ(micro.GetScopeSamples(0, 0, 0, 0, 2, samples.data(), unused, 3, false, 0, false, false, 0), 0);
    for (size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(samples[k], CommandBoardSim::SampleValue(2, false, k)) << k;
    }
    unsigned char record[1024] = {};
    ASSERT_EQ(micro.ReadBERSER(3, record), 0);
    for (size_t k = 0; k < sizeof record; ++k) ASSERT_EQ(record[k], CommandBoardSim::BerSerByte(3, k)) << k;

    unsigned short value = 0;
    // Reads an earlier register once more after the long transfers. Any unread remainder of those
    // replies would be taken for this answer instead of 0x1000 + 0x111 * 5 = 0x1555.
    ASSERT_EQ(micro.AccessBoardRegister(0, 1, 0x45, &value), 0);
    EXPECT_EQ(value, 0x1555);
}

TEST_F(LegacyMicroBoard, ARequestWithNowhereForItsReplyIsNotSent) {
    // Sent, its reply would be left for the next exchange to take.
    const Bytes command = Packet({0xF0, 0, 0, 0, 0x0C, 0x00});
    unsigned char reply[1024];
    struct Case {
        const char* name;
        unsigned char* reply;
        int length, timeout;
    } cases[] = {
        {"no buffer", nullptr, 1024, 5}, {"negative length", reply, -1, 5}, {"negative time-out", reply, 1024, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own copy, because the function takes a pointer to non-const bytes.
        Bytes packet = command;
        EXPECT_EQ(micro.SendReceivePacket(packet.data(), 256, c.reply, c.length, c.timeout), 1);
    }
    board.SetRegister(0x000C, 0x0A0B);
    unsigned short value = 0;
    ASSERT_EQ(micro.AccessBoardRegister(0, 0, 12, &value), 0);
    EXPECT_EQ(value, 0x0A0B);
    // Exactly one packet was received, and it is the one from the register read just made. The
    // three refused requests therefore put nothing on the link.
    EXPECT_EQ(board.Received(), command);
}

TEST_F(LegacyMicroBoard, BoardIdentity) {
    board.SetRegister(20, 0x2710);
    board.SetRegister(9, 0x0200);
    board.SetRegister(12, 0x0102);
    board.SetRegister(21, 0xFF00);
    board.SetRegister(22, 0x0001);
    board.SetRegister(23, 0xABCD);
    board.SetRegister(24, 0x1234);
    // Register 25 checks register 24. Here 4660 * 5 + 4 is 23304, and 23304 / 4660 is 5 in whole
    // numbers.
    board.SetRegister(25, 0x1234 * 5 + 4);
    BrdInfo info{};
    ASSERT_EQ(micro.GetBoardInfo(&info), 0);
    // Register 20 holds 0x2710, which is 10000, yet another number is reported. The 9999 used
    // further down comes through unchanged.
    EXPECT_EQ(info.boardId, 3916);
    // The set bit of 0x0200 counts as major version 1. The low part is printed in decimal, so
    // 0x0012 below becomes 0.18.
    EXPECT_STREQ(info.firmwareVersion, "1.0");
    // One digit comes from each byte of register 12: 0x0102 gives 12, and 0x0007 below keeps its
    // leading zero as 07.
    EXPECT_STREQ(info.hardwareRevision, "12");
    // The serial number runs from register 24 down to 21, each with its low byte first: 0x1234
    // gives 3412, 0xABCD gives CDAB, 0x0001 gives 0100 and 0xFF00 gives 00FF.
    EXPECT_STREQ(info.serialNumber, "3412CDAB010000FF");

    board.SetRegister(20, 9999);
    board.SetRegister(9, 0x0012);
    board.SetRegister(12, 0x0007);
    ASSERT_EQ(micro.GetBoardInfo(&info), 0);
    EXPECT_EQ(info.boardId, 9999);
    EXPECT_STREQ(info.firmwareVersion, "0.18");
    EXPECT_STREQ(info.hardwareRevision, "07");

    // A failed serial check: 1, and the C interface empties the record.
    board.SetRegister(24, 3);
    // With 3 in register 24, 20 / 3 is 6 and no longer 5, so the check fails although each
    // register could be read.
    board.SetRegister(25, 20);
    ASSERT_EQ(micro.Disconnect(), 0);
    CommunicationHandle* h = qxcommunication_createInstance(3, 0);
    ASSERT_EQ(qxcommunication_openConnection(h, Address(testsupport::kLegacyMicroBoardAddress)), 0);
    BrdInfo c{};
    // A leftover text, so that the emptied record can be told from one that was simply not
    // written.
    std::strcpy(c.serialNumber, "stale");
    EXPECT_EQ(qxcommunication_getBoardInfo(h, &c), 1);
    EXPECT_EQ(c.boardId, 0);
    EXPECT_EQ(c.serialNumber[0], '\0');
    EXPECT_EQ(c.firmwareVersion[0], '\0');
    // A failing serial register read returns its own code.
    board.SetRegister(25, 17);
    board.ClearReceived();
    board.InjectFault(Fault::Close(), 4);  // the read of register 22
    EXPECT_EQ(qxcommunication_getBoardInfo(h, &c), 1);
    // The board records a request before it closes the link, so the unanswered fifth one is
    // counted. Nothing is sent after it.
    EXPECT_EQ(board.Received().size(), 5u * 256u);
    // This board type has no image upload, so the answer is 5 whatever the image pointer and
    // length are.
    EXPECT_EQ(qxcommunication_sendBinaryData(h, nullptr, 0, 5, Address(testsupport::kLegacyMicroBoardAddress)), 5);
    qxcommunication_destroyInstance(h);
}

TEST_F(LegacyMicroBoard, NetworkSettingsInRegisterForm) {
    board.SetRegister(3, 0x0403);
    board.SetRegister(4, 0x0201);
    board.SetRegister(26, 0x2B1A);
    board.InjectFault(Fault::Close(), 2);  // the read of register 5
    EthInfo info{};
    EXPECT_EQ(micro.GetEthernetInfo(&info, true), 1);
    // An address fills two registers, lower one last: register 4 holds 0x0201 for 1.2 and register
    // 3 holds 0x0403 for 3.4, low byte first. These were read before the failure and are kept; the
    // other texts stay at zeros, including the hardware address, although register 26 was set.
    EXPECT_STREQ(info.ipAddress, "1.2.3.4");
    EXPECT_STREQ(info.subnetMask, "0.0.0.0");
    EXPECT_STREQ(info.gateway, "0.0.0.0");
    EXPECT_STREQ(info.macAddress, "00:00:00:00:00:00");

    // The injected fault closed the old link, so a new one is needed before the settings can be
    // written.
    ASSERT_EQ(micro.Connect(testsupport::kLegacyMicroBoardAddress), 0);
    board.ClearReceived();
    ScopedVirtualTime time;
    EthInfo set{"10.0.0.5", "255.255.255.0", "10.0.0.1", ""};
    ASSERT_EQ(micro.SetEthernetInfo(set, true), 0);
    EXPECT_EQ(time.Slept(), milliseconds(600));
    EXPECT_EQ(board.Register(3), 0x0500);
    EXPECT_EQ(board.Register(4), 0x000A);
    EXPECT_EQ(board.Register(5), 0x00FF);
    EXPECT_EQ(board.Register(6), 0xFFFF);
    EXPECT_EQ(board.Register(7), 0x0100);
    EXPECT_EQ(board.Register(8), 0x000A);
    // Six registers, one packet of 256 bytes each.
    EXPECT_EQ(board.Received().size(), 6u * 256u);

    // Numbers above 255 are refused before anything is written.
    board.ClearReceived();
    EthInfo wide{"10.0.0.256", "255.255.255.0", "10.0.0.1", ""};
    EXPECT_EQ(micro.SetEthernetInfo(wide, true), 1);
    EXPECT_TRUE(board.Received().empty());

    // The pauses are made even when the first write fails.
    ASSERT_EQ(micro.Disconnect(), 0);
    // Without a link the result is 3. The sum of exactly 1200 ms below is two times 600, so the
    // refused settings above added no pause.
    EXPECT_EQ(micro.SetEthernetInfo(set, true), 3);
    EXPECT_EQ(time.Slept(), milliseconds(1200));

    ASSERT_EQ(micro.Connect(testsupport::kLegacyMicroBoardAddress), 0);
    bool on = false;
    EXPECT_EQ(micro.SetDHCPMode(true, true), 0);
    // In register form the mode is a plain register, 0x80, with 1 for on.
    EXPECT_EQ(board.Register(0x80), 1);
    EXPECT_EQ(micro.GetDHCPMode(true, on), 0);
    EXPECT_TRUE(on);
}

TEST_F(LegacyMicroBoard, CalibrationSamplesAndBerRecords) {
    double values[2] = {1.25, -8.5};
    // The count is in bytes here: 16 covers the two doubles. FPGA's function of the same name
    // would take 16 as a number of doubles.
    ASSERT_EQ(micro.StoreCalibValues(2, 0x1FF80, values, 16), 0);
    Bytes sent = board.Received();
    // The header is 9 bytes: 0x10 is the length, 0x02 the first argument, and the last four bytes
    // are the address 0x0001FF80, lowest byte first. The data starts at offset 9, so byte 25 is
    // the first of the padding.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 9), (Bytes{0xF1, 0x00, 0x00, 0x10, 0x02, 0x80, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(0, std::memcmp(sent.data() + 9, values, 16));
    EXPECT_EQ(sent[25], 0);
    double back[2] = {};
    ASSERT_EQ(micro.GetCalibValues(2, 0x1FF80, back, 16), 0);
    EXPECT_EQ(back[0], 1.25);
    EXPECT_EQ(back[1], -8.5);

    board.ClearReceived();
    // With the 9-byte header, 248 bytes would need 257 and no longer fit the 256-byte packet. The
    // refusal must also come before copying, as the source holds only 16 bytes.
    EXPECT_EQ(micro.StoreCalibValues(2, 0, values, 248), 1);
    unsigned char small[10];
    EXPECT_EQ(micro.GetCalibValuesInBytes(0, 0, small, 10), 1);
    EXPECT_TRUE(board.Received().empty());

    std::vector<unsigned short> samples(1536, 0);
    double unused = 0;
    ASSERT_EQ(micro.GetScopeSamples(0, 0, 0, 0, 5, samples.data(), unused, 3, true, 0, false, false, 0), 0);
    const Bytes one = Packet({0xF1, 0x05, 0x05});
    Bytes three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), one.begin(), one.end());
    // The three requests are identical and carry no block number. Only the order of the replies
    // says where each 512 samples belong.
    EXPECT_EQ(board.Received(), three);
    for (size_t k = 0; k < samples.size(); ++k) ASSERT_EQ(samples[k], CommandBoardSim::SampleValue(5, true, k));

    board.ClearReceived();
    // Zero blocks is a valid request that succeeds without any traffic.
    EXPECT_EQ(micro.GetScopeSamples(0, 0, 0, 0, 5, samples.data(), unused, 0, false, 0, false, false, 0), 0);
    EXPECT_TRUE(board.Received().empty());
    // The first failing block ends the capture with its code.
    board.InjectFault(Fault::ShortReply(10), 0);
    EXPECT_EQ(micro.GetScopeSamples(0, 0, 0, 0, 5, samples.data(), unused, 3, false, 0, false, false, 0), 2);
    EXPECT_EQ(board.Received().size(), 256u);

    // The cut reply ended in a time-out, so the next exchange starts on a new link.
    ASSERT_EQ(micro.Disconnect(), 0);
    ASSERT_EQ(micro.Connect(testsupport::kLegacyMicroBoardAddress), 0);
    board.ClearReceived();
    unsigned char record[1024];
    ASSERT_EQ(micro.ReadBERSER(2, record), 0);
    EXPECT_EQ(board.Received(), Packet({0xF1, 0x07, 0x01, 0x02}));
    EXPECT_EQ(record[100], CommandBoardSim::BerSerByte(2, 100));
    // Called directly, the upload does nothing and returns 0. Through the C interface the same
    // board type answers 5.
    EXPECT_EQ(micro.SendBinaryData(nullptr, 0, 0, nullptr), 0);
}

TEST(LegacyBoardHandles, DispatchOfTheLegacyRows) {
    // Board type 7 holds a legacy microcontroller board.
    CommunicationHandle* h = qxcommunication_createInstance(7, 0);
    // The handle exists, yet opening it reports 4, no instance. For this type only the functions
    // specific to legacy boards reach the board object, and those give 3, not connected.
    EXPECT_EQ(qxcommunication_openConnection(h, Address(testsupport::kLegacyMicroBoardAddress)), 4);
    double values[2];
    EXPECT_EQ(qxcommunication_getCalibValues(h, 0, 0, values, 16), 3);
    unsigned short v = 0;
    EXPECT_EQ(qxcommunication_accessDaughterCardRegister(h, 0, 32, 33, 5, &v), 3);
    qxcommunication_destroyInstance(h);

    h = qxcommunication_createInstance(3, 0);
    EXPECT_EQ(qxcommunication_getCalibValues(h, 0, 0, values, 16), 3);
    BrdInfo info{};
    EXPECT_EQ(qxcommunication_getBoardInfo(h, &info), 3);
    qxcommunication_destroyInstance(h);
}

TEST_F(LegacyMicroBoard, PacketAreaDaughterCardAndDhcp) {
    Bytes first(128), second(128);
    for (int i = 0; i < 128; ++i) {
        first[i] = static_cast<uint8_t>(i);
        second[i] = static_cast<uint8_t>(255 - i);
    }
    board.SetEeprom(0, 0x1FF00, first);
    // The second packet lies 128 bytes below the first. The walk runs downwards, from 0x1FF00 to
    // 0x1FE80 inclusive.
    board.SetEeprom(0, 0x1FE80, second);
    QXDSO::EEPromParam walk{0x1FF00, 0x1FE80, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3};
    QXDSO::EEpromPacketList packets(1, std::vector<uint8_t>(128, 0));
    ASSERT_EQ(micro.LoadEEpromPacket(walk, packets), 0);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1], first);
    EXPECT_EQ(packets[2], second);
    const Bytes sent = board.Received();
    ASSERT_EQ(sent.size(), 512u);
    // The third byte is 1 for a read, where the store command has 0. 0x80 is the length of 128, so
    // one request fetches a whole packet, and the address 0x0001FE80 follows low byte first.
    EXPECT_EQ(Bytes(sent.begin() + 256, sent.begin() + 265), (Bytes{0xF1, 0, 1, 0x80, 0, 0x80, 0xFE, 0x01, 0}));
    // A packet size of 64 is refused; the walk with 128 above is accepted.
    walk.packetSize = 64;
    EXPECT_EQ(micro.LoadEEpromPacket(walk, packets), 1);

    unsigned short value = 0x0055;
    ASSERT_EQ(micro.AccessDaughterCardRegister(1, 35, 36, 7, &value), 0);
    // The access is indirect: the card's register number 7 goes into the first board register
    // given, 35, and the value into the second, 36.
    EXPECT_EQ(board.Register(35), 7);
    EXPECT_EQ(board.Register(36), 0x0055);
}

TEST(LegacyBoardUsbForm, RawNetworkAndDhcpCommands) {
    // The raw commands of the boards' USB link, carried here over loopback TCP.
    using testsupport::LoopbackServer;
    // TCP keeps no message borders, so the handler must work out each command's length from its
    // first bytes. Reading one byte too few or too many would misplace every command after it.
    LoopbackServer link("127.0.0.15", 6653, [](LoopbackServer::Connection& c) {
        Bytes in;
        while (c.ReadExact(in, 1)) {
            Bytes rest;
            if (in[0] == 0xFD) {
                if (!c.ReadExact(rest, 2)) return;
                // A mode query is 3 bytes long and is answered; setting the mode takes a fourth
                // byte and gets no answer.
                if (rest[0] == 0x01) {
                    c.Write(Bytes{0x01});
                } else if (!c.ReadExact(rest, 1)) {
                    return;
                }
            } else if (in[0] == 0xF9) {
                if (!c.ReadExact(rest, 3)) return;
                // A query is padded to 64 bytes, here 1 + 3 + 60, while a setting is 1 + 3 + 4 = 8
                // bytes.
                if (rest[0] == 0x01) {
                    if (!c.ReadExact(rest, 60)) return;
                    // Each query gets the same six bytes. An IP address uses the first four, which
                    // read as 10.0.0.5.
                    c.Write(Bytes{10, 0, 0, 5, 0xAA, 0xBB});
                } else if (!c.ReadExact(rest, 4)) {
                    return;
                }
            }
        }
    });
    ASSERT_TRUE(link.Listening()) << link.Error();
    VXConnection::ScopedTimeoutSecond shortSeconds{milliseconds(20)};
    Micro micro(CONNECTION_ETHERNET);
    ASSERT_EQ(micro.Connect("127.0.0.15"), 0);

    bool on = false;
    ASSERT_EQ(micro.GetDHCPMode(false, on), 0);
    EXPECT_TRUE(on);
    ASSERT_EQ(micro.SetDHCPMode(false, false), 0);
    EthInfo set{"10.0.0.5", "255.255.255.0", "10.0.0.1", ""};
    ASSERT_EQ(micro.SetEthernetInfo(set, false), 0);
    EthInfo got{};
    ASSERT_EQ(micro.GetEthernetInfo(&got, false), 0);
    EXPECT_STREQ(got.ipAddress, "10.0.0.5");

    // Settings go out as address, mask and gateway with item numbers 0, 1 and 2, and the numbers
    // of each address in the order of its text.
    Bytes expected = {0xFD, 0x01, 0x00, 0xFD, 0x00, 0x00, 0x00,  //
                      0xF9, 0, 0, 0, 10, 0, 0, 5, 0xF9, 0, 0, 1, 255, 255, 255, 0, 0xF9, 0, 0, 2, 10, 0, 0, 1};
    // The queries run in another order than the settings: the gateway, item 2, is asked for before
    // the mask, item 1.
    for (uint8_t item : {0, 2, 1, 3}) {
        Bytes query(64, 0);
        query[0] = 0xF9;
        query[1] = 0x01;
        query[3] = item;
        expected.insert(expected.end(), query.begin(), query.end());
    }
    EXPECT_EQ(link.Received(), expected);
}
