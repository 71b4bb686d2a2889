#pragma once
// Register map of the waveform-generator boards and the byte encodings the
// driver uses for it. Global registers lie below 0x20000, in 0xA0000..0xA13FF
// and at 0x200000; the registers of output channel c (1..4) lie in the page
// (c + 1) x 0x10000. 16-bit values travel high byte first; the three 8-byte
// frequency registers hold doubles in host byte order.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace AWGRegisters {

// Global registers.
constexpr uint32_t kIdentity = 0x0000;           // 9 bytes
constexpr uint32_t kNetwork = 0x0051;            // 28 bytes: address, mask, gateway, MAC, serial
constexpr uint32_t kConfigBusy = 0x009A;         // 1 byte, non-zero while applying
constexpr uint32_t kClockSource = 0x1400;        // 2 bytes
constexpr uint32_t kClockModeCode = 0x1404;      // 2 bytes
constexpr uint32_t kTemperatureRun = 0x14050;    // 2 bytes, valid while running
constexpr uint32_t kTemperatureSaving = 0x14052; // 2 bytes, valid in power saving
constexpr uint32_t kRunState = 0xA0000;          // {0, run}
constexpr uint32_t kRateIndex = 0xA0002;         // 4 bytes
constexpr uint32_t kOsr = 0xA0008;               // 2 bytes
constexpr uint32_t kRateSet = 0xA000C;           // 2 bytes
constexpr uint32_t kClockSource6350 = 0xA000E;   // 2 bytes, then mode code and divider
constexpr uint32_t kReferenceClock = 0xA0100;    // double, Hz
constexpr uint32_t kClockOut = 0xA0108;          // double, Hz
constexpr uint32_t kLineRate = 0xA0110;          // double, Hz

// Offsets inside a channel page.
constexpr uint32_t kWaveformMemory = 0x0000;
constexpr uint32_t kInnerEye = 0xFEDA;
constexpr uint32_t kSignalModulation = 0xFEDC;
constexpr uint32_t kSampleCount = 0xFEDE;
constexpr uint32_t kPrbsPattern = 0xFEE0;
constexpr uint32_t kDataSource = 0xFEE2;          // 0 waveform memory, 1 PRBS
constexpr uint32_t kLowFilterTaps = 0xFEE4;       // 7 x 16-bit
constexpr uint32_t kLowFilterControl = 0xFEF2;
constexpr uint32_t kFilterAmplitudeLow = 0xFEF4;
constexpr uint32_t kSkewLow = 0xFEF6;
constexpr uint32_t kHighFilterTaps = 0xFF72;      // 60 x 16-bit
constexpr uint32_t kHighFilterRolloff = 0xFFEA;
constexpr uint32_t kHighFilterShaping = 0xFFEC;
constexpr uint32_t kHighFilterSource = 0xFFEE;    // {0, 0} user taps, {0, 1} generated
constexpr uint32_t kFilterAmplitudeHigh = 0xFFF0;
constexpr uint32_t kSkewHigh = 0xFFF2;
constexpr uint32_t kPolarity = 0xFFFA;
constexpr uint32_t kAmplitudeScale = 0xFFFC;
constexpr uint32_t kEnable = 0xFFFE;

constexpr int kChannels = 4;
constexpr int kAmplitudeScaleOffset = 37;  // register = level - 37
constexpr double kDefaultClockHz = 156.25e6;

inline bool ValidChannel(int channel) { return channel >= 1 && channel <= kChannels; }
inline uint32_t ChannelPage(int channel) { return static_cast<uint32_t>(channel + 1) * 0x10000u; }

// Rounds half away from zero and clamps into [lo, hi]; NaN gives lo.
inline long long SaturatingRound(double v, long long lo, long long hi) {
    if (!(v == v)) return lo;
    double r = std::round(v);
    if (r <= static_cast<double>(lo)) return lo;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(r);
}

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}
inline void PutFlag(std::vector<uint8_t>& out, bool flag) {
    out.push_back(0);
    out.push_back(flag ? 1 : 0);
}
inline void PutDouble(std::vector<uint8_t>& out, double v) {
    uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    out.insert(out.end(), raw, raw + 8);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t GetSigned16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }
inline double GetDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace AWGRegisters
