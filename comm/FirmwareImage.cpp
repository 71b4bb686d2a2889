#include "comm/FirmwareImage.h"

#include "scope/board/BoardWire.h"
#include "signal/WaitClock.h"

#include <chrono>
#include <limits>

namespace FirmwareImage {

uint32_t Checksum(const uint8_t* image, size_t length) { return QXDSO::BoardWire::ImageChecksum(image, length); }

std::vector<uint8_t> BuildPacket(const uint8_t* image, size_t length) {
    return QXDSO::BoardWire::ImagePacket(kImageHeader, image, length);
}

int Upload(VXConnection::ConnectionManager& link, unsigned char* image, int length, int timeout,
           const char* address, DATATRANSFERSTATUS* status) {
    DATATRANSFERSTATUS scratch;
    DATATRANSFERSTATUS& st = status ? *status : scratch;
    st = DATATRANSFER_SENDING;
    if (length < 0 || (image == nullptr && length > 0) || length > std::numeric_limits<int>::max() - 9) {
        return VXConnection::kFailure;  // nothing sent
    }

    int sent;
    {
        std::vector<uint8_t> packet = BuildPacket(image, static_cast<size_t>(length));
        sent = link.send(packet.data(), static_cast<int>(packet.size()), VXConnection::kBoardTimeoutSeconds);
    }
    if (sent == VXConnection::kSuccess) st = DATATRANSFER_DONE;
    WaitClock::Sleep(std::chrono::seconds(kProgrammingPauseSeconds));
    if (sent != VXConnection::kSuccess) {
        st = DATATRANSFER_SENDING;
        return VXConnection::kFailure;
    }

    st = DATATRANSFER_RECONNECTING;
    int attempts = timeout / 5;
    if (attempts < 1) attempts = 1;
    bool reconnected = false;
    for (int i = 0; i < attempts && !reconnected; ++i) {
        reconnected = link.connect(address, kBoardPort) == VXConnection::kSuccess;
    }
    if (!reconnected) return VXConnection::kFailure;

    st = DATATRANSFER_SENDING;
    unsigned char request = 0x0A;
    if (link.send(&request, 1, VXConnection::kBoardTimeoutSeconds) != VXConnection::kSuccess) {
        return VXConnection::kFailure;
    }

    st = DATATRANSFER_WAITING_STATUS;
    unsigned char reply[64] = {};
    int received = 0;
    if (link.receive(reply, sizeof reply, &received, timeout) != VXConnection::kSuccess || received < 2) {
        return VXConnection::kFailure;
    }

    st = DATATRANSFER_UNKNOWN_CODE;
    int code = reply[1];
    if (code == 0) {
        st = DATATRANSFER_DONE;
        return VXConnection::kSuccess;
    }
    if (code >= 1 && code <= 6) st = static_cast<DATATRANSFERSTATUS>(code + 5);
    return VXConnection::kFailure;
}

}  // namespace FirmwareImage
