/*
 * Drives a scope board over one TCP socket by sending a command frame and then waiting for its
 * reply, so exchanges on an object must run one after another. Most public commands just choose a
 * frame, a text flag and a time-out and pass them down to Command or DataRead. Command gathers
 * into the object's single reply buffer, which has to be decoded before the next exchange
 * overwrites it. Connect comes first, since it opens the socket and probes the mode that the C_
 * methods follow. Nothing here takes a lock.
 */
#include "scope/board/ZynqAPI.h"

#include "scope/board/BoardWire.h"
#include "scope/board/SocketFunctions.h"
#include "scope/board/SocketIo.h"
#include "signal/WaitClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace QXDSO {

namespace wire = BoardWire;

namespace {
constexpr unsigned int kNoSocket = static_cast<unsigned int>(-1);
constexpr long kCommandTimeoutSeconds = 5;
constexpr long kShortCaptureTimeoutSeconds = 4;
constexpr auto kImageSettleTime = std::chrono::seconds(30);
constexpr int kSecondsPerReconnect = 5;

// The socket is held unsigned, so the no-socket value is turned back explicitly into -1, the usual
// mark for no descriptor.
int Fd(unsigned int socket) { return socket == kNoSocket ? -1 : static_cast<int>(socket); }
}  // namespace

ZynqAPI::ZynqAPI() : m_socket(kNoSocket), m_charMode(0), m_reply{} {}

// Sharing the descriptor would let both destructors close it, so a copy takes nothing from its
// source.
ZynqAPI::ZynqAPI(const ZynqAPI&) : ZynqAPI() {}

ZynqAPI& ZynqAPI::operator=(const ZynqAPI& other) {
    // Self-assignment keeps the connection; with any other source this object drops its own link
    // and takes over neither socket nor mode.
    if (this != &other) {
        Disconnect();
        m_charMode = 0;
    }
    return *this;
}

ZynqAPI::~ZynqAPI() { Disconnect(); }

bool ZynqAPI::Connect(const char* address, uint16_t port) {
    disconnect(m_socket);
    if (!connect(m_socket, address, port)) return false;
    // The probe runs before any command because it uses the same socket and reply buffer.
    detectCharMode();
    return true;
}

bool ZynqAPI::Disconnect() { return disconnect(m_socket); }

bool ZynqAPI::IsConnected() const { return m_socket != kNoSocket; }

bool ZynqAPI::detectCharMode() {
    if (!SendEthPacket(m_socket, "01")) return false;
    std::size_t got = 0;
    // One byte is enough to decide the mode, but the chunk that arrives may hold more, so got is
    // kept for the step below.
    if (!socketio::ReceiveAtLeast(Fd(m_socket), m_reply, sizeof m_reply, 1,
                                  std::chrono::seconds(kCommandTimeoutSeconds), got)) {
        return false;
    }
    // In character mode the text "01" is understood as the revision command, whose echo is the
    // first reply byte; any other first byte selects binary mode.
    m_charMode = m_reply[0] == wire::kFirmwareRevision ? 1 : 0;
    if (m_charMode && got < wire::kRevisionReplyBytes) {
        // The answer is a revision reply: take the rest of it so that it does
        // not precede the next reply.
        std::size_t more = 0;
        // Appends behind the bytes already held and asks only for the missing ones. The result is
        // dropped because the mode is already settled.
        socketio::ReceiveAtLeast(Fd(m_socket), m_reply + got, sizeof m_reply - got,
                                 wire::kRevisionReplyBytes - got, std::chrono::seconds(kCommandTimeoutSeconds), more);
    }
    return m_charMode != 0;
}

bool ZynqAPI::SendFrame(const uint8_t* bytes, std::size_t size) { return SendEthPacket(m_socket, bytes, size); }

namespace {
wire::Frame Form(const wire::Frame& binary, bool text) { return text ? wire::CharacterForm(binary) : binary; }
}  // namespace

bool ZynqAPI::Command(const wire::Frame& binary, bool text, std::size_t needed, long timeoutSeconds,
                      std::size_t& got) {
    got = 0;
    const auto f = Form(binary, text);
    if (!SendFrame(f.data(), f.size)) return false;
    // The receive may fill up to the whole buffer, so got can exceed needed; the decoders are
    // given the real count.
    return socketio::ReceiveAtLeast(Fd(m_socket), m_reply, sizeof m_reply, needed,
                                    ReceiveTimeoutFromSeconds(timeoutSeconds), got);
}

bool ZynqAPI::AckCommand(const wire::Frame& binary, bool text, long timeoutSeconds) {
    std::size_t got = 0;
    if (!Command(binary, text, wire::kAckReplyBytes, timeoutSeconds, got)) return false;
    // The echo is compared with the command byte of the binary frame even when the character form
    // was sent: only the outgoing frame changes with the mode.
    return wire::IsAck(binary.bytes[0], m_reply, got);
}

bool ZynqAPI::RevisionCommand(bool text, uint16_t& revision) {
    std::size_t got = 0;
    if (!Command(wire::FirmwareRevisionFrame(), text, wire::kRevisionReplyBytes, kCommandTimeoutSeconds, got)) {
        return false;
    }
    return wire::DecodeFirmwareRevision(m_reply, got, revision);
}

bool ZynqAPI::RegisterReadCommand(bool text, uint16_t word, uint16_t& value) {
    std::size_t got = 0;
    if (!Command(wire::RegisterReadFrame(word), text, wire::kRegisterReadReplyBytes, kCommandTimeoutSeconds, got)) {
        return false;
    }
    return wire::DecodeRegisterRead(m_reply, got, value);
}

bool ZynqAPI::FWRev(uint16_t& revision) { return RevisionCommand(false, revision); }
bool ZynqAPI::C_FWRev(uint16_t& revision) { return RevisionCommand(CharMode(), revision); }

bool ZynqAPI::SPIWrite(uint16_t word, uint16_t value) {
    return AckCommand(wire::RegisterWriteFrame(word, value), false, kCommandTimeoutSeconds);
}
bool ZynqAPI::C_SPIWrite(uint16_t word, uint16_t value) {
    return AckCommand(wire::RegisterWriteFrame(word, value), CharMode(), kCommandTimeoutSeconds);
}

bool ZynqAPI::SPIRead(uint16_t word, uint16_t& value) { return RegisterReadCommand(false, word, value); }
bool ZynqAPI::C_SPIRead(uint16_t word, uint16_t& value) { return RegisterReadCommand(CharMode(), word, value); }

bool ZynqAPI::Capture(uint8_t parameter, uint16_t count) {
    return AckCommand(wire::CaptureFrame(parameter, count), false, wire::CaptureTimeoutSeconds(count));
}
bool ZynqAPI::C_Capture(uint8_t parameter, uint16_t count) {
    return AckCommand(wire::CaptureFrame(parameter, count), CharMode(), wire::CaptureTimeoutSeconds(count));
}

bool ZynqAPI::Capture(int blocks, uint8_t parameter, unsigned long samples, long timeoutSeconds) {
    return AckCommand(wire::ExtendedCaptureFrame(blocks, parameter, static_cast<uint32_t>(samples)), false,
                      timeoutSeconds);
}
bool ZynqAPI::C_Capture(int blocks, uint8_t parameter, unsigned long samples, long timeoutSeconds) {
    return AckCommand(wire::ExtendedCaptureFrame(blocks, parameter, static_cast<uint32_t>(samples)), CharMode(),
                      timeoutSeconds);
}

bool ZynqAPI::FastCapture(uint8_t parameter) {
    return AckCommand(wire::ShortCaptureFrame(parameter), false, kShortCaptureTimeoutSeconds);
}
bool ZynqAPI::C_FastCapture(uint8_t parameter) {
    return AckCommand(wire::ShortCaptureFrame(parameter), CharMode(), kShortCaptureTimeoutSeconds);
}

// Shared body of the four read methods: exact gathers a reply of fixed length, otherwise a single
// receive is taken as it comes. The data goes straight to the caller's buffer, not through
// m_reply. bufferBytes counts bytes, so the default 8192 needs room for 4096 uint16_t values.
bool ZynqAPI::DataRead(bool text, bool exact, uint8_t command, uint16_t first, uint16_t second, uint16_t* buffer,
                       double& length, int pauseMs, std::size_t bufferBytes) {
    length = 0;
    if (buffer == nullptr || bufferBytes == 0) return false;
    const auto binary = command == wire::kReadData ? wire::ReadDataFrame(first, second)
                                                   : wire::FastReadFrame(first, second);
    const auto f = Form(binary, text);
    if (!SendFrame(f.data(), f.size)) return false;
    // The pause is not taken from the five-second receive budget, which starts after it.
    if (pauseMs > 0) WaitClock::SleepMs(pauseMs);
    const auto timeout = std::chrono::seconds(kCommandTimeoutSeconds);
    if (exact) {
        // Gather the whole read-data reply, bounded by the caller's buffer.
        std::size_t got = 0;
        // A buffer smaller than the reply lowers the target so that bytes are still gathered: with
        // room for 1000, length reports 1000 and the equality test below gives false. Surplus
        // bytes fail that test too.
        const std::size_t needed = std::min(wire::kReadDataReplyBytes, bufferBytes);
        const bool ok = socketio::ReceiveAtLeast(Fd(m_socket), buffer, bufferBytes, needed, timeout, got);
        length = static_cast<double>(got);
        return ok && got == wire::kReadDataReplyBytes;
    }
    long n = socketio::ReceiveOnce(Fd(m_socket), buffer, bufferBytes, timeout);
    // length tells the outcomes apart: -1 for a failure or time-out, 0 when the peer closed,
    // otherwise the byte count.
    length = n < 0 ? -1.0 : static_cast<double>(n);
    return n > 0;
}

bool ZynqAPI::ReadData(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                       std::size_t bufferBytes) {
    return DataRead(false, true, wire::kReadData, first, second, buffer, length, pauseMs, bufferBytes);
}

bool ZynqAPI::C_ReadData(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                         std::size_t bufferBytes) {
    return DataRead(CharMode(), true, wire::kReadData, first, second, buffer, length, pauseMs, bufferBytes);
}

bool ZynqAPI::FastRead(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                       std::size_t bufferBytes) {
    return DataRead(false, false, wire::kFastRead, first, second, buffer, length, pauseMs, bufferBytes);
}

bool ZynqAPI::C_FastRead(uint16_t first, uint16_t second, uint16_t* buffer, double& length, int pauseMs,
                         std::size_t bufferBytes) {
    return DataRead(CharMode(), false, wire::kFastRead, first, second, buffer, length, pauseMs, bufferBytes);
}

bool ZynqAPI::AccessBoardRegister(uint16_t write, uint16_t device, uint16_t reg, uint16_t* value) {
    if (value == nullptr) return false;
    const uint16_t word = wire::ByteRegisterWord(write, device, reg);
    // Only bit 0 decides, so 3 writes and 2 reads. value is the source of a write and the target
    // of a read, and both directions follow the detected mode.
    return (write & 1u) ? C_SPIWrite(word, *value) : C_SPIRead(word, *value);
}

bool ZynqAPI::ClearBuffer(uint16_t* scratch, double& length, std::size_t bufferBytes) {
    length = 0;
    if (scratch == nullptr || bufferBytes == 0) return false;
    // This is one short receive, not a loop until the socket is empty; bytes that do not fit or
    // come later wait for the next receive.
    long n = socketio::ReceiveOnce(Fd(m_socket), scratch, bufferBytes, std::chrono::milliseconds(100));
    length = n < 0 ? -1.0 : static_cast<double>(n);
    return n > 0;
}

bool ZynqAPI::SetCaptureMode(uint8_t mode) {
    return AckCommand(wire::CaptureModeFrame(mode), false, kCommandTimeoutSeconds);
}

bool ZynqAPI::EepromBytes(bool write, uint8_t device, uint32_t address, uint8_t* bytes, int length,
                          std::chrono::steady_clock::duration pauseAfterByte) {
    if (bytes == nullptr || length <= 0) return false;
    // From 0x10000 on, the device argument gives way to 1 and the low 16 bits address the byte:
    // 0x10005 becomes device 1, address 0x0005.
    const uint16_t dev = address < 0x10000u ? device : 1;
    uint16_t at = static_cast<uint16_t>(address & 0xFFFF);
    for (int i = 0; i < length; ++i) {
        uint16_t addressValue = at;
        uint16_t data = bytes[i];
        // The address register has to be set before the data register in each round. The || stops
        // at a failed address write, so no data access follows at a stale address.
        if (!AccessBoardRegister(1, dev, 10, &addressValue) || !AccessBoardRegister(write ? 1 : 0, dev, 11, &data)) {
            // Bytes handled before the failure stay written, or stored in the caller's array; the
            // result does not tell how many.
            return false;
        }
        if (!write) bytes[i] = static_cast<uint8_t>(data & 0xFF);
        // The last byte is followed by the pause as well, so the caller's next access also keeps
        // this distance.
        if (write && pauseAfterByte > pauseAfterByte.zero()) WaitClock::Sleep(pauseAfterByte);
        at = static_cast<uint16_t>(at + 1);
    }
    return true;
}

bool ZynqAPI::StoreCalibValues(uint8_t device, uint32_t address, const uint8_t* bytes, int length,
                               std::chrono::steady_clock::duration pauseAfterByte) {
    // The loop only reads the bytes of a write.
    return EepromBytes(true, device, address, const_cast<uint8_t*>(bytes), length, pauseAfterByte);
}

bool ZynqAPI::GetCalibValues(uint8_t device, uint32_t address, uint8_t* bytes, int length) {
    return EepromBytes(false, device, address, bytes, length, {});
}

bool ZynqAPI::SendReceiveETHPacket(const uint8_t* command, int length, uint8_t* reply, int replySize) {
    if (command == nullptr || length <= 0 || reply == nullptr || replySize <= 0) return false;
    // The bytes go out exactly as given, whatever the detected mode.
    if (!SendFrame(command, static_cast<std::size_t>(length))) return false;
    double received = 0;
    return ReceiveEthPacket(m_socket, reinterpret_cast<char*>(reply), received, static_cast<std::size_t>(replySize));
}

// The image goes out on the connection already open; address and port serve only the reconnect. A
// call with valid arguments blocks for at least the settle time, even when the send failed.
int ZynqAPI::SendBinaryData(const char* address, const uint8_t* image, int length, int timeoutSeconds,
                            uint16_t port) {
    if (length < 0 || (image == nullptr && length > 0)) return kImageNotSent;
    const auto packet = wire::ImagePacket(wire::kFirmwareImage, image, static_cast<std::size_t>(length));
    const bool sent = SendFrame(packet.data(), packet.size());
    WaitClock::Sleep(kImageSettleTime);
    if (!sent) return kImageNotSent;

    // The board restarts with the new image: reach it again.
    disconnect(m_socket);
    // One try per full five seconds of time-out, but at least one: 23 gives 4 tries, 3 gives 1.
    const int attempts = std::max(1, timeoutSeconds / kSecondsPerReconnect);
    bool connected = false;
    // This is the plain connect, not Connect, so no mode probe is sent and the earlier mode stays
    // in force.
    for (int i = 0; i < attempts && !connected; ++i) connected = connect(m_socket, address, port);
    if (!connected) return kBoardNotReachable;

    const auto request = wire::ImageStatusFrame();
    if (!SendFrame(request.data(), request.size)) return kImageNotSent;
    std::size_t got = 0;
    // Two bytes are required because the status is the second one; after a shorter reply
    // m_reply[1] could still hold a byte of an earlier exchange.
    if (!socketio::ReceiveAtLeast(Fd(m_socket), m_reply, sizeof m_reply, 2, ReceiveTimeoutFromSeconds(timeoutSeconds),
                                  got)) {
        return kNoStatusReply;
    }
    const uint8_t status = m_reply[1];
    if (status > 6) return kUnknownStatus;
    // The shift by 5 keeps board codes apart from the results made here: code 1 becomes 6 and not
    // kNoStatusReply.
    return status == 0 ? kImageAccepted : status + 5;
}

int ZynqAPI::_itoa_s(int value, char* buffer, std::size_t size, int base) {
    const char* format = nullptr;
    switch (base) {
        // Returns ahead of the buffer check, so base 2 gives 0 even for a null buffer.
        case 2: return 0;
        case 8: format = "%o"; break;
        case 10: format = "%d"; break;
        case 16: format = "%x"; break;
        default: return 1;
    }
    if (buffer == nullptr || size == 0) return 1;
    if (base == 10) {
        std::snprintf(buffer, size, format, value);
    } else {
        // Octal and hexadecimal show the bit pattern: with a 32-bit int, -1 in base 16 gives
        // ffffffff, while base 10 prints -1. snprintf cuts a text that does not fit and still
        // terminates it.
        std::snprintf(buffer, size, format, static_cast<unsigned>(value));
    }
    return 0;
}

}  // namespace QXDSO
