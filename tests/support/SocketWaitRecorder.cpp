/*
 * Installs a socket wait that logs the requested time-out by direction, then polls the real socket
 * for no longer than the bound. The mutex lets a test read the logs while another thread waits.
 */
#include "support/SocketWaitRecorder.h"

namespace testsupport {

using QXDSO::SocketWait;

SocketWaitRecorder::SocketWaitRecorder(std::chrono::milliseconds realBound) : bound_(realBound) {
    SocketWait::SetWait([this](int fd, SocketWait::Direction dir, Duration timeout) {
        {
            // Held for the logging only, so readers are not blocked during the poll.
            std::lock_guard<std::mutex> lock(mutex_);
            (dir == SocketWait::Readable ? reads_ : writes_).push_back(timeout);
        }
        Duration real = timeout;
        // Negative time-outs take the bound too: at 200 ms, 5 s and -1 ms both wait 200 ms, while
        // 50 ms stays.
        if (real < Duration::zero() || real > bound_) real = bound_;
        return SocketWait::Poll(fd, dir, real);
    });
}

// The installed wait captured this object's address, so it is taken out before the members go.
SocketWaitRecorder::~SocketWaitRecorder() { SocketWait::Reset(); }

std::vector<SocketWaitRecorder::Duration> SocketWaitRecorder::ReadTimeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

std::vector<SocketWaitRecorder::Duration> SocketWaitRecorder::WriteTimeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

SocketWaitRecorder::Duration SocketWaitRecorder::LastReadTimeout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_.empty() ? Duration::zero() : reads_.back();
}

void SocketWaitRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    reads_.clear();
    writes_.clear();
}

}  // namespace testsupport
