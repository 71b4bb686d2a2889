// SoC scope board transport against the simulated board on 127.0.0.11:7.
#include "scope/board/SocketFunctions.h"
#include "scope/board/ZynqAPI.h"
#include "signal/WaitClock.h"
#include "support/BoardSimulators.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono;
using testsupport::ByteBoardSim;
using testsupport::Bytes;
using testsupport::Fault;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class SocScopeBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ORLISCA_REQUIRE_PRIVILEGED_PORTS();
        ASSERT_TRUE(board.Listening()) << board.Error();
        ASSERT_TRUE(Reconnect(false));
    }
    // Connects anew with the board in the given mode; the detection bytes are not kept.
    bool Reconnect(bool charMode) {
        board.SetCharMode(charMode);
        const bool ok = soc.Connect(testsupport::kSocScopeBoardAddress, QXDSO::ZynqAPI::kPort);
        board.ClearReceived();
        return ok && soc.CharMode() == charMode;
    }

    testsupport::SocketWaitRecorder waits;
    ByteBoardSim board{ByteBoardSim::Kind::ScopeBoard};
    QXDSO::ZynqAPI soc;
};

}  // namespace

TEST_F(SocScopeBoard, RegisterWriteInBinaryAndCharacterMode) {
    uint16_t value = 0xBEEF;
    ASSERT_TRUE(soc.AccessBoardRegister(1, 1, 0x106, &value));
    EXPECT_EQ(board.Received(), (Bytes{0x02, 0x06, 0x89, 0xEF, 0xBE}));
    EXPECT_EQ(board.Register(0x0906), 0xBEEF);
    EXPECT_EQ(waits.LastReadTimeout(), seconds(5));

    ASSERT_TRUE(Reconnect(true));
    ASSERT_TRUE(soc.AccessBoardRegister(1, 1, 0x106, &value));
    EXPECT_EQ(board.Received(), Text("020689efbe"));
    // The binary method stays binary in character mode.
    board.ClearReceived();
    ASSERT_TRUE(soc.SPIWrite(0x8906, 0x0102));
    EXPECT_EQ(board.Received(), (Bytes{0x02, 0x06, 0x89, 0x02, 0x01}));
}

TEST_F(SocScopeBoard, RegisterReadChecksEveryReplyByte) {
    uint16_t value = 0;
    board.QueueRawReply({0x03, 0x34, 0x12, 0xBA});
    ASSERT_TRUE(soc.AccessBoardRegister(0, 1, 0x106, &value));
    EXPECT_EQ(board.Received(), (Bytes{0x03, 0x06, 0x09}));
    EXPECT_EQ(value, 0x1234);

    struct Failure {
        const char* what;
        Fault fault;
    } failures[] = {
        {"missing 0xBA", Fault::WrongAck(-1)},
        {"wrong echo", Fault::WrongAck(0)},
        {"short reply", Fault::ShortReply(3)},
        {"silence", Fault::Silent()},
    };
    for (const auto& f : failures) {
        board.InjectFault(f.fault);
        value = 0x7777;
        EXPECT_FALSE(soc.SPIRead(0x0001, value)) << f.what;
        EXPECT_EQ(value, 0x7777) << f.what;
    }
    EXPECT_EQ(waits.LastReadTimeout(), seconds(5));

    board.QueueRawReply({0x03, 0x34, 0x12, 0x00});
    EXPECT_FALSE(soc.SPIRead(0x0001, value));

    board.SetRegister(0x0002, 0xCAFE);
    board.SplitNextReply(1);
    EXPECT_TRUE(soc.SPIRead(0x0002, value));
    EXPECT_EQ(value, 0xCAFE);

    board.InjectFault(Fault::Close());
    EXPECT_FALSE(soc.SPIRead(0x0002, value));
    EXPECT_FALSE(soc.SPIWrite(0x8002, 1));
}

TEST_F(SocScopeBoard, CaptureTimeoutsAndCharacterForms) {
    struct Case {
        uint16_t count;
        seconds timeout;
    } cases[] = {{149, seconds(4)}, {150, seconds(8)}, {249, seconds(8)}, {250, seconds(13)}};
    for (const auto& c : cases) {
        EXPECT_TRUE(soc.Capture(0x02, c.count));
        EXPECT_EQ(waits.LastReadTimeout(), c.timeout) << c.count;
    }
    EXPECT_TRUE(soc.Capture(3, 0x10, 0x00012345, QXDSO::kTenthOfASecond));
    EXPECT_EQ(waits.LastReadTimeout(), milliseconds(100));
    EXPECT_TRUE(soc.FastCapture(0x10));
    EXPECT_EQ(waits.LastReadTimeout(), seconds(4));
    EXPECT_TRUE(soc.SetCaptureMode(0));

    board.InjectFault(Fault::WrongAck(-1));
    EXPECT_FALSE(soc.Capture(0x02, 1));

    ASSERT_TRUE(Reconnect(true));
    EXPECT_TRUE(soc.C_Capture(3, 0x10, 0x00012345, 9));
    EXPECT_TRUE(soc.C_FastCapture(0x0A));
    EXPECT_TRUE(soc.C_Capture(0x01, 0x1234));
    // Capture mode is always binary.
    EXPECT_TRUE(soc.SetCaptureMode(0));
    Bytes expected = Text("07031045230100");
    for (uint8_t b : Bytes{'0', '7', '0', 'a', 0, 0, 0, 0}) expected.push_back(b);
    for (uint8_t b : Text("04013412")) expected.push_back(b);
    expected.push_back(0x09);
    expected.push_back(0x00);
    EXPECT_EQ(board.Received(), expected);
}

TEST_F(SocScopeBoard, DataReadsInBothModes) {
    ScopedVirtualTime time;
    for (bool charMode : {false, true}) {
        SCOPED_TRACE(charMode ? "character mode" : "binary mode");
        ASSERT_TRUE(Reconnect(charMode));
        std::vector<uint16_t> buffer(4096, 0);
        double length = 0;
        board.SetReadDataLength(1392);
        EXPECT_TRUE(soc.C_ReadData(0x1234, 0x00AB, buffer.data(), length, 250));
        EXPECT_EQ(length, 1392.0);
        EXPECT_EQ(buffer[0], ByteBoardSim::SampleValue(0));
        EXPECT_EQ(buffer[695], ByteBoardSim::SampleValue(695));
        EXPECT_EQ(board.Received(), charMode ? Text("053412ab00") : (Bytes{0x05, 0x34, 0x12, 0xAB, 0x00}));

        board.SetReadDataLength(1000);
        EXPECT_FALSE(soc.C_ReadData(0, 0, buffer.data(), length, 0));
        EXPECT_EQ(length, 1000.0);

        board.SetFastReadLength(4096);
        EXPECT_TRUE(soc.C_FastRead(1, 2, buffer.data(), length, 0));
        EXPECT_EQ(length, 4096.0);
    }
    EXPECT_EQ(time.Slept(), milliseconds(500));

    // A reply longer than the caller's buffer never lands beyond it.
    board.SetReadDataLength(1392);
    std::vector<uint16_t> small(300, 0);
    double length = 0;
    EXPECT_FALSE(soc.ReadData(0, 0, small.data(), length, 0, small.size() * 2));
    EXPECT_LE(length, 600.0);
}

TEST_F(SocScopeBoard, RevisionAndModeDetection) {
    uint16_t rev = 0;
    board.SetRevision(0x07, 0x02);
    EXPECT_TRUE(soc.C_FWRev(rev));
    EXPECT_EQ(rev, 27);
    EXPECT_EQ(board.Received(), (Bytes{0x01}));

    ASSERT_TRUE(Reconnect(true));
    EXPECT_TRUE(soc.C_FWRev(rev));
    EXPECT_EQ(board.Received(), Text("01"));

    // No answer to the detection: false, the mode stays.
    board.InjectFault(Fault::Silent());
    EXPECT_FALSE(soc.detectCharMode());
    EXPECT_TRUE(soc.CharMode());
    // Another first byte switches character mode off.
    board.QueueRawReply({0x00});
    EXPECT_FALSE(soc.detectCharMode());
    EXPECT_FALSE(soc.CharMode());
}

TEST_F(SocScopeBoard, EepromBytesGoThroughRegistersTenAndEleven) {
    const uint8_t bytes[3] = {0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(soc.StoreCalibValues(0, 0x1FF80, bytes, 3));
    EXPECT_EQ(board.Image(0x1FF80, 3), Bytes(bytes, bytes + 3));
    EXPECT_EQ(board.Received(), (Bytes{0x02, 0x0A, 0x88, 0x80, 0xFF, 0x02, 0x0B, 0x88, 0xA1, 0x00,  //
                                       0x02, 0x0A, 0x88, 0x81, 0xFF, 0x02, 0x0B, 0x88, 0xB2, 0x00,  //
                                       0x02, 0x0A, 0x88, 0x82, 0xFF, 0x02, 0x0B, 0x88, 0xC3, 0x00}));
    // Below 0x10000 the caller's device is used.
    board.ClearReceived();
    ASSERT_TRUE(soc.StoreCalibValues(2, 0x0100, bytes, 1));
    EXPECT_EQ(board.Received(), (Bytes{0x02, 0x0A, 0x90, 0x00, 0x01, 0x02, 0x0B, 0x90, 0xA1, 0x00}));

    board.ClearReceived();
    EXPECT_FALSE(soc.StoreCalibValues(0, 0, bytes, 0));
    EXPECT_TRUE(board.Received().empty());
    // The first failed write ends the transfer.
    board.InjectFault(Fault::WrongAck(-1), 1);
    EXPECT_FALSE(soc.StoreCalibValues(0, 0x10, bytes, 3));
    EXPECT_EQ(board.Received().size(), 10u);
}

TEST_F(SocScopeBoard, FirmwareImageUpload) {
    ScopedVirtualTime time;
    const std::string abc = "abc";
    const auto* image = reinterpret_cast<const uint8_t*>(abc.data());
    struct Case {
        uint8_t status;
        int code;
    } cases[] = {{0, 4}, {1, 6}, {3, 8}, {5, 10}, {6, 11}, {7, 2}, {200, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Reconnect(false));
        board.SetImageStatus(c.status);
        EXPECT_EQ(soc.SendBinaryData(testsupport::kSocScopeBoardAddress, image, 3, 12, QXDSO::ZynqAPI::kPort), c.code)
            << int(c.status);
        EXPECT_EQ(board.Received(), (Bytes{0x0A, 0x03, 0, 0, 0, 0xCA, 0xDB, 0xBE, 0xC2, 'a', 'b', 'c', 0x0B}));
        EXPECT_EQ(board.LastImage(), Text("abc"));
        EXPECT_TRUE(soc.IsConnected());
    }
    EXPECT_EQ(time.Slept(), seconds(30) * std::size(cases));
    EXPECT_EQ(waits.LastReadTimeout(), seconds(12));

    // Empty image; a status reply without its status byte.
    ASSERT_TRUE(Reconnect(false));
    board.QueueRawReply({0x0B});
    EXPECT_EQ(soc.SendBinaryData(testsupport::kSocScopeBoardAddress, nullptr, 0, 5, QXDSO::ZynqAPI::kPort), 1);
    EXPECT_EQ(board.Received(), (Bytes{0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B}));

    // The board cannot be reached again.
    ASSERT_TRUE(Reconnect(false));
    EXPECT_EQ(soc.SendBinaryData(testsupport::kSocScopeBoardAddress, image, 3, 12, 9), 5);
    EXPECT_FALSE(soc.IsConnected());
    // Not connected: the image cannot be sent.
    EXPECT_EQ(soc.SendBinaryData(testsupport::kSocScopeBoardAddress, image, 3, 12, 9), 0);
}

TEST_F(SocScopeBoard, DrainRawExchangeAndOwnership) {
    uint16_t scratch[4096];
    double length = 0;
    EXPECT_FALSE(soc.ClearBuffer(scratch, length));
    EXPECT_EQ(waits.LastReadTimeout(), milliseconds(100));

    uint8_t reply[16] = {};
    const uint8_t cmd[] = {0x02, 0x01, 0x80, 0x05, 0x00};
    EXPECT_TRUE(soc.SendReceiveETHPacket(cmd, 5, reply, sizeof reply));
    EXPECT_EQ(reply[0], 0x02);
    EXPECT_EQ(reply[1], 0xBA);

    QXDSO::ZynqAPI copy(soc);
    EXPECT_FALSE(copy.IsConnected());
    EXPECT_FALSE(copy.CharMode());

    board.InjectFault(Fault::Close());
    EXPECT_FALSE(soc.SendReceiveETHPacket(cmd, 5, reply, sizeof reply));
    EXPECT_FALSE(soc.ClearBuffer(scratch, length));
    EXPECT_TRUE(soc.Disconnect());
    EXPECT_FALSE(soc.Disconnect());
}
