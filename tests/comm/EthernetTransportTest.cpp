// TCP client transport against loopback servers on 127.0.0.4.
#include "comm/EthernetTransport.h"

#include "support/HighDescriptors.h"
#include "support/LoopbackServer.h"
#include "support/OpenDescriptors.h"

#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using testsupport::Bytes;
using testsupport::LoopbackServer;
using testsupport::OpenDescriptors;
using VXConnection::Ethernet;

namespace {

const char* kAddress = "127.0.0.4";

// A port on kAddress where nothing listens.
uint16_t ClosedPort() {
    LoopbackServer probe(kAddress, 0, nullptr);
    return probe.Port();
}

class EthernetTransport : public ::testing::Test {
protected:
    void Listen(LoopbackServer::Handler handler) {
        server_ = std::make_unique<LoopbackServer>(kAddress, 0, std::move(handler));
        ASSERT_TRUE(server_->Listening()) << server_->Error();
    }
    int Connect() { return link_.connect(kAddress, server_->Port()); }

    VXConnection::ScopedTimeoutSecond shortSecond_{std::chrono::milliseconds(40)};
    std::unique_ptr<LoopbackServer> server_;
    Ethernet link_;
};

}  // namespace

TEST_F(EthernetTransport, SendAndReceiveAnswerNotConnectedOutsideTheConnectedState) {
    unsigned char buf[8] = {};
    int received = 0;
    auto expectNotConnected = [&] {
        EXPECT_EQ(link_.send(buf, 4, 5), 3);
        EXPECT_EQ(link_.receive(buf, 4, 5), 3);
        EXPECT_EQ(link_.receive(buf, 8, &received, 5), 3);
    };
    expectNotConnected();  // before connect
    EXPECT_EQ(link_.connect(kAddress, ClosedPort()), 1);  // refused
    EXPECT_FALSE(link_.isConnected());
    expectNotConnected();
    EXPECT_EQ(link_.disconnect(), 0);  // closes the socket of the failed connect
    EXPECT_EQ(link_.disconnect(), 1);  // nothing left to close
    EXPECT_EQ(received, 0);
}

TEST_F(EthernetTransport, AddressTextsThatAreNoDottedQuadFailWithoutASocket) {
    int before = OpenDescriptors();
    for (const char* text : {"localhost", "127.0.0", "127.0.0.1.5", "", "127.0.0.256", " 127.0.0.4"}) {
        EXPECT_EQ(link_.connect(text, 7), 1) << text;
        EXPECT_EQ(link_.socketDescriptor(), -1) << text;
    }
    EXPECT_EQ(link_.connect(nullptr, 7), 1);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(EthernetTransport, ReconnectClosesTheEarlierConnection) {
    std::promise<void> firstClosed;
    Listen([&](LoopbackServer::Connection& c) {
        Bytes req;
        while (c.ReadExact(req, 1)) c.Write(req);
        if (c.Index() == 0) firstClosed.set_value();
    });
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(Connect(), 0);
    unsigned char b = 0x33;
    ASSERT_EQ(link_.send(&b, 1, 5), 0);  // the second connection is served
    ASSERT_EQ(link_.receive(&b, 1, 5), 0);
    EXPECT_EQ(firstClosed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(link_.isConnected());
    EXPECT_EQ(link_.disconnect(), 0);
    EXPECT_FALSE(link_.isConnected());
}

TEST_F(EthernetTransport, ExactReceiveCollectsAReplyThatArrivesInChunks) {
    std::atomic<bool> firstChunkSent{false};
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    Listen([&](LoopbackServer::Connection& c) {
        c.Write(Bytes{1, 2, 3, 4});
        firstChunkSent = true;
        opened.wait();
        c.Write(Bytes{5, 6, 7, 8, 9, 10});
        c.WaitForPeerClose();
    });
    ASSERT_EQ(Connect(), 0);
    unsigned char buf[10] = {};
    auto result = std::async(std::launch::async, [&] { return link_.receive(buf, 10, 5); });
    // Let the first chunk be read on its own before the rest is sent.
    while (!firstChunkSent.load()) std::this_thread::yield();
    for (int pending = 1; pending != 0;) {
        ::ioctl(link_.socketDescriptor(), FIONREAD, &pending);
        std::this_thread::yield();
    }
    gate.set_value();
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(EthernetTransport, ExactReceiveOfAnIncompleteReplyTimesOutOrFailsWhenThePeerCloses) {
    std::atomic<bool> closeAfterChunk{false};  // read by the server's handler threads
    Listen([&](LoopbackServer::Connection& c) {
        c.Write(Bytes{1, 2, 3, 4});
        if (closeAfterChunk) return;  // the fixture closes the connection
        c.WaitForPeerClose();
    });
    unsigned char buf[10] = {};
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(link_.receive(buf, 10, 1), 2);  // one (shortened) second, then expired
    closeAfterChunk = true;
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(link_.receive(buf, 10, 5), 1);
    EXPECT_EQ(link_.receive(buf, 0, 5), 0);  // length 0: nothing to wait for
}

TEST_F(EthernetTransport, OneReadTakesWhatIsWaitingAndZeroTimeOutWaitsWithoutLimit) {
    Listen([](LoopbackServer::Connection& c) {
        Bytes req;
        while (c.ReadExact(req, 1)) c.Write(Bytes{9, 8, 7, 6, 5, 4});
    });
    ASSERT_EQ(Connect(), 0);
    unsigned char cmd = 0x01;
    unsigned char buf[1024] = {};
    int received = -1;
    ASSERT_EQ(link_.send(&cmd, 1, 5), 0);
    EXPECT_EQ(link_.receive(buf, sizeof buf, &received, 5), 0);
    EXPECT_EQ(received, 6);
    EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{9, 8, 7, 6, 5, 4}));
    ASSERT_EQ(link_.send(&cmd, 1, 0), 0);
    EXPECT_EQ(link_.receive(buf, 6, 0), 0);
    EXPECT_EQ(link_.receive(buf, 6, -1), 1);  // a negative time-out is refused, not an endless wait
}

TEST_F(EthernetTransport, OneReadTimesOutWithoutDataAndFailsOnClosedPeer) {
    Listen([](LoopbackServer::Connection& c) {
        Bytes req;
        if (c.ReadExact(req, 1) && req[0] == 0xC1) return;  // close
        c.WaitForPeerClose();
    });
    unsigned char buf[16];
    int received = -1;
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(link_.receive(buf, sizeof buf, &received, 1), 2);
    unsigned char close = 0xC1;
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(link_.send(&close, 1, 5), 0);
    EXPECT_EQ(link_.receive(buf, sizeof buf, &received, 5), 1);
    EXPECT_EQ(received, -1);  // untouched on failure
}

TEST_F(EthernetTransport, LargeSendGoesOutWholeOrTimesOutWhenThePeerDoesNotRead) {
    const size_t size = 8u << 20;
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7);
    Bytes got;
    std::promise<void> allRead;
    Listen([&](LoopbackServer::Connection& c) {
        c.ReadExact(got, size);
        allRead.set_value();
        c.WaitForPeerClose();
    });
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(link_.send(data.data(), static_cast<int>(size), 5), 0);
    allRead.get_future().wait();
    EXPECT_EQ(got, data);

    // The peer never reads: the buffers fill up and the wait for room expires.
    Listen([](LoopbackServer::Connection& c) { c.Hold(); });
    ASSERT_EQ(Connect(), 0);
    Bytes big(64u << 20, 0x5A);
    EXPECT_EQ(link_.send(big.data(), static_cast<int>(big.size()), 1), 2);
}

TEST_F(EthernetTransport, SendToAPeerThatResetTheConnectionFails) {
    Listen([](LoopbackServer::Connection& c) {
        Bytes req;
        c.ReadExact(req, 1);
        c.Close();
    });
    ASSERT_EQ(Connect(), 0);
    unsigned char b = 1;
    ASSERT_EQ(link_.send(&b, 1, 5), 0);
    EXPECT_EQ(link_.receive(&b, 1, 5), 1);  // the peer closed
    // The first sends after the close may still be accepted locally; the peer's
    // reset arrives asynchronously, so give the kernel a bounded while to deliver it.
    int result = 0;
    for (int i = 0; i < 2000 && result == 0; ++i) {
        result = link_.send(&b, 1, 5);
        if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, 1);  // an error, not SIGPIPE
}

TEST(EthernetTransportDevices, DeviceListAndNamesKeepTheBaseAnswers) {
    Ethernet link;
    unsigned short vid[2] = {11, 12}, pid[2] = {13, 14}, port[2] = {15, 16};
    QXDEVICES kinds[2] = {QXDEVICE_03, QXDEVICE_04};
    int count = 7;
    EXPECT_EQ(link.get_all_devices(vid, pid, port, kinds, &count, 2), 1);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(vid[0], 11);
    EXPECT_EQ(kinds[1], QXDEVICE_04);
    unsigned char name[8] = {0xEE};
    EXPECT_EQ(link.get_product_name(name, 8), 0);
    EXPECT_EQ(link.get_serial_number(name, 8), 0);
    EXPECT_EQ(link.get_manufacturer_name(name, 8), 0);
    EXPECT_EQ(name[0], 0xEE);
}

TEST_F(EthernetTransport, ConnectToAPeerThatNeverAnswersTimesOut) {
    // A listener that accepts nothing with a full backlog drops further SYNs.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);
    int result = 0;
    std::vector<std::unique_ptr<Ethernet>> fillers;
    // Fill the backlog until a connect no longer completes.
    for (int i = 0; i < 8 && result == 0; ++i) {
        fillers.push_back(std::make_unique<Ethernet>());
        result = fillers.back()->connect(kAddress, port);
    }
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(fillers.back()->isConnected());
    EXPECT_EQ(fillers.back()->disconnect(), 0);
    ::close(fd);
}

TEST_F(EthernetTransport, DescriptorsAboveTheSelectLimitStillWork) {
    Listen([](LoopbackServer::Connection& c) {
        Bytes req;
        while (c.ReadExact(req, 2)) c.Write(req);
    });
    int descriptor = -1, exchanged = -1, oneRead = -1, received = 0;
    unsigned char buf[2] = {0x12, 0x34};
    {
        testsupport::HighDescriptors high;
        if (!high.Ready()) GTEST_SKIP() << "cannot open enough files for a descriptor above 1024";
        ASSERT_EQ(Connect(), 0);
        descriptor = link_.socketDescriptor();
        exchanged = link_.send(buf, 2, 5) == 0 ? link_.receive(buf, 2, 5) : -1;
        oneRead = link_.send(buf, 2, 5) == 0 ? link_.receive(buf, 2, &received, 5) : -1;
    }
    EXPECT_GE(descriptor, 1024);
    EXPECT_EQ(exchanged, 0);
    EXPECT_EQ(oneRead, 0);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0x12, 0x34}));
}
