#pragma once
// A calibration store written straight into a simulated scope board's EEPROM
// image with an encoder of its own (not the library's): the 18-byte main
// header at 0x1FF80 and 128-byte packets from 0x1FF00 downward. Also a small
// fixture that runs a test against either scope board through a connected
// hardware layer.

#include "scope/board/HardwareLayer.h"
#include "support/BoardSimulators.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

class CalibrationImage {
public:
    static constexpr uint32_t kHeaderAddress = 0x1FF80;

    // A formatted, empty store: version header, top 0x1FF80, zero date.
    CalibrationImage();

    // Calibration date bytes 10..17 of the header.
    void SetDate(int year, int month, int day, int hour, int minute, int second, int dst = 0);
    // Array of doubles for a channel: ceil(n / 15) packets (one for n <= 15),
    // each carrying the whole element count.
    void AddArray(unsigned channel, uint16_t id, const std::vector<double>& values);
    // One group packet with the given (index, value bytes) entries.
    void AddGroup(uint8_t group, const std::vector<std::pair<uint8_t, Bytes>>& entries);
    // A packet of arbitrary bytes (up to 128).
    void AddRaw(const Bytes& packet);
    // Overrides the top address stored in the header.
    void SetTop(uint32_t top);

    uint32_t Top() const;
    const Bytes& Header() const { return header_; }
    const std::vector<Bytes>& Packets() const { return packets_; }
    static uint32_t PacketAddress(size_t k) { return 0x1FF00u - 128u * static_cast<uint32_t>(k); }
    // Array packet header byte: bit 7, then the channel bits mirrored into bits 6..2.
    static uint8_t ArrayHeader(unsigned channel);

    // Writes header and packets into the board's image.
    void WriteTo(BoardSimBase& board) const;

private:
    Bytes header_;
    std::vector<Bytes> packets_;
    bool topOverridden_ = false;
};

Bytes LittleEndianDouble(double v);

// One simulated scope board (legacy 127.0.0.10:6653 or SoC 127.0.0.11:7)
// and a hardware layer connected to it.
struct ScopeBoardUnderTest {
    explicit ScopeBoardUnderTest(bool soc);
    bool soc;
    std::unique_ptr<BoardSimBase> board;
    QXDSO::HardwareLayer layer;
    // Connects the layer; the connection's own traffic is then cleared.
    bool Connect();
};

}  // namespace testsupport
