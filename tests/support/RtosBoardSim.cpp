/*
 * Plays the board end of the RTOS protocol: Serve collects bytes in a buffer and picks a handler
 * by the first one, and the handler parses one request, applies it to the simulated state, records
 * it and sends any reply. The server thread runs this while the test uses the public accessors, so
 * registers, packets and upload results are guarded by mutex_. That mutex is not recursive, so no
 * accessor may be called while it is held. Bytes beyond the current request stay in the buffer for
 * the next one.
 */
#include "support/RtosBoardSim.h"

namespace testsupport {

namespace {

constexpr size_t kFrame = 1024;

// Makes sure buf holds at least n bytes; false when the connection ended first.
bool Need(LoopbackServer::Connection& c, Bytes& buf, size_t n) {
    // n is a total counted from the front of buf, not a number of further bytes, so callers pass
    // their position plus what they need next.
    while (buf.size() < n) {
        if (!c.ReadSome(buf)) return false;
    }
    return true;
}

// Most significant byte first: 12 34 56 (hex) gives 0x123456. Three bytes must be readable at p.
uint32_t Address24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// n must not exceed the buffer size. The remaining bytes move to the front, so callers copy what
// they need into the packet first.
void Consume(Bytes& buf, size_t n) { buf.erase(buf.begin(), buf.begin() + static_cast<long>(n)); }

}  // namespace

RtosBoardSim::RtosBoardSim(Dialect dialect, std::string address, uint16_t port) : dialect_(dialect) {
    // Created in the body, when the state that the handler reaches through this already exists.
    server_ = std::make_unique<LoopbackServer>(std::move(address), port,
                                               [this](LoopbackServer::Connection& c) { Serve(c); });
}

RtosBoardSim::~RtosBoardSim() { server_->Stop(); }

void RtosBoardSim::SetBytes(uint32_t address, const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < bytes.size(); ++i) registers_[static_cast<uint32_t>(address + i)] = bytes[i];
}

Bytes RtosBoardSim::GetBytes(uint32_t address, size_t length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes out(length, 0);
    for (size_t i = 0; i < length; ++i) {
        auto it = registers_.find(static_cast<uint32_t>(address + i));
        if (it != registers_.end()) out[i] = it->second;
    }
    return out;
}

std::vector<RtosPacket> RtosBoardSim::Packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so a test can walk it while the server thread goes on recording.
    return packets_;
}

void RtosBoardSim::ClearPackets() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
}

void RtosBoardSim::SetUploadStatusCode(uint8_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadStatusCode_ = code;
}

Bytes RtosBoardSim::UploadedImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploadedImage_;
}

bool RtosBoardSim::UploadChecksumMatched() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploadChecksumMatched_;
}

void RtosBoardSim::SetSpiRegister(uint16_t address, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    spiRegisters_[address] = value;
}

uint16_t RtosBoardSim::SpiRegister(uint16_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = spiRegisters_.find(address);
    return it == spiRegisters_.end() ? 0 : it->second;
}

uint32_t RtosBoardSim::ImageChecksum(const Bytes& image) {
    if (image.empty()) return 0;
    // The register is 64 bits wide although the polynomial has 32, so ones from the upper half
    // shift into the result and it differs from the usual CRC-32. For the single byte 0xFF, eight
    // plain shifts leave the low 32 bits all ones, and the inverted result is 0; CRC-32 would give
    // 0xFF000000.
    uint64_t reg = ~uint64_t{0};
    for (uint8_t b : image) {
        reg ^= b;
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return static_cast<uint32_t>(~reg);
}

void RtosBoardSim::Record(RtosPacket p) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.push_back(std::move(p));
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    recorded_.notify_all();
}

bool RtosBoardSim::WaitForPackets(size_t n, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before the first wait too, so packets recorded earlier count.
    // ClearPackets restarts the count.
    return recorded_.wait_for(lock, bound, [&] { return packets_.size() >= n; });
}

void RtosBoardSim::Serve(LoopbackServer::Connection& c) {
    Bytes buf;
    for (;;) {
        if (!Need(c, buf, 1)) return;
        bool keep;
        if (buf[0] == 0xF1) {
            keep = dialect_ == Dialect::Fpga ? HandleFpgaBlock(c, buf) : HandleMicroFrame(c, buf);
        } else {
            keep = HandleRaw(c, buf);
        }
        if (!keep) return;
    }
}

bool RtosBoardSim::HandleFpgaBlock(LoopbackServer::Connection& c, Bytes& buf) {
    if (!Need(c, buf, 3)) return false;
    RtosPacket p;
    p.kind = buf[1];
    // Any value other than 0x01 is handled as a write.
    const bool read = buf[2] == 0x01;
    p.type = read ? RtosPacket::Type::BlockRead : RtosPacket::Type::BlockWrite;
    // A request arrives in one send; its trailer is what is left at the end of
    // it (00 00 seq for a write, 00 00 seq 00 for a read).
    const size_t trailer = read ? 4 : 3;
    size_t pos = 3;
    for (;;) {
        if (!Need(c, buf, pos + trailer)) return false;
        // Both tests matter: two zero bytes alone could be the length field of an empty block, and
        // the byte count alone could be a header that has only partly arrived. A write of one
        // 2-byte block is 13 bytes long; after header and data pos is 10, and the 3 bytes left are
        // the trailer.
        if (buf.size() - pos == trailer && buf[pos] == 0 && buf[pos + 1] == 0) break;
        if (!Need(c, buf, pos + 5)) return false;
        RtosBlock b;
        b.length = (uint32_t{buf[pos]} << 8) | buf[pos + 1];
        b.address = Address24(&buf[pos + 2]);
        pos += 5;
        if (!read) {
            if (!Need(c, buf, pos + b.length)) return false;
            b.data.assign(buf.begin() + static_cast<long>(pos), buf.begin() + static_cast<long>(pos + b.length));
            pos += b.length;
        }
        p.blocks.push_back(std::move(b));
    }
    p.sequence = buf[pos + 2];
    p.raw.assign(buf.begin(), buf.begin() + static_cast<long>(pos + trailer));
    Consume(buf, pos + trailer);

    Bytes reply;
    if (read) {
        // Called without the mutex held, so an override can use SetBytes, and before GetBytes, so
        // its changes show up in this reply.
        BeforeBlockRead(p);
        for (const RtosBlock& b : p.blocks) {
            Bytes d = GetBytes(b.address, b.length);
            reply.insert(reply.end(), d.begin(), d.end());
        }
        reply.push_back(0x00);  // the byte the host does not examine
        reply.push_back(p.sequence);
    } else {
        for (const RtosBlock& b : p.blocks) SetBytes(b.address, b.data);
        reply.push_back(p.sequence);
    }
    // Recorded before the reply goes out, so a client that has its answer already finds the
    // request in Packets().
    Record(std::move(p));
    return c.Reply(reply);
}

bool RtosBoardSim::HandleMicroFrame(LoopbackServer::Connection& c, Bytes& buf) {
    if (!Need(c, buf, kFrame)) return false;
    RtosPacket p;
    p.raw.assign(buf.begin(), buf.begin() + kFrame);
    Consume(buf, kFrame);
    const Bytes& f = p.raw;
    p.kind = f[1];
    const bool read = f[2] == 0x01;
    p.type = read ? RtosPacket::Type::BlockRead : RtosPacket::Type::BlockWrite;
    // Writes carry extra bytes after each block's data: kind 0x1D has 2, other kinds 3 times their
    // high nibble, so 0x20 has 6 and a block of length 4 takes 10 bytes. The extra bytes are kept
    // in data but not stored in registers.
    const size_t extra = p.kind == 0x1D ? 2 : 3 * ((p.kind & 0xF0) >> 4);
    size_t pos = 3;
    // Headers until the end mark (a header of length 0 reads as the end mark here).
    while (pos + 5 <= kFrame && !(f[pos] == 0 && f[pos + 1] == 0)) {
        RtosBlock b;
        b.length = (uint32_t{f[pos]} << 8) | f[pos + 1];
        b.address = Address24(&f[pos + 2]);
        pos += 5;
        if (!read) {
            size_t field = b.length + extra;
            // A field that would run past the frame ends the parsing, and its block is neither
            // recorded nor stored.
            if (pos + field > kFrame) break;
            b.data.assign(f.begin() + static_cast<long>(pos), f.begin() + static_cast<long>(pos + field));
            pos += field;
        }
        p.blocks.push_back(std::move(b));
    }
    if (pos + 4 <= kFrame) {
        // pos stands on the two zero bytes of the end mark, with the sequence and its flag right
        // behind.
        p.sequence = f[pos + 2];
        p.sequenceFlag = f[pos + 3];
    }

    Bytes reply(kFrame, 0);
    if (read) {
        size_t at = 0;
        for (const RtosBlock& b : p.blocks) {
            Bytes d = GetBytes(b.address, b.length);
            // Blocks are packed back to back without separators, and data beyond the 1024-byte
            // frame is cut off.
            for (size_t i = 0; i < d.size() && at < kFrame; ++i) reply[at++] = d[i];
        }
    } else {
        for (const RtosBlock& b : p.blocks) {
            Bytes stored(b.data.begin(), b.data.begin() + std::min<size_t>(b.length, b.data.size()));
            SetBytes(b.address, stored);
        }
        // The DHCP request at 0x1424 switches DHCP to its fifth byte.
        for (const RtosBlock& b : p.blocks) {
            // Runs after all blocks are stored, so this value wins over one written to 0x1425 by
            // the same request. It is the address that the raw DHCP commands use on this board.
            if (b.address == 0x1424 && b.data.size() >= 5) SetBytes(0x1425, {b.data[4]});
        }
    }
    Record(std::move(p));
    return c.Reply(reply);
}

bool RtosBoardSim::HandleRaw(LoopbackServer::Connection& c, Bytes& buf) {
    RtosPacket p;
    Bytes reply;
    size_t used = 0;
    switch (buf[0]) {
        case 0x99: {
            if (!Need(c, buf, 9)) return false;
            // The length comes least significant byte first, the checksum after it most
            // significant byte first.
            uint32_t n = uint32_t{buf[1]} | (uint32_t{buf[2]} << 8) | (uint32_t{buf[3]} << 16) |
                         (uint32_t{buf[4]} << 24);
            uint32_t crc = (uint32_t{buf[5]} << 24) | (uint32_t{buf[6]} << 16) | (uint32_t{buf[7]} << 8) | buf[8];
            if (!Need(c, buf, 9 + size_t{n})) return false;
            Bytes image(buf.begin() + 9, buf.begin() + 9 + n);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                uploadedImage_ = image;
                // A mismatch is only noted for the test; the status reply carries the code set by
                // SetUploadStatusCode either way. The image itself gets no reply.
                uploadChecksumMatched_ = ImageChecksum(image) == crc;
            }
            p.type = RtosPacket::Type::Image;
            used = 9 + n;
            break;
        }
        case 0x0A: {
            p.type = RtosPacket::Type::StatusRequest;
            used = 1;
            // The lock ends with this case block, before Record takes the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            reply = {0x0A, uploadStatusCode_};
            break;
        }
        case 0x02: {
            if (!Need(c, buf, 5)) return false;
            p.type = RtosPacket::Type::SpiWrite;
            used = 5;
            // Address and value both come low byte first: 02 34 12 78 56 (hex) writes 0x5678 to
            // 0x1234.
            SetSpiRegister(static_cast<uint16_t>(buf[1] | (buf[2] << 8)), static_cast<uint16_t>(buf[3] | (buf[4] << 8)));
            reply = {0x02, 0xBA};
            break;
        }
        case 0x03: {
            if (!Need(c, buf, 3)) return false;
            p.type = RtosPacket::Type::SpiRead;
            used = 3;
            uint16_t v = SpiRegister(static_cast<uint16_t>(buf[1] | (buf[2] << 8)));
            reply = {0x03, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8), 0xBA};
            break;
        }
        case 0xF9: {
            if (!Need(c, buf, 4)) return false;
            const uint8_t item = buf[3];
            // Items 0 to 3 lie four bytes apart, at 0x51, 0x55, 0x59 and 0x5D.
            const uint32_t where = item == 3 ? 0x5D : 0x51 + 4u * item;
            if (buf[1] == 0x00) {
                if (!Need(c, buf, 8)) return false;
                p.type = RtosPacket::Type::SetNetwork;
                used = 8;
                SetBytes(where, Bytes(buf.begin() + 4, buf.begin() + 8));
            } else {
                // The query is a full 64-byte packet; taking fewer bytes would leave its rest to
                // be parsed as the next request.
                if (!Need(c, buf, 64)) return false;
                p.type = RtosPacket::Type::QueryNetwork;
                used = 64;
                reply = GetBytes(where, 6);
            }
            break;
        }
        case 0xFD: {
            if (!Need(c, buf, 2)) return false;
            if (buf[1] == 0x00) {
                if (!Need(c, buf, 4)) return false;
                p.type = RtosPacket::Type::SetDhcp;
                used = 4;
                SetBytes(DhcpAddress(), {buf[3]});
            } else {
                p.type = RtosPacket::Type::QueryDhcp;
                used = 2;
                reply = {GetBytes(DhcpAddress(), 1)[0], 0x00};
            }
            break;
        }
        default:
            p.type = RtosPacket::Type::Unknown;
            // The length of an unknown request cannot be told, so everything buffered is taken as
            // its raw bytes.
            used = buf.size();
            break;
    }
    p.raw.assign(buf.begin(), buf.begin() + static_cast<long>(used));
    Consume(buf, used);
    Record(std::move(p));
    // Images, network and DHCP settings and unknown requests have no reply, yet the connection
    // stays open.
    if (reply.empty()) return true;
    return c.Reply(reply);
}

}  // namespace testsupport
