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

int SpiWrite(VXConnection::ConnectionManager& link, unsigned short address, unsigned short value) {
    unsigned char cmd[5] = {0x02, static_cast<unsigned char>(address & 0xFF), static_cast<unsigned char>(address >> 8),
                            static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    int r = link.send(cmd, sizeof cmd, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    unsigned char reply[2] = {};
    r = link.receive(reply, sizeof reply, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    return (reply[0] == 0x02 && reply[1] == 0xBA) ? kSuccess : kFailure;
}

int SpiRead(VXConnection::ConnectionManager& link, unsigned short address, unsigned short& value) {
    unsigned char cmd[3] = {0x03, static_cast<unsigned char>(address & 0xFF), static_cast<unsigned char>(address >> 8)};
    int r = link.send(cmd, sizeof cmd, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    unsigned char reply[4] = {};
    r = link.receive(reply, sizeof reply, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    if (reply[0] != 0x03 || reply[3] != 0xBA) return kFailure;
    value = static_cast<unsigned short>(reply[1] | (reply[2] << 8));
    return kSuccess;
}

}  // namespace RawBoardCommands
