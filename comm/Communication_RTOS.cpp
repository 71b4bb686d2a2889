#include "comm/Communication_RTOS.h"

#include "comm/NetworkText.h"
#include "comm/RawBoardCommands.h"

#include <cstdio>
#include <cstring>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kNotConnected;
using VXConnection::kSuccess;

namespace {
constexpr long long kAddressSpace = 0x1000000;  // 24-bit addresses
constexpr int kBoardInfoLength = 36;
constexpr int kNetworkAddress = 0x51;
}  // namespace

Communication_RTOS::Communication_RTOS(CONNECTIONTYPE connectionType)
    : transport_(VXConnection::CreateTransport(static_cast<int>(connectionType))) {}

Communication_RTOS::~Communication_RTOS() { delete transport_; }

bool Communication_RTOS::isConnected() { return connected_; }

int Communication_RTOS::ConnectOnPort(const char* address, int port) {
    int r = transport_->connect(address, port);
    connected_ = (r == kSuccess);
    return r;
}

int Communication_RTOS::Disconnect() {
    int r = transport_->disconnect();
    if (r == kSuccess) connected_ = false;
    return r;
}

bool Communication_RTOS::CheckBlocks(int count, const Block_Info* blocks, long long& total) {
    total = 0;
    if (count < 0 || (count > 0 && blocks == nullptr)) return false;
    for (int i = 0; i < count; ++i) {
        if (blocks[i].length < 0) return false;
        long long start = static_cast<long long>(static_cast<unsigned>(blocks[i].address) & 0xFFFFFFu);
        if (start + blocks[i].length > kAddressSpace) return false;
        total += blocks[i].length;
        if (total > kAddressSpace) return false;
    }
    return true;
}

void Communication_RTOS::PutBlockHeader(unsigned char* p, long long length, long long address) {
    p[0] = static_cast<unsigned char>((length >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(length & 0xFF);
    p[2] = static_cast<unsigned char>((address >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((address >> 8) & 0xFF);
    p[4] = static_cast<unsigned char>(address & 0xFF);
}

int Communication_RTOS::AccessBoardRegister(REGACCESS access, Register_Info reg, unsigned short& value) {
    if (!connected_) return kNotConnected;
    Block_Info block{reg.reg, 1};
    int sequence = -1;
    if (access != REGACCESS_READ) {
        unsigned char data = static_cast<unsigned char>(value & 0xFF);
        return BlockWrite(1, &block, &data, sequence, 0);
    }
    unsigned char scratch[kReplyScratch] = {};
    int r = BlockRead(1, &block, scratch, sequence, 0);
    if (r == kSuccess) value = scratch[0];
    return r;
}

int Communication_RTOS::Send(unsigned char* data, int length, int timeout) {
    return transport_->send(data, length, timeout);
}

int Communication_RTOS::Receive(unsigned char* buffer, int size, int timeout, int* received) {
    return transport_->receive(buffer, size, received, timeout);
}

int Communication_RTOS::SendBinaryData(unsigned char*, int, int, char*, DATATRANSFERSTATUS*) { return 5; }

int Communication_RTOS::GetAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                         unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity) {
    return transport_->get_all_devices(vendorIds, productIds, portNumbers, kinds, count, capacity);
}

int Communication_RTOS::GetBoardInfo(BrdInfo* info) {
    if (info == nullptr) return kFailure;
    if (!connected_) return kNotConnected;
    Block_Info block{0x0, kBoardInfoLength};
    int sequence = -1;
    unsigned char b[kReplyScratch] = {};
    int r = BlockRead(1, &block, b, sequence, 0);
    if (r != kSuccess) return r;
    info->boardId = static_cast<unsigned short>((b[0] << 8) | b[1]);
    std::snprintf(info->hardwareRevision, sizeof info->hardwareRevision, "%c%u",
                  static_cast<char>(0x40 + b[2]), b[3]);
    std::snprintf(info->firmwareVersion, sizeof info->firmwareVersion, "%u.%u", b[4], b[5]);
    for (int i = 0; i < 10; ++i) std::snprintf(info->serialNumber + 2 * i, 3, "%02X", b[26 + i]);
    return kSuccess;
}

int Communication_RTOS::SetEthernetInfo(EthInfo info, bool overEthernet) {
    uint8_t ip[4], mask[4], gateway[4];
    if (!BoardNetworkText::ParseDottedQuad(info.ipAddress, sizeof info.ipAddress, ip) ||
        !BoardNetworkText::ParseDottedQuad(info.subnetMask, sizeof info.subnetMask, mask) ||
        !BoardNetworkText::ParseDottedQuad(info.gateway, sizeof info.gateway, gateway)) {
        return kFailure;
    }
    if (!overEthernet) return RawBoardCommands::SetNetworkAddresses(*transport_, ip, mask, gateway);
    unsigned char data[12];
    std::memcpy(data, ip, 4);
    std::memcpy(data + 4, mask, 4);
    std::memcpy(data + 8, gateway, 4);
    Block_Info block{kNetworkAddress, 12};
    int sequence = -1;
    return BlockWrite(1, &block, data, sequence, 0);
}

int Communication_RTOS::UsbGetDhcp(bool& on) {
    on = false;
    unsigned char query[2] = {0xFD, 0x01};
    transport_->send(query, sizeof query, kBoardTimeoutSeconds);  // its result is not checked
    unsigned char reply[2] = {};
    int r = transport_->receive(reply, sizeof reply, kBoardTimeoutSeconds);
    if (r == kSuccess) on = (reply[0] == 1);
    return r;
}
