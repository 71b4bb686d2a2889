#pragma once
// Receiving one reply of the 256-byte command protocol. A board answers every
// command with a 1024-byte reply that may reach the host in several chunks
// (TCP segments, USB packets). The reply is gathered whole, within the
// exchange's time-out, before any byte of it is used: a reply that stays
// short is a failure of its own exchange, so no byte of it is ever taken for
// the reply of the next command.
//
// Every class that speaks the protocol (the legacy scope board transport and
// the legacy microcontroller board) receives its replies through this
// routine; each supplies the one-read operation of its own link. The socket
// helpers gather the replies of the other board protocols with it too.

#include "signal/WaitClock.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace QXDSO {

// Results, numbered as the byte transports number theirs.
enum WholeReplyResult : int {
    kReplyWhole = 0,
    kReplyFailed = 1,    // the link ended the reply early (closed or no bytes)
    kReplyTimedOut = 2,  // the time-out ran out before the reply was whole
};

// One read of the link: at most `size` bytes into `buffer`, waiting at most
// `wait`. Returns 0 with the byte count in `got`, or a non-zero code of the
// link (handed on unchanged).
using ReplyRead = std::function<int(uint8_t* buffer, std::size_t size, WaitClock::Duration wait, std::size_t& got)>;

// Gathers at least `needed` bytes (1 when 0 is given), never more than
// `size`, into `buffer` within `timeout`: one budget for the whole reply,
// measured with WaitClock; the first read may wait all of it, each later one
// what is left; a negative time-out waits without limit. Returns kReplyWhole,
// the code of a failed read, kReplyFailed for a read that delivered nothing,
// or kReplyTimedOut. `received` (when given) reports the bytes that arrived.
int GatherReply(const ReplyRead& read, uint8_t* buffer, std::size_t size, std::size_t needed,
                WaitClock::Duration timeout, std::size_t* received = nullptr);

// Exactly `size` bytes (a whole reply of the 256-byte protocol is 1024).
inline int ReceiveWholeReply(const ReplyRead& read, uint8_t* reply, std::size_t size, WaitClock::Duration timeout,
                             std::size_t* received = nullptr) {
    return GatherReply(read, reply, size, size, timeout, received);
}

}  // namespace QXDSO
