#include "comm/Communication_Legacy.h"

#include "comm/NetworkText.h"
#include "comm/RawBoardCommands.h"
#include "scope/board/WholeReply.h"
#include "signal/WaitClock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kSuccess;

namespace {

constexpr int kNotAvailable = 5;
constexpr unsigned short kRead = 0;
constexpr unsigned short kWrite = 1;
constexpr unsigned short kBoardIdRegister = 20;
constexpr unsigned short kFirmwareRegister = 9;
constexpr unsigned short kHardwareRegister = 12;
constexpr unsigned short kDhcpRegister = 0x80;
constexpr long long kNetworkWritePauseMs = 100;

// "1" when the high byte is set, else "0", then the low byte in decimal.
void VersionText(unsigned short value, bool point, char* out, size_t size) {
    std::snprintf(out, size, point ? "%c.%u" : "%c%u", (value >> 8) != 0 ? '1' : '0', value & 0xFFu);
}

}  // namespace

Communication_Legacy::Communication_Legacy(CONNECTIONTYPE connectionType)
    : transport_(VXConnection::CreateTransport(static_cast<int>(connectionType))), command_{}, reply_{} {}

Communication_Legacy::~Communication_Legacy() { delete transport_; }

int Communication_Legacy::ConnectOnPort(const char* address, int port) { return transport_->connect(address, port); }

int Communication_Legacy::Disconnect() { return transport_->disconnect(); }

int Communication_Legacy::Send(unsigned char* data, int length, int timeout) {
    return transport_->send(data, length, timeout);
}

int Communication_Legacy::Receive(unsigned char* buffer, int size, int timeout, int* received) {
    return transport_->receive(buffer, size, received, timeout);
}

int Communication_Legacy::SendBinaryData(unsigned char*, int, int, char*, DATATRANSFERSTATUS*) {
    return kNotAvailable;
}

int Communication_Legacy::GetAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                           unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity) {
    return transport_->get_all_devices(vendorIds, productIds, portNumbers, kinds, count, capacity);
}

int Communication_Legacy::SendReceivePacket(unsigned char* command, int commandLength, unsigned char* reply,
                                            int replyLength, int timeout) {
    // Checked before the command goes out: a command sent without its reply
    // being taken would leave that reply for the next exchange.
    if (timeout < 0 || replyLength < 0 || (reply == nullptr && replyLength > 0)) return kFailure;
    int r = transport_->send(command, commandLength, kBoardTimeoutSeconds);
    if (r != kSuccess || replyLength == 0) return r;
    // The reply is gathered whole from one-read receives within one budget of
    // `timeout` transport seconds (0: no limit, as for the transport).
    const std::chrono::milliseconds second = VXConnection::TimeoutSecond();
    const WaitClock::Duration budget =
        timeout == 0 ? WaitClock::Duration(-1) : WaitClock::Duration(second * static_cast<long long>(timeout));
    VXConnection::ConnectionManager& link = *transport_;
    const QXDSO::ReplyRead read = [&link, second](uint8_t* buffer, size_t size, WaitClock::Duration wait,
                                                  size_t& got) {
        // The transport counts whole seconds: round the rest of the budget up.
        int seconds = 0;
        if (wait >= WaitClock::Duration::zero()) {
            const long long secondTicks = WaitClock::Duration(second).count();
            const long long rounded = secondTicks > 0 ? (wait.count() + secondTicks - 1) / secondTicks : 1;
            seconds = static_cast<int>(std::min<long long>(std::max<long long>(rounded, 1), INT_MAX));
        }
        int n = 0;
        const int result = link.receive(buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), &n, seconds);
        got = n > 0 ? static_cast<size_t>(n) : 0;
        return result;
    };
    return QXDSO::ReceiveWholeReply(read, reply, static_cast<size_t>(replyLength), budget);
}

int Communication_Legacy::AccessDaughterCardRegister(unsigned short direction, unsigned short selectRegister,
                                                     unsigned short dataRegister,
                                                     unsigned short daughterCardRegister, unsigned short* value) {
    if (value == nullptr) return kFailure;
    unsigned short select = daughterCardRegister;
    int r = AccessBoardRegister(kWrite, 0, selectRegister, &select);
    if (r != kSuccess) return r;
    return AccessBoardRegister(direction, 0, dataRegister, value);
}

int Communication_Legacy::GetBoardInfo(BrdInfo* info) {
    if (info == nullptr) return kFailure;
    unsigned short id = 0;
    info->boardId = 0;
    int r = AccessBoardRegister(kRead, 0, kBoardIdRegister, &id);
    if (r != kSuccess) return r;
    // Ids above 9999 are packed: high byte hundreds, low byte units.
    info->boardId = id > 9999 ? static_cast<unsigned short>((id >> 8) * 100 + (id & 0xFF)) : id;

    unsigned short firmware = 0;
    r = AccessBoardRegister(kRead, 0, kFirmwareRegister, &firmware);
    if (r != kSuccess) return r;
    VersionText(firmware, true, info->firmwareVersion, sizeof info->firmwareVersion);

    unsigned short hardware = 0;
    r = AccessBoardRegister(kRead, 0, kHardwareRegister, &hardware);
    if (r != kSuccess) return r;
    VersionText(hardware, false, info->hardwareRevision, sizeof info->hardwareRevision);

    unsigned short serial[5] = {};  // registers 21..25
    for (unsigned short i = 0; i < 5; ++i) {
        r = AccessBoardRegister(kRead, 0, static_cast<unsigned short>(21 + i), &serial[i]);
        if (r != kSuccess) return r;
    }
    if (serial[3] != serial[4] / 5) return kFailure;
    std::snprintf(info->serialNumber, sizeof info->serialNumber, "%02X%02X%02X%02X%02X%02X%02X%02X",
                  serial[3] & 0xFF, serial[3] >> 8, serial[2] & 0xFF, serial[2] >> 8, serial[1] & 0xFF,
                  serial[1] >> 8, serial[0] & 0xFF, serial[0] >> 8);
    return kSuccess;
}

int Communication_Legacy::GetEthernetInfo(EthInfo* info, bool registerForm) {
    if (info == nullptr) return kFailure;
    if (!registerForm) return RawBoardCommands::QueryNetworkAddresses(*transport_, info);

    static const unsigned short kRegisters[9] = {3, 4, 5, 6, 7, 8, 26, 27, 28};
    unsigned short v[9] = {};
    int result = kSuccess;
    for (int i = 0; i < 9 && result == kSuccess; ++i) result = AccessBoardRegister(kRead, 0, kRegisters[i], &v[i]);

    // Each address: low and high byte of the higher register, then of the lower one.
    auto quad = [&](int lower, char* out) {
        const uint8_t b[4] = {static_cast<uint8_t>(v[lower + 1] & 0xFF), static_cast<uint8_t>(v[lower + 1] >> 8),
                              static_cast<uint8_t>(v[lower] & 0xFF), static_cast<uint8_t>(v[lower] >> 8)};
        BoardNetworkText::FormatDottedQuad(b, out);
    };
    quad(0, info->ipAddress);
    quad(2, info->subnetMask);
    quad(4, info->gateway);
    const uint8_t mac[6] = {static_cast<uint8_t>(v[8] & 0xFF), static_cast<uint8_t>(v[8] >> 8),
                            static_cast<uint8_t>(v[7] & 0xFF), static_cast<uint8_t>(v[7] >> 8),
                            static_cast<uint8_t>(v[6] & 0xFF), static_cast<uint8_t>(v[6] >> 8)};
    BoardNetworkText::FormatMac(mac, info->macAddress);
    return result;
}

int Communication_Legacy::SetEthernetInfo(EthInfo info, bool registerForm) {
    // All three addresses are checked before anything is written: four
    // numbers 0..255 each.
    uint8_t values[3][4];
    if (!BoardNetworkText::ParseDottedQuad(info.ipAddress, sizeof info.ipAddress, values[0]) ||
        !BoardNetworkText::ParseDottedQuad(info.subnetMask, sizeof info.subnetMask, values[1]) ||
        !BoardNetworkText::ParseDottedQuad(info.gateway, sizeof info.gateway, values[2])) {
        return kFailure;
    }
    if (!registerForm) return RawBoardCommands::SetNetworkAddresses(*transport_, values[0], values[1], values[2]);

    int result = kSuccess;
    for (int field = 0; field < 3; ++field) {
        const unsigned short lower = static_cast<unsigned short>(3 + 2 * field);
        unsigned short low = static_cast<unsigned short>(values[field][2] | (values[field][3] << 8));
        unsigned short high = static_cast<unsigned short>(values[field][0] | (values[field][1] << 8));
        if (result == kSuccess) result = AccessBoardRegister(kWrite, 0, lower, &low);
        WaitClock::SleepMs(kNetworkWritePauseMs);
        if (result == kSuccess) result = AccessBoardRegister(kWrite, 0, static_cast<unsigned short>(lower + 1), &high);
        WaitClock::SleepMs(kNetworkWritePauseMs);
    }
    return result;
}

int Communication_Legacy::SetDHCPMode(bool on, bool registerForm) {
    if (!registerForm) return RawBoardCommands::SetDhcp(*transport_, on);
    unsigned short value = on ? 1 : 0;
    return AccessBoardRegister(kWrite, 0, kDhcpRegister, &value);
}

int Communication_Legacy::GetDHCPMode(bool registerForm, bool& on) {
    on = false;
    if (registerForm) {
        unsigned short value = 0;
        int r = AccessBoardRegister(kRead, 0, kDhcpRegister, &value);
        if (r == kSuccess) on = value == 1;
        return r;
    }
    unsigned char query[3] = {0xFD, 0x01, 0x00};
    transport_->send(query, sizeof query, kBoardTimeoutSeconds);  // its result is not checked
    unsigned char state = 0;
    int r = transport_->receive(&state, 1, kBoardTimeoutSeconds);
    if (r == kSuccess) on = state == 1;
    return r;
}
