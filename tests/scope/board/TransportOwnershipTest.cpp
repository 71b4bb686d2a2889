// Transports own exactly one descriptor each: connects that fail leave
// nothing open, copies start unconnected, destructors close.
#include "scope/board/HwLayerEth.h"
#include "scope/board/ZynqAPI.h"
#include "support/OpenDescriptors.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::OpenDescriptors;

TEST(TransportOwnership, LegacyTransportConnectDisconnectAndCopies) {
    testsupport::SocketWaitRecorder waits;
    // A bare listener: connections complete in its backlog, so every open
    // descriptor counted below belongs to the transport.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.14", &sa.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const int port = ntohs(sa.sin_port);

    const int before = OpenDescriptors();
    {
        QXDSO::HwLayerEth hw;
        EXPECT_FALSE(hw.Disconnect());
        uint16_t value = 0;
        EXPECT_FALSE(hw.AccessBoardRegister(0, 0, 1, &value));
        // Nothing listens on this port: false, nothing left open.
        EXPECT_FALSE(hw.Connect("127.0.0.14", port == 6999 ? 6998 : 6999));
        EXPECT_FALSE(hw.Connect("127.0.0.14", 70000));
        EXPECT_EQ(OpenDescriptors(), before);

        ASSERT_TRUE(hw.Connect("127.0.0.14", port));
        // Connecting again replaces the connection instead of leaking it.
        ASSERT_TRUE(hw.Connect("127.0.0.14", port));
        EXPECT_EQ(OpenDescriptors(), before + 1);
        QXDSO::HwLayerEth copy(hw);
        EXPECT_FALSE(copy.IsConnected());
        EXPECT_FALSE(copy.Disconnect());
        EXPECT_TRUE(hw.Disconnect());
        EXPECT_FALSE(hw.Disconnect());
        EXPECT_EQ(OpenDescriptors(), before);
        ASSERT_TRUE(hw.Connect("127.0.0.14", port));
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    // The destructor closed the socket.
    EXPECT_EQ(OpenDescriptors(), before);

    {
        QXDSO::ZynqAPI soc;
        EXPECT_FALSE(soc.Disconnect());
        EXPECT_FALSE(soc.Connect("127.0.0.14", static_cast<uint16_t>(port == 6999 ? 6998 : 6999)));
        EXPECT_EQ(OpenDescriptors(), before);
        // The listener never answers the mode detection: connected in binary mode.
        ASSERT_TRUE(soc.Connect("127.0.0.14", static_cast<uint16_t>(port)));
        ASSERT_TRUE(soc.Connect("127.0.0.14", static_cast<uint16_t>(port)));
        EXPECT_FALSE(soc.CharMode());
        EXPECT_EQ(OpenDescriptors(), before + 1);
        QXDSO::ZynqAPI copy(soc);
        EXPECT_FALSE(copy.IsConnected());
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    // A destroyed SoC transport closes its socket too.
    EXPECT_EQ(OpenDescriptors(), before);
    ::close(listener);
}
