// The loopback server fixture that the simulated boards are built on.
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::LoopbackServer;

namespace {

// Returns an open socket that the caller must close, or -1 after closing it itself when the
// connection is refused.
int ConnectTo(const std::string& address, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what arrives within a short real bound (the fixture's own test only).
Bytes ReadAvailable(int fd, size_t want) {
    // TCP may deliver a reply in pieces, so reading goes on until enough bytes are in, two seconds
    // pass in silence or the peer closes. The result can be longer than asked for.
    Bytes out;
    uint8_t buf[256];
    while (out.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// Replies to every 3-byte request with the request followed by 0xAC.
void EchoAck(LoopbackServer::Connection& c) {
    Bytes req;
    while (c.ReadExact(req, 3)) {
        req.push_back(0xAC);
        if (!c.Reply(req)) return;
    }
}

}  // namespace

TEST(LoopbackServer, RecordsRequestsAndAppliesScriptedFaultsInOrder) {
    // Port 0 lets the system choose a free port, so the test must ask the server which one it got.
    LoopbackServer server("127.0.0.9", 0, EchoAck);
    ASSERT_TRUE(server.Listening()) << server.Error();
    // The counts are replies to let pass: the first request is answered normally, the second
    // wrongly and the third cut short.
    server.InjectFault(Fault::WrongAck(), 1);
    server.InjectFault(Fault::ShortReply(2), 2);
    int fd = ConnectTo("127.0.0.9", server.Port());
    ASSERT_GE(fd, 0);

    const uint8_t a[] = {1, 2, 3}, b[] = {4, 5, 6}, c[] = {7, 8, 9};
    ASSERT_EQ(::send(fd, a, 3, 0), 3);
    EXPECT_EQ(ReadAvailable(fd, 4), (Bytes{1, 2, 3, 0xAC}));
    ASSERT_EQ(::send(fd, b, 3, 0), 3);
    // The wrong acknowledgement is the last byte with its bits inverted: 0xAC becomes 0x53.
    EXPECT_EQ(ReadAvailable(fd, 4), (Bytes{4, 5, 6, 0x53}));
    ASSERT_EQ(::send(fd, c, 3, 0), 3);
    EXPECT_EQ(ReadAvailable(fd, 2), (Bytes{7, 8}));

    server.InjectFault(Fault::Close());
    ASSERT_EQ(::send(fd, a, 3, 0), 3);
    EXPECT_TRUE(ReadAvailable(fd, 1).empty());  // closed without a reply
    ::close(fd);

    EXPECT_EQ(server.Received(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}));
    // Spoiled replies count as sent, even the one replaced by closing the link.
    EXPECT_EQ(server.RepliesSent(), 4u);
    EXPECT_EQ(server.ConnectionsAccepted(), 1u);
}

TEST(LoopbackServer, StopsWithHandlersBlockedAndPeersStillConnected) {
    // The handler returns only when its peer closes, which neither client does before the server
    // is destroyed.
    auto server = std::make_unique<LoopbackServer>("127.0.0.9", 0, [](LoopbackServer::Connection& c) {
        c.WaitForPeerClose();
    });
    ASSERT_TRUE(server->Listening()) << server->Error();
    int fd1 = ConnectTo("127.0.0.9", server->Port());
    int fd2 = ConnectTo("127.0.0.9", server->Port());
    ASSERT_GE(fd1, 0);
    ASSERT_GE(fd2, 0);
    const uint8_t x = 0x42;
    ASSERT_EQ(::send(fd1, &x, 1, 0), 1);
    server.reset();  // must not hang
    ::close(fd1);
    ::close(fd2);
}

TEST(LoopbackServer, RefusesNonLoopbackAndSecondServerOnTheSameFixedPort) {
    LoopbackServer outside("10.0.0.5", 0, nullptr);
    EXPECT_FALSE(outside.Listening());

    // The first server stays alive in this scope and so keeps the port taken while the second one
    // tries.
    LoopbackServer first("127.0.0.9", 6999, nullptr);
    ASSERT_TRUE(first.Listening()) << first.Error();
    LoopbackServer second("127.0.0.9", 6999, nullptr);
    EXPECT_FALSE(second.Listening());
    EXPECT_NE(second.Error().find("already"), std::string::npos);
}
