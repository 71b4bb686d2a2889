/*
 * Speaks the command and reply protocol of the legacy board over one TCP socket. The register,
 * EEPROM, sample and counter calls each build a packet with the BoardWire helpers and hand it to
 * Exchange, which sends and receives through SendReceiveETHPacket. Connect has to succeed first,
 * and because a failed exchange drops the connection, later calls fail until Connect is called
 * again. Replies are matched to commands by order alone and nothing here locks, so one object must
 * not run two calls at once.
 */
#include "scope/board/HwLayerEth.h"

#include "scope/board/BoardWire.h"
#include "scope/board/SocketIo.h"

#include <chrono>
#include <cstring>
#include <netinet/in.h>

namespace QXDSO {

namespace wire = BoardWire;

HwLayerEth::HwLayerEth() : m_socket(-1) {}

HwLayerEth::HwLayerEth(const HwLayerEth&) : m_socket(-1) {}

// Takes nothing from the other object and only drops this one's connection; the self check keeps
// an assignment to itself from closing a live socket.
HwLayerEth& HwLayerEth::operator=(const HwLayerEth& other) {
    if (this != &other) Disconnect();
    return *this;
}

HwLayerEth::~HwLayerEth() { Disconnect(); }

bool HwLayerEth::Connect(const char* address, int port) {
    Disconnect();
    // Checked before the cast, which would turn 65537 into port 1. The earlier connection is
    // already closed at this point.
    if (port < 0 || port > 0xFFFF) return false;
    m_socket = socketio::OpenConnection(address, static_cast<uint16_t>(port), IPPROTO_TCP, true,
                                        std::chrono::seconds(kTimeoutSeconds));
    return m_socket >= 0;
}

bool HwLayerEth::Disconnect() {
    if (m_socket < 0) return false;
    bool ok = socketio::Close(m_socket);
    // Cleared even when the close reports an error, so a descriptor number the system may hand out
    // again is not closed twice.
    m_socket = -1;
    return ok;
}

bool HwLayerEth::SendReceiveETHPacket(const uint8_t* command, int length, uint8_t* reply, int replySize,
                                      int timeoutSeconds, bool waitForReply, int replyNeeded,
                                      std::size_t* received) {
    if (received != nullptr) *received = 0;
    // Bad arguments are turned away before the socket is touched, so this failure leaves the
    // connection open.
    if (command == nullptr || length <= 0 || (waitForReply && (reply == nullptr || replySize <= 0))) return false;
    // The order matters: dropping bytes after the send could swallow the new reply. An unconnected
    // object fails here too, since DiscardPending refuses a negative descriptor.
    if (!socketio::DiscardPending(m_socket) ||
        !socketio::SendAll(m_socket, command, static_cast<std::size_t>(length))) {
        Disconnect();
        return false;
    }
    // Any answer to such a command stays in the socket and is dropped by the next call.
    if (!waitForReply) return true;
    std::size_t got = 0;
    const auto timeout = timeoutSeconds > 0 ? socketio::Duration(std::chrono::seconds(timeoutSeconds))
                                            : socketio::Duration::zero();
    // Zero or a negative count still means waiting for at least one byte.
    const std::size_t needed = replyNeeded > 0 ? static_cast<std::size_t>(replyNeeded) : 1;
    const bool ok =
        socketio::ReceiveAtLeast(m_socket, reply, static_cast<std::size_t>(replySize), needed, timeout, got);
    // Set before the failure check, so the caller gets the count of a failed receive as well.
    if (received != nullptr) *received = got;
    if (!ok) Disconnect();
    return ok;
}

bool HwLayerEth::Exchange(const uint8_t* packet, uint8_t* reply) {
    // AccessBoardRegister decodes the buffer even after a failure, so it must not hold stack
    // garbage.
    std::memset(reply, 0, wire::kReplySize);
    // The whole reply, before any of its bytes is used.
    return SendReceiveETHPacket(packet, static_cast<int>(wire::kCommandSize), reply,
                                static_cast<int>(wire::kReplySize), kTimeoutSeconds, true,
                                static_cast<int>(wire::kReplySize));
}

bool HwLayerEth::AccessBoardRegister(uint16_t write, uint16_t device, uint16_t reg, uint16_t* value) {
    if (value == nullptr) return false;
    uint8_t reply[wire::kReplySize];
    if (write != 0) {
        const uint16_t word = wire::CommandRegisterWord(true, device, reg);
        // The packet may be a temporary; it lives until the end of the full expression, which is
        // after Exchange has returned. *value is only read here.
        return Exchange(wire::RegisterCommand(word, *value).data(), reply);
    }
    const uint16_t word = wire::CommandRegisterWord(false, device, reg);
    // The same word builds the command and then decodes the reply, so both must come from one
    // device and register pair.
    const bool ok = Exchange(wire::RegisterCommand(word).data(), reply);
    *value = wire::RegisterReplyValue(word, reply);
    return ok;
}

bool HwLayerEth::StoreCalibValues(uint8_t bank, uint32_t address, const double* values16) {
    if (values16 == nullptr) return false;
    uint8_t bytes[wire::kEepromBlockSize];
    // 16 doubles of 8 bytes fill the 128-byte block exactly, with no byte order conversion.
    std::memcpy(bytes, values16, sizeof bytes);
    return StoreCalibValues(bank, address, bytes);
}

bool HwLayerEth::StoreCalibValues(uint8_t bank, uint32_t address, const uint8_t* bytes128) {
    return StoreCalibBytes(bank, address, bytes128, static_cast<int>(wire::kEepromBlockSize));
}

bool HwLayerEth::StoreCalibBytes(uint8_t bank, uint32_t address, const uint8_t* bytes, int n) {
    // The upper limit also keeps the cast of n to one byte exact.
    if (bytes == nullptr || n <= 0 || n > static_cast<int>(wire::kEepromBlockSize)) return false;
    uint8_t reply[wire::kReplySize];
    const auto packet = wire::EepromCommand(wire::kEepromWrite, static_cast<uint8_t>(n), bank, address, bytes,
                                            static_cast<std::size_t>(n));
    // True means that a whole reply arrived; its contents are not examined.
    return Exchange(packet.data(), reply);
}

// Gathers the reply in a local buffer and copies only count bytes, so the caller's buffer may be
// smaller than a reply and stays unchanged on failure. count must not exceed 1024; the callers
// pass at most 128, or 8 x 128 = 1024.
bool HwLayerEth::ReceiveEepromBlock(const uint8_t* packet, uint8_t* out, std::size_t count) {
    uint8_t reply[wire::kReplySize];
    if (!Exchange(packet, reply)) return false;
    std::memcpy(out, reply, count);
    return true;
}

bool HwLayerEth::GetCalibValues(uint8_t bank, uint32_t address, double* values16) {
    if (values16 == nullptr) return false;
    uint8_t bytes[wire::kEepromBlockSize];
    // The byte array selects the uint8_t overload, so this is no recursion, and values16 changes
    // only after a good read.
    if (!GetCalibValues(bank, address, bytes)) return false;
    std::memcpy(values16, bytes, sizeof bytes);
    return true;
}

bool HwLayerEth::GetCalibValues(uint8_t bank, uint32_t address, uint8_t* bytes128) {
    return GetCalibBytes(bank, address, bytes128, static_cast<int>(wire::kEepromBlockSize));
}

bool HwLayerEth::GetCalibBytes(uint8_t bank, uint32_t address, uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0 || n > static_cast<int>(wire::kEepromBlockSize)) return false;
    const auto packet = wire::EepromCommand(wire::kEepromRead, static_cast<uint8_t>(n), bank, address);
    return ReceiveEepromBlock(packet.data(), bytes, static_cast<std::size_t>(n));
}

bool HwLayerEth::ReadEEPROMStream(uint32_t address, int n, double* values) {
    if (values == nullptr || n <= 0 || n > 128) return false;
    // The limit of 128 doubles comes from here: 8 x 128 = 1024 bytes, exactly one reply.
    const std::size_t count = 8 * static_cast<std::size_t>(n);
    const auto packet = wire::EepromStreamReadCommand(static_cast<uint16_t>(count), address);
    uint8_t bytes[wire::kReplySize];
    if (!ReceiveEepromBlock(packet.data(), bytes, count)) return false;
    std::memcpy(values, bytes, count);
    return true;
}

// Sends the same packet once per block and receives straight into the caller's buffer; block 2,
// for example, starts at sample 1024. After a failure the earlier blocks keep their samples, while
// the failed block has already been cleared by Exchange.
bool HwLayerEth::GetScopeSamples(uint8_t channel, uint16_t blocks, uint16_t* buffer, bool alternative) {
    if (blocks == 0 || buffer == nullptr) return false;
    const auto packet = wire::SampleBlockCommand(channel, alternative);
    for (uint16_t i = 0; i < blocks; ++i) {
        // The block lands where it belongs, never past its 1024 bytes.
        if (!Exchange(packet.data(), reinterpret_cast<uint8_t*>(buffer + wire::kSamplesPerBlock * i))) return false;
    }
    return true;
}

bool HwLayerEth::ReadBERHW(uint64_t* counters128) {
    if (counters128 == nullptr) return false;
    uint8_t reply[wire::kReplySize];
    // The counters are requested with the plain sample command for channel 0.
    const auto packet = wire::SampleBlockCommand(0, false);
    if (!Exchange(packet.data(), reply)) return false;
    std::memcpy(counters128, reply, sizeof reply);
    return true;
}

}  // namespace QXDSO
