/*
 * Sends each board operation to one of two transports, m_eth when Legacy() holds and m_zynq when
 * Soc() does; register and EEPROM calls return false when neither holds. Connect closes both
 * transports before it opens one, and the stored parameters then steer the later calls. The
 * calibration calls all end in the two byte functions, which LoadEEpromPacket also hands to the
 * packet walk. Sample capture on the Soc() side runs in rounds, collects the replies in memory and
 * fills the caller's array only when enough samples have arrived.
 */
#include "scope/board/HardwareLayer.h"

#include "scope/board/BoardWire.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace QXDSO {

HardwareLayer hardwarewLayer;

namespace {

struct BoardModel {
    int id;
    int channels;
    double limit1;
    double limit2;
};

// Channel count and the two frequency limits per board model; any other id
// takes the last row.
constexpr BoardModel kBoardModels[] = {
    {7301, 1, 32, 70}, {7326, 1, 32, 100}, {7304, 4, 80, 100}, {7318, 4, 80, 100},
    {7305, 4, 2, 70},  {7323, 4, 80, 80},  {0, 4, 32, 70},
};

constexpr auto kSlowEepromPause = std::chrono::seconds(10);
// Samples per capture block of the extended capture, and the largest sample
// count one capture round covers.
constexpr double kSamplesPerCaptureBlock = 524288.0;
constexpr double kSamplesPerRound = 0xF7F7FFF;
// The sample count travels as an unsigned 32-bit number.
constexpr double kMaxSamples = 4294967295.0;
// Drain receives after the fast reads; each takes at most 0.1 s when the board is quiet.
constexpr int kMaxDrainReceives = 4096;

void CopyAddress(char (&to)[256], const char* from) {
    // Clearing first and copying at most 255 characters leaves a terminator in every case; a null
    // address becomes an empty string. The source must not be the target buffer itself, which is
    // emptied before the copy.
    std::memset(to, 0, sizeof to);
    if (from != nullptr) std::strncpy(to, from, sizeof to - 1);
}

// Little-endian 16-bit samples from a byte stream; an odd byte waits for the next reply.
class SampleCollector {
public:
    void Append(const uint16_t* buffer, double length, std::size_t capacityBytes) {
        // Written as a negation so that NaN is turned away along with zero and negative lengths,
        // before the cast to an integer.
        if (!(length > 0)) return;
        const std::size_t bytes = std::min(static_cast<std::size_t>(length), capacityBytes);
        const auto* p = reinterpret_cast<const uint8_t*>(buffer);
        std::size_t i = 0;
        // The byte left from the previous reply is the low half of the sample that this reply
        // completes. Replies of 3 and 5 bytes give one sample, then one from the carried byte and
        // the new first byte, then two more.
        if (m_hasCarry && bytes > 0) {
            m_samples.push_back(static_cast<uint16_t>(m_carry | (p[0] << 8)));
            m_hasCarry = false;
            i = 1;
        }
        for (; i + 1 < bytes; i += 2) m_samples.push_back(static_cast<uint16_t>(p[i] | (p[i + 1] << 8)));
        if (i < bytes) {
            m_carry = p[i];
            m_hasCarry = true;
        }
    }
    std::size_t Count() const { return m_samples.size(); }
    const std::vector<uint16_t>& Samples() const { return m_samples; }

private:
    std::vector<uint16_t> m_samples;
    uint8_t m_carry = 0;
    bool m_hasCarry = false;
};

}  // namespace

bool BoardSettings::GetBoardSettings(int id, bool socBoard) {
    boardId = id;
    soc = socBoard;
    valid = 1;
    // Starting from the last row makes it the fallback for unknown ids. Its own id 0 is skipped in
    // the search. boardId keeps the id that was asked for, whichever row is used.
    const BoardModel* model = std::end(kBoardModels) - 1;
    for (const auto& m : kBoardModels) {
        if (m.id == id && m.id != 0) {
            model = &m;
            break;
        }
    }
    channels = model->channels;
    frequencyLimit1 = model->limit1;
    frequencyLimit2 = model->limit2;
    return true;
}

HardwareLayer::HardwareLayer() = default;

// The copy takes the settings and parameters but gets fresh transports, so two objects never share
// one connection. It has to call Connect before it can talk to the board.
HardwareLayer::HardwareLayer(const HardwareLayer& other)
    : BoardRegisterAccess(other), m_eth(), m_settings(other.m_settings), m_zynq(), m_params(other.m_params) {}

HardwareLayer& HardwareLayer::operator=(const HardwareLayer& other) {
    if (this != &other) {
        // The old connection belongs to the parameters about to be replaced, so it is closed
        // rather than kept. The self-assignment test above keeps an object from closing its own.
        CloseTransports();
        m_settings = other.m_settings;
        m_params = other.m_params;
    }
    return *this;
}

HardwareLayer::HardwareLayer(const BoardSettings& settings) : m_settings(settings) {}

HardwareLayer::~HardwareLayer() = default;

// Closes both without asking for the type, because the type may be about to change and Disconnect
// closes only the transport of the current one.
void HardwareLayer::CloseTransports() {
    m_eth.Disconnect();
    m_zynq.Disconnect();
}

bool HardwareLayer::Connect(const ConnectionParams& params) {
    // Only the transport of the new type is ever connected.
    CloseTransports();
    m_params = params;
    // The address arrives as a raw array in the parameters and is used as a C string, so the last
    // byte is forced to be a terminator.
    m_params.address[sizeof m_params.address - 1] = '\0';
    if (Legacy()) return m_eth.Connect(m_params.address, kLegacyPort);
    if (Soc()) return m_zynq.Connect(m_params.address, static_cast<uint16_t>(kSocPort));
    return false;
}

bool HardwareLayer::Connect(const char* address, int port, bool socBoard) {
    CloseTransports();
    CopyAddress(m_params.address, address);
    m_params.connectionType = socBoard ? 1 : 0;
    // Checked before the cast to 16 bits, which would turn 65537 into port 1. The new address and
    // type are already stored when this fails.
    if (port < 0 || port > 0xFFFF) return false;
    if (socBoard) return m_zynq.Connect(m_params.address, static_cast<uint16_t>(port));
    return m_eth.Connect(m_params.address, port);
}

bool HardwareLayer::Disconnect() {
    if (Legacy()) return m_eth.Disconnect();
    if (Soc()) return m_zynq.Disconnect();
    return false;
}

bool HardwareLayer::IsConnected() const {
    if (Legacy()) return m_eth.IsConnected();
    if (Soc()) return m_zynq.IsConnected();
    return false;
}

bool HardwareLayer::AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                                        unsigned short* value) {
    if (Legacy()) return m_eth.AccessBoardRegister(write, device, reg, value);
    if (Soc()) return m_zynq.AccessBoardRegister(write, device, reg, value);
    return false;
}

// Reaches a register behind two board registers: the first access writes its number to the select
// register, the second moves the value through the data register. The order matters, and the
// result is true only when both succeed.
bool HardwareLayer::AccessDaughterCardRegister(unsigned short write, unsigned short selectRegister,
                                               unsigned short dataRegister, unsigned short daughterCardRegister,
                                               unsigned short* value) {
    if (!Legacy() && !Soc()) return false;
    unsigned short select = daughterCardRegister;
    // The number goes through a local copy because AccessBoardRegister takes a pointer to its
    // value.
    const bool selected = AccessBoardRegister(1, 0, selectRegister, &select);
    const bool accessed = AccessBoardRegister(write, 0, dataRegister, value);
    return selected && accessed;
}

bool HardwareLayer::StoreCalibValuesInBytes(uint8_t bank, unsigned long address, const uint8_t* bytes, int n) {
    // The transports take 32-bit addresses, so a larger one is refused here; the cast would
    // silently move the write to another place.
    if (n <= 0 || bytes == nullptr || address > 0xFFFFFFFFul) return false;
    if (Legacy()) return m_eth.StoreCalibBytes(bank, static_cast<uint32_t>(address), bytes, n);
    if (Soc()) {
        // The bank byte has no meaning here: the address alone picks device 0 or 1.
        const auto pause = m_settings.boardId == kSlowEepromBoardId ? std::chrono::steady_clock::duration(kSlowEepromPause)
                                                                     : std::chrono::steady_clock::duration::zero();
        return m_zynq.StoreCalibValues(0, static_cast<uint32_t>(address), bytes, n, pause);
    }
    return false;
}

bool HardwareLayer::GetCalibValuesInBytes(uint8_t bank, unsigned long address, uint8_t* bytes, int n) {
    if (n <= 0 || bytes == nullptr || address > 0xFFFFFFFFul) return false;
    if (Legacy()) return m_eth.GetCalibBytes(bank, static_cast<uint32_t>(address), bytes, n);
    if (Soc()) return m_zynq.GetCalibValues(0, static_cast<uint32_t>(address), bytes, n);
    return false;
}

// Stores one EEPROM block. values16 must point at kEepromBlockSize readable bytes, which go out in
// the memory layout of the host's doubles.
bool HardwareLayer::StoreCalibValues(uint8_t bank, unsigned long address, const double* values16) {
    if (values16 == nullptr) return false;
    uint8_t bytes[BoardWire::kEepromBlockSize];
    std::memcpy(bytes, values16, sizeof bytes);
    return StoreCalibValuesInBytes(bank, address, bytes, static_cast<int>(sizeof bytes));
}

bool HardwareLayer::GetCalibValues(uint8_t bank, unsigned long address, double* values16) {
    return GetCalibValues(bank, address, values16, static_cast<int>(BoardWire::kEepromBlockSize));
}

bool HardwareLayer::GetCalibValues(uint8_t bank, unsigned long address, double* values, int byteCount) {
    if (values == nullptr || byteCount <= 0) return false;
    if (Legacy()) {
        // The legacy board always moves one whole block.
        double block[BoardWire::kEepromBlockSize / 8];
        if (!GetCalibValuesInBytes(bank, address, reinterpret_cast<uint8_t*>(block), sizeof block)) return false;
        std::copy_n(block, std::min<std::size_t>(std::size(block), static_cast<std::size_t>(byteCount / 8)), values);
        return true;
    }
    if (!Soc()) return false;
    // Whole values land in the caller's array; a trailing part of a value is read and dropped.
    const int whole = byteCount / 8 * 8;
    uint8_t rest[8];
    if (whole > 0 && !GetCalibValuesInBytes(bank, address, reinterpret_cast<uint8_t*>(values), whole)) return false;
    if (byteCount > whole) return GetCalibValuesInBytes(bank, address + static_cast<unsigned long>(whole), rest, byteCount - whole);
    return true;
}

bool HardwareLayer::SetCaptureMode(CaptureMode mode) {
    if (Soc()) return m_zynq.SetCaptureMode(static_cast<uint8_t>(mode));
    return false;
}

// Three results: 1 when the revision was read, 0 when the read failed, -1 when the connection is
// not of the Soc() kind and nothing was asked.
int HardwareLayer::GetFPGARev(unsigned short& revision) {
    if (Soc()) return m_zynq.C_FWRev(revision) ? 1 : 0;
    return -1;
}

int HardwareLayer::SendBinaryData(const uint8_t* image, int length, int timeoutSeconds) {
    if (Soc()) {
        return m_zynq.SendBinaryData(m_params.address, image, length, timeoutSeconds,
                                     static_cast<uint16_t>(kSocPort));
    }
    return 0;
}

bool HardwareLayer::GetScopeSamples(unsigned short firstReadParameter, unsigned short secondReadParameter,
                                    uint8_t captureByte, unsigned short captureCount, uint8_t legacyChannel,
                                    unsigned short* samples, double& n, unsigned short legacyBlocks,
                                    bool legacyAlternative, int /*unused*/, bool fastRead, bool extendedCapture,
                                    long extendedTimeoutSeconds) {
    // This path goes by legacyBlocks alone and does not look at n, so samples must be large enough
    // for what that block count delivers.
    if (Legacy()) return m_eth.GetScopeSamples(legacyChannel, legacyBlocks, samples, legacyAlternative);
    if (!Soc()) return false;
    try {
        return SocScopeSamples(firstReadParameter, secondReadParameter, captureByte, captureCount, samples, n, fastRead,
                               extendedCapture, extendedTimeoutSeconds);
    } catch (const std::bad_alloc&) {
        // A board that keeps sending beyond what memory holds.
        return false;
    }
}

// Runs the capture rounds and gathers the replies, then copies exactly ceil(n) samples. The
// caller's array needs room for that many and stays unchanged when the result is false.
bool HardwareLayer::SocScopeSamples(unsigned short firstReadParameter, unsigned short secondReadParameter,
                                    uint8_t captureByte, unsigned short captureCount, unsigned short* samples,
                                    double n, bool fastRead, bool extendedCapture, long extendedTimeoutSeconds) {

    if (std::isnan(n)) return false;
    // A count up to 260014079 takes one round and 300000000 takes two. Zero or a negative n gives
    // no rounds and counts as success, without any traffic.
    const double rounds = std::ceil(n / kSamplesPerRound);
    if (rounds <= 0) return true;
    // More samples than the capture command can ask for, or nowhere to put them.
    if (n > kMaxSamples || samples == nullptr) return false;
    const long long wanted = static_cast<long long>(std::ceil(n));

    std::vector<uint16_t> buffer(ZynqAPI::kReplyBufferSize / 2);
    const std::size_t bufferBytes = buffer.size() * 2;
    SampleCollector collected;
    bool ok = true;
    bool drainPending = true;
    double fastTotal = 0;

    for (long long round = 0; round < static_cast<long long>(rounds); ++round) {
        // A captureCount of 0 is treated as 1. For one capture of 1000000 samples, 1000000 /
        // 524288 is about 1.9, so 2 blocks are requested.
        const double blocks = std::ceil(std::max<double>(captureCount, 1) * n / kSamplesPerCaptureBlock);
        if (ok) {
            ok = extendedCapture
                     ? m_zynq.C_Capture(static_cast<int>(blocks), static_cast<uint8_t>(captureCount & 0xFF),
                                        static_cast<unsigned long>(n), extendedTimeoutSeconds)
                     : m_zynq.C_Capture(captureByte, captureCount);
        }
        if (fastRead) {
            // The bound on the number of reads ends the loop even if replies succeed but bring no
            // samples; normally the total reaches n much earlier.
            for (long long i = 0; ok && i < wanted + 1; ++i) {
                double length = 0;
                ok = m_zynq.C_FastRead(firstReadParameter, secondReadParameter, buffer.data(), length, 0, bufferBytes);
                if (!ok) break;
                const std::size_t before = collected.Count();
                collected.Append(buffer.data(), length, bufferBytes);
                fastTotal += static_cast<double>(collected.Count() - before);
                if (fastTotal >= n) break;
            }
            // Whatever still arrives after the fast reads is received and thrown away, also when a
            // read has failed. This happens once per call, after the first round, and the limit on
            // receives ends it if the board does not fall quiet.
            if (drainPending) {
                double length = 0;
                for (int i = 0; i < kMaxDrainReceives && m_zynq.ClearBuffer(buffer.data(), length, bufferBytes); ++i) {
                }
                drainPending = false;
            }
        } else if (ok) {
            const std::size_t start = collected.Count();
            bool read = true;
            // A failed read ends the loop without clearing ok. Whether the samples gathered so far
            // are enough is decided by the count test at the end.
            while (read && static_cast<double>(collected.Count() - start) < n) {
                double length = 0;
                read = m_zynq.C_ReadData(firstReadParameter, secondReadParameter, buffer.data(), length, 0,
                                         bufferBytes);
                collected.Append(buffer.data(), length, bufferBytes);
            }
        }
    }
    if (!ok) return false;
    // Replies may bring more than was asked for, and the surplus is dropped; with fewer samples
    // than wanted the whole call fails instead of returning a part.
    if (static_cast<long long>(collected.Count()) < wanted) return false;
    std::copy(collected.Samples().begin(), collected.Samples().begin() + wanted, samples);
    return true;
}

bool HardwareLayer::LoadEEpromPacket(EEPromParam param, EEpromPacketList& packets) {
    if (!Legacy() && !Soc()) return false;
    // Legacy boards move whole blocks anyway, so their packets are read in one go. For the others,
    // reading only the used bytes saves traffic on short records.
    const EEpromWalk walk = Legacy() ? EEpromWalk::WholePackets : EEpromWalk::UsedBytes;
    return WalkEEpromPackets(param, packets, walk, [this](uint64_t address, uint8_t* out, int count) {
        // Tested before the cast, since unsigned long has only 32 bits on some platforms and would
        // cut the address.
        return address <= 0xFFFFFFFFu && GetCalibValuesInBytes(0, static_cast<unsigned long>(address), out, count);
    });
}

}  // namespace QXDSO
