// Per-channel settings, sample-rate filters, run state and temperature.

#include "awg/AWGHardware_API.h"
#include "awg/AWGRegisterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace AWGRegisters;

namespace {

// Turns channel settings into register words and stages them on the channel's page; ApplyIf then
// decides whether they go out now or wait for a later apply. Arguments are checked before anything
// is staged, so a refused call leaves the staging untouched. Several setters also mirror the value
// in pendingConfig, which other calculations read: the skew needs the line rate, the amplitude
// calibration needs scale and modulation. LoadFW and ReadTemperature work differently and talk to
// the board at once.
constexpr int kLowTaps = 7;
constexpr int kLowTapLimit = 168;
constexpr int kHighTaps = 60;
constexpr int kHighTapLimit = 127;
constexpr double kSkewLimitUi = 5.0;

std::vector<uint8_t> Word(uint32_t v) {
    std::vector<uint8_t> out;
    // Keeps the low 16 bits, which gives negative codes their two's complement form: -37 becomes
    // 0xFFDB.
    Put16(out, v & 0xFFFF);
    return out;
}

std::vector<uint8_t> Flag(bool on) {
    std::vector<uint8_t> out;
    PutFlag(out, on);
    return out;
}

}  // namespace

int AWGHardware_API::EnableChannel(int channel, bool enable, bool apply) {
    if (!ValidChannel(channel)) return 4;
    StageBlock(ChannelPage(channel) + kEnable, Flag(enable));
    // Channels are numbered from 1, the pendingConfig arrays from 0.
    pendingConfig.channelEnabled[channel - 1] = enable;
    return ApplyIf(apply);
}

int AWGHardware_API::SetTXPolarity(int channel, bool inverted, bool apply) {
    if (!ValidChannel(channel)) return 4;
    StageBlock(ChannelPage(channel) + kPolarity, Flag(inverted));
    pendingConfig.txPolarity[channel - 1] = inverted;
    return ApplyIf(apply);
}

int AWGHardware_API::SetAmplitudeScale(int channel, int level, bool apply) {
    if (!ValidChannel(channel)) return 4;
    // The register holds level - 37 as a signed 16-bit value.
    const long long code = SaturatingRound(static_cast<double>(level) - kAmplitudeScaleOffset, -32768,
                                           32767 - kAmplitudeScaleOffset);
    StageBlock(ChannelPage(channel) + kAmplitudeScale, Word(static_cast<uint32_t>(code)));
    // Stores the level that was really coded, after saturation. The upper bound leaves room for
    // adding the offset back: level 40000 is coded as 32730 and remembered as 32767, which still
    // fits int16_t.
    pendingConfig.amplitudeScale[channel - 1] = static_cast<int16_t>(code + kAmplitudeScaleOffset);
    return ApplyIf(apply);
}

int AWGHardware_API::SetEyeMode(int channel, AWGHARDWARE_SIGMODULATION modulation, bool apply) {
    if (!ValidChannel(channel)) return 4;
    StageBlock(ChannelPage(channel) + kSignalModulation, Word(static_cast<uint32_t>(modulation)));
    // CalculateTaps reads this to decide whether a seven-tap calibration record may be used.
    pendingConfig.signalModulation[channel - 1] = modulation;
    return ApplyIf(apply);
}

int AWGHardware_API::SetInnerEye(int channel, int levelPercent, bool apply) {
    if (!ValidChannel(channel)) return 4;
    // The scale runs backwards: 100 percent gives 0, 60 gives 102 and 0 gives 255. Percentages
    // outside 0 to 100 saturate at the nearer end.
    const long long b = SaturatingRound((1.0 - levelPercent / 100.0) * 255.0, 0, 255);
    std::vector<uint8_t> payload = {0, static_cast<uint8_t>(b)};
    StageBlock(ChannelPage(channel) + kInnerEye, payload);
    return ApplyIf(apply);
}

int AWGHardware_API::SetFilterAmplitude(int channel, double percent, bool apply) {
    if (!ValidChannel(channel) || !std::isfinite(percent)) return 4;
    const uint32_t p = ChannelPage(channel);
    // The two words are complementary shares of 65535. At 20 percent the low word is 52428 and the
    // high word 13107; percentages outside 0 to 100 saturate.
    StageBlock(p + kFilterAmplitudeLow,
               Word(static_cast<uint32_t>(SaturatingRound((1.0 - percent / 100.0) * 65535.0, 0, 65535))));
    StageBlock(p + kFilterAmplitudeHigh,
               Word(static_cast<uint32_t>(SaturatingRound(percent / 100.0 * 65535.0, 0, 65535))));
    return ApplyIf(apply);
}

int AWGHardware_API::SetLaneSkew(int channel, double skewPs, bool apply) {
    if (!ValidChannel(channel) || !std::isfinite(skewPs)) return 4;
    const double rate = pendingConfig.lineRate;
    if (!std::isfinite(rate) || rate == 0) return 1;
    // Picoseconds per unit interval at the pending line rate, so the rate has to be set before the
    // skew. At 50e9 one interval is 20 ps, and a skew of 10 ps is 0.5 UI, coded as 256 and 96.
    const double ui = 1e12 / rate;
    const double s = skewPs / ui;
    if (s < -kSkewLimitUi || s > kSkewLimitUi) return 4;
    const uint32_t p = ChannelPage(channel);
    // Both encodings, for low OSR (1/512 UI) and high OSR (1/192 UI).
    StageBlock(p + kSkewLow, Word(static_cast<uint32_t>(SaturatingRound(s * 512.0, -32768, 32767))));
    StageBlock(p + kSkewHigh, Word(static_cast<uint32_t>(SaturatingRound(s * 192.0, -32768, 32767))));
    return ApplyIf(apply);
}

int AWGHardware_API::SendPRBSData(int channel, AWGHARDWARE_PATTERNTYPE pattern, bool apply) {
    if (!ValidChannel(channel)) return 4;
    const uint32_t p = ChannelPage(channel);
    StageBlock(p + kPrbsPattern, Word(static_cast<uint32_t>(pattern)));
    StageBlock(p + kDataSource, Flag(true));
    // Channels 1 and 3, and 2 and 4, share their pattern.
    const int partner = channel <= 2 ? channel + 2 : channel - 2;
    const uint32_t partnerPattern = ChannelPage(partner) + kPrbsPattern;
    // The partner's pattern is staged again only if one was already waiting, so that an older
    // staged value cannot contradict the new one. Its data source and dataMode stay as they were.
    if (FindAndRemoveAddress(partnerPattern)) StageBlock(partnerPattern, Word(static_cast<uint32_t>(pattern)));
    pendingConfig.dataMode[channel - 1] = 1;
    pendingConfig.prbsPattern[channel - 1] = pattern;
    pendingConfig.prbsPattern[partner - 1] = pattern;
    return ApplyIf(apply);
}

// ---- Sample-rate filters -------------------------------------------------------

int AWGHardware_API::SetLowSRFilter(int channel, int* taps, bool apply) {
    if (!ValidChannel(channel) || taps == nullptr) return 4;
    double sum = 0;
    for (int i = 0; i < kLowTaps; ++i) {
        // All seven taps are checked before the scaling loop starts, so a refused call leaves the
        // caller's array unchanged.
        if (taps[i] < -kLowTapLimit || taps[i] > kLowTapLimit) return 4;
        sum += std::abs(taps[i]);
    }
    // The scaling is done in the caller's array, which ends up holding the values staged. Taps 10,
    // 60 and 14 with four zeros sum to 84 and become 20, 120 and 28; an all-zero set is staged as
    // zeros, avoiding a division by zero.
    std::vector<uint8_t> payload;
    for (int i = 0; i < kLowTaps; ++i) {
        // Magnitudes scaled to sum to about 168.
        if (sum != 0) taps[i] = static_cast<int>(std::round(taps[i] * static_cast<double>(kLowTapLimit) / sum));
        Put16(payload, static_cast<uint32_t>(taps[i]) & 0xFFFF);
    }
    const uint32_t p = ChannelPage(channel);
    StageBlock(p + kLowFilterTaps, payload);
    StageBlock(p + kLowFilterControl, Flag(true));
    return ApplyIf(apply);
}

int AWGHardware_API::SetHighSRFilter(int channel, int* taps, bool apply) {
    if (!ValidChannel(channel) || taps == nullptr) return 4;
    for (int i = 0; i < kHighTaps; ++i) {
        if (taps[i] < -kHighTapLimit || taps[i] > kHighTapLimit) return 4;
    }
    std::vector<uint8_t> payload;
    // Unlike the low-rate filter, these taps are staged as given, without scaling, and the array
    // is not modified.
    for (int i = 0; i < kHighTaps; ++i) Put16(payload, static_cast<uint32_t>(taps[i]) & 0xFFFF);
    const uint32_t p = ChannelPage(channel);
    StageBlock(p + kHighFilterTaps, payload);
    // False selects the explicit taps; the overload taking roll-off and shaping stages true in the
    // same register.
    StageBlock(p + kHighFilterSource, Flag(false));
    return ApplyIf(apply);
}

int AWGHardware_API::SetHighSRFilter(int channel, AWGHARDWARE_ROLLOFF rolloff, AWGHARDWARE_PULSESHAPING shaping,
                                     bool apply) {
    if (!ValidChannel(channel)) return 4;
    const uint32_t p = ChannelPage(channel);
    StageBlock(p + kHighFilterRolloff, Word(static_cast<uint32_t>(rolloff)));
    StageBlock(p + kHighFilterShaping, Word(static_cast<uint32_t>(shaping)));
    StageBlock(p + kHighFilterSource, Flag(true));
    return ApplyIf(apply);
}

// ---- Run state and temperature --------------------------------------------------

int AWGHardware_API::LoadFW(bool powerSaving) {
    BlockInfo block{static_cast<int>(kRunState), 2};
    unsigned char payload[2] = {0, static_cast<unsigned char>(powerSaving ? 0 : 1)};
    // Written directly rather than staged, so blocks waiting in the staging area are not sent by
    // this call. The flags below change only if the write succeeds.
    int r = BlockWrite(1, &block, payload);
    if (r != 0) return r;
    const auto& staged = StagedAddresses();
    const bool rateStaged = std::find(staged.begin(), staged.end(), kRateIndex) != staged.end();
    // The pending rate counts as set only if its block is still waiting to be sent. Otherwise
    // rateSet becomes false and SetTransceiver will not skip a request for the same rate.
    pendingConfig.rateSet = rateStaged;
    pendingConfig.powerSaving = rateStaged;
    appliedConfig.rateSet = false;
    appliedConfig.powerSaving = false;
    return 0;
}

int AWGHardware_API::SetPowerSavingMode(bool powerSaving) {
    AWGConfigurationSettings current = pendingConfig;
    int r = GetActiveConfig(&current, true);
    // LoadFW resets the rate flags, so it runs only when the mode differs from the current one.
    if (powerSaving && !current.powerSaving) return LoadFW(true);
    if (!powerSaving && current.powerSaving) return LoadFW(false);
    return r;
}

int AWGHardware_API::ReadTemperature(int* raw) {
    if (raw == nullptr) return 4;
    *raw = 2147483647;
    // State and both temperature words are fetched in one read. A nonzero run state selects the
    // word at byte 2, zero the word at byte 4. After a failed read the output keeps 2147483647.
    BlockInfo blocks[3] = {{static_cast<int>(kRunState), 2},
                           {static_cast<int>(kTemperatureRun), 2},
                           {static_cast<int>(kTemperatureSaving), 2}};
    uint8_t buf[6] = {};
    int r = BlockRead(3, blocks, buf);
    if (r != 0) return r;
    *raw = Get16(buf + 2 * (Get16(buf) != 0 ? 1 : 2));
    return 0;
}
