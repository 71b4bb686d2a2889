/*
 * Runs an accept thread that gives each accepted connection a slot, a record buffer and a handler
 * thread. Handlers read through Connection, which copies incoming bytes into the server's records,
 * and answer through Reply, which looks up a scripted fault by a reply number counted over all
 * connections. mutex_ guards the slots, records, faults and reply count. The wake pipe stops the
 * threads: its one byte is never read, so it stays readable and ends every poll, present or later.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace testsupport {

namespace {

// Keys of the fixed address:port pairs that servers of this process hold.
std::mutex g_heldMutex;
// A second server in this process would open the lock file anew and block in flock() for as long
// as the first one lives, so this set turns it away beforehand.
std::set<std::string> g_held;

// Resetting to -1 makes a repeated call harmless, which Stop relies on to be idempotent.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

// ---------------------------------------------------------------- Connection

bool LoopbackServer::Connection::WaitReadable() {
    if (fd_ < 0) return false;
    for (;;) {
        if (server_.stopping()) return false;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {server_.wakePipe_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The wake pipe is checked first, so stopping wins over data still waiting in the socket.
        if (fds[1].revents != 0) return false;
        // Any event counts, hangup and error too: the recv() that follows then reports the end or
        // the failure.
        if (fds[0].revents != 0) return true;
    }
}

bool LoopbackServer::Connection::ReadExact(uint8_t* data, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (!WaitReadable()) return false;
        ssize_t r = ::recv(fd_, data + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // Recorded piece by piece, so a request that breaks off halfway still shows up in the
        // records although the read returns false.
        server_.Record(index_, data + got, static_cast<size_t>(r));
        got += static_cast<size_t>(r);
    }
    return true;
}

bool LoopbackServer::Connection::ReadExact(Bytes& out, size_t n) {
    // Replaces the old content. After a failed read, out still has n bytes, with zeros behind
    // those that arrived.
    out.assign(n, 0);
    return ReadExact(out.data(), n);
}

bool LoopbackServer::Connection::ReadSome(Bytes& out, size_t max) {
    // A recv() of zero bytes would return 0 and be taken for a closed connection.
    if (max == 0) return true;
    Bytes chunk(max);
    for (;;) {
        if (!WaitReadable()) return false;
        ssize_t r = ::recv(fd_, chunk.data(), max, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        server_.Record(index_, chunk.data(), static_cast<size_t>(r));
        out.insert(out.end(), chunk.begin(), chunk.begin() + r);
        return true;
    }
}

bool LoopbackServer::Connection::Write(const uint8_t* data, size_t n) {
    if (fd_ < 0) return false;
    size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the whole test program. A send blocked on a full buffer does not watch the
        // wake pipe; the shutdown() in Stop releases it.
        ssize_t r = ::send(fd_, data + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

bool LoopbackServer::Connection::Reply(const Bytes& reply) {
    // Each call uses up one reply number, with or without a fault.
    Fault f = server_.TakeFault();
    if (f.kind == Fault::Kind::Late) {
        // Several late replies in a row pile up here in order. The handler gets true and carries
        // on as if the reply had gone out.
        late_.insert(late_.end(), reply.begin(), reply.end());
        return true;
    }
    // A reply held back leaves in the same write as this one: replies piled up on a slow board.
    Bytes out;
    // Leaves late_ empty, so held bytes go out at most once.
    out.swap(late_);
    auto send = [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return out.empty() || Write(out);
    };
    switch (f.kind) {
        case Fault::Kind::None:
        case Fault::Kind::Late:
            return send(reply.data(), reply.size());
        case Fault::Kind::WrongAck: {
            Bytes spoiled = reply;
            if (!spoiled.empty()) {
                // For an 8-byte reply, index -1 becomes 7, the last byte, and a 0x06 there goes
                // out as 0xF9. An index outside the reply spoils nothing.
                long i = f.index < 0 ? static_cast<long>(spoiled.size()) + f.index : f.index;
                if (i >= 0 && i < static_cast<long>(spoiled.size())) spoiled[static_cast<size_t>(i)] ^= 0xFF;
            }
            return send(spoiled.data(), spoiled.size());
        }
        case Fault::Kind::ShortReply: {
            // With 8 bytes, keep -1 gives 7, keep -10 gives -2 and is raised to 0, and keep 20 is
            // cut to 8.
            long keep = f.keep < 0 ? static_cast<long>(reply.size()) + f.keep : f.keep;
            if (keep < 0) keep = 0;
            if (keep > static_cast<long>(reply.size())) keep = static_cast<long>(reply.size());
            return send(reply.data(), static_cast<size_t>(keep));
        }
        case Fault::Kind::ExtraBytes: {
            Bytes more = reply;
            // The modulo lets keep exceed the reply length: a 4-byte reply with keep 6 is followed
            // by its bytes 0, 1, 2, 3, 0, 1.
            for (int i = 0; i < f.keep && !reply.empty(); ++i) more.push_back(reply[static_cast<size_t>(i) % reply.size()]);
            return send(more.data(), more.size());
        }
        case Fault::Kind::Close:
            // Replies held back earlier are dropped along with this one.
            Close();
            return false;
        case Fault::Kind::Silent:
            // Only this reply is swallowed; replies held back earlier still go out.
            return out.empty() || Write(out);
    }
    return false;
}

void LoopbackServer::Connection::WaitForPeerClose() {
    uint8_t scratch[4096];
    while (WaitReadable()) {
        ssize_t r = ::recv(fd_, scratch, sizeof scratch, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        server_.Record(index_, scratch, static_cast<size_t>(r));
    }
}

void LoopbackServer::Connection::Hold() {
    while (fd_ >= 0 && !server_.stopping()) {
        // POLLRDHUP reports the peer's close even while unread data is queued. POLLIN on the
        // socket would end the wait at the first byte received.
        pollfd fds[2] = {{fd_, POLLRDHUP, 0}, {server_.wakePipe_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || fds[0].revents != 0 || fds[1].revents != 0) return;
    }
}

void LoopbackServer::Connection::Close() {
    // The slot forgets the descriptor before it is closed, under the lock that Stop takes, so Stop
    // cannot shut down a number the system has meanwhile given to something else. mutex_ is not
    // recursive: never call this while holding it.
    std::lock_guard<std::mutex> lock(server_.mutex_);
    for (auto& slot : server_.connections_) {
        if (slot->fd == fd_) slot->fd = -1;
    }
    CloseFd(fd_);
}

void LoopbackServer::Connection::SendImmediately() {
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// ---------------------------------------------------------------- server

LoopbackServer::LoopbackServer(std::string address, uint16_t port, Handler handler)
    : address_(std::move(address)), port_(port), handler_(std::move(handler)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr) != 1 ||
        (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
        error_ = "not a loopback IPv4 address: " + address_;
        return;
    }
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }

    // Port 0 needs no lock, since the system picks a port that is free.
    if (port != 0) {
        // Take turns with other processes (and refuse a second server in this one).
        lockKey_ = address_ + "-" + std::to_string(port);
        {
            std::lock_guard<std::mutex> lock(g_heldMutex);
            if (!g_held.insert(lockKey_).second) {
                error_ = "another server of this process already listens on " + address_ + ":" +
                         std::to_string(port);
                // The entry belongs to the other server. With the key left set, Stop would erase
                // it from g_held.
                lockKey_.clear();
                return;
            }
        }
        std::string path = "/tmp/orlisca-loopback-" + lockKey_ + ".lock";
        lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd_ < 0) lockFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // made by another user
        if (lockFd_ >= 0) {
            // Blocks the constructor until the process holding the lock lets go; a signal only
            // restarts the wait.
            while (::flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listenFd_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    // Lets bind() succeed while closed connections of an earlier server on this port linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error_ = "bind " + address_ + ":" + std::to_string(port) + ": " + std::strerror(errno);
        CloseFd(listenFd_);
        return;
    }
    if (::listen(listenFd_, 16) != 0) {
        error_ = std::string("listen: ") + std::strerror(errno);
        CloseFd(listenFd_);
        return;
    }
    socklen_t len = sizeof sa;
    // Replaces a requested port 0 with the number the system chose.
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
    // Started last, when everything the thread uses is set. Each failure above returns with
    // listenFd_ at -1 and no thread running.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() { Stop(); }

// Call this from outside the handlers, because a handler's thread cannot join itself.
void LoopbackServer::Stop() {
    if (!stopping_.exchange(true) && wakePipe_[1] >= 0) {
        uint8_t b = 1;
        ssize_t ignored = ::write(wakePipe_[1], &b, 1);
        (void)ignored;
    }
    // Once this thread has ended, no slot can be added, so the loops below see every connection.
    if (acceptThread_.joinable()) acceptThread_.join();
    CloseFd(listenFd_);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : connections_) {
            // Only shuts the socket down, which releases a blocked send or receive; the handler's
            // thread still closes the descriptor itself.
            if (slot->fd >= 0) ::shutdown(slot->fd, SHUT_RDWR);
        }
    }
    // The handler threads end by themselves now; join them without holding the lock.
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& slot : connections_) {
                if (slot->thread.joinable()) {
                    // Moved out under the lock and joined without it, because a finishing handler
                    // may need mutex_ in Record, TakeFault or Close.
                    t = std::move(slot->thread);
                    break;
                }
            }
        }
        if (!t.joinable()) break;
        t.join();
    }

    // Released only after the listening socket is closed, so the next process in turn finds the
    // port free.
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        CloseFd(lockFd_);
    }
    if (!lockKey_.empty()) {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        g_held.erase(lockKey_);
        lockKey_.clear();
    }
    // Closed last, since handlers poll the pipe until they are joined.
    CloseFd(wakePipe_[0]);
    CloseFd(wakePipe_[1]);
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0 || stopping()) return;
        if (fds[0].revents == 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;

        // Held until the slot has its thread, so connections_ and received_ grow together under
        // one index and a new handler's first Record waits until its buffer exists.
        std::lock_guard<std::mutex> lock(mutex_);
        size_t index = connections_.size();
        received_.emplace_back();
        connections_.push_back(std::make_unique<ConnectionSlot>());
        ConnectionSlot* slot = connections_.back().get();
        slot->fd = fd;
        slot->thread = std::thread([this, fd, index] {
            Connection conn(*this, fd, index);
            if (handler_) handler_(conn);
            if (conn.IsOpen()) conn.Close();
        });
    }
}

void LoopbackServer::Record(size_t index, const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < received_.size()) received_[index].insert(received_[index].end(), data, data + n);
}

Fault LoopbackServer::TakeFault() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = replies_++;
    auto it = faults_.find(n);
    if (it == faults_.end()) return Fault{};
    Fault f = it->second;
    faults_.erase(it);
    return f;
}

void LoopbackServer::InjectFault(Fault fault, size_t skip) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reply numbers start at 0: after 5 replies, skip 2 gives number 7, the third reply from now.
    // A second fault for the same number replaces the first.
    faults_[replies_ + skip] = fault;
}

size_t LoopbackServer::RepliesSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
}

Bytes LoopbackServer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes all;
    for (const auto& r : received_) all.insert(all.end(), r.begin(), r.end());
    return all;
}

std::vector<Bytes> LoopbackServer::ReceivedPerConnection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void LoopbackServer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties the buffers but keeps them, as open connections go on recording under their index.
    for (auto& r : received_) r.clear();
}

size_t LoopbackServer::ConnectionsAccepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

bool LoopbackServer::CanBindPrivilegedPort() {
    if (::geteuid() == 0) return true;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(1023);
    sa.sin_addr.s_addr = htonl(0x7F0000FE);  // 127.0.0.254, used by nothing else
    // An address in use counts as success, because a missing permission is reported as EACCES
    // instead. errno is read before close() can change it.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || errno == EADDRINUSE;
    ::close(fd);
    return ok;
}

}  // namespace testsupport
