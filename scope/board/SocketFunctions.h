#pragma once
// Free socket functions of the scope-board transports. A descriptor slot holds
// a POSIX socket descriptor, or -1 (all bits set) when there is none.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace QXDSO {

// Receive buffer size the receive functions assume when the caller gives none.
constexpr std::size_t kEthReceiveBufferSize = 8192;
// Time-out value that ReceiveEthPacket_VarTimeout reads as 0.1 s.
constexpr long kTenthOfASecond = 100000;

// A receive time-out given in whole seconds, where 100000 stands for 0.1 s
// (0 or less: no waiting; longer than 2^31 - 1 s: that long).
std::chrono::microseconds ReceiveTimeoutFromSeconds(long timeout);

// TCP connection within 5 s; the slot holds the new descriptor, or -1 on failure
// (nothing is left open).
bool connect(unsigned int& socket, const char* address, uint16_t port);
// Closes the descriptor and sets the slot to -1; false when there was none or
// the close failed.
bool disconnect(unsigned int& socket);
// Sends all bytes; false when the send failed or was incomplete.
bool SendEthPacket(unsigned int& socket, const void* data, std::size_t length);
bool SendEthPacket(unsigned int& socket, const char* text);
// One receive of at most bufferSize bytes within 5 s. `received` is the byte
// count, or -1 on failure. A peer that closed (0 bytes) is a failure.
bool ReceiveEthPacket(unsigned int& socket, char* buffer, double& received,
                      std::size_t bufferSize = kEthReceiveBufferSize);
// As ReceiveEthPacket with a time-out in whole seconds; 100000 means 0.1 s.
bool ReceiveEthPacket_VarTimeout(unsigned int& socket, char* buffer, double& received, long timeout,
                                 std::size_t bufferSize = kEthReceiveBufferSize);

}  // namespace QXDSO
