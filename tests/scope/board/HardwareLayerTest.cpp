// Transport front end against the simulated legacy (127.0.0.10:6653) and SoC
// (127.0.0.11:7) scope boards.
#include "scope/board/HardwareLayer.h"
#include "signal/WaitClock.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"
#include "support/OpenDescriptors.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace std::chrono;
using testsupport::ByteBoardSim;
using testsupport::Bytes;
using testsupport::CommandBoardSim;
using testsupport::Fault;
using testsupport::ScopeBoardUnderTest;

namespace {

QXDSO::ConnectionParams Params(const char* address, int type) {
    QXDSO::ConnectionParams p;
    std::strncpy(p.address, address, sizeof p.address - 1);
    p.connectionType = type;
    return p;
}

Bytes Packet(std::initializer_list<uint8_t> head) {
    Bytes p(256, 0);
    std::copy(head.begin(), head.end(), p.begin());
    return p;
}

// A bare listener: its connections complete in the backlog, so every
// descriptor counted belongs to the layer under test.
struct BareListener {
    int fd = -1;
    int port = 0;
    explicit BareListener(const char* address) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) return;
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~BareListener() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

TEST(HardwareLayer, ConnectionTypePicksTheTransport) {
    testsupport::SocketWaitRecorder waits;
    CommandBoardSim legacy{CommandBoardSim::Kind::ScopeBoard};
    ASSERT_TRUE(legacy.Listening()) << legacy.Error();
    QXDSO::HardwareLayer hw;
    EXPECT_EQ(hw.TransportType(), -1);
    ASSERT_TRUE(hw.Connect(Params(testsupport::kLegacyScopeBoardAddress, 0)));
    unsigned short value = 0x1234;
    ASSERT_TRUE(hw.AccessBoardRegister(1, 2, 5, &value));
    EXPECT_EQ(legacy.Register(0x1005), 0x1234);
    unsigned short revision = 0;
    EXPECT_EQ(hw.GetFPGARev(revision), -1);
    const uint8_t image[4] = {1, 2, 3, 4};
    legacy.ClearReceived();
    EXPECT_EQ(hw.SendBinaryData(image, 4, 5), 0);
    EXPECT_FALSE(hw.SetCaptureMode(QXDSO::CaptureModeNormal));
    EXPECT_TRUE(legacy.Received().empty());

    // Legacy sample blocks go straight into the output.
    std::vector<unsigned short> samples(1024, 0);
    double n = 0;
    ASSERT_TRUE(hw.GetScopeSamples(0, 0, 0, 1, 3, samples.data(), n, 2, false, 0, false, false, 4));
    for (size_t k = 0; k < samples.size(); ++k) ASSERT_EQ(samples[k], CommandBoardSim::SampleValue(3, false, k));
    EXPECT_TRUE(hw.Disconnect());

    if (!testsupport::LoopbackServer::CanBindPrivilegedPort()) {
        GTEST_SKIP() << "the SoC half needs to bind TCP port 7 on loopback (run as root)";
    }
    ByteBoardSim soc{ByteBoardSim::Kind::ScopeBoard};
    ASSERT_TRUE(soc.Listening()) << soc.Error();
    soc.SetRevision(3, 4);
    ASSERT_TRUE(hw.Connect(Params(testsupport::kSocScopeBoardAddress, 1)));
    ASSERT_TRUE(hw.AccessBoardRegister(1, 1, 0x106, &value));
    EXPECT_EQ(soc.Register(0x0906), 0x1234);
    EXPECT_EQ(hw.GetFPGARev(revision), 1);
    EXPECT_EQ(revision, 43);
    soc.ClearReceived();
    EXPECT_TRUE(hw.SetCaptureMode(QXDSO::CaptureModeNormal));
    EXPECT_EQ(soc.Received(), (Bytes{0x09, 0x00}));
    EXPECT_TRUE(hw.Disconnect());
    EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 1, &value));

    // The address form picks the transport by its flag.
    ASSERT_TRUE(hw.Connect(testsupport::kLegacyScopeBoardAddress, 6653, false));
    EXPECT_EQ(hw.TransportType(), 0);
    EXPECT_STREQ(hw.Params().address, testsupport::kLegacyScopeBoardAddress);
    EXPECT_TRUE(hw.AccessBoardRegister(0, 2, 5, &value));
}

TEST(HardwareLayer, WithoutATransportNothingIsSent) {
    testsupport::SocketWaitRecorder waits;
    CommandBoardSim legacy{CommandBoardSim::Kind::ScopeBoard};
    const int before = testsupport::OpenDescriptors();
    QXDSO::HardwareLayer hw;
    EXPECT_FALSE(hw.Connect(Params(testsupport::kLegacyScopeBoardAddress, 2)));
    EXPECT_EQ(testsupport::OpenDescriptors(), before);
    unsigned short value = 7, revision = 0;
    EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 1, &value));
    EXPECT_FALSE(hw.AccessDaughterCardRegister(1, 32, 33, 5, &value));
    uint8_t bytes[8] = {};
    double values[16] = {};
    EXPECT_FALSE(hw.StoreCalibValuesInBytes(0, 0x100, bytes, 8));
    EXPECT_FALSE(hw.GetCalibValuesInBytes(0, 0x100, bytes, 8));
    EXPECT_FALSE(hw.GetCalibValues(0, 0x100, values));
    EXPECT_FALSE(hw.StoreCalibValues(0, 0x100, values));
    EXPECT_FALSE(hw.SetCaptureMode(QXDSO::CaptureModeNormal));
    EXPECT_EQ(hw.GetFPGARev(revision), -1);
    EXPECT_EQ(hw.SendBinaryData(bytes, 8, 5), 0);
    double n = 100;
    std::vector<unsigned short> samples(512);
    EXPECT_FALSE(hw.GetScopeSamples(0, 0, 0, 1, 0, samples.data(), n, 1, false, 0, false, false, 4));
    QXDSO::EEpromPacketList packets;
    EXPECT_FALSE(hw.LoadEEpromPacket({0x1FF00, 0x1FF00, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3}, packets));
    EXPECT_FALSE(hw.Disconnect());
    EXPECT_EQ(legacy.Server().ConnectionsAccepted(), 0u);
    // The library's own layer is never connected.
    EXPECT_FALSE(QXDSO::hardwarewLayer.AccessBoardRegister(1, 0, 1, &value));
}

TEST(HardwareLayer, BoardSettingsTable) {
    struct Case {
        int id;
        int channels;
        double limit1, limit2;
    } cases[] = {{7301, 1, 32, 70}, {7326, 1, 32, 100}, {7304, 4, 80, 100}, {7318, 4, 80, 100},
                 {7305, 4, 2, 70},  {7323, 4, 80, 80},  {1234, 4, 32, 70},  {0, 4, 32, 70}};
    for (const auto& c : cases) {
        QXDSO::BoardSettings s;
        EXPECT_EQ(s.boardId, -1);
        EXPECT_EQ(s.valid, 0);
        ASSERT_TRUE(s.GetBoardSettings(c.id, c.id == 7323));
        EXPECT_EQ(s.boardId, c.id);
        EXPECT_EQ(s.valid, 1);
        EXPECT_EQ(s.soc, c.id == 7323);
        EXPECT_EQ(s.channels, c.channels) << c.id;
        EXPECT_EQ(s.frequencyLimit1, c.limit1) << c.id;
        EXPECT_EQ(s.frequencyLimit2, c.limit2) << c.id;
    }
    QXDSO::BoardSettings s;
    s.GetBoardSettings(7305, false);
    const QXDSO::HardwareLayer fromSettings(s);
    EXPECT_EQ(fromSettings.Settings().frequencyLimit1, 2);
    EXPECT_EQ(fromSettings.TransportType(), -1);
}

TEST(HardwareLayer, DaughterCardSelectThenData) {
    testsupport::SocketWaitRecorder waits;
    CommandBoardSim legacy{CommandBoardSim::Kind::ScopeBoard};
    QXDSO::HardwareLayer hw;
    ASSERT_TRUE(hw.Connect(Params(testsupport::kLegacyScopeBoardAddress, 0)));
    unsigned short value = 0x0055;
    ASSERT_TRUE(hw.AccessDaughterCardRegister(1, 35, 36, 7, &value));
    Bytes both = Packet({0xF0, 0, 0, 0, 35, 0x80, 7, 0});
    const Bytes data = Packet({0xF0, 0, 0, 0, 36, 0x80, 0x55, 0});
    both.insert(both.end(), data.begin(), data.end());
    EXPECT_EQ(legacy.Received(), both);

    legacy.SetRegister(33, 0xBEEF);
    value = 0;
    ASSERT_TRUE(hw.AccessDaughterCardRegister(0, 32, 33, 9, &value));
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(legacy.Register(32), 9);

    // Either access failing fails the whole; a failed select closes the
    // connection, so the data access never reaches the board.
    for (size_t failing : {0u, 1u}) {
        ASSERT_TRUE(hw.Connect(Params(testsupport::kLegacyScopeBoardAddress, 0)));
        legacy.ClearReceived();
        legacy.InjectFault(Fault::ShortReply(0), failing);
        EXPECT_FALSE(hw.AccessDaughterCardRegister(0, 32, 33, 9, &value)) << failing;
        EXPECT_EQ(legacy.Received().size(), 256u * (failing + 1)) << failing;
    }
}

TEST(HardwareLayer, CopiesHoldNoSocketAndDestructionClosesIt) {
    testsupport::SocketWaitRecorder waits;
    BareListener listener("127.0.0.16");
    ASSERT_GT(listener.port, 0);
    const int before = testsupport::OpenDescriptors();
    for (bool soc : {false, true}) {
        {
            QXDSO::HardwareLayer hw;
            ASSERT_TRUE(hw.Connect("127.0.0.16", listener.port, soc));
            hw.Settings().GetBoardSettings(7323, soc);
            EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
            QXDSO::HardwareLayer copy(hw);
            EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
            EXPECT_EQ(copy.TransportType(), soc ? 1 : 0);
            EXPECT_EQ(copy.Settings().boardId, 7323);
            EXPECT_FALSE(copy.Disconnect());
            QXDSO::HardwareLayer assigned;
            assigned = hw;
            EXPECT_FALSE(assigned.Disconnect());
            EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
        }
        EXPECT_EQ(testsupport::OpenDescriptors(), before) << soc;
    }
    // Connecting anew closes the transport of the earlier type.
    QXDSO::HardwareLayer hw;
    ASSERT_TRUE(hw.Connect("127.0.0.16", listener.port, false));
    ASSERT_TRUE(hw.Connect("127.0.0.16", listener.port, true));
    EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
    EXPECT_FALSE(hw.Connect(Params("127.0.0.16", 2)));
    EXPECT_EQ(testsupport::OpenDescriptors(), before);
}

TEST(HardwareLayer, LegacyEepromBytesCarryTheirCount) {
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(false);
    ASSERT_TRUE(t.Connect());
    const uint8_t bytes[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_TRUE(t.layer.StoreCalibValuesInBytes(0, 0x1FF8A, bytes, 3));
    Bytes expected = Packet({0xF1, 0x00, 0x00, 0x03, 0x00, 0x8A, 0xFF, 0x01, 0x00, 0x11, 0x22, 0x33});
    EXPECT_EQ(t.board->Received(), expected);
    EXPECT_EQ(t.board->Image(0x1FF89, 5), (Bytes{0xFF, 0x11, 0x22, 0x33, 0xFF}));

    t.board->ClearReceived();
    uint8_t back[6] = {0, 0, 0, 0, 0xEE, 0xEE};
    ASSERT_TRUE(t.layer.GetCalibValuesInBytes(0, 0x1FF8A, back, 4));
    EXPECT_EQ(Bytes(back, back + 6), (Bytes{0x11, 0x22, 0x33, 0xFF, 0xEE, 0xEE}));
    EXPECT_EQ(t.board->Received(), Packet({0xF1, 0x00, 0x01, 0x04, 0x00, 0x8A, 0xFF, 0x01, 0x00}));

    t.board->ClearReceived();
    uint8_t big[129] = {};
    for (int n : {0, -1, 129}) {
        EXPECT_FALSE(t.layer.StoreCalibValuesInBytes(0, 0x100, big, n)) << n;
        EXPECT_FALSE(t.layer.GetCalibValuesInBytes(0, 0x100, big, n)) << n;
    }
    EXPECT_TRUE(t.board->Received().empty());

    // 16 doubles as one block; the counted read gives only what fits the count.
    double sixteen[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = i - 7.5;
    ASSERT_TRUE(t.layer.StoreCalibValues(0, 0x1000, sixteen));
    double out[16] = {}, fewer[3] = {0, 0, 99.0};
    ASSERT_TRUE(t.layer.GetCalibValues(0, 0x1000, out));
    EXPECT_EQ(0, std::memcmp(out, sixteen, sizeof out));
    ASSERT_TRUE(t.layer.GetCalibValues(0, 0x1000, fewer, 16));
    EXPECT_EQ(fewer[1], sixteen[1]);
    EXPECT_EQ(fewer[2], 99.0);
}

TEST(HardwareLayer, SocEepromBytesThroughRegistersTenAndEleven) {
    ORLISCA_REQUIRE_PRIVILEGED_PORTS();
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(true);
    ASSERT_TRUE(t.Connect());
    ScopedVirtualTime time;
    const uint8_t bytes[3] = {0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(t.layer.StoreCalibValuesInBytes(5, 0x1FF8A, bytes, 3));
    // Device 1 (address word 0x880A / 0x880B), address register 0xFF8A, 0xFF8B, 0xFF8C.
    EXPECT_EQ(t.board->Received(), (Bytes{0x02, 0x0A, 0x88, 0x8A, 0xFF, 0x02, 0x0B, 0x88, 0xA1, 0x00,  //
                                          0x02, 0x0A, 0x88, 0x8B, 0xFF, 0x02, 0x0B, 0x88, 0xB2, 0x00,  //
                                          0x02, 0x0A, 0x88, 0x8C, 0xFF, 0x02, 0x0B, 0x88, 0xC3, 0x00}));
    EXPECT_EQ(t.board->Image(0x1FF8A, 3), Bytes(bytes, bytes + 3));
    EXPECT_EQ(time.Slept(), WaitClock::Duration::zero());

    uint8_t back[3] = {};
    t.board->ClearReceived();
    ASSERT_TRUE(t.layer.GetCalibValuesInBytes(0, 0x1FF8A, back, 3));
    EXPECT_EQ(Bytes(back, back + 3), Bytes(bytes, bytes + 3));
    const Bytes reads = t.board->Received();
    ASSERT_EQ(reads.size(), 24u);
    EXPECT_EQ(Bytes(reads.begin(), reads.begin() + 8), (Bytes{0x02, 0x0A, 0x88, 0x8A, 0xFF, 0x03, 0x0B, 0x08}));
    // Below 0x10000: device 0.
    ASSERT_TRUE(t.layer.StoreCalibValuesInBytes(0, 0x0100, bytes, 1));
    EXPECT_EQ(t.board->Image(0x0100, 1), Bytes{0xA1});

    // Doubles from a byte count: whole values only, the rest is read and dropped.
    const double value = -0.5;
    ASSERT_TRUE(t.layer.StoreCalibValuesInBytes(0, 0x300, reinterpret_cast<const uint8_t*>(&value), 8));
    double values[2] = {0, 7.0};
    t.board->ClearImageCounts();
    ASSERT_TRUE(t.layer.GetCalibValues(0, 0x300, values, 12));
    EXPECT_EQ(values[0], value);
    EXPECT_EQ(values[1], 7.0);
    EXPECT_EQ(t.board->ImageBytesRead(), 12u);

    // Board 7305 pauses 10 s after every byte written, never after a read.
    t.layer.Settings().GetBoardSettings(7305, true);
    ASSERT_TRUE(t.layer.StoreCalibValuesInBytes(0, 0x1FF8A, bytes, 3));
    EXPECT_EQ(time.Slept(), seconds(30));
    ASSERT_TRUE(t.layer.GetCalibValuesInBytes(0, 0x1FF8A, back, 3));
    EXPECT_EQ(time.Slept(), seconds(30));

    t.board->ClearReceived();
    EXPECT_FALSE(t.layer.StoreCalibValuesInBytes(0, 0x100, bytes, 0));
    EXPECT_FALSE(t.layer.GetCalibValuesInBytes(0, 0x100, back, -2));
    EXPECT_TRUE(t.board->Received().empty());

    // The first failed access ends the transfer with false.
    t.layer.Settings().GetBoardSettings(7323, true);
    t.board->InjectFault(Fault::WrongAck(-1), 2);
    EXPECT_FALSE(t.layer.StoreCalibValuesInBytes(0, 0x200, bytes, 3));
    EXPECT_EQ(t.board->Received().size(), 15u);
    EXPECT_EQ(t.board->Image(0x200, 3), (Bytes{0xA1, 0xFF, 0xFF}));
}

TEST(HardwareLayer, SocCaptureAndReadOut) {
    ORLISCA_REQUIRE_PRIVILEGED_PORTS();
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(true);
    ASSERT_TRUE(t.Connect());
    auto& board = static_cast<ByteBoardSim&>(*t.board);

    // Read data: one capture, three requests of 696 samples, 2000 copied.
    std::vector<unsigned short> out(2100, 0xFFFF);
    double n = 2000;
    ASSERT_TRUE(t.layer.GetScopeSamples(0x0102, 0x0304, 0x21, 100, 0, out.data(), n, 0, false, 0, false, false, 4));
    Bytes expected = {0x04, 0x21, 100, 0};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {0x05, 0x02, 0x01, 0x04, 0x03});
    EXPECT_EQ(board.Received(), expected);
    for (size_t k = 0; k < 2000; ++k) ASSERT_EQ(out[k], ByteBoardSim::SampleValue(k)) << k;
    EXPECT_EQ(out[2000], 0xFFFF);

    // No samples asked for: true, nothing sent.
    board.ClearReceived();
    for (double none : {0.0, -5.0}) {
        EXPECT_TRUE(t.layer.GetScopeSamples(0, 0, 0, 1, 0, out.data(), none, 0, false, 0, false, false, 4));
    }
    EXPECT_TRUE(board.Received().empty());

    // A refused capture sends no read and leaves the output alone.
    ASSERT_TRUE(t.Connect());
    board.InjectFault(Fault::WrongAck(-1));
    std::fill(out.begin(), out.end(), 0xFFFF);
    n = 100;
    EXPECT_FALSE(t.layer.GetScopeSamples(0, 0, 0, 1, 0, out.data(), n, 0, false, 0, false, false, 4));
    EXPECT_EQ(board.Received(), (Bytes{0x04, 0x00, 0x01, 0x00}));
    EXPECT_EQ(out[0], 0xFFFF);

    // A read cut short: too few samples, false.
    ASSERT_TRUE(t.Connect());
    board.InjectFault(Fault::ShortReply(100), 1);
    EXPECT_FALSE(t.layer.GetScopeSamples(0, 0, 0, 1, 0, out.data(), n, 0, false, 0, false, false, 4));
    EXPECT_EQ(out[0], 0xFFFF);
}

TEST(HardwareLayer, SocExtendedCaptureAndFastReadKeepOddBytes) {
    ORLISCA_REQUIRE_PRIVILEGED_PORTS();
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(true);
    ASSERT_TRUE(t.Connect());
    auto& board = static_cast<ByteBoardSim&>(*t.board);

    // Samples split at odd byte positions over three replies.
    board.QueueRawReply({0x07, 0xBA});
    board.QueueRawReply({0x11, 0x11, 0x22});
    board.QueueRawReply({0x22, 0x33, 0x33, 0x44});
    board.QueueRawReply({0x44, 0x55, 0x55});
    std::vector<unsigned short> out(6, 0);
    double n = 5;
    ASSERT_TRUE(t.layer.GetScopeSamples(0, 0, 0x21, 0x0123, 0, out.data(), n, 0, false, 0, true, true, 4));
    EXPECT_EQ(out, (std::vector<unsigned short>{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0}));
    // Extended capture: one block, the low byte of the capture count, the sample count.
    const Bytes sent = board.Received();
    ASSERT_GE(sent.size(), 7u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 7), (Bytes{0x07, 1, 0x23, 5, 0, 0, 0}));
    EXPECT_EQ(Bytes(sent.begin() + 7, sent.end()), (Bytes{0x06, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x06, 0, 0, 0, 0}));
    EXPECT_EQ(waits.LastReadTimeout(), milliseconds(100));
}
