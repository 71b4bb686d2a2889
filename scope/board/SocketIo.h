#pragma once
// Low-level IPv4 TCP helpers shared by the board transports: one replaceable
// wait on a descriptor (poll, so descriptors above FD_SETSIZE work), a
// connect with a time-out, complete sends and receives that gather a reply
// of known length within one time budget.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace QXDSO {

class SocketWait {
public:
    using Duration = std::chrono::microseconds;
    enum Result { Failed = -1, TimedOut = 0, Ready = 1 };
    enum Direction { Readable, Writable };
    using WaitFunction = std::function<Result(int fd, Direction dir, Duration timeout)>;

    // Waits until the descriptor is readable (or closed by the peer) or
    // writable (or shows an error); a negative time-out waits without limit.
    static Result Wait(int fd, Direction dir, Duration timeout);
    // The real wait (poll); replacement waits may call it with a shorter time.
    static Result Poll(int fd, Direction dir, Duration timeout);

    // Test hooks: an empty function restores the real wait.
    static void SetWait(WaitFunction f);
    static void Reset();
};

namespace socketio {

using Duration = SocketWait::Duration;

// Opens an IPv4 stream socket (the given protocol number, 0 or IPPROTO_TCP),
// optionally bound to the wildcard address and port 0, and connects it to the
// dotted-decimal address (no name resolution) within the time-out. Returns
// the connected descriptor in blocking mode, or -1 with nothing left open.
int OpenConnection(const char* address, uint16_t port, int protocol, bool bindWildcard, Duration timeout);

// Closes a descriptor; false for -1 or when close() fails.
bool Close(int fd);

// Time a send waits for room in the socket's send buffer before it gives up.
constexpr std::chrono::seconds kSendRoomTimeout{5};

// Sends all bytes (a peer that has gone away gives false, never SIGPIPE).
// When the send buffer is full, each wait for room lasts at most the
// time-out, so a peer that stops reading makes the send fail instead of
// blocking for ever.
bool SendAll(int fd, const void* data, std::size_t length, Duration roomTimeout = kSendRoomTimeout);

// Reads and drops the bytes already waiting on the socket, without waiting
// for more (at most `limit` bytes, so a peer that never stops sending cannot
// hold the caller). False when the peer has closed the connection, the
// socket failed or the limit was reached.
bool DiscardPending(int fd, std::size_t limit = 1 << 20);

// One receive of at most size bytes after waiting up to the time-out.
// Returns the byte count (> 0), 0 when the peer closed, -1 on failure or
// time-out.
long ReceiveOnce(int fd, void* buffer, std::size_t size, Duration timeout);

// Receives into the buffer until at least `needed` bytes (1 when 0 is given)
// have arrived, never more than size, all within one time budget (measured
// with WaitClock; see GatherReply). `received` reports what arrived. True
// when the needed bytes are there.
bool ReceiveAtLeast(int fd, void* buffer, std::size_t size, std::size_t needed, Duration timeout,
                    std::size_t& received);

}  // namespace socketio
}  // namespace QXDSO
