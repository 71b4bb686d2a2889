/*
 * Wraps the socketio calls around a descriptor slot that the caller owns. connect fills the slot
 * and disconnect empties it, while the send and receive calls translate it through Fd each time,
 * so an empty slot reaches socketio as -1 and fails there.
 */
#include "scope/board/SocketFunctions.h"

#include "scope/board/SocketIo.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace QXDSO {

namespace {
constexpr unsigned int kNoSocket = static_cast<unsigned int>(-1);
constexpr auto kConnectTimeout = std::chrono::seconds(5);
constexpr long kReceiveTimeoutSeconds = 5;
constexpr long kLongestTimeoutSeconds = 0x7FFFFFFF;

int Fd(unsigned int socket) { return socket == kNoSocket ? -1 : static_cast<int>(socket); }
}  // namespace

std::chrono::microseconds ReceiveTimeoutFromSeconds(long timeout) {
    // Tested first, as the value would otherwise count as 100000 whole seconds.
    if (timeout == kTenthOfASecond) return std::chrono::milliseconds(100);
    if (timeout <= 0) return std::chrono::microseconds::zero();
    // Longer than any wait can last (poll waits at most about 24 days), and
    // short enough that the time budgets built on it cannot overflow.
    return std::chrono::seconds(std::min<long>(timeout, kLongestTimeoutSeconds));
}

bool connect(unsigned int& socket, const char* address, uint16_t port) {
    int fd = socketio::OpenConnection(address, port, 0, false, kConnectTimeout);
    // Overwrites the slot without closing what it held, so an open slot needs disconnect first.
    socket = fd < 0 ? kNoSocket : static_cast<unsigned int>(fd);
    return fd >= 0;
}

bool disconnect(unsigned int& socket) {
    if (socket == kNoSocket) return false;
    bool ok = socketio::Close(Fd(socket));
    // Emptied even when the close failed, so it is not closed again.
    socket = kNoSocket;
    return ok;
}

bool SendEthPacket(unsigned int& socket, const void* data, std::size_t length) {
    return socketio::SendAll(Fd(socket), data, length);
}

bool SendEthPacket(unsigned int& socket, const char* text) {
    if (text == nullptr) return false;
    // The terminating NUL is not sent.
    return SendEthPacket(socket, text, std::strlen(text));
}

bool ReceiveEthPacket(unsigned int& socket, char* buffer, double& received, std::size_t bufferSize) {
    return ReceiveEthPacket_VarTimeout(socket, buffer, received, kReceiveTimeoutSeconds, bufferSize);
}

bool ReceiveEthPacket_VarTimeout(unsigned int& socket, char* buffer, double& received, long timeout,
                                 std::size_t bufferSize) {
    long n = socketio::ReceiveOnce(Fd(socket), buffer, bufferSize, ReceiveTimeoutFromSeconds(timeout));
    // A count of 0 tells a closed peer from a time-out or error, although both return false.
    received = n < 0 ? -1.0 : static_cast<double>(n);
    return n > 0;
}

}  // namespace QXDSO
