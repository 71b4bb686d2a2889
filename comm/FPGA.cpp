#include "comm/FPGA.h"

#include "comm/FirmwareImage.h"
#include "comm/RawBoardCommands.h"
#include "scope/board/BoardWire.h"
#include "signal/WaitClock.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

using VXConnection::kBoardTimeoutSeconds;
using VXConnection::kFailure;
using VXConnection::kSuccess;

namespace wire = QXDSO::BoardWire;

namespace {
constexpr unsigned short kAddressRegister = 10;
constexpr unsigned short kDataRegister = 11;
constexpr auto kEepromWritePause = std::chrono::seconds(10);
constexpr int kClearTimeoutSeconds = 1;
constexpr double kSamplesPerPass = 260014079.0;
constexpr double kSamplesPerCaptureBlock = 524288.0;

unsigned short EepromDevice(unsigned long address) { return address > 0xFFFF ? 1 : 0; }

int SecondsOf(long timeout) { return timeout > INT_MAX ? INT_MAX : (timeout < 0 ? 0 : static_cast<int>(timeout)); }

// One calibration EEPROM byte: selects its address, then reads (direction 0)
// or writes (direction 1) the data register.
int EepromByteAccess(FPGA& board, unsigned short direction, unsigned short device, unsigned short at,
                     unsigned short* data) {
    unsigned short addressValue = at;
    int r = board.AccessBoardRegister(1, device, kAddressRegister, &addressValue);
    if (r == kSuccess) r = board.AccessBoardRegister(direction, device, kDataRegister, data);
    return r;
}
}  // namespace

int FPGA::Connect(const char* address) { return ConnectOnPort(address, kPort); }

int FPGA::AccessBoardRegister(unsigned short direction, unsigned short device, unsigned short reg,
                              unsigned short* value) {
    if (value == nullptr) return kFailure;
    const unsigned short word = wire::ByteRegisterWord(direction, device, reg);
    return (direction & 1u) ? SPIWrite(word, *value) : SPIRead(word, *value);
}

int FPGA::SPIWrite(unsigned short word, unsigned short value) {
    return RawBoardCommands::SpiWrite(*transport_, word, value);
}

int FPGA::SPIRead(unsigned short word, unsigned short& value) {
    return RawBoardCommands::SpiRead(*transport_, word, value);
}

int FPGA::StoreCalibValuesInBytes(unsigned char, unsigned long address, unsigned char* bytes, int count) {
    if (count <= 0) return kSuccess;
    if (bytes == nullptr) return kFailure;
    const unsigned short device = EepromDevice(address);
    unsigned short at = static_cast<unsigned short>(address & 0xFFFF);
    for (int i = 0; i < count; ++i) {
        unsigned short data = bytes[i];
        const int r = EepromByteAccess(*this, 1, device, at, &data);
        if (r != kSuccess) return r;
        WaitClock::Sleep(kEepromWritePause);
        at = static_cast<unsigned short>(at + 1);
    }
    return kSuccess;
}

int FPGA::GetCalibValuesInBytes(unsigned char, unsigned long address, unsigned char* bytes, int count) {
    if (count <= 0) return kSuccess;
    if (bytes == nullptr) return kFailure;
    const unsigned short device = EepromDevice(address);
    unsigned short at = static_cast<unsigned short>(address & 0xFFFF);
    for (int i = 0; i < count; ++i) {
        unsigned short data = 0;
        const int r = EepromByteAccess(*this, 0, device, at, &data);
        if (r != kSuccess) return r;
        bytes[i] = static_cast<unsigned char>(data & 0xFF);
        at = static_cast<unsigned short>(at + 1);
    }
    return kSuccess;
}

int FPGA::StoreCalibValues(unsigned char device, unsigned long address, double* values, int count) {
    // The packet always holds 16 values: a shorter array is refused.
    if (values == nullptr || count < 16) return kFailure;
    unsigned char bytes[wire::kEepromBlockSize];
    std::memcpy(bytes, values, sizeof bytes);
    return StoreCalibValuesInBytes(device, address, bytes, static_cast<int>(sizeof bytes));
}

int FPGA::GetCalibValues(unsigned char device, unsigned long address, double* values, int count) {
    if (count < 0 || count > static_cast<int>(wire::kEepromBlockSize) || (values == nullptr && count >= 8)) {
        return kFailure;
    }
    if (count == 0) return kSuccess;
    unsigned char bytes[wire::kEepromBlockSize];
    int r = GetCalibValuesInBytes(device, address, bytes, count);
    if (r != kSuccess) return r;
    // Only whole 8-byte groups make values; fewer bytes write nothing (the array may be null then).
    if (count >= 8) std::memcpy(values, bytes, static_cast<size_t>(count / 8) * sizeof(double));
    return kSuccess;
}

int FPGA::LoadEEpromPacket(QXDSO::EEPromParam param, QXDSO::EEpromPacketList& packets) {
    const bool ok = QXDSO::WalkEEpromPackets(param, packets, QXDSO::EEpromWalk::UsedBytes,
                                             [this](uint64_t address, uint8_t* out, int n) {
                                                 return GetCalibValuesInBytes(0, static_cast<unsigned long>(address),
                                                                              out, n) == kSuccess;
                                             });
    return ok ? kSuccess : kFailure;
}

int FPGA::SendBinaryData(unsigned char* image, int length, int timeout, char* address, DATATRANSFERSTATUS* status) {
    return FirmwareImage::Upload(*transport_, image, length, timeout, address, status);
}

int FPGA::Capture(unsigned char channel, unsigned short count) {
    return RawBoardCommands::AckCommand(*transport_, wire::CaptureFrame(channel, count),
                                        wire::CaptureTimeoutSeconds(count));
}

int FPGA::FastCapture(int blocks, unsigned char parameter, unsigned long samples, long timeoutSeconds) {
    return RawBoardCommands::AckCommand(
        *transport_, wire::ExtendedCaptureFrame(blocks, parameter, static_cast<uint32_t>(samples)),
        SecondsOf(timeoutSeconds));
}

int FPGA::ReadData(unsigned short first, unsigned short second, unsigned short* buffer, double& count, int pauseMs,
                   std::size_t bufferBytes) {
    count = 0;
    if (buffer == nullptr || bufferBytes == 0) return kFailure;
    int r = RawBoardCommands::SendFrame(*transport_, wire::ReadDataFrame(first, second));
    if (r != kSuccess) return r;
    if (pauseMs > 0) WaitClock::SleepMs(pauseMs);
    const int size = static_cast<int>(bufferBytes < kMaxReplyBytes ? bufferBytes : kMaxReplyBytes);
    int received = 0;
    r = transport_->receive(reinterpret_cast<unsigned char*>(buffer), size, &received, kBoardTimeoutSeconds);
    if (r != kSuccess) return r;
    count = received;
    return received == static_cast<int>(wire::kReadDataReplyBytes) ? kSuccess : kFailure;
}

int FPGA::ReadExactly(unsigned short* buffer, double& count, std::size_t bufferBytes, int timeoutSeconds) {
    if (!(count >= 0) || count > static_cast<double>(bufferBytes) || (buffer == nullptr && count >= 1)) {
        return kFailure;
    }
    return transport_->receive(reinterpret_cast<unsigned char*>(buffer), static_cast<int>(count), timeoutSeconds);
}

int FPGA::FastRead(unsigned short first, unsigned short second, unsigned short* buffer, double& count, int pauseMs,
                   std::size_t bufferBytes) {
    if (!(count >= 0) || count > static_cast<double>(bufferBytes)) return kFailure;
    int r = RawBoardCommands::SendFrame(*transport_, wire::FastReadFrame(first, second));
    if (r != kSuccess) return r;
    if (pauseMs > 0) WaitClock::SleepMs(pauseMs);
    return ReadExactly(buffer, count, bufferBytes, kBoardTimeoutSeconds);
}

int FPGA::ClearBuffer(unsigned short* buffer, double& count, std::size_t bufferBytes) {
    return ReadExactly(buffer, count, bufferBytes, kClearTimeoutSeconds);
}

int FPGA::GetScopeSamples(unsigned short first, unsigned short second, unsigned char channel,
                          unsigned short captureCount, unsigned char, unsigned short* out, double& samples,
                          unsigned short, bool, int, bool fast, bool fastCapture, long fastCaptureTimeout) {
    if (!(samples >= 0) || samples > static_cast<double>(UINT32_MAX) || (out == nullptr && samples > 0)) {
        return kFailure;
    }
    const long passes = static_cast<long>(std::ceil(samples / kSamplesPerPass));
    // Work buffer: 4096 words for fast reads, 696 words (one read-data reply) otherwise.
    std::vector<unsigned short> work(fast ? kFastReadBytes : kReadDataBytes / 2, 0);
    const std::size_t workBytes = work.size() * sizeof(unsigned short);
    std::vector<unsigned short> collected;
    double tally = 0;
    int status = kSuccess;

    for (long pass = 0; pass < passes; ++pass) {
        if (status == kSuccess) {
            if (fastCapture) {
                const double blocks = std::ceil((captureCount > 0 ? captureCount : 1) * samples / kSamplesPerCaptureBlock);
                status = FastCapture(static_cast<int>(blocks), static_cast<unsigned char>(captureCount & 0xFF),
                                     static_cast<unsigned long>(samples), fastCaptureTimeout);
            } else {
                status = Capture(channel, captureCount) == kSuccess ? kSuccess : kFailure;
            }
        } else if (fastCapture) {
            status = Capture(channel, captureCount);
        } else {
            status = kFailure;
        }

        if (fast) {
            for (double reads = 0; tally < samples && reads < samples + 1; ++reads) {
                double count = static_cast<double>(kFastReadBytes);
                int r = FastRead(first, second, work.data(), count, 0, workBytes);
                if (r != kSuccess) {
                    status = r;
                    break;
                }
                collected.insert(collected.end(), work.begin(), work.begin() + kFastReadBytes / 2);
                tally += kFastReadBytes / 2;
            }
        } else if (status == kSuccess) {
            while (static_cast<double>(collected.size()) < samples) {
                double count = 0;
                int r = ReadData(first, second, work.data(), count, 0, workBytes);
                if (r != kSuccess) {
                    status = r;
                    break;
                }
                const std::size_t n = static_cast<std::size_t>(count) / 2;
                collected.insert(collected.end(), work.begin(), work.begin() + static_cast<long>(n));
            }
        }
    }

    if (status == kSuccess && samples > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::ceil(samples));
        // Never report success with samples the board did not send.
        if (collected.size() < wanted) return kFailure;
        std::memcpy(out, collected.data(), wanted * sizeof(unsigned short));
    }
    return status;
}

int FPGA::ReadBERSER(int, unsigned char*) { return kFailure; }
