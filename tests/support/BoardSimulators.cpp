/*
 * Simulates acquisition boards behind a loopback server, so that host code can talk to them
 * without hardware. BoardSimBase keeps the registers, the indirectly addressed daughter and
 * clock-chip registers, the EEPROM and image bytes and the write logs under one mutex, because
 * test code and server callbacks both reach them. Each derived board parses its own command format
 * in Serve, goes through HostWrite, HostRead and the memory helpers, and answers through Send.
 * When enabled, a PatternGenerator replaces the counting sample values with codes of a
 * periodically sampled pattern.
 */
#include "support/BoardSimulators.h"

#include "support/Waveforms.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <thread>

namespace testsupport {

// ------------------------------------------------------------------ base

BoardSimBase::~BoardSimBase() = default;

void BoardSimBase::Start(const std::string& address, uint16_t port) {
    // The callback calls the virtual Serve, so derived constructors call Start from their bodies,
    // once their own members exist. A connection served any earlier would find no derived Serve.
    server_ = std::make_unique<LoopbackServer>(address, port, [this](LoopbackServer::Connection& c) { Serve(c); });
}

void BoardSimBase::SetRegister(uint16_t word, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bit 15 is the write flag of the 256-byte commands, not part of the address. Masking it here
    // and in the host accesses makes 0x8005 and 0x0005 the same register.
    registers_[word & 0x7FFF] = value;
}

uint16_t BoardSimBase::Register(uint16_t word) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registers_.find(word & 0x7FFF);
    return it == registers_.end() ? 0 : it->second;
}

void BoardSimBase::SetRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& presets) {
    // SetRegister takes the mutex for each entry. Holding it around the loop would deadlock, as
    // std::mutex is not recursive; a host read in between can therefore see only part of the
    // presets.
    for (const auto& p : presets) SetRegister(p.first, p.second);
}

std::vector<RegisterWrite> BoardSimBase::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returned as a copy made under the lock, so the caller can walk it while the server goes on
    // appending.
    return writes_;
}

void BoardSimBase::SetDaughterRegister(int pair, uint16_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    daughter_[{pair, reg}] = value;
}

uint16_t BoardSimBase::DaughterRegister(int pair, uint16_t reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = daughter_.find({pair, reg});
    return it == daughter_.end() ? 0 : it->second;
}

std::vector<DaughterWrite> BoardSimBase::DaughterWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return daughterWrites_;
}

void BoardSimBase::ClearWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the logs are emptied. Register contents and current selections stay, and the image byte
    // counts have their own reset.
    writes_.clear();
    daughterWrites_.clear();
    chipWrites_.clear();
}

void BoardSimBase::SetChipRegister(uint16_t addressWord, uint16_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    chip_[{addressWord, reg}] = value;
}

uint16_t BoardSimBase::ChipRegister(uint16_t addressWord, uint16_t reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chip_.find({addressWord, reg});
    return it == chip_.end() ? 0 : it->second;
}

std::vector<ChipWrite> BoardSimBase::ChipWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chipWrites_;
}

void BoardSimBase::SetPatternGenerator(const PatternGenerator& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    generator_ = g;
}

PatternGenerator BoardSimBase::Generator() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generator_;
}

namespace {
// Daughter-card pair of a device-0 register: 0 for 32/33, 1 for 35/36, -1 none.
int DaughterPair(uint16_t word, bool select) {
    if ((word & 0x7FFF) == (select ? 32 : 33)) return 0;
    if ((word & 0x7FFF) == (select ? 35 : 36)) return 1;
    return -1;
}

// Clock-chip pairs: address register word of the pair whose data register
// this word is (the address register word itself with `select`), or -1.
int ChipPair(uint16_t word, bool select) {
    constexpr uint16_t kDevice1 = 1 << 11;
    const uint16_t pairs[][2] = {{262, 263}, {kDevice1 | 262, kDevice1 | 263}, {265, 266}};
    for (const auto& p : pairs) {
        // Compares the whole word, device bits included, so bit 15 must already be cleared: 2048 +
        // 262 = 2310 is the select register on device 1. Both directions return the select word,
        // which is the key of the chip maps.
        if (word == p[select ? 0 : 1]) return p[0];
    }
    return -1;
}
}  // namespace

// Models indirect access: a write to a select register only remembers a number, and a write to the
// matching data register stores under that number. After 32 <- 5 and 33 <- 7, daughter register 5
// of pair 0 holds 7. Both writes also land in the plain registers and the general log. With
// nothing selected yet, the number is 0.
void BoardSimBase::HostWrite(uint16_t word, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    word &= 0x7FFF;
    writes_.push_back({word, value});
    registers_[word] = value;
    if (const int pair = DaughterPair(word, true); pair >= 0) daughterSelect_[pair] = value;
    if (const int pair = DaughterPair(word, false); pair >= 0) {
        daughter_[{pair, daughterSelect_[pair]}] = value;
        daughterWrites_.push_back({pair, daughterSelect_[pair], value});
    }
    if (const int pair = ChipPair(word, true); pair >= 0) chipSelect_[static_cast<uint16_t>(pair)] = value;
    if (const int pair = ChipPair(word, false); pair >= 0) {
        const uint16_t a = static_cast<uint16_t>(pair);
        chip_[{a, chipSelect_[a]}] = value;
        chipWrites_.push_back({a, chipSelect_[a], value});
    }
}

uint16_t BoardSimBase::HostRead(uint16_t word) {
    std::lock_guard<std::mutex> lock(mutex_);
    word &= 0x7FFF;
    if (const int pair = DaughterPair(word, false); pair >= 0) {
        // A daughter register never set reads as the data register itself.
        auto it = daughter_.find({pair, daughterSelect_[pair]});
        if (it != daughter_.end()) return it->second;
    }
    if (const int pair = ChipPair(word, false); pair >= 0) {
        const uint16_t a = static_cast<uint16_t>(pair);
        auto it = chip_.find({a, chipSelect_[a]});
        if (it != chip_.end()) return it->second;
    }
    // Also reached for a data register whose selected target was never set. After 32 <- 5, 33 <- 7
    // and 32 <- 6, reading 33 gives 7, the last value written to it, whereas DaughterRegister(0,
    // 6) gives 0.
    auto it = registers_.find(word);
    return it == registers_.end() ? 0 : it->second;
}

// ------------------------------------------------------------------ pattern generator

int PatternGenerator::PatternLength() const { return (1 << prbsOrder) - 1; }

// Returns the position of sample i within the pattern period as a fraction from 0 up to, but not
// including, 1.
double PatternGenerator::Phase(size_t i) const {
    if (unlocked) {
        // A fixed scatter of phases that follows no period.
        uint64_t x = (static_cast<uint64_t>(i) + 1) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        // The shift leaves 53 bits, which a double holds exactly, and dividing by 2^53 brings them
        // below 1.
        return static_cast<double>(x >> 11) / 9007199254740992.0;
    }
    const double ts = 1.0 / samplingMHz;
    const double tp = PatternLength() / (1000.0 * rateGbps);
    const double ratio = ts / tp;
    // Both times are in microseconds. 127 bits at 10 Gbps last 0.0127, and sampling at 50 MHz
    // steps 0.02, a ratio of about 1.575. Whole periods skipped between samples do not show, so
    // only 0.575 counts; sample 2 then falls at 1.150, which is phase 0.150. Dropping the whole
    // part before multiplying also keeps precision for large i.
    const double c = ratio - std::floor(ratio);
    const double x = static_cast<double>(i) * c;
    return x - std::floor(x);
}

uint16_t PatternGenerator::Code(size_t k, int legacyChannel, bool interleaved) const {
    // Leading dropped codes read as the low level, and the pattern and zeroAt count from the first
    // code after them. A negative zeroAt turns the zero code off.
    if (k < dropped) return low;
    const size_t j = k - dropped;
    if (zeroAt >= 0 && j == static_cast<size_t>(zeroAt)) return 0;
    int lane = legacyChannel;
    size_t sample = j;
    if (qamGroups) {
        // Four consecutive codes share one sampling instant and run from lane 3 down to lane 0: j
        // = 5 is lane 2 of sample 1.
        lane = 3 - static_cast<int>(j % 4);
        sample = j / 4;
    } else if (interleaved && channels > 1) {
        // Channels take turns: with two channels, j = 5 is lane 1 of sample 2.
        lane = static_cast<int>(j % static_cast<size_t>(channels));
        sample = j / static_cast<size_t>(channels);
    }
    if (!periods.empty()) {
        // A lane past the end of the list reuses the last period, and a negative lane uses the
        // first.
        const std::vector<uint16_t>& period = periods[std::min(periods.size() - 1, static_cast<size_t>(std::max(lane, 0)))];
        if (period.empty()) return low;
        // The clamp keeps the index valid even if the product rounds up to the size.
        const size_t at = std::min(period.size() - 1, static_cast<size_t>(Phase(sample) * static_cast<double>(period.size())));
        return static_cast<uint16_t>(period[at] + lane * laneStep);
    }
    // One cache per thread needs no lock, and the sequence is rebuilt only when the order changes.
    // An order that yields no bits falls through to the low level below.
    static thread_local int cachedOrder = 0;
    static thread_local std::vector<int> bits;
    if (cachedOrder != prbsOrder) {
        bits = PrbsPeriod(prbsOrder);
        cachedOrder = prbsOrder;
    }
    if (bits.empty()) return low;
    const size_t bit = std::min(bits.size() - 1, static_cast<size_t>(Phase(sample) * static_cast<double>(bits.size())));
    return static_cast<uint16_t>((bits[bit] ? high : low) + lane * laneStep);
}

void BoardSimBase::SetEeprom(uint8_t device, uint32_t address, const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored byte by byte under device and address, so gaps need no storage and read back as 0xFF.
    for (size_t i = 0; i < bytes.size(); ++i) eeprom_[{device, static_cast<uint32_t>(address + i)}] = bytes[i];
}

Bytes BoardSimBase::Eeprom(uint8_t device, uint32_t address, size_t n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes out(n, 0xFF);
    for (size_t i = 0; i < n; ++i) {
        auto it = eeprom_.find({device, static_cast<uint32_t>(address + i)});
        if (it != eeprom_.end()) out[i] = it->second;
    }
    return out;
}

void BoardSimBase::SetImage(uint32_t address, const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes past the end of the image are dropped silently, and reads from there give 0xFF.
    for (size_t i = 0; i < bytes.size() && address + i < kImageSize; ++i) image_[address + i] = bytes[i];
}

Bytes BoardSimBase::Image(uint32_t address, size_t n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes out(n, 0xFF);
    for (size_t i = 0; i < n && address + i < kImageSize; ++i) out[i] = image_[address + i];
    return out;
}

size_t BoardSimBase::ImageBytesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return imageWritten_;
}

size_t BoardSimBase::ImageBytesRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return imageRead_;
}

void BoardSimBase::ClearImageCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    imageWritten_ = imageRead_ = 0;
}

void BoardSimBase::WriteImage(uint32_t address, const Bytes& bytes) {
    // SetImage locks the mutex itself, so it has to finish before the lock below is taken. Tests
    // that preset the image call SetImage directly and leave the count alone.
    SetImage(address, bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    imageWritten_ += bytes.size();
}

Bytes BoardSimBase::ReadImage(uint32_t address, size_t n) {
    {
        // The inner scope releases the mutex before Image takes it again.
        std::lock_guard<std::mutex> lock(mutex_);
        imageRead_ += n;
    }
    return Image(address, n);
}

void BoardSimBase::QueueRawReply(Bytes reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued replies go out in order, each in place of one regular reply. The command it displaces
    // is still carried out.
    rawReplies_.push_back(std::move(reply));
}

void BoardSimBase::SplitNextReply(size_t firstPart) {
    std::lock_guard<std::mutex> lock(mutex_);
    split_ = firstPart;
}

void BoardSimBase::SplitEveryReply(size_t firstPart) {
    std::lock_guard<std::mutex> lock(mutex_);
    splitEvery_ = firstPart;
}

bool BoardSimBase::Send(LoopbackServer::Connection& c, const Bytes& reply) {
    Bytes r = reply;
    size_t split = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!rawReplies_.empty()) {
            r = std::move(rawReplies_.front());
            rawReplies_.pop_front();
        }
        // A one-time split takes precedence over the permanent one. It is used up by this reply
        // even if the reply is too short to be divided, because a split at or past the end sends
        // it whole.
        split = split_ > 0 ? split_ : splitEvery_;
        split_ = 0;
    }
    if (split > 0 && split < r.size()) {
        c.SendImmediately();
        if (!c.Write(r.data(), split)) return false;
        // Lets the host see the first segment on its own; short, so that a
        // board splitting every reply keeps a test fast.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return c.Write(r.data() + split, r.size() - split);
    }
    return c.Reply(r);
}

// ------------------------------------------------------------------ 256-byte command board

CommandBoardSim::CommandBoardSim(Kind kind, std::string address, uint16_t port) : kind_(kind) {
    Start(address, port);
}

// Stopped here and not in the base destructor, because server callbacks use Serve and members of
// this class, which are gone by then.
CommandBoardSim::~CommandBoardSim() { server_->Stop(); }

uint16_t CommandBoardSim::SampleValue(uint8_t channel, bool alternative, size_t k) {
    // Bits 15 to 12 carry the channel, bit 11 the alternative flag and the rest a count that wraps
    // at 2048: channel 3, alternative, k = 2050 gives 0x3802.
    return static_cast<uint16_t>(((channel & 0xF) << 12) | (alternative ? 0x800 : 0) | (k & 0x7FF));
}

// Wraps at 256: channel 2 at k = 200 gives 62 + 200 = 262, stored as 6.
uint8_t CommandBoardSim::BerSerByte(uint8_t channel, size_t k) { return static_cast<uint8_t>(channel * 31 + k); }

// Every command is exactly 256 bytes and every answer 1024, zero-filled where nothing applies, so
// an unknown command still gets a reply. The sample counters are local and start again with each
// connection.
void CommandBoardSim::Serve(LoopbackServer::Connection& c) {
    size_t samplesServed = 0;
    std::map<uint8_t, size_t> armed;  // generator codes served per channel since its arm
    Bytes p;
    while (c.ReadExact(p, 256)) {
        Bytes reply(1024, 0);
        if (p[0] == 0xF0) {
            const uint16_t word = static_cast<uint16_t>(p[4] | (p[5] << 8));
            if (word & 0x8000) {
                const uint16_t written = static_cast<uint16_t>(p[6] | (p[7] << 8));
                HostWrite(word, written);
                // Bits 11 to 14 name the device, which doubles as the channel. Writing 1 to its
                // register 0 restarts that channel's generator codes: word 0x8800 arms channel 1.
                if ((word & 0x7FF) == 0 && written == 1) armed[static_cast<uint8_t>((word >> 11) & 0xF)] = 0;
            }
            // Read after a possible write, so the answer to a write reports the value now stored.
            const uint16_t value = HostRead(word);
            reply[0] = 0xF0;
            reply[1] = static_cast<uint8_t>(value & 0xFF);
            reply[2] = static_cast<uint8_t>(value >> 8);
        } else if (p[0] == 0xF1) {
            const uint8_t sub = p[1];
            if (sub == 0x00) {
                const bool read = p[2] == 1;
                const uint32_t address = p[5] | (p[6] << 8) | (p[7] << 16) | (static_cast<uint32_t>(p[8]) << 24);
                uint8_t device = 0;
                size_t count = p[3];
                // This board sends a one-byte count followed by a device number. The others use
                // both bytes as a 16-bit count and stay on device 0.
                if (kind_ == Kind::MicroBoard) {
                    device = p[4];
                } else {
                    count = p[3] | (p[4] << 8);
                }
                if (kind_ == Kind::ScopeBoard) {
                    if (read) {
                        Bytes data = ReadImage(address, std::min(count, reply.size()));
                        std::copy(data.begin(), data.end(), reply.begin());
                    } else {
                        // Data follows a header of 9 bytes, leaving at most 256 - 9 = 247 in one
                        // command.
                        count = std::min<size_t>(count, 247);
                        WriteImage(address, Bytes(p.begin() + 9, p.begin() + 9 + static_cast<long>(count)));
                    }
                } else if (read) {
                    if (count > reply.size()) count = reply.size();
                    Bytes data = Eeprom(device, address, count);
                    std::copy(data.begin(), data.end(), reply.begin());
                } else {
                    if (count > 247) count = 247;
                    SetEeprom(device, address, Bytes(p.begin() + 9, p.begin() + 9 + static_cast<long>(count)));
                }
            } else if (sub == 0x02 || sub == 0x05) {
                // Copied once per command, so a change made by the test cannot mix two settings
                // within a reply.
                const PatternGenerator g = Generator();
                for (size_t k = 0; k < 512; ++k) {
                    // Generator codes are counted per channel, while the plain samples share one
                    // running count across all channels.
                    const uint16_t v = g.enabled ? g.Code(armed[p[2]]++, p[2], false)
                                                 : SampleValue(p[2], sub == 0x05, samplesServed + k);
                    reply[2 * k] = static_cast<uint8_t>(v & 0xFF);
                    reply[2 * k + 1] = static_cast<uint8_t>(v >> 8);
                }
                samplesServed += 512;
            } else if (sub == 0x07 && kind_ == Kind::MicroBoard) {
                for (size_t k = 0; k < reply.size(); ++k) reply[k] = BerSerByte(p[3], k);
            }
        }
        if (!Send(c, reply)) return;
    }
}

// ------------------------------------------------------------------ one-byte command board

namespace {

int HexValue(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Buffered reads on one connection.
struct Reader {
    LoopbackServer::Connection& c;
    Bytes buf;
    bool Fill() { return c.ReadSome(buf); }
    // Reads just the missing bytes, so it does not wait for more than the command requires.
    bool Need(size_t n) {
        if (buf.size() >= n) return true;
        Bytes more;
        if (!c.ReadExact(more, n - buf.size())) return false;
        buf.insert(buf.end(), more.begin(), more.end());
        return true;
    }
    // Requires a successful Need(n) first; with fewer bytes buffered, the iterators would pass the
    // end.
    Bytes Take(size_t n) {
        Bytes out(buf.begin(), buf.begin() + static_cast<long>(n));
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(n));
        return out;
    }
};

// Counts characters including the two digits of the command itself, hence twice the binary length.
// 0 marks a command not accepted as text; 0x07 is also 0, as Serve works out its length.
size_t TextLength(uint8_t command) {
    switch (command) {
        case 0x01: return 2;
        case 0x02: return 10;
        case 0x03: return 6;
        case 0x04: return 8;
        case 0x05: return 10;
        case 0x06: return 10;
        default: return 0;
    }
}

size_t BinaryLength(uint8_t command) {
    switch (command) {
        case 0x01: return 1;
        case 0x02: return 5;
        case 0x03: return 3;
        case 0x04: return 4;
        case 0x05: return 5;
        case 0x06: return 5;
        case 0x09: return 2;
        default: return 0;
    }
}

}  // namespace

ByteBoardSim::ByteBoardSim(Kind kind, std::string address, uint16_t port) : kind_(kind) { Start(address, port); }

ByteBoardSim::~ByteBoardSim() { server_->Stop(); }

void ByteBoardSim::SetRevision(uint8_t low, uint8_t high) {
    revLow_ = low;
    revHigh_ = high;
}

Bytes ByteBoardSim::LastImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastImage_;
}

// Rises by 3 per sample from 0x4000 and wraps at 16 bits, so k = 16384 is the first to give 0.
uint16_t ByteBoardSim::SampleValue(size_t k) { return static_cast<uint16_t>(0x4000 + k * 3); }

// Reduces text and binary commands to the same bytes in cmd, then handles both in one switch.
// Image and status commands are dealt with before it, and only in binary form.
void ByteBoardSim::Serve(LoopbackServer::Connection& c) {
    const uint8_t imageCommand = kind_ == Kind::ScopeBoard ? 0x0A : 0x99;
    // 0x0A starts an image on the scope board but asks for the status on the other kind, so the
    // codes must be chosen by kind.
    const uint8_t statusCommand = kind_ == Kind::ScopeBoard ? 0x0B : 0x0A;
    Reader in{c, {}};
    size_t samplesServed = 0;
    size_t generated = 0;  // generator codes served since the last capture command
    uint16_t eepromAddress[16] = {};
    auto imageAddress = [&](unsigned device) {
        // Register 10 supplies the low 16 bits and the device number selects a 64 KiB page: device
        // 2 with 0x1234 addresses 0x21234.
        return static_cast<uint32_t>(device * 0x10000u + eepromAddress[device]);
    };

    auto samples = [&](size_t bytes) {
        Bytes r(bytes, 0);
        const PatternGenerator g = Generator();
        // Codes go out low byte first, and an odd last byte stays 0. The plain sample count keeps
        // running through new captures, unlike the generator count.
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            const uint16_t v = g.enabled ? g.Code(generated++, 0, true) : SampleValue(samplesServed++);
            r[i] = static_cast<uint8_t>(v & 0xFF);
            r[i + 1] = static_cast<uint8_t>(v >> 8);
        }
        return r;
    };

    for (;;) {
        if (in.buf.empty() && !in.Fill()) return;
        Bytes cmd;
        // Binary command codes are not hexadecimal digit characters, so the first byte tells the
        // two forms apart even in character mode.
        const bool text = charMode_ && HexValue(in.buf[0]) >= 0;
        if (text) {
            if (!in.Need(2)) return;
            const int hi = HexValue(in.buf[0]), lo = HexValue(in.buf[1]);
            const uint8_t code = static_cast<uint8_t>(hi * 16 + (lo < 0 ? 0 : lo));
            size_t len = TextLength(code);
            if (code == 0x07) {
                if (!in.Need(8)) return;
                // The short form is four digits followed by four zero bytes, the long one 14
                // digits. Only the four digits are converted below, giving two command bytes.
                len = (in.buf[4] == 0 && in.buf[5] == 0 && in.buf[6] == 0 && in.buf[7] == 0) ? 8 : 14;
            }
            if (lo < 0 || len == 0) {
                // Without a known length the next command cannot be located, so everything
                // buffered is discarded and a single zero byte is returned.
                in.buf.clear();
                if (!Send(c, {0x00})) return;
                continue;
            }
            if (!in.Need(len)) return;
            Bytes t = in.Take(len);
            const size_t digits = len == 8 && code == 0x07 ? 4 : len;
            for (size_t i = 0; i + 1 < digits; i += 2) {
                const int a = HexValue(t[i]), b = HexValue(t[i + 1]);
                cmd.push_back(static_cast<uint8_t>((a < 0 ? 0 : a) * 16 + (b < 0 ? 0 : b)));
            }
        } else {
            const uint8_t code = in.buf[0];
            size_t len = BinaryLength(code);
            if (code == 0x07) {
                if (!in.Need(2)) return;
                // The command carries no length of its own: the seven-byte form is taken only if
                // all seven bytes are already buffered, otherwise two bytes are used.
                len = in.buf.size() >= 7 ? 7 : 2;
            } else if (code == imageCommand) {
                if (!in.Need(9)) return;
                // The image size is little-endian in bytes 1 to 4, and the data starts at byte 9.
                // A size above 16 MiB ends the connection.
                const size_t n = in.buf[1] | (in.buf[2] << 8) | (in.buf[3] << 16) | (static_cast<size_t>(in.buf[4]) << 24);
                if (n > (16u << 20)) return;
                len = 9 + n;
            } else if (code == statusCommand) {
                len = 1;
            }
            if (len == 0) {
                in.buf.clear();
                if (!Send(c, {0x00})) return;
                continue;
            }
            if (!in.Need(len)) return;
            cmd = in.Take(len);
        }

        const uint8_t code = cmd[0];
        if (code == imageCommand && !text) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lastImage_.assign(cmd.begin() + 9, cmd.end());
                ++imagesTaken_;
            }
            // Notified after the lock is released, so a waiting status query can take the mutex at
            // once.
            imageTaken_.notify_all();
            // The board restarts with its new image.
            c.Close();
            return;
        }
        if (code == statusCommand && !text) {
            {
                // The image travels on the connection before; let it land first.
                std::unique_lock<std::mutex> lock(mutex_);
                // Waiting releases the mutex, so another connection can deliver its image
                // meanwhile. Each image satisfies one query; a query with no new image is answered
                // after the full two seconds.
                imageTaken_.wait_for(lock, std::chrono::seconds(2), [&] { return imagesTaken_ > statusAnswered_; });
                statusAnswered_ = imagesTaken_;
            }
            if (!Send(c, {statusCommand, imageStatus_.load()})) return;
            continue;
        }
        Bytes reply;
        switch (code) {
            case 0x01: reply = {0x01, revLow_.load(), revHigh_.load(), 0xBA}; break;
            case 0x02: {
                const uint16_t word = static_cast<uint16_t>(cmd[1] | (cmd[2] << 8));
                const uint16_t value = static_cast<uint16_t>(cmd[3] | (cmd[4] << 8));
                const unsigned device = (word >> 11) & 0xF, reg = word & 0x7FF;
                HostWrite(word, value);
                // Register 10 latches the memory address and register 11 moves one byte at it,
                // without advancing it. The latch is local to this connection, so a new one starts
                // at address 0.
                if (reg == 10) eepromAddress[device] = value;
                if (reg == 11 && kind_ == Kind::ScopeBoard) {
                    WriteImage(imageAddress(device), {static_cast<uint8_t>(value)});
                } else if (reg == 11) {
                    SetEeprom(static_cast<uint8_t>(device), eepromAddress[device], {static_cast<uint8_t>(value)});
                }
                reply = {0x02, 0xBA};
                break;
            }
            case 0x03: {
                const uint16_t word = static_cast<uint16_t>(cmd[1] | (cmd[2] << 8));
                const unsigned device = (word >> 11) & 0xF, reg = word & 0x7FF;
                uint16_t value = HostRead(word);
                if (reg == 11 && kind_ == Kind::ScopeBoard) {
                    value = ReadImage(imageAddress(device), 1)[0];
                } else if (reg == 11) {
                    value = Eeprom(static_cast<uint8_t>(device), eepromAddress[device], 1)[0];
                }
                reply = {0x03, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), 0xBA};
                break;
            }
            case 0x04:
            case 0x07:
                // Both capture commands restart the generator codes. Reads do not, so consecutive
                // reads continue the same capture.
                generated = 0;
                ++captures_;
                reply = {code, 0xBA};
                break;
            case 0x09: reply = {code, 0xBA}; break;
            case 0x05: reply = samples(readDataLength_); break;
            case 0x06: reply = samples(fastReadLength_); break;
            default: reply = {0x00}; break;
        }
        if (!Send(c, reply)) return;
    }
}

}  // namespace testsupport
