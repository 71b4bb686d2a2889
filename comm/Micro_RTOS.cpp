#include "comm/Micro_RTOS.h"

#include "comm/NetworkText.h"
#include "comm/RawBoardCommands.h"

#include <cstring>
#include <vector>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kNotConnected;
using VXConnection::kSuccess;

namespace {

constexpr unsigned char kModeBlockInterface = 0x1D;
constexpr unsigned char kModeDhcp = 0x10;
constexpr int kDhcpRequestAddress = 0x1424;
constexpr int kDhcpStateAddress = 0x1425;
constexpr int kNetworkAddress = 0x51;
constexpr int kDhcpNetworkAddress = 0x6D;
constexpr int kMacAddress = 0x5D;

// Bytes of a block's data field in a write frame.
long long FieldLength(int length, unsigned char mode) {
    if (mode == kModeBlockInterface) return static_cast<long long>(length) + 2;
    return static_cast<long long>(length) + 3 * (mode / 16);
}

}  // namespace

int Micro_RTOS::Connect(const char* address) { return ConnectOnPort(address, kPort); }

uint8_t Micro_RTOS::TakeSequence(int& sequence, bool& supplied) {
    supplied = sequence >= 0;
    if (supplied) return static_cast<uint8_t>(sequence & 0xFF);
    uint8_t used = sequence_;
    sequence_ = static_cast<uint8_t>(sequence_ + 1);
    sequence = used;
    return used;
}

int Micro_RTOS::BlockWrite(int count, Block_Info* blocks, unsigned char* data, int& sequence, unsigned char mode) {
    if (!connected_) return kNotConnected;
    long long total = 0;
    if (!CheckBlocks(count, blocks, total)) return kFailure;
    long long frameBytes = 6, fields = 0;
    for (int i = 0; i < count; ++i) {
        long long f = FieldLength(blocks[i].length, mode);
        fields += f;
        frameBytes += 5 + f;
        if (frameBytes > kFrame) return kFailure;
    }
    if (fields > 0 && data == nullptr) return kFailure;

    unsigned char frame[kFrame] = {};
    frame[0] = 0xF1;
    frame[1] = mode == kModeBlockInterface ? kModeBlockInterface
                                           : static_cast<unsigned char>(mode | (count == 1 ? 0x0B : 0x0C));
    frame[2] = 0x00;
    size_t pos = 3;
    const unsigned char* src = data;
    for (int i = 0; i < count; ++i) {
        PutBlockHeader(frame + pos, blocks[i].length, blocks[i].address);
        pos += 5;
        size_t f = static_cast<size_t>(FieldLength(blocks[i].length, mode));
        if (f > 0) std::memcpy(frame + pos, src, f);
        src += f;
        pos += f;
    }
    bool supplied;
    uint8_t seq = TakeSequence(sequence, supplied);
    frame[pos++] = 0x00;
    frame[pos++] = 0x00;
    frame[pos++] = seq;

    int r = transport_->send(frame, kFrame, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    unsigned char reply[kFrame];
    return transport_->receive(reply, kFrame, kBoardTimeoutSeconds);
}

int Micro_RTOS::BlockRead(int count, Block_Info* blocks, unsigned char* buffer, int& sequence, unsigned char mode) {
    if (!connected_) return kNotConnected;
    long long total = 0;
    if (!CheckBlocks(count, blocks, total)) return kFailure;
    // The request and the data that comes back must each fit one frame.
    if (7LL + 5LL * count > kFrame || total > kFrame) return kFailure;
    if (total > 0 && buffer == nullptr) return kFailure;

    unsigned char frame[kFrame] = {};
    frame[0] = 0xF1;
    frame[1] = static_cast<unsigned char>(mode | (count == 1 ? 0x0B : 0x0C));
    frame[2] = 0x01;
    size_t pos = 3;
    for (int i = 0; i < count; ++i) {
        PutBlockHeader(frame + pos, blocks[i].length, blocks[i].address);
        pos += 5;
    }
    bool supplied;
    uint8_t seq = TakeSequence(sequence, supplied);
    frame[pos++] = 0x00;
    frame[pos++] = 0x00;
    frame[pos++] = seq;
    frame[pos++] = supplied ? 0x01 : 0x00;

    int r = transport_->send(frame, kFrame, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    // The reply frame is always 1024 bytes; the caller gets the block data at its
    // start, no more than the blocks asked for.
    unsigned char reply[kFrame] = {};
    r = transport_->receive(reply, kFrame, kBoardTimeoutSeconds);
    if (total > 0) std::memcpy(buffer, reply, static_cast<size_t>(total));
    return r;
}

int Micro_RTOS::GetEthernetInfo(EthInfo* info, bool overEthernet) {
    if (info == nullptr) return kFailure;
    if (!overEthernet) return RawBoardCommands::QueryNetworkAddresses(*transport_, info);
    if (!connected_) return kNotConnected;
    bool dhcp = false;
    int r = GetDHCPMode(true, dhcp);
    if (r != kSuccess) return r;

    unsigned char b[kReplyScratch] = {};
    Block_Info block{dhcp ? kDhcpNetworkAddress : kNetworkAddress, 12};
    int sequence = -1;
    r = BlockRead(1, &block, b, sequence, 0);
    if (r != kSuccess) return r;
    BoardNetworkText::FormatDottedQuad(b, info->ipAddress);
    BoardNetworkText::FormatDottedQuad(b + 4, info->subnetMask);
    BoardNetworkText::FormatDottedQuad(b + 8, info->gateway);

    Block_Info mac{kMacAddress, 6};
    sequence = -1;
    r = BlockRead(1, &mac, b, sequence, 0);
    if (r != kSuccess) return r;
    BoardNetworkText::FormatMac(b, info->macAddress);
    return kSuccess;
}

int Micro_RTOS::SetDHCPMode(bool on, bool overEthernet) {
    if (!connected_) return kNotConnected;
    if (!overEthernet) return RawBoardCommands::SetDhcp(*transport_, on);
    if (!on) return 5;  // the board's DHCP request carries no "off"
    // Block 0x1424 of 5 bytes in mode 0x10: an 8-byte data field, the DHCP request
    // 0A 00 12 00 01 and three bytes without defined content (sent as zero).
    unsigned char data[8] = {0x0A, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x00};
    Block_Info block{kDhcpRequestAddress, 5};
    int sequence = -1;
    return BlockWrite(1, &block, data, sequence, kModeDhcp);
}

int Micro_RTOS::GetDHCPMode(bool overEthernet, bool& on) {
    on = false;
    if (!connected_) return kNotConnected;
    if (!overEthernet) return UsbGetDhcp(on);
    unsigned char b[kReplyScratch] = {};
    Block_Info block{kDhcpStateAddress, 1};
    int sequence = -1;
    int r = BlockRead(1, &block, b, sequence, kModeDhcp);
    if (r == kSuccess) on = (b[0] != 0);
    return r;
}
