#pragma once
// Replaces the socket wait of the board transports for the lifetime of the
// object: every requested time-out is recorded, and the real wait is cut to
// a short bound so that a silent board costs a test only that bound.

#include "scope/board/SocketIo.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace testsupport {

class SocketWaitRecorder {
public:
    using Duration = QXDSO::SocketWait::Duration;

    explicit SocketWaitRecorder(std::chrono::milliseconds realBound = std::chrono::milliseconds(200));
    ~SocketWaitRecorder();
    SocketWaitRecorder(const SocketWaitRecorder&) = delete;
    SocketWaitRecorder& operator=(const SocketWaitRecorder&) = delete;

    // Time-outs requested for readability (receives) and writability (connects,
    // sends that wait for room).
    std::vector<Duration> ReadTimeouts() const;
    std::vector<Duration> WriteTimeouts() const;
    // The time-out of the latest receive wait (zero when there was none).
    Duration LastReadTimeout() const;
    void Clear();

private:
    Duration bound_;
    mutable std::mutex mutex_;
    std::vector<Duration> reads_;
    std::vector<Duration> writes_;
};

}  // namespace testsupport
