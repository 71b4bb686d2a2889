// Free socket functions: connect, disconnect, sends and receives with time-outs.
#include "scope/board/SocketFunctions.h"
#include "support/HighDescriptors.h"
#include "support/LoopbackServer.h"
#include "support/SocketWaitRecorder.h"
#include "support/OpenDescriptors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <limits>
#include <vector>

using namespace std::chrono;
using testsupport::Bytes;
using testsupport::LoopbackServer;
using testsupport::OpenDescriptors;

namespace {

constexpr unsigned int kNoSocket = static_cast<unsigned int>(-1);

// Echoes every chunk back; on "quiet" stays silent until the peer closes.
void Echo(LoopbackServer::Connection& c) {
    Bytes in;
    while (c.ReadSome(in)) {
        if (in == Bytes{'q', 'u', 'i', 'e', 't'}) {
            c.WaitForPeerClose();
            return;
        }
        if (!c.Write(in)) return;
        in.clear();
    }
}

}  // namespace

TEST(SocketFunctions, ConnectToAClosedPortFailsAndLeavesNothingOpen) {
    testsupport::SocketWaitRecorder waits;
    const int before = OpenDescriptors();
    unsigned int slot = 123;
    // Nothing listens on this loopback address and port.
    EXPECT_FALSE(QXDSO::connect(slot, "127.0.0.14", 6999));
    EXPECT_EQ(slot, kNoSocket);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_FALSE(QXDSO::disconnect(slot));
    // Texts that are not dotted-decimal addresses are refused without a lookup.
    EXPECT_FALSE(QXDSO::connect(slot, "localhost", 6999));
    EXPECT_FALSE(QXDSO::connect(slot, nullptr, 6999));
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SocketFunctions, ExchangeDisconnectAndReceiveTimeouts) {
    testsupport::SocketWaitRecorder waits;
    LoopbackServer server("127.0.0.14", 0, Echo);
    ASSERT_TRUE(server.Listening()) << server.Error();
    unsigned int slot = kNoSocket;
    ASSERT_TRUE(QXDSO::connect(slot, "127.0.0.14", server.Port()));
    ASSERT_NE(slot, kNoSocket);
    // A connect still in progress is waited for at most 5 s.
    for (auto t : waits.WriteTimeouts()) EXPECT_EQ(t, seconds(5));

    char buffer[QXDSO::kEthReceiveBufferSize];
    double received = 0;
    ASSERT_TRUE(QXDSO::SendEthPacket(slot, "hello"));
    ASSERT_TRUE(QXDSO::ReceiveEthPacket(slot, buffer, received));
    EXPECT_EQ(received, 5.0);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(waits.LastReadTimeout(), seconds(5));
    // The longest time-out a caller can give is a long wait, not an overflow.
    ASSERT_TRUE(QXDSO::SendEthPacket(slot, "again"));
    ASSERT_TRUE(QXDSO::ReceiveEthPacket_VarTimeout(slot, buffer, received, std::numeric_limits<long>::max()));
    EXPECT_EQ(received, 5.0);
    EXPECT_GE(waits.LastReadTimeout(), hours(24 * 365));

    // A silent peer: the receive times out and reports -1.
    ASSERT_TRUE(QXDSO::SendEthPacket(slot, "quiet"));
    EXPECT_FALSE(QXDSO::ReceiveEthPacket_VarTimeout(slot, buffer, received, QXDSO::kTenthOfASecond));
    EXPECT_EQ(received, -1.0);
    EXPECT_EQ(waits.LastReadTimeout(), milliseconds(100));
    EXPECT_FALSE(QXDSO::ReceiveEthPacket_VarTimeout(slot, buffer, received, 3));
    EXPECT_EQ(waits.LastReadTimeout(), seconds(3));

    // A peer that closes: 0 bytes is a failure, not an empty reply.
    server.Stop();
    EXPECT_FALSE(QXDSO::ReceiveEthPacket(slot, buffer, received));

    EXPECT_TRUE(QXDSO::disconnect(slot));
    EXPECT_EQ(slot, kNoSocket);
    EXPECT_FALSE(QXDSO::disconnect(slot));
    EXPECT_FALSE(QXDSO::SendEthPacket(slot, "x"));
}

TEST(SocketFunctions, SendToAPeerThatStopsReadingFailsAfterTheWaitForRoom) {
    testsupport::SocketWaitRecorder waits;
    LoopbackServer server("127.0.0.14", 0, [](LoopbackServer::Connection& c) { c.Hold(); });
    ASSERT_TRUE(server.Listening()) << server.Error();
    unsigned int slot = kNoSocket;
    ASSERT_TRUE(QXDSO::connect(slot, "127.0.0.14", server.Port()));
    waits.Clear();
    // More than the socket buffers of both ends hold: the send has to wait for room.
    const std::vector<char> image(64u << 20, 0x5A);
    EXPECT_FALSE(QXDSO::SendEthPacket(slot, image.data(), image.size()));
    ASSERT_FALSE(waits.WriteTimeouts().empty());
    EXPECT_EQ(waits.WriteTimeouts().back(), seconds(5));
    EXPECT_TRUE(QXDSO::disconnect(slot));
}

TEST(SocketFunctions, DescriptorsAboveTheSelectLimitStillWork) {
    testsupport::SocketWaitRecorder waits;
    LoopbackServer server("127.0.0.14", 0, Echo);
    ASSERT_TRUE(server.Listening()) << server.Error();

    unsigned int slot = kNoSocket;
    bool connected = false, exchanged = false;
    {
        testsupport::HighDescriptors high;
        if (!high.Ready()) GTEST_SKIP() << "cannot open enough files for a descriptor above 1024";
        connected = QXDSO::connect(slot, "127.0.0.14", server.Port());
        char buffer[QXDSO::kEthReceiveBufferSize];
        double received = 0;
        exchanged = connected && QXDSO::SendEthPacket(slot, "ping") &&
                    QXDSO::ReceiveEthPacket(slot, buffer, received) && received == 4.0;
    }
    const unsigned int used = slot;
    QXDSO::disconnect(slot);

    EXPECT_TRUE(connected);
    EXPECT_TRUE(exchanged);
    EXPECT_GE(used, 1024u);
}
