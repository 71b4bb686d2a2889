// Capture of the board's four-row ADC: start, wait, read the sample frames
// and undo their byte arrangement.

#include "awg/AWGHardware_API.h"
#include "awg/AWGRegisterMap.h"
#include "signal/WaitClock.h"

#include <chrono>
#include <cmath>
#include <new>
#include <vector>

using namespace AWGRegisters;

namespace {

constexpr auto kCaptureWait = std::chrono::microseconds(6000000);

// The 960 sample bytes of one frame (961 used bytes in), row after row:
// each 4-byte group reversed, the whole reversed, the upper half shifted up
// by one nibble and its first byte dropped.
void UnscrambleFrame(const uint8_t* frame, uint8_t* out) {
    constexpr int n = kAdcFrameUsedBytes;
    constexpr int half = n / 2;  // 480
    uint8_t a[n];
    for (int g = 0; g + 4 <= n - 1; g += 4) {
        for (int k = 0; k < 4; ++k) a[g + k] = frame[g + 3 - k];
    }
    a[n - 1] = frame[n - 1];
    uint8_t b[n];
    for (int i = 0; i < n; ++i) b[i] = a[n - 1 - i];
    uint8_t c[n];
    for (int h = 0; h < n; ++h) {
        if (h < half) {
            c[h] = b[h];
        } else {
            const uint8_t lowerNibble = h == half ? 0 : static_cast<uint8_t>(b[h - 1] >> 4);
            c[h] = static_cast<uint8_t>(((b[h] << 4) & 0xFF) | lowerNibble);
        }
    }
    for (int h = 0; h < n - 1; ++h) out[h] = h < half ? c[h] : c[h + 1];
}

}  // namespace

int AWGHardware_API::ReadADCData(int count, double* times, double* samples) {
    if (count < 1 || count > kAdcMaxSamples || times == nullptr || samples == nullptr) return 4;
    if (channelCount != kAdcRows) return 1;
    const int frames = (count + kAdcSamplesPerFrame - 1) / kAdcSamplesPerFrame;
    const int bytes = frames * kAdcFrameBytes;

    AWGConfigurationSettings record = pendingConfig;
    int r = GetActiveConfig(&record, true);
    if (r != 0) return r;
    // Samples per nanosecond. A rate read back as 0, negative, subnormal or
    // not finite gives no time axis: refused before the capture starts. The
    // last time is checked too (a tiny positive rate overflows it).
    const double perNs = record.sampleRate * 1e-9;
    if (!(perNs > 0) || !std::isfinite(perNs) || !std::isfinite((count - 1) / perNs)) return 1;
    std::vector<uint8_t> control;
    Put32(control, static_cast<uint32_t>(bytes));
    BlockInfo capture{static_cast<int>(kAdcCapture), 4};
    r = BlockWrite(1, &capture, control.data());
    if (r != 0) return r;

    WaitClock::Sleep(kCaptureWait);

    std::vector<uint8_t> memory;
    try {
        memory.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    BlockInfo block{static_cast<int>(kAdcMemory), bytes};
    r = BlockRead(1, &block, memory.data());
    if (r != 0) return r;

    for (int i = 0; i < count; ++i) times[i] = i / perNs;
    uint8_t rows[kAdcRows * kAdcSamplesPerFrame];
    for (int k = 0; k < frames; ++k) {
        UnscrambleFrame(memory.data() + static_cast<size_t>(k) * kAdcFrameBytes, rows);
        for (int row = 0; row < kAdcRows; ++row) {
            for (int j = 0; j < kAdcSamplesPerFrame && k * kAdcSamplesPerFrame + j < count; ++j) {
                samples[row * count + k * kAdcSamplesPerFrame + j] =
                    static_cast<int8_t>(rows[row * kAdcSamplesPerFrame + j]);
            }
        }
    }
    return 0;
}
