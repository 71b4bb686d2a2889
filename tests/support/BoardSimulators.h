#pragma once
// Simulated boards of the two legacy command protocols, built on the loopback
// server fixture. Each simulator keeps its board state (registers, EEPROM,
// firmware-image status) across connections; the fixture records every byte
// it receives and applies scripted reply faults (wrong byte, short reply,
// close, silence). A reply can also be split in two TCP segments.
//
//   CommandBoardSim: 256-byte commands (0xF0 register, 0xF1 block), replies of
//                    1024 bytes. Legacy scope board (127.0.0.10:6653) and
//                    legacy microcontroller board (127.0.0.13:6653).
//   ByteBoardSim:    one-byte commands with {cmd, ..., 0xBA} replies, binary or
//                    hexadecimal character mode. SoC scope board (127.0.0.11:7)
//                    and legacy FPGA board (127.0.0.12:7).

#include "support/LoopbackServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

constexpr const char* kLegacyScopeBoardAddress = "127.0.0.10";
constexpr const char* kSocScopeBoardAddress = "127.0.0.11";
constexpr const char* kLegacyFpgaBoardAddress = "127.0.0.12";
constexpr const char* kLegacyMicroBoardAddress = "127.0.0.13";

// Pattern-locked sample generator of the scope boards. After an arm (legacy
// board: register 0 of the channel's device written with 1; SoC board: a
// capture command) the codes carry one PRBS period (PrbsPeriod(prbsOrder)) in
// equivalent time: record sample i, counted after the dropped codes, is the
// waveform at phase frac(i x c), c = frac(Ts / Tp), Ts = 1 / samplingMHz
// (microseconds), Tp = pattern length / (1000 x rateGbps).
struct PatternGenerator {
    bool enabled = false;
    int prbsOrder = 7;
    double rateGbps = 10.0;
    double samplingMHz = 100.0;
    uint16_t low = 16000;   // code of a 0 bit (never 0)
    uint16_t high = 48000;  // code of a 1 bit (never 0)
    size_t dropped = 0;     // codes after the arm before record sample 0 (coded as `low`)
    bool unlocked = false;  // phases scattered by a hash of the sample number instead
    long long zeroAt = -1;  // code position (after the dropped ones) that reads 0; -1 none
    // SoC board: codes of this many channels interleaved (channel = position
    // mod channels); legacy board: every channel on its own.
    int channels = 1;
    // Groups of four codes, the last one of a group stream 0, the first stream 3.
    bool qamGroups = false;
    // Lane k (channel or QAM stream) adds k x laneStep to its codes.
    uint16_t laneStep = 0;
    // One pattern period of codes per lane (the last one serves the lanes
    // beyond): record sample i reads entry floor(phase x size) of its lane's
    // period (PAM4 levels, edges, a filtered pattern). Empty: the PRBS bits
    // as low and high.
    std::vector<std::vector<uint16_t>> periods;

    // Code position k after an arm; `lane` is the legacy channel.
    uint16_t Code(size_t k, int legacyChannel, bool interleaved) const;
    // The pattern phase of record sample i.
    double Phase(size_t i) const;
    int PatternLength() const;
};

// A register write as the board saw it (address word without bit 15).
struct RegisterWrite {
    uint16_t word;
    uint16_t value;
};
// A daughter-card register write: the pair (0: select 32 / data 33, 1: 35 / 36).
struct DaughterWrite {
    int pair;
    uint16_t reg;
    uint16_t value;
};

// A clock-chip register write: the address/data pair (its address register
// word, device bits included), the chip register and the value.
struct ChipWrite {
    uint16_t addressWord;
    uint16_t reg;
    uint16_t value;
};

// Board state and reply shaping common to both simulators.
class BoardSimBase {
public:
    virtual ~BoardSimBase();

    bool Listening() const { return server_ && server_->Listening(); }
    const std::string& Error() const { return server_->Error(); }
    LoopbackServer& Server() { return *server_; }
    const std::string& Address() const { return server_->Address(); }
    uint16_t Port() const { return server_->Port(); }
    // Every byte the board received (all connections, in order).
    Bytes Received() const { return server_->Received(); }
    void ClearReceived() { server_->ClearReceived(); }
    void InjectFault(Fault f, size_t skip = 0) { server_->InjectFault(f, skip); }

    // Registers, keyed by the register address word without bit 15.
    void SetRegister(uint16_t word, uint16_t value);
    uint16_t Register(uint16_t word) const;
    // Presets: several (address word, value) registers at once.
    void SetRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& presets);
    // Register writes of the host in order (all connections).
    std::vector<RegisterWrite> Writes() const;
    // Daughter-card register file behind the select/data pairs (32, 33) and
    // (35, 36) of device 0: writing the select register picks the daughter
    // register that the data register then reads or writes (a daughter
    // register never set reads as the plain data register).
    void SetDaughterRegister(int pair, uint16_t reg, uint16_t value);
    uint16_t DaughterRegister(int pair, uint16_t reg) const;
    std::vector<DaughterWrite> DaughterWrites() const;
    void ClearWrites();
    // Clock-chip register files behind the address/data pairs (262, 263) of
    // devices 0 and 1 and (265, 266) of device 0: writing the address
    // register picks the chip register that the data register then reads or
    // writes (a chip register never written reads as the data register).
    // `addressWord` is the pair's address register word (262, 265 or
    // device 1's 262 = 0x0906).
    void SetChipRegister(uint16_t addressWord, uint16_t reg, uint16_t value);
    uint16_t ChipRegister(uint16_t addressWord, uint16_t reg) const;
    std::vector<ChipWrite> ChipWrites() const;

    void SetPatternGenerator(const PatternGenerator& g);
    // EEPROM bytes, keyed by (device or bank byte, address).
    void SetEeprom(uint8_t device, uint32_t address, const Bytes& bytes);
    Bytes Eeprom(uint8_t device, uint32_t address, size_t n) const;

    // The 128 KiB EEPROM image of the scope boards (0x00000..0x1FFFF, 0xFF
    // where never written). Bytes beyond the image are dropped on writes and
    // read as 0xFF.
    static constexpr uint32_t kImageSize = 0x20000;
    void SetImage(uint32_t address, const Bytes& bytes);
    Bytes Image(uint32_t address, size_t n) const;
    // Image bytes the board wrote or read for its EEPROM commands so far.
    size_t ImageBytesWritten() const;
    size_t ImageBytesRead() const;
    void ClearImageCounts();

    // The next reply is replaced by these bytes (queued, one per reply).
    void QueueRawReply(Bytes reply);
    // The next reply goes out in two segments, the first `firstPart` bytes, a
    // short real pause, then the rest.
    void SplitNextReply(size_t firstPart);
    // Every reply from now on goes out split that way (0 ends the mode), as
    // a board across a real network delivers its replies.
    void SplitEveryReply(size_t firstPart);

protected:
    BoardSimBase() = default;
    void Start(const std::string& address, uint16_t port);
    virtual void Serve(LoopbackServer::Connection& c) = 0;
    // Sends a reply through the fixture (faults apply), or a queued raw reply.
    bool Send(LoopbackServer::Connection& c, const Bytes& reply);

    // A host register access: logged, and routed to the daughter-card file
    // for the data registers of the two pairs.
    void HostWrite(uint16_t word, uint16_t value);
    uint16_t HostRead(uint16_t word);
    PatternGenerator Generator() const;

    // EEPROM commands of the scope boards reach the image.
    void WriteImage(uint32_t address, const Bytes& bytes);
    Bytes ReadImage(uint32_t address, size_t n);

    mutable std::mutex mutex_;
    Bytes image_ = Bytes(kImageSize, 0xFF);
    size_t imageWritten_ = 0;
    size_t imageRead_ = 0;
    std::map<uint16_t, uint16_t> registers_;
    std::vector<RegisterWrite> writes_;
    std::map<std::pair<int, uint16_t>, uint16_t> daughter_;
    uint16_t daughterSelect_[2] = {};
    std::vector<DaughterWrite> daughterWrites_;
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> chip_;
    std::map<uint16_t, uint16_t> chipSelect_;  // address register word -> chip register
    std::vector<ChipWrite> chipWrites_;
    PatternGenerator generator_;
    std::map<std::pair<uint8_t, uint32_t>, uint8_t> eeprom_;
    std::deque<Bytes> rawReplies_;
    size_t split_ = 0;
    size_t splitEvery_ = 0;
    std::unique_ptr<LoopbackServer> server_;
};

class CommandBoardSim : public BoardSimBase {
public:
    enum class Kind {
        ScopeBoard,  // EEPROM commands reach the image at their address, count in bytes 3..4
        MicroBoard,  // block byte 4: device; sub-command 7 answers a BER/SER record
    };
    // Port 0 picks a free port.
    explicit CommandBoardSim(Kind kind, std::string address = kLegacyScopeBoardAddress, uint16_t port = 6653);
    ~CommandBoardSim() override;

    // Sample k (counted from the first block of a connection) of a sample block
    // reply for the channel and kind.
    static uint16_t SampleValue(uint8_t channel, bool alternative, size_t k);
    // Byte k of the BER/SER record of a channel.
    static uint8_t BerSerByte(uint8_t channel, size_t k);

protected:
    void Serve(LoopbackServer::Connection& c) override;

private:
    Kind kind_;
};

class ByteBoardSim : public BoardSimBase {
public:
    enum class Kind {
        ScopeBoard,  // image command 0x0A, status request 0x0B; register 11 of device d
                     // moves the image byte at d x 0x10000 + register 10
        FpgaBoard,   // image command 0x99, status request 0x0A
    };
    explicit ByteBoardSim(Kind kind, std::string address = kSocScopeBoardAddress, uint16_t port = 7);
    ~ByteBoardSim() override;

    // Character mode: commands arrive as hexadecimal text (0x09..0x0B stay binary).
    void SetCharMode(bool on) { charMode_ = on; }
    // Revision reply bytes 1 and 2.
    void SetRevision(uint8_t low, uint8_t high);
    // Length of the read-data (0x05) and fast-read (0x06) replies.
    void SetReadDataLength(size_t bytes) { readDataLength_ = bytes; }
    void SetFastReadLength(size_t bytes) { fastReadLength_ = bytes; }
    // Status byte the board reports for the latest image.
    void SetImageStatus(uint8_t status) { imageStatus_ = status; }
    Bytes LastImage() const;
    // Sample k of the data replies since the connection was opened.
    static uint16_t SampleValue(size_t k);
    // Capture commands (0x04 and both forms of 0x07) answered so far.
    size_t CapturesTaken() const { return captures_.load(); }

protected:
    void Serve(LoopbackServer::Connection& c) override;

private:
    Kind kind_;
    std::atomic<size_t> captures_{0};
    std::atomic<bool> charMode_{false};
    std::atomic<uint8_t> revLow_{7}, revHigh_{2};
    std::atomic<size_t> readDataLength_{1392}, fastReadLength_{4096};
    std::atomic<uint8_t> imageStatus_{0};
    Bytes lastImage_;
    // Images taken and status requests answered: a status request waits for
    // its image, which the board takes on the connection before.
    size_t imagesTaken_ = 0;
    size_t statusAnswered_ = 0;
    std::condition_variable imageTaken_;
};

}  // namespace testsupport
