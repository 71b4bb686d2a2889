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
constexpr uint32_t kClockChipPairs = 0x009C;     // 2 bytes: number of clock-chip register pairs
constexpr uint32_t kPll2Pairs = 0x00D0;          // 2 bytes: number of second-PLL register pairs
constexpr uint32_t kClockChipAddresses = 0x0200; // 16-bit address per pair
constexpr uint32_t kClockChipValues = 0x0CAA;    // one byte (Si5346) or 16 bits (LMX2582) per pair
constexpr uint32_t kPll2Addresses = 0x1092;      // 16-bit address per pair
constexpr uint32_t kPll2Values = 0x1149;         // 16-bit value per pair
constexpr uint32_t kAdcCapture = 0x12AE;         // 4 bytes: bytes to capture, 32-bit
constexpr uint32_t kClockSource = 0x1400;        // 2 bytes
constexpr uint32_t kClockModeCode = 0x1404;      // 2 bytes
constexpr uint32_t kTemperatureRun = 0x14050;    // 2 bytes, valid while running
constexpr uint32_t kTemperatureSaving = 0x14052; // 2 bytes, valid in power saving
constexpr uint32_t kRunState = 0xA0000;          // {0, run}
constexpr uint32_t kRateIndex = 0xA0002;         // 4 bytes
constexpr uint32_t kTransceiverBusy = 0xA0006;   // 2 bytes, second non-zero while busy
constexpr uint32_t kOsr = 0xA0008;               // 2 bytes
constexpr uint32_t kRateMultiplier = 0xA000A;    // {0, 0} multiplier 24, {0, 1} multiplier 48
constexpr uint32_t kRateSet = 0xA000C;           // 2 bytes
constexpr uint32_t kClockSource6350 = 0xA000E;   // 2 bytes, then mode code and divider
constexpr uint32_t kClockMode6350 = 0xA0010;     // 2 bytes
constexpr uint32_t kClockDivider6350 = 0xA0012;  // 2 bytes
constexpr uint32_t kReferenceClock = 0xA0100;    // double, Hz
constexpr uint32_t kClockOut = 0xA0108;          // double, Hz
constexpr uint32_t kLineRate = 0xA0110;          // double, Hz
constexpr uint32_t kCalibrationImage = 0xA0400;  // 4096 bytes in board flash
constexpr uint32_t kAdcMemory = 0x200000;        // ADC sample frames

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

// Transceiver configurations: factor t(n) for n = 4..59 (0: no
// configuration). Configuration n offers the line rates 24 t(n) R and
// 48 t(n) R for a reference clock R.
constexpr int kFirstTransceiverConfig = 4;
constexpr int kLastTransceiverConfig = 59;
constexpr double kTransceiverFactors[kLastTransceiverConfig + 1] = {
    0, 0, 0, 0,
    8.378200465, 8.079866865, 7.735552779, 7.480534459, 7.241793915, 7.017820898,  // 4..9
    6.858728353, 0, 0, 6.376848901, 6.245216703, 6.118910444,                      // 10..15
    5.997609036, 5.881051315, 5.805787914, 5.696473934, 5.625857752, 5.523153207,  // 16..21
    5.456742554, 5.391909968, 5.328601044, 5.266760443, 5.20633877, 5.147287682,   // 22..27
    5.089561085, 5.03311497, 5.00535895, 4.950754979, 4.89732955, 4.8710469,       // 28..33
    4.819315211, 4.793861786, 4.743754512, 4.719090333, 4.694681289, 4.670523433,  // 34..39
    4.646612127, 4.599518919, 4.576328109, 4.553369947, 4.530641028, 4.530640266,  // 40..45
    0, 0, 4.463794899, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           // 46..59
};
constexpr int kRateMultiplierLow = 24;
constexpr int kRateMultiplierHigh = 48;
constexpr double kLowestLineRate = 25e9;
constexpr double kHighestLineRate = 65e9;

// Clock-mode codes of register 0x1404 (base boards). Monitor mode by
// divider: 2 -> 4, 4 -> 5, 8 -> 0, any other -> 3.
constexpr uint16_t kClockCodePllOut = 6;
constexpr uint16_t kClockCodeSourceOutInternal = 2;
constexpr uint16_t kClockCodeSourceOutExternal = 1;
inline uint16_t MonitorClockCode(int divider) {
    switch (divider) {
        case 2: return 4;
        case 4: return 5;
        case 8: return 0;
        default: return 3;
    }
}
// Clock-mode codes of register 0xA0010 (QX6350), indexed by mode 0, 1, 2.
constexpr uint16_t kClockCodes6350[3] = {0, 2, 3};

// Calibration image at 0xA0400: 40 records of 96 bytes, record index
// 5 x channel + mode (channels 0..7, modes 0..4); in each record 7 doubles
// (host order), the tap count (16-bit), 6 bytes 0xFF, 8 taps (signed
// 16-bit), 16 bytes 0xFF. Then 0xFF up to the mode byte, the date and the
// 64-bit sum (big-endian) of bytes 0..0xFF7.
constexpr int kCalImageBytes = 4096;
constexpr int kCalRecordBytes = 96;
constexpr int kCalChannels = 8;
constexpr int kCalModes = 5;
constexpr int kCalCoefficients = 7;
constexpr int kCalTaps = 8;
constexpr int kCalCountOffset = 56;
constexpr int kCalTapsOffset = 64;
constexpr int kCalModeByte = 0xFEF;
constexpr int kCalDateOffset = 0xFF0;  // year (16-bit), month, day, hour, minute, second, DST flag
constexpr int kCalSumOffset = 0xFF8;

// ADC capture: frames of 964 bytes, of which the first 961 carry 240 samples
// of each of four rows.
constexpr int kAdcFrameBytes = 964;
constexpr int kAdcFrameUsedBytes = 961;
constexpr int kAdcSamplesPerFrame = 240;
constexpr int kAdcRows = 4;
constexpr int kAdcMaxSamples = 122640;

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
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
// One-register payloads: a 16-bit word, a {0, flag} pair, a double.
inline std::vector<uint8_t> WordPayload(uint32_t v) {
    std::vector<uint8_t> out;
    Put16(out, v & 0xFFFF);
    return out;
}
inline std::vector<uint8_t> FlagPayload(bool flag) {
    std::vector<uint8_t> out;
    PutFlag(out, flag);
    return out;
}
inline std::vector<uint8_t> DoublePayload(double v) {
    std::vector<uint8_t> out;
    PutDouble(out, v);
    return out;
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t GetSigned16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }
inline double GetDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace AWGRegisters
