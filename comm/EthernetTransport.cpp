#include "comm/EthernetTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace VXConnection {

namespace {

constexpr unsigned int kConnectTimeoutSeconds = 5;

enum class WaitFor { Read, Write };

// Waits for readability or writability (and exceptional conditions) of one socket.
// Returns 0 ready, 1 failed / exceptional / not ready, 2 expired. Uses poll, so
// descriptors of any number can be watched.
int WaitSocket(int fd, WaitFor what, unsigned int timeoutSeconds) {
    if (fd < 0) return kFailure;
    const long long totalMs = static_cast<long long>(timeoutSeconds) * TimeoutSecond().count();
    const short wanted = what == WaitFor::Read ? POLLIN : POLLOUT;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        long long leftMs = totalMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
        if (leftMs < 0) leftMs = 0;
        pollfd p{};
        p.fd = fd;
        // POLLPRI: out-of-band data, the exceptional condition of a TCP socket.
        p.events = static_cast<short>(wanted | POLLPRI);
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(leftMs, INT_MAX)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return kFailure;
        if (r == 0) return kTimeout;
        if ((p.revents & (POLLPRI | POLLNVAL)) != 0 || (p.revents & wanted) == 0) return kFailure;
        return kSuccess;
    }
}

}  // namespace

bool IsDottedQuadAddress(const char* text) {
    if (text == nullptr) return false;
    in_addr a;
    return ::inet_pton(AF_INET, text, &a) == 1;
}

Ethernet::~Ethernet() {
    if (socket_ >= 0) ::close(socket_);
}

int Ethernet::createSocket() {
    std::signal(SIGPIPE, SIG_IGN);
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

int Ethernet::setBlockingMode(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags);
}

int Ethernet::getSocketError(int fd) {
    int error = 1;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return 1;
    return error;
}

int Ethernet::disconnectSocket(int fd) {
    if (fd < 0) return kFailure;
    return ::close(fd) == 0 ? kSuccess : kFailure;
}

int Ethernet::bindAndConnect(int fd, const char* remoteAddress, int remotePort, const char* localAddress,
                             int localPort, unsigned int timeout) {
    if (fd < 0) return kFailure;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(localPort));
    if (localAddress != nullptr) {
        if (::inet_pton(AF_INET, localAddress, &local.sin_addr) != 1) return kFailure;
    } else {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return kFailure;

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(remotePort));
    if (remoteAddress == nullptr || ::inet_pton(AF_INET, remoteAddress, &remote.sin_addr) != 1) return kFailure;

    if (timeout == 0) {
        return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ? kSuccess : kFailure;
    }

    setBlockingMode(fd, false);
    int result;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
        result = kSuccess;
    } else if (errno != EINPROGRESS) {
        result = kFailure;
    } else {
        result = WaitSocket(fd, WaitFor::Write, timeout);
        if (result == kSuccess && getSocketError(fd) != 0) result = kFailure;
    }
    setBlockingMode(fd, true);
    return result;
}

int Ethernet::connect(const char* address, int port) {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
        connected = false;
    }
    if (!IsDottedQuadAddress(address)) return kFailure;
    socket_ = createSocket();
    if (socket_ < 0) return kFailure;
    int result = bindAndConnect(socket_, address, port, nullptr, 0, kConnectTimeoutSeconds);
    connected = (result == kSuccess);
    return result;
}

int Ethernet::disconnect() {
    int result = disconnectSocket(socket_);
    socket_ = -1;
    if (result == kSuccess) connected = false;
    return result;
}

int Ethernet::send(unsigned char* data, int length, int timeout) {
    if (!connected) return kNotConnected;
    if (timeout < 0) return kFailure;
    return sendEthernetPacket(socket_, reinterpret_cast<char*>(data), length, static_cast<unsigned int>(timeout));
}

int Ethernet::receive(unsigned char* data, int length, int timeout) {
    if (!connected) return kNotConnected;
    if (timeout < 0) return kFailure;
    return receiveEthernetPacket(socket_, reinterpret_cast<char*>(data), length, static_cast<unsigned int>(timeout));
}

int Ethernet::receive(unsigned char* data, int size, int* received, int timeout) {
    if (!connected) return kNotConnected;
    if (timeout < 0) return kFailure;
    return receiveEthernetPacket(socket_, reinterpret_cast<char*>(data), size, received,
                                 static_cast<unsigned int>(timeout));
}

int Ethernet::sendEthernetPacket(int fd, char* data, int length, unsigned int timeout) {
    if (fd < 0 || length < 0 || (data == nullptr && length > 0)) return kFailure;
    size_t sent = 0;
    const size_t total = static_cast<size_t>(length);
    if (timeout == 0) {
        while (sent < total) {
            ssize_t r = ::send(fd, data + sent, total - sent, MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return kFailure;
            sent += static_cast<size_t>(r);
        }
        return kSuccess;
    }
    setBlockingMode(fd, false);
    int result = kSuccess;
    while (sent < total) {
        ssize_t r = ::send(fd, data + sent, total - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            result = WaitSocket(fd, WaitFor::Write, timeout);
            if (result != kSuccess) break;
            continue;
        }
        result = kFailure;
        break;
    }
    setBlockingMode(fd, true);
    return result;
}

int Ethernet::receiveEthernetPacket(int fd, char* data, int length, unsigned int timeout) {
    if (fd < 0) return kFailure;
    if (length == 0) return kSuccess;
    if (length < 0 || data == nullptr) return kFailure;
    size_t got = 0;
    const size_t total = static_cast<size_t>(length);
    while (got < total) {
        if (timeout != 0) {
            int w = WaitSocket(fd, WaitFor::Read, timeout);
            if (w != kSuccess) return w;
        }
        ssize_t r = ::recv(fd, data + got, total - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return kFailure;
        got += static_cast<size_t>(r);
    }
    return kSuccess;
}

int Ethernet::receiveEthernetPacket(int fd, char* data, int size, int* received, unsigned int timeout) {
    if (fd < 0 || size <= 0 || data == nullptr || received == nullptr) return kFailure;
    if (timeout != 0) {
        int w = WaitSocket(fd, WaitFor::Read, timeout);
        if (w != kSuccess) return w;
    }
    for (;;) {
        ssize_t r = ::recv(fd, data, static_cast<size_t>(size), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return kFailure;
        *received = static_cast<int>(r);
        return kSuccess;
    }
}

}  // namespace VXConnection
