/*
 * Builds a calibration image in memory as an 18-byte header plus 128-byte packets, then stores it
 * in a simulated board's EEPROM image. Array, group and raw calls append packets in call order,
 * and nothing reaches the board until WriteTo, so later additions need another write. The second
 * part pairs a simulated scope board with the layer under test and connects the two over loopback.
 */
#include "support/CalibrationImage.h"

#include <cstring>

namespace testsupport {

namespace {
void Put16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
}  // namespace

// Shifting the copied bit pattern fixes the byte order whatever the host's own is: 1.0 gives six
// zero bytes, then F0 3F.
Bytes LittleEndianDouble(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    Bytes out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return out;
}

// Header layout: bytes 0..5 fixed, 6..9 the top address, 10..17 the date, all multi-byte values
// low byte first.
CalibrationImage::CalibrationImage() : header_(18, 0) {
    const uint8_t fixed[6] = {0x02, 0x00, 0x00, 0x50, 0x01, 0x00};
    std::copy(fixed, fixed + 6, header_.begin());
}

void CalibrationImage::SetDate(int year, int month, int day, int hour, int minute, int second, int dst) {
    Put16(header_, 10, static_cast<unsigned>(year));
    header_[12] = static_cast<uint8_t>(month);
    header_[13] = static_cast<uint8_t>(day);
    header_[14] = static_cast<uint8_t>(hour);
    header_[15] = static_cast<uint8_t>(minute);
    header_[16] = static_cast<uint8_t>(second);
    header_[17] = static_cast<uint8_t>(dst);
}

// Bit 7 is set in each array header, and the five low channel bits follow in reverse order from
// bit 6 down to bit 2. Channel 5 (bits 0 and 2) gives 0x80 | 0x40 | 0x10 = 0xD0. Higher channel
// bits are ignored.
uint8_t CalibrationImage::ArrayHeader(unsigned channel) {
    static const uint8_t mirrored[5] = {0x40, 0x20, 0x10, 0x08, 0x04};
    uint8_t h = 0x80;
    for (int bit = 0; bit < 5; ++bit) {
        if (channel & (1u << bit)) h |= mirrored[bit];
    }
    return h;
}

void CalibrationImage::AddArray(unsigned channel, uint16_t id, const std::vector<double>& values) {
    const size_t n = values.size();
    // An empty array still takes one packet, with a count of 0; 16 values take (16 + 14) / 15 = 2.
    const size_t count = n <= 15 ? 1 : (n + 14) / 15;
    for (size_t k = 0; k < count; ++k) {
        Bytes p(128, 0);
        p[0] = ArrayHeader(channel);
        Put16(p, 1, id);
        // Each packet repeats the total count, not its own share, and carries no sequence number,
        // so packet order alone places the values.
        Put16(p, 3, static_cast<unsigned>(n));
        for (size_t i = 15 * k; i < n && i < 15 * k + 15; ++i) {
            const Bytes d = LittleEndianDouble(values[i]);
            // Fifteen doubles after the 8-byte prefix fill the packet exactly: 8 + 15 x 8 = 128.
            std::copy(d.begin(), d.end(), p.begin() + 8 + 8 * static_cast<long>(i - 15 * k));
        }
        packets_.push_back(p);
    }
}

void CalibrationImage::AddGroup(uint8_t group, const std::vector<std::pair<uint8_t, Bytes>>& entries) {
    Bytes p(128, 0);
    p[1] = group;
    p[2] = static_cast<uint8_t>(entries.size());
    size_t at = 3;
    for (const auto& e : entries) {
        if (at + 1 + e.second.size() > 128) break;
        p[at++] = e.first;
        std::copy(e.second.begin(), e.second.end(), p.begin() + static_cast<long>(at));
        at += e.second.size();
    }
    packets_.push_back(p);
}

void CalibrationImage::AddRaw(const Bytes& packet) {
    Bytes p(128, 0);
    std::copy(packet.begin(), packet.begin() + static_cast<long>(std::min<size_t>(packet.size(), 128)), p.begin());
    packets_.push_back(p);
}

void CalibrationImage::SetTop(uint32_t top) {
    topOverridden_ = true;
    for (int i = 0; i < 4; ++i) header_[6 + i] = static_cast<uint8_t>(top >> (8 * i));
}

uint32_t CalibrationImage::Top() const {
    // An address given to SetTop wins for good; otherwise the top follows the packet count, so
    // three packets put it 384 bytes below the header.
    if (topOverridden_) {
        return header_[6] | (header_[7] << 8) | (header_[8] << 16) | (static_cast<uint32_t>(header_[9]) << 24);
    }
    return kHeaderAddress - 128u * static_cast<uint32_t>(packets_.size());
}

void CalibrationImage::WriteTo(BoardSimBase& board) const {
    // The top goes into a copy, so a computed value never sticks in header_.
    Bytes h = header_;
    const uint32_t top = Top();
    for (int i = 0; i < 4; ++i) h[6 + i] = static_cast<uint8_t>(top >> (8 * i));
    board.SetImage(kHeaderAddress, h);
    for (size_t k = 0; k < packets_.size(); ++k) board.SetImage(PacketAddress(k), packets_[k]);
}

ScopeBoardUnderTest::ScopeBoardUnderTest(bool socBoard) : soc(socBoard) {
    if (soc) {
        board = std::make_unique<ByteBoardSim>(ByteBoardSim::Kind::ScopeBoard, kSocScopeBoardAddress, 7);
    } else {
        board = std::make_unique<CommandBoardSim>(CommandBoardSim::Kind::ScopeBoard, kLegacyScopeBoardAddress, 6653);
    }
}

bool ScopeBoardUnderTest::Connect() {
    QXDSO::ConnectionParams params;
    const char* address = soc ? kSocScopeBoardAddress : kLegacyScopeBoardAddress;
    std::strncpy(params.address, address, sizeof params.address - 1);
    params.connectionType = soc ? 1 : 0;
    const bool ok = board->Listening() && layer.Connect(params);
    // Drops the traffic of connecting, so tests count only what follows.
    board->ClearReceived();
    board->ClearImageCounts();
    return ok;
}

}  // namespace testsupport
