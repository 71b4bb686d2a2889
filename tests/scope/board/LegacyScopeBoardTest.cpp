// Legacy scope board transport against the simulated board on 127.0.0.10:6653.
#include "scope/board/HwLayerEth.h"
#include "support/BoardSimulators.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>


#include <chrono>
#include <cstring>
#include <vector>

using namespace std::chrono;
using testsupport::Bytes;
using testsupport::CommandBoardSim;
using testsupport::Fault;

namespace {

Bytes Packet(std::initializer_list<uint8_t> head) {
    Bytes p(256, 0);
    std::copy(head.begin(), head.end(), p.begin());
    return p;
}

Bytes Reply(std::initializer_list<uint8_t> head) {
    Bytes r(1024, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

class LegacyScopeBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.Listening()) << board.Error();
        ASSERT_TRUE(hw.Connect(testsupport::kLegacyScopeBoardAddress, QXDSO::HwLayerEth::kPort));
    }

    testsupport::SocketWaitRecorder waits;
    CommandBoardSim board{CommandBoardSim::Kind::ScopeBoard};
    QXDSO::HwLayerEth hw;
};

}  // namespace

TEST_F(LegacyScopeBoard, RegisterWriteSendsExactly256Bytes) {
    uint16_t value = 0x1234;
    ASSERT_TRUE(hw.AccessBoardRegister(1, 2, 5, &value));
    EXPECT_EQ(board.Received(), Packet({0xF0, 0, 0, 0, 0x05, 0x90, 0x34, 0x12}));
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(board.Register(0x1005), 0x1234);
    EXPECT_EQ(waits.LastReadTimeout(), seconds(5));
}

TEST_F(LegacyScopeBoard, RegisterReadsTakeOneOrTwoReplyBytes) {
    struct Case {
        uint16_t device, reg, expected;
    } cases[] = {{0, 11, 0x00AB}, {0, 16, 0x00AB}, {1, 11, 0xCDAB}, {0, 12, 0xCDAB}};
    for (const auto& c : cases) {
        board.QueueRawReply(Reply({0x55, 0xAB, 0xCD}));
        uint16_t value = 0;
        EXPECT_TRUE(hw.AccessBoardRegister(0, c.device, c.reg, &value));
        EXPECT_EQ(value, c.expected) << c.device << "/" << c.reg;
    }
    board.ClearReceived();
    uint16_t value = 0;
    board.SetRegister(0x0906, 0x4321);
    EXPECT_TRUE(hw.AccessBoardRegister(0, 1, 0x106, &value));
    EXPECT_EQ(value, 0x4321);
    EXPECT_EQ(board.Received(), Packet({0xF0, 0, 0, 0, 0x06, 0x09}));
}

TEST_F(LegacyScopeBoard, FailedRepliesAreFailuresAndCloseTheConnection) {
    uint16_t value = 0;
    // Shorter than the value it must hold, or than the whole reply.
    Bytes almost = Reply({0xF0, 0x34, 0x12});
    almost.pop_back();
    for (const Bytes& shortReply : {Bytes{0xF0, 0x12}, almost}) {
        board.QueueRawReply(shortReply);
        EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 12, &value));
        EXPECT_FALSE(hw.IsConnected());
        ASSERT_TRUE(hw.Connect(testsupport::kLegacyScopeBoardAddress, QXDSO::HwLayerEth::kPort));
    }

    // A reply split over two segments is gathered.
    board.SetRegister(0x000C, 0xBEEF);
    board.SplitNextReply(2);
    EXPECT_TRUE(hw.AccessBoardRegister(0, 0, 12, &value));
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_TRUE(hw.IsConnected());

    // A silent board: false after the 5 s time-out.
    board.InjectFault(Fault::Silent());
    EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 12, &value));
    EXPECT_EQ(waits.LastReadTimeout(), seconds(5));
    EXPECT_FALSE(hw.IsConnected());
}

TEST_F(LegacyScopeBoard, LateOrOverlongRepliesNeverAnswerTheNextCommand) {
    board.SetRegister(0x000C, 0x1111);
    board.SetRegister(0x000D, 0x2222);
    struct Case {
        const char* name;
        Fault fault;
        bool firstAnswered;  // else it times out and the connection is closed
    } cases[] = {
        {"late reply", Fault::Late(), false},
        {"reply with extra bytes", Fault::ExtraBytes(300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hw.Connect(testsupport::kLegacyScopeBoardAddress, QXDSO::HwLayerEth::kPort));
        board.InjectFault(c.fault);
        uint16_t value = 0;
        EXPECT_EQ(hw.AccessBoardRegister(0, 0, 12, &value), c.firstAnswered);
        EXPECT_EQ(value, c.firstAnswered ? 0x1111 : 0);
        // The next command gets its own reply, or none on the closed connection.
        value = 0;
        EXPECT_EQ(hw.AccessBoardRegister(0, 0, 13, &value), c.firstAnswered);
        EXPECT_EQ(value, c.firstAnswered ? 0x2222 : 0);
        EXPECT_EQ(hw.IsConnected(), c.firstAnswered);
        // A new connection reads the right values.
        ASSERT_TRUE(hw.Connect(testsupport::kLegacyScopeBoardAddress, QXDSO::HwLayerEth::kPort));
        EXPECT_TRUE(hw.AccessBoardRegister(0, 0, 13, &value));
        EXPECT_EQ(value, 0x2222);
    }
}

TEST_F(LegacyScopeBoard, ClosedConnectionIsAFailure) {
    board.InjectFault(Fault::Close());
    uint16_t value = 0x1234;
    EXPECT_FALSE(hw.AccessBoardRegister(1, 0, 3, &value));
    EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 3, &value));
    double values[16];
    EXPECT_FALSE(hw.GetCalibValues(0, 0x100, values));
}

TEST_F(LegacyScopeBoard, CalibrationBlocksRoundTripWithTheirAddressBytes) {
    double stored[16];
    for (int i = 0; i < 16; ++i) stored[i] = 1.5 * i - 3.25;
    ASSERT_TRUE(hw.StoreCalibValues(0, 0x1FF80, stored));
    Bytes sent = board.Received();
    ASSERT_EQ(sent.size(), 256u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 9), (Bytes{0xF1, 0x00, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(0, std::memcmp(sent.data() + 9, stored, 128));

    double back[16] = {};
    ASSERT_TRUE(hw.GetCalibValues(0, 0x1FF80, back));
    EXPECT_EQ(0, std::memcmp(back, stored, sizeof back));

    board.ClearReceived();
    double stream[40] = {};
    ASSERT_TRUE(hw.ReadEEPROMStream(0x1FF80, 40, stream));
    EXPECT_EQ(board.Received(), Packet({0xF1, 0x00, 0x01, 0x40, 0x01, 0x80, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(0, std::memcmp(stream, stored, sizeof stored));
    EXPECT_FALSE(hw.ReadEEPROMStream(0, 0, stream));
    EXPECT_FALSE(hw.ReadEEPROMStream(0, 129, stream));

    // A reply shorter than the block leaves the caller's values untouched.
    double untouched[16] = {7.0};
    board.QueueRawReply(Bytes(100, 0x11));
    EXPECT_FALSE(hw.GetCalibValues(0, 0, untouched));
    EXPECT_EQ(untouched[0], 7.0);
}

TEST_F(LegacyScopeBoard, SampleBlocks) {
    std::vector<uint16_t> samples(1536, 0xFFFF);
    ASSERT_TRUE(hw.GetScopeSamples(4, 3, samples.data(), false));
    const Bytes one = Packet({0xF1, 0x02, 0x04});
    Bytes three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), one.begin(), one.end());
    EXPECT_EQ(board.Received(), three);
    for (size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(samples[k], CommandBoardSim::SampleValue(4, false, k)) << k;
    }

    board.ClearReceived();
    EXPECT_FALSE(hw.GetScopeSamples(4, 0, samples.data(), false));
    EXPECT_TRUE(board.Received().empty());

    // Alternative acquisition; a block cut short fails the capture.
    board.InjectFault(Fault::ShortReply(1000), 1);
    EXPECT_FALSE(hw.GetScopeSamples(1, 3, samples.data(), true));
    EXPECT_EQ(board.Received().size(), 512u);
}

TEST_F(LegacyScopeBoard, BitErrorCounters) {
    Bytes counters(1024);
    for (size_t i = 0; i < counters.size(); ++i) counters[i] = static_cast<uint8_t>(i * 7);
    board.QueueRawReply(counters);
    uint64_t out[128] = {};
    ASSERT_TRUE(hw.ReadBERHW(out));
    EXPECT_EQ(board.Received(), Packet({0xF1, 0x02}));
    EXPECT_EQ(0, std::memcmp(out, counters.data(), sizeof out));
}

TEST_F(LegacyScopeBoard, RepliesSplitInTwoSegmentsAreGatheredWholeOneByOne) {
    // As across a real network: 300 bytes, a pause, then the other 724.
    board.SplitEveryReply(300);
    for (uint16_t r = 0; r < 10; ++r) board.SetRegister(static_cast<uint16_t>(0x0840 + r), static_cast<uint16_t>(0x1000 + 0x111 * r));
    for (uint16_t r = 0; r < 10; ++r) {
        uint16_t value = 0;
        ASSERT_TRUE(hw.AccessBoardRegister(0, 1, static_cast<uint16_t>(0x40 + r), &value));
        EXPECT_EQ(value, 0x1000 + 0x111 * r) << "register " << r;
    }

    Bytes eeprom(128);
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<uint8_t>(0xA0 ^ i);
    board.SetImage(0x2000, eeprom);
    uint8_t block[128] = {};
    ASSERT_TRUE(hw.GetCalibValues(0, 0x2000, block));
    EXPECT_EQ(Bytes(block, block + 128), eeprom);
    double stream[4] = {};
    ASSERT_TRUE(hw.ReadEEPROMStream(0x2000, 4, stream));
    EXPECT_EQ(0, std::memcmp(stream, eeprom.data(), sizeof stream));

    std::vector<uint16_t> samples(1536, 0xFFFF);
    ASSERT_TRUE(hw.GetScopeSamples(2, 3, samples.data(), false));
    for (size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(samples[k], CommandBoardSim::SampleValue(2, false, k)) << k;
    }
    // The counters arrive as the board's next block of channel 0.
    uint64_t counters[128] = {};
    ASSERT_TRUE(hw.ReadBERHW(counters));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(counters);
    for (size_t k = 0; k < 512; ++k) {
        const uint16_t v = CommandBoardSim::SampleValue(0, false, 1536 + k);
        ASSERT_EQ(bytes[2 * k] | (bytes[2 * k + 1] << 8), v) << k;
    }

    uint16_t value = 0;
    ASSERT_TRUE(hw.AccessBoardRegister(0, 1, 0x45, &value));
    EXPECT_EQ(value, 0x1555);
}
