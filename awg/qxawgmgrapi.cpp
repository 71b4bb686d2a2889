// qxawgmgr_*: instances, connection and the settings frames. Each frame tests
// the handle and its own arguments, then calls one operation of the board
// object through its virtual table and returns that code.

#include "awg/AWGManagerInstance.h"
#include "awg/AWGRegisterMap.h"

#include <clocale>
#include <cstddef>
#include <cstring>
#include <new>

using AWGManager::Guarded;
using AWGManager::kFailure;
using AWGManager::kInvalidArgument;
using AWGManager::kNullInstance;
using AWGManager::kSuccess;

// The records keep the layouts C hosts compile against.
static_assert(sizeof(QXAWGManagerVersion) == 12, "version record");
// The size is checked as well as the offsets, since a longer last field would move no offset but
// would make qxawgmgr_getInfo write past a record the host allocated.
static_assert(sizeof(AWGInfoRecord) == 104, "AWGInfoRecord size");
// The three network texts take 16 bytes each (17, 33, 49, 65) and the MAC text 18 (65 to 83),
// which is 17 characters and the NUL.
static_assert(offsetof(AWGInfoRecord, hardwareRevision) == 2 && offsetof(AWGInfoRecord, firmwareVersion) == 5 &&
                  offsetof(AWGInfoRecord, ipAddress) == 17 && offsetof(AWGInfoRecord, subnetMask) == 33 &&
                  offsetof(AWGInfoRecord, gateway) == 49 && offsetof(AWGInfoRecord, macAddress) == 65 &&
                  offsetof(AWGInfoRecord, serialNumber) == 83,
              "AWGInfoRecord offsets");
// Three fields of 16 bytes with no gap. qxawgmgr_setNetworkConfiguration uses the size of the
// first field for all three, so they have to stay equal.
static_assert(sizeof(AWGNetworkRecord) == 48 && offsetof(AWGNetworkRecord, subnetMask) == 16 &&
                  offsetof(AWGNetworkRecord, gateway) == 32,
              "AWGNetworkRecord layout");
// qxawgmgr_getActiveConfig copies by byte position and depends on these numbers: reserved is byte
// 1, and the last field copied starts at 328. The taps are 4 channels of 7 values with 4 bytes
// each, 112 bytes, which leads from 216 to 328.
static_assert(offsetof(AWGConfigRecord, reserved) == 1 && offsetof(AWGConfigRecord, sampleRate) == 8 &&
                  offsetof(AWGConfigRecord, lineRate) == 16 && offsetof(AWGConfigRecord, referenceClock) == 24 &&
                  offsetof(AWGConfigRecord, clockOut) == 32 && offsetof(AWGConfigRecord, osr) == 40 &&
                  offsetof(AWGConfigRecord, clockMode) == 44 && offsetof(AWGConfigRecord, channelEnabled) == 48 &&
                  offsetof(AWGConfigRecord, waveformLength) == 56 && offsetof(AWGConfigRecord, amplitudeScale) == 88 &&
                  offsetof(AWGConfigRecord, dataMode) == 96 && offsetof(AWGConfigRecord, signalModulation) == 112 &&
                  offsetof(AWGConfigRecord, prbsPattern) == 128 && offsetof(AWGConfigRecord, txPolarity) == 144 &&
                  offsetof(AWGConfigRecord, filterAmplitude) == 152 && offsetof(AWGConfigRecord, laneSkew) == 184 &&
                  offsetof(AWGConfigRecord, lowFilterTaps) == 216 && offsetof(AWGConfigRecord, clockSource) == 328,
              "AWGConfigRecord offsets");
// Only these two offsets are tied to the driver's record. The values are still copied field by
// field, because units and the clock mode differ between the two.
static_assert(offsetof(AWGConfigurationSettings, clockSource) == offsetof(AWGConfigRecord, clockSource) &&
                  offsetof(AWGConfigurationSettings, lowFilterTaps) == offsetof(AWGConfigRecord, lowFilterTaps),
              "AWGConfigRecord follows the driver's configuration record");
static_assert(sizeof(AWGWaveformRecord) == 67232 && offsetof(AWGWaveformRecord, count) == 67200 &&
                  offsetof(AWGWaveformRecord, lineRate) == 67208 && offsetof(AWGWaveformRecord, osr) == 67216 &&
                  offsetof(AWGWaveformRecord, frequency) == 67224,
              "AWGWaveformRecord layout");
// The generators take this record by value, so its size and layout are part of the calling
// convention and not only of the memory format.
static_assert(sizeof(AWGWaveformSettings) == 48 && offsetof(AWGWaveformSettings, osr) == 8 &&
                  offsetof(AWGWaveformSettings, frequency) == 16 && offsetof(AWGWaveformSettings, amplitude) == 24 &&
                  offsetof(AWGWaveformSettings, phase) == 32 && offsetof(AWGWaveformSettings, keepLineRate) == 40,
              "AWGWaveformSettings layout");
// The 15 filter taps of 4 bytes fill bytes 4 to 63, which puts noiseEnable at 64. The path begins
// at the odd offset 165, directly behind its flag, and has at most 255 bytes before portOrder at
// 420.
static_assert(sizeof(AWGPRBSAdvancedSettings) == 424 && offsetof(AWGPRBSAdvancedSettings, firTaps) == 4 &&
                  offsetof(AWGPRBSAdvancedSettings, noiseEnable) == 64 &&
                  offsetof(AWGPRBSAdvancedSettings, noiseSigma) == 72 &&
                  offsetof(AWGPRBSAdvancedSettings, randomJitterEnable) == 80 &&
                  offsetof(AWGPRBSAdvancedSettings, randomJitter) == 88 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter1Enable) == 96 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter2Enable) == 97 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter1Amplitude) == 104 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter2Amplitude) == 112 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter1Frequency) == 120 &&
                  offsetof(AWGPRBSAdvancedSettings, sinusoidalJitter2Frequency) == 124 &&
                  offsetof(AWGPRBSAdvancedSettings, reserved) == 128 &&
                  offsetof(AWGPRBSAdvancedSettings, bandwidth) == 136 &&
                  offsetof(AWGPRBSAdvancedSettings, interferenceEnable) == 144 &&
                  offsetof(AWGPRBSAdvancedSettings, interferenceAmplitude) == 152 &&
                  offsetof(AWGPRBSAdvancedSettings, interferenceFrequency) == 160 &&
                  offsetof(AWGPRBSAdvancedSettings, sparamEnable) == 164 &&
                  offsetof(AWGPRBSAdvancedSettings, sparamFile) == 165 &&
                  offsetof(AWGPRBSAdvancedSettings, portOrder) == 420,
              "AWGPRBSAdvancedSettings layout");
// The 20 bytes in front of valid hold a date such as "2000-01-31 12:00:00": 19 characters and the
// NUL. The odd total of 21 means there is no padding behind valid.
static_assert(sizeof(AWGCalibrationInfo) == 21 && offsetof(AWGCalibrationInfo, valid) == 20,
              "AWGCalibrationInfo layout");

namespace {

// Both limits are themselves allowed: qxawgmgr_setScalingLevel accepts 40 and 100 and refuses 39
// and 101.
constexpr int kLowestScalingLevel = 40;
constexpr int kHighestScalingLevel = 100;

// The C interface packs mode and divider into one code, the driver wants them apart. The divider
// is filled in for every mode, with 1 where no division is chosen.
struct ClockModeChoice {
    AWGHARDWARE_CLOCKMODE mode;
    int divider;
};

// C clock-mode code -> driver mode and divider.
ClockModeChoice ClockModeOfCode(int code) {
    // Never fails: code 2 and every unknown code reach the default and become the monitor with
    // divider 1. For the codes 0 to 5, CodeOfClockMode gives the same code back, for example 4 to
    // divider 4 to 4.
    switch (code) {
        case 0: return {AWGHARDWARE_CLOCKMODE_PLL_OUT, 1};
        case 1: return {AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT, 1};
        case 3: return {AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 2};
        case 4: return {AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 4};
        case 5: return {AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 8};
        default: return {AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 1};
    }
}

// Driver mode and divider -> C clock-mode code.
int32_t CodeOfClockMode(int mode, int divider) {
    // The first two modes are settled before the divider is looked at, so a leftover divider of 8
    // cannot turn PLL out into code 5.
    if (mode == AWGHARDWARE_CLOCKMODE_PLL_OUT) return 0;
    if (mode == AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT) return 1;
    // Every remaining mode value is treated as the monitor, and a divider other than 2, 4 or 8
    // gives code 2, the undivided one.
    switch (divider) {
        case 2: return 3;
        case 4: return 4;
        case 8: return 5;
        default: return 2;
    }
}

// MHz when positive, otherwise the undefined marker as it is.
double ClockMHz(double hz) { return hz > 0 ? hz * 1e-6 : hz; }

// Taking the arrays by reference gives both sizes at compile time, so a pointer cannot be passed
// by mistake. The text is cut to N-1 characters and the source is not read past its end even
// without a NUL. With N = 3, "1.2" is stored as "1.".
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
    size_t n = 0;
    while (n < M && n + 1 < N && from[n] != '\0') ++n;
    // The loop leaves n at N-1 or less, so the memset that follows writes at least one zero. It
    // ends the text and also clears what an earlier call left behind it.
    std::memcpy(to, from, n);
    std::memset(to + n, 0, N - n);
}

// Runs work(board) for a handle already known to be live: 1 when the handle
// lost its board object, otherwise the work's code; no exception escapes.
template <typename Work>
int OnBoard(AWGManagerInstance* instance, Work&& work) noexcept {
    // The pointer is read at the time of the call and not kept, because qxawgmgr_connect replaces
    // the board object of a live handle.
    return Guarded([&] { return instance->board == nullptr ? kFailure : work(*instance->board); });
}

// The same for the frames that take a channel: 4 outside 1..4 first.
template <typename Work>
int OnChannel(AWGManagerInstance* instance, int channel, Work&& work) noexcept {
    // Comes before the board test, so a bad channel is reported as kInvalidArgument even when the
    // handle has no board.
    if (!AWGRegisters::ValidChannel(channel)) return kInvalidArgument;
    return OnBoard(instance, work);
}

// Both for any handle: 5 for one that is not live.
template <typename Work>
int WithBoard(AWGManagerInstance* instance, Work&& work) noexcept {
    // Must come first: OnBoard reads instance->board, which would touch freed memory for a
    // destroyed handle.
    if (!AWGManager::Live(instance)) return kNullInstance;
    return OnBoard(instance, work);
}

// For setters with nothing of their own to test. Frames with further arguments call Live and
// OnChannel separately and put their tests in between, which keeps the order handle, argument,
// channel, board.
template <typename Work>
int WithChannel(AWGManagerInstance* instance, int channel, Work&& work) noexcept {
    if (!AWGManager::Live(instance)) return kNullInstance;
    return OnChannel(instance, channel, work);
}

// Releases the driver (and with it its communication handle) and the builder, then the record.
void Free(AWGManagerInstance* instance) {
    // Deleting null does nothing, so this also serves a record whose construction stopped halfway.
    delete instance->board;
    delete instance->builder;
    delete instance;
}

}  // namespace

extern "C" {

// Needs no handle, so a host can ask for it before creating an instance.
QXAWGManagerVersion qxawgmgr_APIVersion(void) { return QXAWGManagerVersion{1, 4, 1}; }

// The caller owns the handle and gives it back through qxawgmgr_destroyInstance. Null is returned
// for every failure, with everything built so far released.
AWGManagerInstance* qxawgmgr_createInstance(void) {
    std::setlocale(LC_ALL, "en-US");  // kept as it is where no such locale exists
    // If a constructor below throws, Free runs on the unfinished record, so both pointers have to
    // be null from here until they are assigned.
    AWGManagerInstance* instance = new (std::nothrow) AWGManagerInstance();
    if (instance == nullptr) return nullptr;
    try {
        // A plain base object stands in until qxawgmgr_connect puts the detected board in its
        // place, so the frames have an object to call before any connection.
        instance->board = new AWGHardware_API();
        instance->builder = new WaveformBuilder();
    } catch (...) {
        Free(instance);
        return nullptr;
    }
    // Registration comes last, so Live can accept only a finished record. When it fails the handle
    // would be refused everywhere, so it is released instead of returned.
    if (!AWGManager::Instances::Instance().Add(instance)) {
        Free(instance);
        return nullptr;
    }
    return instance;
}

// Remove both tests the handle and takes it out of the registry, and only a true result leads to
// Free. The pointer is thus looked up before anything behind it is read, and a second destroy of
// the same handle frees nothing.
void qxawgmgr_destroyInstance(AWGManagerInstance* instance) {
    // Null, destroyed and never-created handles are ignored.
    if (AWGManager::Instances::Instance().Remove(instance)) Free(instance);
}

// Replaces the board object instead of reconnecting the old one. The old connection and whatever
// the old object held are gone even when the new address cannot be reached.
int qxawgmgr_connect(AWGManagerInstance* instance, const char* address) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (address == nullptr) return kInvalidArgument;
    const int r = Guarded([&] {
        // Null is possible here: an earlier connect may have ended without memory for any board
        // object.
        if (instance->board != nullptr) {
            instance->board->Disconnect();
            delete instance->board;
            // Cleared before detection starts. If DetectDevice fails or throws, the handle would
            // otherwise keep a deleted pointer, and the null test below would take it for a usable
            // board.
            instance->board = nullptr;
        }
        return AWGHardware_API::DetectDevice(address, instance->board);
    });
    // Reached when detection produced no object. A fresh base object takes the place of the old
    // one, so later calls still reach a board and get its own codes.
    if (instance->board == nullptr) {
        // Without memory for even the base object the handle keeps none and
        // reports failures until a later connect succeeds.
        try {
            instance->board = new AWGHardware_API();
        } catch (...) {
        }
        // A success code without a board object is turned into kFailure; any other code goes back
        // unchanged, even though the handle now has a base object again.
        return r == kSuccess ? kFailure : r;
    }
    return r;
}

// Keeps the board object, unlike qxawgmgr_connect, so later calls still go to it and the handle
// needs no rebuilding.
int qxawgmgr_disconnect(AWGManagerInstance* instance) {
    return WithBoard(instance, [](AWGHardware_API& b) { return b.Disconnect(); });
}

// The record is written on failure too, then with model 0 and cleared texts. Only a dead handle or
// a null record leaves it untouched.
int qxawgmgr_getInfo(AWGManagerInstance* instance, AWGInfoRecord* info) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (info == nullptr) return kInvalidArgument;
    AWGBoardInfo board{};
    const int r = OnBoard(instance, [&](AWGHardware_API& b) { return b.GetBoardInfo(&board); });
    // A call that fails midway may have filled some fields. Starting again from zero keeps
    // half-read board data out of the caller's record.
    if (r != kSuccess) board = AWGBoardInfo{};
    // The C record has two bytes for the model, as hardwareRevision starts at offset 2, so the
    // number is narrowed to 16 bits.
    info->modelId = static_cast<int16_t>(board.modelId);
    CopyText(info->hardwareRevision, board.hardwareRevision);
    CopyText(info->firmwareVersion, board.firmwareVersion);
    CopyText(info->ipAddress, board.ipAddress);
    CopyText(info->subnetMask, board.subnetMask);
    CopyText(info->gateway, board.gateway);
    CopyText(info->macAddress, board.macAddress);
    CopyText(info->serialNumber, board.serialNumber);
    return r;
}

// The settings are converted and copied out whatever the code is. Unlike qxawgmgr_getInfo, nothing
// is reset after a failure, so the caller gets what the driver had filled in, with zeros
// elsewhere, and has to look at the code first.
int qxawgmgr_getActiveConfig(AWGManagerInstance* instance, AWGConfigRecord* config) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (config == nullptr) return kInvalidArgument;
    AWGConfigurationSettings s{};
    const int r = OnBoard(instance, [&](AWGHardware_API& b) { return b.GetActiveConfig(&s, true); });
    // Built in a local record first, since only part of its bytes may go to the caller.
    AWGConfigRecord out{};
    out.rateSet = s.rateSet;
    // Rates are reported in GHz and clocks in MHz: a line rate of 2.5e10 becomes 25 and a
    // reference clock of 1e8 becomes 100.
    out.sampleRate = s.sampleRate * 1e-9;
    out.lineRate = s.lineRate * 1e-9;
    out.referenceClock = s.referenceClock * 1e-6;
    // Not scaled directly, because a marker of -1 would become -0.000001. A real clock of 1.5625e8
    // Hz gives 156.25.
    out.clockOut = ClockMHz(s.clockOut);
    out.osr = s.osr;
    // Folds two driver fields into one code that qxawgmgr_setClockMode understands: the monitor
    // with divider 8 is reported as 5, and setting 5 selects that pair again.
    out.clockMode = CodeOfClockMode(s.clockMode, s.clockDivider);
    // The arrays are indexed 0 to 3, while the setters number the channels 1 to 4.
    for (int i = 0; i < 4; ++i) {
        out.channelEnabled[i] = s.channelEnabled[i];
        out.waveformLength[i] = s.waveformLength[i];
        out.amplitudeScale[i] = s.amplitudeScale[i];
        out.dataMode[i] = s.dataMode[i];
        out.signalModulation[i] = s.signalModulation[i];
        out.prbsPattern[i] = s.prbsPattern[i];
        out.txPolarity[i] = s.txPolarity[i];
        out.filterAmplitude[i] = s.filterAmplitude[i];
        out.laneSkew[i] = s.laneSkew[i];
        for (int t = 0; t < 7; ++t) out.lowFilterTaps[i][t] = s.lowFilterTaps[i][t];
    }
    out.clockSource = s.clockSource;
    // Bytes 0..331 except byte 1.
    constexpr size_t kEnd = offsetof(AWGConfigRecord, clockSource) + sizeof out.clockSource;
    // Access through unsigned char is allowed for any object type, so the two records can be
    // copied by byte position.
    unsigned char* to = reinterpret_cast<unsigned char*>(config);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(&out);
    // Byte 0 is rateSet. Byte 1, the reserved field, is skipped, so the caller's value there
    // survives.
    to[0] = from[0];
    // Copies 330 bytes, from 2 up to and including 331, the end of clockSource. Whatever the
    // record holds behind that stays as the caller left it.
    std::memcpy(to + 2, from + 2, kEnd - 2);
    return r;
}

// The reading is handed over as the driver gives it, with no conversion to a temperature unit.
int qxawgmgr_readTemperature(AWGManagerInstance* instance, int* raw) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (raw == nullptr) return kInvalidArgument;
    return OnBoard(instance, [&](AWGHardware_API& b) { return b.ReadTemperature(raw); });
}

int qxawgmgr_setNetworkConfiguration(AWGManagerInstance* instance, const AWGNetworkRecord* network) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (network == nullptr) return kInvalidArgument;
    // Each text must end within its field: nothing past a field is read.
    for (const char* field : {network->ipAddress, network->subnetMask, network->gateway}) {
        // The search stops at 16 bytes, so a field filled with 16 characters is refused and one
        // with 15 and a NUL passes. The size comes from the record member because field is only a
        // pointer, whose own size would be wrong here.
        if (std::memchr(field, '\0', sizeof network->ipAddress) == nullptr) return kInvalidArgument;
    }
    return OnBoard(instance, [&](AWGHardware_API& b) {
        return b.SetNetworkConfiguration(network->ipAddress, network->subnetMask, network->gateway);
    });
}

// The number is cast without a range test, so its judgement is left to SetClockSource.
int qxawgmgr_setClockSource(AWGManagerInstance* instance, int source, bool apply) {
    return WithBoard(instance, [&](AWGHardware_API& b) {
        return b.SetClockSource(static_cast<AWGHARDWARE_CLOCKSOURCE>(source), apply);
    });
}

// The code is translated first and cannot fail: an unknown mode selects the monitor with divider
// 1. The frequency stays in MHz for SetClockMode, whereas qxawgmgr_calculateClockOut has to
// convert the same quantity to Hz.
int qxawgmgr_setClockMode(AWGManagerInstance* instance, int mode, bool apply, double frequencyMHz) {
    const ClockModeChoice c = ClockModeOfCode(mode);
    return WithBoard(instance, [&](AWGHardware_API& b) { return b.SetClockMode(c.mode, c.divider, frequencyMHz, apply); });
}

// The two rates are treated differently: the line rate goes to Hz, the clock input stays in MHz as
// SetTransceiver is given it here.
int qxawgmgr_setRate(AWGManagerInstance* instance, int osr, bool force, bool apply, double lineRateGHz,
                     double clockInputMHz) {
    return WithBoard(instance, [&](AWGHardware_API& b) {
        // The driver takes the rate by address, so a local is needed. Anything it writes back is
        // dropped when the lambda ends.
        double rate = lineRateGHz * 1e9;
        return b.SetTransceiver(&rate, static_cast<AWGHARDWARE_OSR>(osr), clockInputMHz, force, true, apply, true);
    });
}

int qxawgmgr_waitForSetRate(AWGManagerInstance* instance, int timeoutMs) {
    return WithBoard(instance, [&](AWGHardware_API& b) { return b.WaitForSetTransceiver(timeoutMs); });
}

// Takes records in the form the generators fill: the rate is stored in GHz and multiplied back to
// Hz, and osr is the selector, not the factor. Bad arguments are found in the order handle,
// record, channel.
int qxawgmgr_setWaveform(AWGManagerInstance* instance, int channel, const AWGWaveformRecord* record, bool apply) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (record == nullptr) return kInvalidArgument;
    return OnChannel(instance, channel, [&](AWGHardware_API& b) {
        // A negative count becomes huge and is refused by the upload's range test.
        return b.SendAWGData(channel, record->samples, static_cast<unsigned long>(record->count),
                             record->lineRate * 1e9, static_cast<AWGHARDWARE_OSR>(record->osr), apply);
    });
}

// The number is cast straight to the driver's pattern type. It does not go through PatternLength,
// which serves only the generated PRBS waveforms.
int qxawgmgr_setPRBS(AWGManagerInstance* instance, int channel, int pattern, bool apply) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) {
        return b.SendPRBSData(channel, static_cast<AWGHARDWARE_PATTERNTYPE>(pattern), apply);
    });
}

int qxawgmgr_setEyeMode(AWGManagerInstance* instance, int channel, int modulation, bool apply) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) {
        return b.SetEyeMode(channel, static_cast<AWGHARDWARE_SIGMODULATION>(modulation), apply);
    });
}

int qxawgmgr_setTXPolarity(AWGManagerInstance* instance, int channel, bool inverted, bool apply) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetTXPolarity(channel, inverted, apply); });
}

int qxawgmgr_enableChannel(AWGManagerInstance* instance, int channel, bool enable, bool apply) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) { return b.EnableChannel(channel, enable, apply); });
}

int qxawgmgr_setScalingLevel(AWGManagerInstance* instance, int channel, int level, bool apply) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    // The level is tested before the channel, but both errors give kInvalidArgument, so the caller
    // cannot tell which one was wrong.
    if (level < kLowestScalingLevel || level > kHighestScalingLevel) return kInvalidArgument;
    return OnChannel(instance, channel,
                       [&](AWGHardware_API& b) { return b.SetAmplitudeScale(channel, level, apply); });
}

int qxawgmgr_setFilterAmplitude(AWGManagerInstance* instance, int channel, bool apply, double amplitude) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    // Written as a negated range test so that NaN is refused: each comparison with NaN is false,
    // and the test amplitude < 0 || amplitude > 100 would let it through.
    if (!(amplitude >= 0.0 && amplitude <= 100.0)) return kInvalidArgument;
    return OnChannel(instance, channel,
                       [&](AWGHardware_API& b) { return b.SetFilterAmplitude(channel, amplitude, apply); });
}

// The skew stays in picoseconds, and its range is left to the driver.
int qxawgmgr_setLaneSkew(AWGManagerInstance* instance, int channel, bool apply, double skewPs) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetLaneSkew(channel, skewPs, apply); });
}

// A plain pointer carries no length, so only null can be tested here; the caller has to supply as
// many taps as SetLowSRFilter reads.
int qxawgmgr_setLowFilter(AWGManagerInstance* instance, int channel, int* taps, bool apply) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (taps == nullptr) return kInvalidArgument;
    return OnChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetLowSRFilter(channel, taps, apply); });
}

int qxawgmgr_setHighFilter_UserDefined(AWGManagerInstance* instance, int channel, int* taps, bool apply) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (taps == nullptr) return kInvalidArgument;
    return OnChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetHighSRFilter(channel, taps, apply); });
}

// The casts to the two enum types also select the overload of SetHighSRFilter; the user-defined
// variant reaches the other one through its int pointer.
int qxawgmgr_setHighFilter_AutoGenerated(AWGManagerInstance* instance, int channel, int rolloff, int pulseShaping,
                                         bool apply) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) {
        return b.SetHighSRFilter(channel, static_cast<AWGHARDWARE_ROLLOFF>(rolloff),
                                 static_cast<AWGHARDWARE_PULSESHAPING>(pulseShaping), apply);
    });
}

int qxawgmgr_setInnerEye(AWGManagerInstance* instance, int channel, int level, bool apply) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    // Both ends are allowed, so 0 and 100 pass while -1 and 101 are refused before the driver is
    // called.
    if (level < 0 || level > 100) return kInvalidArgument;
    return OnChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetInnerEye(channel, level, apply); });
}

// No range test here; qxawgmgr_getAmplitudeLimits is the call that asks the driver for a channel's
// limits.
int qxawgmgr_setAmplitude(AWGManagerInstance* instance, int channel, bool apply, double amplitude) {
    return WithChannel(instance, channel, [&](AWGHardware_API& b) { return b.SetAmplitude(channel, amplitude, apply); });
}

int qxawgmgr_getAmplitudeLimits(AWGManagerInstance* instance, int channel, double* minimum, double* maximum) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    // Both results are required; a caller interested in one limit still has to pass two pointers.
    if (minimum == nullptr || maximum == nullptr) return kInvalidArgument;
    return OnChannel(instance, channel,
                       [&](AWGHardware_API& b) { return b.GetCalAmpLimits(channel, minimum, maximum); });
}

int qxawgmgr_applyConfiguration(AWGManagerInstance* instance) {
    return WithBoard(instance, [](AWGHardware_API& b) { return b.ApplyConfiguration(); });
}

// The lambda supplies the code itself, so success means that the call came back. A handle without
// a board still reports kFailure through OnBoard.
int qxawgmgr_clearConfiguration(AWGManagerInstance* instance) {
    return WithBoard(instance, [](AWGHardware_API& b) {
        b.ClearConfiguration();
        return kSuccess;
    });
}

int qxawgmgr_readADCData(AWGManagerInstance* instance, int count, double* time, double* data) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (time == nullptr || data == nullptr) return kInvalidArgument;
    // Refuses 0 and negative counts as well as those above the limit, so the driver is asked for
    // at least one sample. The same count applies to both arrays.
    if (count < 1 || count > AWGRegisters::kAdcMaxSamples) return kInvalidArgument;
    return OnBoard(instance, [&](AWGHardware_API& b) { return b.ReadADCData(count, time, data); });
}

int qxawgmgr_setPowerSavingMode(AWGManagerInstance* instance, bool saving) {
    return WithBoard(instance, [&](AWGHardware_API& b) { return b.SetPowerSavingMode(saving); });
}

int qxawgmgr_waitForConfiguration(AWGManagerInstance* instance, int timeoutMs) {
    return WithBoard(instance, [&](AWGHardware_API& b) { return b.WaitForConfiguration(timeoutMs); });
}

// Works without a live handle, even with null, because it calls a static function and touches no
// board. It returns the clock itself and not a status code, which is why it has its own try block
// in place of Guarded.
double qxawgmgr_calculateClockOut(AWGManagerInstance* /*instance*/, int osr, int mode, int source, double lineRateGHz,
                                  double clockInputMHz, double frequencyMHz) {
    const ClockModeChoice c = ClockModeOfCode(mode);
    try {
        // All three inputs go to Hz (25 GHz becomes 2.5e10, 100 MHz becomes 1e8) and the result
        // comes back in MHz. A result of zero or less is passed through unscaled.
        return ClockMHz(AWGHardware_API::CalculateClockValue(
            lineRateGHz * 1e9, static_cast<AWGHARDWARE_OSR>(osr), c.mode, static_cast<AWGHARDWARE_CLOCKSOURCE>(source),
            c.divider, clockInputMHz * 1e6, frequencyMHz * 1e6));
    } catch (...) {
        // A clock is positive, so a negative value cannot be mistaken for a computed one.
        return -1;
    }
}

}  // extern "C"
