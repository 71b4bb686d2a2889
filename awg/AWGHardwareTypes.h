#pragma once
// Enumerations and records of the waveform-generator board driver.

#include <cstdint>

// Oversampling selector: 0 low (sample rate = line rate), 1 high (1.5 x line rate).
enum AWGHARDWARE_OSR : int { AWGHARDWARE_OSR_LOW = 0, AWGHARDWARE_OSR_HIGH = 1 };

// Clock source; each value is a bit index into clockSourceCaps.
enum AWGHARDWARE_CLOCKSOURCE : int {
    AWGHARDWARE_CLOCKSOURCE_EXTERNAL = 0,
    AWGHARDWARE_CLOCKSOURCE_INTERNAL = 1,
    AWGHARDWARE_CLOCKSOURCE_EXTERNAL_THRU_PLL = 2,
};

// Signal on the clock output; each value is a bit index into clockModeCaps.
enum AWGHARDWARE_CLOCKMODE : int {
    AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER = 0,
    AWGHARDWARE_CLOCKMODE_PLL_OUT = 1,
    AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT = 2,
};

// Signal modulation of a channel (1 is NRZ).
enum AWGHARDWARE_SIGMODULATION : int { AWGHARDWARE_SIGMODULATION_PAM4 = 0, AWGHARDWARE_SIGMODULATION_NRZ = 1 };

// Built-in PRBS pattern of a channel.
enum AWGHARDWARE_PATTERNTYPE : int {
    AWGHARDWARE_PATTERNTYPE_PRBS7 = 0,
    AWGHARDWARE_PATTERNTYPE_PRBS9 = 1,
    AWGHARDWARE_PATTERNTYPE_PRBS11 = 2,
};

// Roll-off factor of the board-generated high-rate filter. The driver passes
// the code to the board unchanged.
enum AWGHARDWARE_ROLLOFF : int {
    AWGHARDWARE_ROLLOFF_0_1 = 0,
    AWGHARDWARE_ROLLOFF_0_2 = 1,
    AWGHARDWARE_ROLLOFF_0_3 = 2,
    AWGHARDWARE_ROLLOFF_0_4 = 3,
    AWGHARDWARE_ROLLOFF_0_5 = 4,
    AWGHARDWARE_ROLLOFF_0_6 = 5,
    AWGHARDWARE_ROLLOFF_0_7 = 6,
    AWGHARDWARE_ROLLOFF_0_8 = 7,
    AWGHARDWARE_ROLLOFF_0_9 = 8,
    AWGHARDWARE_ROLLOFF_1_0 = 9,
};

// Pulse shape of the board-generated high-rate filter, passed through as well.
enum AWGHARDWARE_PULSESHAPING : int {
    AWGHARDWARE_PULSESHAPING_RAISED_COSINE = 0,
    AWGHARDWARE_PULSESHAPING_ROOT_RAISED_COSINE = 1,
    AWGHARDWARE_PULSESHAPING_GAUSSIAN = 2,
    AWGHARDWARE_PULSESHAPING_RECTANGULAR = 3,
};

// Calibration mode; modes 0 and 2 are selected by the line rate.
enum AWGHARDWARE_CALMODE : int {
    AWGHARDWARE_CALMODE_0 = 0,
    AWGHARDWARE_CALMODE_1 = 1,
    AWGHARDWARE_CALMODE_2 = 2,
    AWGHARDWARE_CALMODE_3 = 3,
    AWGHARDWARE_CALMODE_4 = 4,
};

// Mirror of the board's settings. Per-channel arrays: index 0 is channel 1.
// Plain record (352 bytes), copied as a whole.
struct AWGConfigurationSettings {
    bool rateSet;              // 0xA000C non-zero
    bool powerSaving;          // 0xA0000 equal to 0
    double sampleRate;         // Hz
    double lineRate;           // Hz
    double referenceClock;     // Hz
    double clockOut;           // Hz
    int32_t osr;               // AWGHARDWARE_OSR
    int32_t clockMode;         // AWGHARDWARE_CLOCKMODE
    bool channelEnabled[4];
    int64_t waveformLength[4];
    int16_t amplitudeScale[4];
    int32_t dataMode[4];       // 0 waveform memory, 1 PRBS
    int32_t signalModulation[4];
    int32_t prbsPattern[4];
    bool txPolarity[4];
    double filterAmplitude[4];  // percent
    double laneSkew[4];         // picoseconds
    int32_t lowFilterTaps[4][7];
    int32_t clockSource;        // AWGHARDWARE_CLOCKSOURCE
    double clockSourceFrequency;  // Hz, kept by the driver
    int32_t clockDivider;
};

// Board identity and network settings; every text NUL-terminated.
struct AWGBoardInfo {
    uint16_t modelId;
    char hardwareRevision[8];
    char firmwareVersion[8];
    char ipAddress[16];
    char subnetMask[16];
    char gateway[16];
    char macAddress[18];
    char serialNumber[21];
    char modelName[16];
};

// The three capability words of a board model (packed as bits 0-15, 16-31
// and 32-47 of a 64-bit value when returned).
struct AWGFwOptions {
    uint16_t clockSourceCaps;
    uint16_t clockModeCaps;
    uint16_t optionCaps;
};
