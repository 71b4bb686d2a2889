#include "comm/RawBoardCommands.h"

#include "comm/NetworkText.h"

namespace RawBoardCommands {

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kSuccess;

int SetNetworkAddresses(VXConnection::ConnectionManager& link, const uint8_t ip[4], const uint8_t mask[4],
                        const uint8_t gateway[4]) {
    const uint8_t* values[3] = {ip, mask, gateway};
    for (unsigned char item = 0; item < 3; ++item) {
        unsigned char cmd[8] = {0xF9, 0x00, 0x00, item, values[item][0], values[item][1], values[item][2],
                                values[item][3]};
        int r = link.send(cmd, sizeof cmd, kBoardTimeoutSeconds);
        if (r != kSuccess) return r;
    }
    return kSuccess;
}

int QueryNetworkAddresses(VXConnection::ConnectionManager& link, EthInfo* info) {
    if (info == nullptr) return kFailure;
    const unsigned char order[4] = {kIpAddress, kGateway, kSubnetMask, kMacAddress};
    for (unsigned char item : order) {
        unsigned char cmd[64] = {0xF9, 0x01, 0x00, item};
        int r = link.send(cmd, sizeof cmd, kBoardTimeoutSeconds);
        if (r != kSuccess) return r;
        unsigned char reply[6] = {};
        r = link.receive(reply, sizeof reply, kBoardTimeoutSeconds);
        if (r != kSuccess) return r;
        switch (item) {
            case kIpAddress: BoardNetworkText::FormatDottedQuad(reply, info->ipAddress); break;
            case kSubnetMask: BoardNetworkText::FormatDottedQuad(reply, info->subnetMask); break;
            case kGateway: BoardNetworkText::FormatDottedQuad(reply, info->gateway); break;
            default: BoardNetworkText::FormatMac(reply, info->macAddress); break;
        }
    }
    return kSuccess;
}

int SetDhcp(VXConnection::ConnectionManager& link, bool on) {
    unsigned char cmd[4] = {0xFD, 0x00, 0x00, static_cast<unsigned char>(on ? 1 : 0)};
    return link.send(cmd, sizeof cmd, kBoardTimeoutSeconds);
}

namespace wire = QXDSO::BoardWire;

int SendFrame(VXConnection::ConnectionManager& link, const wire::Frame& frame) {
    return link.send(const_cast<unsigned char*>(frame.data()), static_cast<int>(frame.size), kBoardTimeoutSeconds);
}

int AckCommand(VXConnection::ConnectionManager& link, const wire::Frame& frame, int timeoutSeconds) {
    int r = SendFrame(link, frame);
    if (r != kSuccess) return r;
    unsigned char reply[wire::kAckReplyBytes] = {};
    r = link.receive(reply, sizeof reply, timeoutSeconds);
    if (r != kSuccess) return r;
    return wire::IsAck(frame.bytes[0], reply, sizeof reply) ? kSuccess : kFailure;
}

int SpiWrite(VXConnection::ConnectionManager& link, unsigned short address, unsigned short value) {
    return AckCommand(link, wire::RegisterWriteFrame(address, value), kBoardTimeoutSeconds);
}

int SpiRead(VXConnection::ConnectionManager& link, unsigned short address, unsigned short& value) {
    int r = SendFrame(link, wire::RegisterReadFrame(address));
    if (r != kSuccess) return r;
    unsigned char reply[wire::kRegisterReadReplyBytes] = {};
    r = link.receive(reply, sizeof reply, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    return wire::DecodeRegisterRead(reply, sizeof reply, value) ? kSuccess : kFailure;
}

}  // namespace RawBoardCommands
