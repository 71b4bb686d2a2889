/*
 * Does the POSIX socket work beneath the board transports: opening a TCP connection within a time
 * limit, sending whole buffers, receiving, and dropping stale bytes. The send and recv calls never
 * block; waiting is left to SocketWait::Wait, which runs a replaceable process-wide function or
 * else poll. A descriptor returned by OpenConnection belongs to the caller, who ends it with
 * Close.
 */
#include "scope/board/SocketIo.h"
#include "scope/board/WholeReply.h"

#include "signal/WaitClock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QXDSO {

namespace {
// Guards g_wait, which all threads share.
std::mutex g_waitMutex;
SocketWait::WaitFunction g_wait;

int ToPollMilliseconds(SocketWait::Duration timeout) {
    // A negative time-out means no limit, which poll expects as -1.
    if (timeout < SocketWait::Duration::zero()) return -1;
    // Round up so that a short positive time-out does not become a busy check.
    long long ms = (timeout.count() + 999) / 1000;
    // A larger value could turn negative in the cast, and poll would then wait without limit.
    if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
    return static_cast<int>(ms);
}
}  // namespace

SocketWait::Result SocketWait::Wait(int fd, Direction dir, Duration timeout) {
    WaitFunction f;
    {
        // Only the copy is made under the lock, so a long wait does not hold up other threads and
        // the function may itself call SetWait.
        std::lock_guard<std::mutex> lock(g_waitMutex);
        f = g_wait;
    }
    return f ? f(fd, dir, timeout) : Poll(fd, dir, timeout);
}

SocketWait::Result SocketWait::Poll(int fd, Direction dir, Duration timeout) {
    // poll skips negative descriptors, so without this check the call would just time out.
    if (fd < 0) return Failed;
    pollfd p{};
    p.fd = fd;
    p.events = dir == Readable ? POLLIN : POLLOUT;
    const int ms = ToPollMilliseconds(timeout);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int wait = ms;
        // After an interrupted poll only the rest is waited for: 5000 ms with 1200 ms spent leaves
        // 3800. Time-outs of 0 and -1 pass through unchanged.
        if (ms > 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            wait = spent.count() >= ms ? 0 : ms - static_cast<int>(spent.count());
        }
        p.revents = 0;
        int r = ::poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Failed;
        }
        if (r == 0) return TimedOut;
        if (p.revents & POLLNVAL) return Failed;
        // Errors and hang-ups count as ready: the following call reports them.
        return Ready;
    }
}

// An empty function brings poll back. Waits already running keep the copy they took.
void SocketWait::SetWait(WaitFunction f) {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    g_wait = std::move(f);
}

void SocketWait::Reset() { SetWait(nullptr); }

namespace socketio {

namespace {
bool SetNonBlocking(int fd, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}
}  // namespace

// Connects in non-blocking mode so that the time-out, not the system's own connect limit, bounds
// the wait, then returns the socket to blocking mode. Failures after the socket is created close
// it before -1 is returned.
int OpenConnection(const char* address, uint16_t port, int protocol, bool bindWildcard, Duration timeout) {
    if (address == nullptr) return -1;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    // Takes numeric IPv4 addresses only; a host name fails here, before there is a socket to
    // close.
    if (::inet_pton(AF_INET, address, &remote.sin_addr) != 1) return -1;

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;

    if (bindWildcard) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        // Port 0 lets the system choose the local port.
        local.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }

    bool connected = false;
    if (SetNonBlocking(fd, true)) {
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
        if (r == 0) {
            connected = true;
        } else if (errno == EINPROGRESS || errno == EINTR) {
            if (SocketWait::Wait(fd, SocketWait::Writable, timeout) == SocketWait::Ready) {
                // Writable only says that the attempt has ended; SO_ERROR tells whether it
                // succeeded. A refused connection also gets this far and leaves a non-zero error.
                int error = 1;
                socklen_t len = sizeof error;
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
        }
        if (!SetNonBlocking(fd, false)) connected = false;
    }
    if (!connected) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Close(int fd) {
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

// roomTimeout starts anew at each wait, so it limits a single stall and not the whole send. After
// false, part of the data may already be on its way. A length of 0 succeeds without traffic.
bool SendAll(int fd, const void* data, std::size_t length, Duration roomTimeout) {
    if (fd < 0 || (data == nullptr && length > 0)) return false;
    const char* p = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        ssize_t n = ::send(fd, p + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (SocketWait::Wait(fd, SocketWait::Writable, roomTimeout) != SocketWait::Ready) return false;
                continue;
            }
            return false;
        }
        if (n == 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long ReceiveOnce(int fd, void* buffer, std::size_t size, Duration timeout) {
    if (fd < 0 || buffer == nullptr || size == 0) return -1;
    if (SocketWait::Wait(fd, SocketWait::Readable, timeout) != SocketWait::Ready) return -1;
    for (;;) {
        // Should the data be gone despite the ready report, MSG_DONTWAIT makes this fail instead
        // of blocking past the time-out.
        ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

// Reads until the socket reports that nothing is waiting, the one case that returns true. A closed
// peer or an error gives false, and so does reaching the limit, which keeps a peer that sends
// without pause from holding the loop forever.
bool DiscardPending(int fd, std::size_t limit) {
    if (fd < 0) return false;
    uint8_t scratch[4096];
    std::size_t dropped = 0;
    while (dropped < limit) {
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

bool ReceiveAtLeast(int fd, void* buffer, std::size_t size, std::size_t needed, Duration timeout,
                    std::size_t& received) {
    received = 0;
    if (fd < 0) return false;
    // Adapts ReceiveOnce to the reader GatherReply expects. A closed peer (0 bytes) counts as
    // failed, like a time-out, because no more bytes can follow.
    const ReplyRead read = [fd](uint8_t* into, std::size_t room, WaitClock::Duration wait, std::size_t& got) {
        const long n = ReceiveOnce(fd, into, room, std::chrono::duration_cast<Duration>(wait));
        if (n <= 0) return static_cast<int>(kReplyFailed);
        got = static_cast<std::size_t>(n);
        return static_cast<int>(kReplyWhole);
    };
    return GatherReply(read, static_cast<uint8_t*>(buffer), size, needed, timeout, &received) == kReplyWhole;
}

}  // namespace socketio
}  // namespace QXDSO
