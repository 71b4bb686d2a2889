#pragma once
// A small TCP server on a loopback address for simulated boards.
//
// The server listens on one loopback address and port and runs a handler per
// accepted connection on its own thread. The handler speaks the board's
// protocol through the Connection helpers (exact reads, one reads, writes);
// every byte read is recorded, per connection and in order. Faults can be
// scripted for the replies the handler sends through Connection::Reply:
// a wrong acknowledgement byte, a short reply, closing the connection, or
// staying silent. Stopping (also in the destructor) wakes every blocked read
// and joins every thread, so a test never hangs on the server.
//
// Servers on a fixed port take an inter-process lock on their address and
// port for their lifetime, so that test programs that run in parallel and
// simulate the same board take turns instead of failing to bind.
//
// Handlers should block only in Connection calls (or end by themselves):
// Stop wakes those, not waits of the handler's own.
//
// Nothing here knows any board protocol.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A scripted fault applied to one reply sent through Connection::Reply.
struct Fault {
    enum class Kind {
        None,
        WrongAck,    // the byte at `index` (negative: from the end) is inverted
        ShortReply,  // only the first `keep` bytes go out (negative: all but -keep)
        Close,       // the connection is closed instead of replying
        Silent,      // nothing is sent; the connection stays open until the peer closes
        Late,        // held back, it goes out just ahead of the connection's next reply
                     // (after the peer has given up waiting and sent its next request)
        ExtraBytes,  // the reply goes out followed by its own first `keep` bytes once more
    };
    Kind kind = Kind::None;
    int index = -1;  // WrongAck: position of the byte to spoil, -1 = last
    int keep = -1;   // ShortReply: bytes to keep, -1 = all but the last; ExtraBytes: bytes added

    static Fault WrongAck(int index = -1) { return {Kind::WrongAck, index, -1}; }
    static Fault ShortReply(int keep = -1) { return {Kind::ShortReply, -1, keep}; }
    static Fault Close() { return {Kind::Close, -1, -1}; }
    static Fault Silent() { return {Kind::Silent, -1, -1}; }
    static Fault Late() { return {Kind::Late, -1, -1}; }
    static Fault ExtraBytes(int extra) { return {Kind::ExtraBytes, -1, extra}; }
};

class LoopbackServer {
public:
    class Connection {
    public:
        // Reads exactly n bytes; false when the peer closed, the server stops or a read fails.
        bool ReadExact(uint8_t* data, size_t n);
        bool ReadExact(Bytes& out, size_t n);
        // One read of at most max bytes appended to out; false on close, stop or error.
        bool ReadSome(Bytes& out, size_t max = 65536);
        // Writes all bytes; false on failure.
        bool Write(const uint8_t* data, size_t n);
        bool Write(const Bytes& data) { return Write(data.data(), data.size()); }
        // Sends a reply, applying the next scripted fault of the server. Returns false when
        // the handler should end the connection (closed by a fault, or the write failed).
        bool Reply(const Bytes& reply);
        // Blocks until the peer closes the connection or the server stops (reads and records).
        void WaitForPeerClose();
        // Blocks without reading until the peer closes or the server stops, so that
        // what the peer sends piles up in the buffers.
        void Hold();
        // Closes the connection at once.
        void Close();
        // Every later write leaves at once (no coalescing of small writes), so
        // chunks written apart reach the peer apart without a delayed
        // acknowledgement in between.
        void SendImmediately();
        bool IsOpen() const { return fd_ >= 0; }
        // Index of this connection, counting accepted connections from 0.
        size_t Index() const { return index_; }

    private:
        friend class LoopbackServer;
        Connection(LoopbackServer& server, int fd, size_t index) : server_(server), fd_(fd), index_(index) {}
        // Waits until the socket is readable; false when the server stops.
        bool WaitReadable();

        LoopbackServer& server_;
        int fd_;
        size_t index_;
        Bytes late_;  // a reply held back by a Late fault
    };

    using Handler = std::function<void(Connection&)>;

    // Listens on address:port (port 0 picks a free port). Check Listening() or Error().
    LoopbackServer(std::string address, uint16_t port, Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool Listening() const { return listenFd_ >= 0; }
    const std::string& Error() const { return error_; }
    const std::string& Address() const { return address_; }
    uint16_t Port() const { return port_; }

    // Stops accepting, wakes and closes every connection and joins all threads. Idempotent.
    void Stop();

    // Queues a fault for a coming reply: the reply after `skip` normal replies gets it.
    void InjectFault(Fault fault, size_t skip = 0);
    // Number of replies sent through Connection::Reply so far (faulty ones included).
    size_t RepliesSent() const;

    // Every byte read from all connections, in order of arrival per connection,
    // connections in the order they were accepted.
    Bytes Received() const;
    std::vector<Bytes> ReceivedPerConnection() const;
    void ClearReceived();
    size_t ConnectionsAccepted() const;

    // True when this process may bind TCP ports below 1024 on loopback.
    static bool CanBindPrivilegedPort();

private:
    struct ConnectionSlot {
        int fd = -1;
        std::thread thread;
    };

    void AcceptLoop();
    void Record(size_t index, const uint8_t* data, size_t n);
    Fault TakeFault();
    bool stopping() const { return stopping_.load(); }

    std::string address_;
    uint16_t port_ = 0;
    Handler handler_;
    std::string error_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int lockFd_ = -1;
    std::string lockKey_;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<ConnectionSlot>> connections_;
    std::vector<Bytes> received_;
    std::map<size_t, Fault> faults_;  // keyed by the number of the reply they hit
    size_t replies_ = 0;
};

}  // namespace testsupport

// Skips the current test with a clear message when privileged ports cannot be bound.
#define ORLISCA_REQUIRE_PRIVILEGED_PORTS()                                                        \
    do {                                                                                          \
        if (!::testsupport::LoopbackServer::CanBindPrivilegedPort())                               \
            GTEST_SKIP() << "needs to bind a TCP port below 1024 on loopback (run as root)";       \
    } while (0)
