#include "comm/Micro.h"

#include "scope/board/BoardWire.h"

#include <cstring>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kSuccess;

namespace wire = QXDSO::BoardWire;

int Micro::Connect(const char* address) { return ConnectOnPort(address, kPort); }

int Micro::Exchange(const unsigned char* packet, unsigned char* reply) {
    return SendReceivePacket(const_cast<unsigned char*>(packet), kCommandSize, reply, kReplySize,
                             kBoardTimeoutSeconds);
}

int Micro::AccessBoardRegister(unsigned short direction, unsigned short device, unsigned short reg,
                               unsigned short* value) {
    uint16_t word = 0;
    if (value == nullptr || !wire::CommandRegisterWord(direction != 0, device, reg, word)) return kFailure;
    unsigned char reply[kReplySize];
    if (direction != 0) {
        return Exchange(wire::RegisterCommand(word, *value).data(), reply);
    }
    int r = Exchange(wire::RegisterCommand(word).data(), reply);
    if (r == kSuccess) *value = wire::RegisterReplyValue(word, reply);
    return r;
}

int Micro::StoreCalibValues(unsigned char device, unsigned long address, double* values, int count) {
    if (count < 0 || count > kMaxStoreCount || (values == nullptr && count > 0)) return kFailure;
    const auto packet = wire::EepromCommand(wire::kEepromWrite, static_cast<uint8_t>(count), device,
                                            static_cast<uint32_t>(address),
                                            reinterpret_cast<const uint8_t*>(values), static_cast<size_t>(count));
    unsigned char reply[kReplySize];
    return Exchange(packet.data(), reply);
}

int Micro::GetCalibValues(unsigned char device, unsigned long address, double* values, int count) {
    if (count < 0 || count > kMaxReadCount || (values == nullptr && count > 0)) return kFailure;
    const auto packet =
        wire::EepromCommand(wire::kEepromRead, static_cast<uint8_t>(count), device, static_cast<uint32_t>(address));
    unsigned char reply[kReplySize];
    int r = Exchange(packet.data(), reply);
    if (r == kSuccess && count > 0) std::memcpy(values, reply, static_cast<size_t>(count));
    return r;
}

int Micro::StoreCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count) {
    if (bytes == nullptr || count < static_cast<int>(wire::kEepromBlockSize)) return kFailure;
    const auto packet = wire::EepromCommand(wire::kEepromWrite, static_cast<uint8_t>(wire::kEepromBlockSize), device,
                                            static_cast<uint32_t>(address), bytes, wire::kEepromBlockSize);
    unsigned char reply[kReplySize];
    return Exchange(packet.data(), reply);
}

int Micro::GetCalibValuesInBytes(unsigned char device, unsigned long address, unsigned char* bytes, int count) {
    if (bytes == nullptr || count < static_cast<int>(wire::kEepromBlockSize)) return kFailure;
    const auto packet = wire::EepromCommand(wire::kEepromRead, static_cast<uint8_t>(wire::kEepromBlockSize), device,
                                            static_cast<uint32_t>(address));
    unsigned char reply[kReplySize];
    int r = Exchange(packet.data(), reply);
    if (r == kSuccess) std::memcpy(bytes, reply, wire::kEepromBlockSize);
    return r;
}

int Micro::LoadEEpromPacket(QXDSO::EEPromParam param, QXDSO::EEpromPacketList& packets) {
    if (param.packetSize != static_cast<int>(wire::kEepromBlockSize)) return kFailure;
    const bool ok = QXDSO::WalkEEpromPackets(param, packets, QXDSO::EEpromWalk::WholePackets,
                                             [this](uint64_t address, uint8_t* out, int n) {
                                                 return GetCalibValuesInBytes(0, static_cast<unsigned long>(address),
                                                                              out, n) == kSuccess;
                                             });
    return ok ? kSuccess : kFailure;
}

int Micro::GetScopeSamples(unsigned short, unsigned short, unsigned char, unsigned short, unsigned char channel,
                           unsigned short* out, double&, unsigned short blockCount, bool alternative, int, bool, bool,
                           long) {
    if (blockCount == 0) return kSuccess;
    if (out == nullptr) return kFailure;
    const auto packet = wire::SampleBlockCommand(channel, alternative);
    for (unsigned short i = 0; i < blockCount; ++i) {
        unsigned char* slot = reinterpret_cast<unsigned char*>(out + wire::kSamplesPerBlock * i);
        int r = Exchange(packet.data(), slot);
        if (r != kSuccess) return r;
    }
    return kSuccess;
}

int Micro::ReadBERSER(int channel, unsigned char* buffer) {
    if (buffer == nullptr) return kFailure;
    const auto packet = wire::BerSerCommand(static_cast<uint8_t>(channel & 0xFF));
    std::memcpy(command_, packet.data(), sizeof command_);
    return Exchange(command_, buffer);
}

int Micro::SendBinaryData(unsigned char*, int, int, char*) { return kSuccess; }
