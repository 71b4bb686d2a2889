#include "comm/FPGA_RTOS.h"

#include "comm/FirmwareImage.h"
#include "comm/NetworkText.h"
#include "comm/RawBoardCommands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kNotConnected;
using VXConnection::kSuccess;

namespace {

constexpr int kMaxPacket = 1024;
constexpr long long kPacketRoom = 1013;  // 1024 minus the 3 leading and 3 trailing bytes, minus one header
constexpr long long kMaxSegment = 65535;
constexpr int kDhcpRegister = 0x80;

}  // namespace

uint8_t FPGA_RTOS::NextSequence() {
    sequence_ = static_cast<uint8_t>(sequence_ == 255 ? 1 : sequence_ + 1);
    return sequence_;
}

int FPGA_RTOS::Connect(const char* address) { return ConnectOnPort(address, kPort); }

int FPGA_RTOS::BlockWrite(int count, Block_Info* blocks, unsigned char* data, int& sequence, unsigned char) {
    if (!connected_) return kNotConnected;
    long long total = 0;
    if (!CheckBlocks(count, blocks, total)) return kFailure;
    if (total <= 0) return kSuccess;
    if (data == nullptr) return kFailure;

    std::vector<unsigned char> packet(
        static_cast<size_t>(std::min<long long>(total + 5LL * count + 6, kMaxPacket)), 0);
    int j = 0;
    long long a = blocks[0].address;
    long long d = 0;
    auto endOf = [&](int k) { return static_cast<long long>(blocks[k].address) + blocks[k].length; };

    while (d < total) {
        uint8_t seq = NextSequence();
        sequence = seq;
        packet[0] = 0xF1;
        packet[1] = 0x0B;
        packet[2] = 0x00;
        size_t pos = 3;
        long long room = kPacketRoom;
        while (j < count && room > 0) {
            long long n = std::min(endOf(j) - a, room);
            PutBlockHeader(&packet[pos], n, a);
            pos += 5;
            std::memcpy(&packet[pos], data + d, static_cast<size_t>(n));
            pos += static_cast<size_t>(n);
            a += n;
            d += n;
            room -= n + 5;
            if (a >= endOf(j)) {
                ++j;
                if (j < count) {
                    packet[1] = 0x0C;
                    a = blocks[j].address;
                }
            }
        }
        packet[pos++] = 0x00;
        packet[pos++] = 0x00;
        packet[pos++] = seq;
        int r = transport_->send(packet.data(), static_cast<int>(pos), kBoardTimeoutSeconds);
        if (r != kSuccess) return r;
        unsigned char ack = 0;
        r = transport_->receive(&ack, 1, kBoardTimeoutSeconds);
        if (r != kSuccess) return r;
        if (ack != seq) return kFailure;
    }
    return kSuccess;
}

int FPGA_RTOS::BlockRead(int count, Block_Info* blocks, unsigned char* buffer, int& sequence, unsigned char) {
    if (!connected_) return kNotConnected;
    long long total = 0;
    if (!CheckBlocks(count, blocks, total)) return kFailure;
    if (total > 0 && buffer == nullptr) return kFailure;

    struct Segment {
        long long address, length;
    };
    std::vector<Segment> segments;
    for (int i = 0; i < count; ++i) {
        long long address = blocks[i].address, length = blocks[i].length;
        if (length <= kMaxSegment) {
            segments.push_back({address, length});
            continue;
        }
        long long q = length / kMaxSegment;
        for (long long k = 0; k < q; ++k) segments.push_back({address + k * kMaxSegment, kMaxSegment});
        if (length - q * kMaxSegment != 0) segments.push_back({address + q * kMaxSegment, length - q * kMaxSegment});
    }

    if (segments.size() > (static_cast<size_t>(std::numeric_limits<int>::max()) - 7) / 5) return kFailure;
    uint8_t seq = NextSequence();
    sequence = seq;
    std::vector<unsigned char> request(7 + 5 * segments.size(), 0);
    request[0] = 0xF1;
    request[1] = segments.size() == 1 ? 0x0B : 0x0C;
    request[2] = 0x01;
    size_t pos = 3;
    for (const Segment& p : segments) {
        PutBlockHeader(&request[pos], p.length, p.address);
        pos += 5;
    }
    request[pos++] = 0x00;
    request[pos++] = 0x00;
    request[pos++] = seq;
    request[pos++] = 0x00;
    int r = transport_->send(request.data(), static_cast<int>(request.size()), kBoardTimeoutSeconds);
    if (r != kSuccess) return r;

    std::vector<unsigned char> reply(static_cast<size_t>(total) + 2, 0);
    r = transport_->receive(reply.data(), static_cast<int>(reply.size()), kBoardTimeoutSeconds);
    if (total > 0) std::memcpy(buffer, reply.data(), static_cast<size_t>(total));
    if (r != kSuccess) return r;
    return reply.back() == seq ? kSuccess : kFailure;
}

int FPGA_RTOS::GetEthernetInfo(EthInfo* info, bool overEthernet) {
    if (info == nullptr) return kFailure;
    if (!overEthernet) return RawBoardCommands::QueryNetworkAddresses(*transport_, info);
    if (!connected_) return kNotConnected;
    Block_Info block{0x51, 18};
    int sequence = -1;
    unsigned char b[kReplyScratch] = {};
    int r = BlockRead(1, &block, b, sequence, 0);
    if (r != kSuccess) return r;
    BoardNetworkText::FormatDottedQuad(b, info->ipAddress);
    BoardNetworkText::FormatDottedQuad(b + 4, info->subnetMask);
    BoardNetworkText::FormatDottedQuad(b + 8, info->gateway);
    BoardNetworkText::FormatMac(b + 12, info->macAddress);
    return kSuccess;
}

int FPGA_RTOS::SetDHCPMode(bool on, bool overEthernet) {
    if (!overEthernet) return RawBoardCommands::SetDhcp(*transport_, on);
    unsigned short value = on ? 1 : 0;
    Register_Info reg{0, kDhcpRegister};
    return AccessBoardRegister(REGACCESS_WRITE, reg, value);
}

int FPGA_RTOS::GetDHCPMode(bool overEthernet, bool& on) {
    if (!overEthernet) return UsbGetDhcp(on);
    on = false;
    unsigned short value = 0;
    Register_Info reg{0, kDhcpRegister};
    int r = AccessBoardRegister(REGACCESS_READ, reg, value);
    if (r == kSuccess) on = (value == 1);
    return r;
}

int FPGA_RTOS::SendBinaryData(unsigned char* image, int length, int timeout, char* address,
                              DATATRANSFERSTATUS* status) {
    return FirmwareImage::Upload(*transport_, image, length, timeout, address, status);
}

int FPGA_RTOS::SPIWrite(unsigned short address, unsigned short value) {
    return RawBoardCommands::SpiWrite(*transport_, address, value);
}

int FPGA_RTOS::SPIRead(unsigned short address, unsigned short& value) {
    return RawBoardCommands::SpiRead(*transport_, address, value);
}
