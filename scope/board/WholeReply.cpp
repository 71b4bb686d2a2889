/*
 * Collects one reply by calling a link's read operation again and again until enough bytes are
 * there, a read fails or the shared deadline passes.
 */
#include "scope/board/WholeReply.h"

namespace QXDSO {

int GatherReply(const ReplyRead& read, uint8_t* buffer, std::size_t size, std::size_t needed,
                WaitClock::Duration timeout, std::size_t* received) {
    std::size_t have = 0;
    auto report = [&](int result) {
        if (received != nullptr) *received = have;
        return result;
    };
    if (needed == 0) needed = 1;
    if (!read || buffer == nullptr || size < needed) return report(kReplyFailed);
    const bool unlimited = timeout < WaitClock::Duration::zero();
    const WaitClock::TimePoint deadline = unlimited ? WaitClock::TimePoint() : WaitClock::Now() + timeout;
    WaitClock::Duration wait = timeout;
    while (have < needed) {
        std::size_t got = 0;
        const int r = read(buffer + have, size - have, wait, got);
        if (r != kReplyWhole) return report(r);
        if (got == 0) return report(kReplyFailed);
        have += got > size - have ? size - have : got;
        // The byte count is tested before the clock, so a read that completes the reply late still
        // makes it whole: with 1024 needed, 600 and then 424 bytes end the loop.
        if (have >= needed || unlimited) continue;
        wait = deadline - WaitClock::Now();
        if (wait <= WaitClock::Duration::zero()) return report(kReplyTimedOut);
    }
    return report(kReplyWhole);
}

}  // namespace QXDSO
