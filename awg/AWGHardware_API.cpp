#include "awg/AWGHardware_API.h"

#include "awg/AWGRegisterMap.h"
#include "signal/WaitClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

using namespace AWGRegisters;

namespace {

constexpr int kCalChannels = 8;
constexpr int kCalModes = 5;
constexpr int kCalCoefficients = 7;
constexpr int kCalTapWords = 8;
constexpr int kPollMs = 100;
constexpr int kReadBackBlocksPerChannel = 5;
constexpr int kReadBackBytesPerChannel = 36;
constexpr int kReadBackGlobalBytes = 34;

// Communication codes 0, 1, 2 (time-out), 3 become 0, 1, 3, 3; anything else 1.
int Translate(int code) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 3;
        case 3: return 3;
        default: return 1;
    }
}

void SetReadBackDefaults(AWGConfigurationSettings* s) {
    s->rateSet = false;
    s->powerSaving = false;
    s->sampleRate = 0;
    s->lineRate = 0;
    s->referenceClock = 0;
    s->clockOut = 0;
    s->osr = -1;
    s->clockMode = AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT;
    s->clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    s->clockSourceFrequency = kDefaultClockHz;
    for (int i = 0; i < kChannels; ++i) {
        s->channelEnabled[i] = false;
        s->waveformLength[i] = 0;
        s->amplitudeScale[i] = 0;
        s->dataMode[i] = -1;
        s->signalModulation[i] = -1;
        s->prbsPattern[i] = -1;
        s->txPolarity[i] = false;
        s->filterAmplitude[i] = 0;
        s->laneSkew[i] = 0;
        for (int t = 0; t < 7; ++t) s->lowFilterTaps[i][t] = 0;
    }
    // clockDivider keeps its value.
}

double OsrFactor(int osr) { return osr == 0 ? 1.0 : (osr == 1 ? 1.5 : 0.0); }

}  // namespace

AWGHardware_API::AWGHardware_API()
    : commHandle(nullptr),
      connected(false),
      pendingConfig(),
      appliedConfig(),
      channelCount(kChannels),
      calRateThreshold(35e9),
      calLoaded(false),
      calCoefficients(nullptr),
      calTapWords(nullptr),
      calLimits(nullptr),
      calDate(nullptr),
      calMode(0),
      queue(nullptr) {
    try {
        AllocateCalibration();
        queue = new StagedQueue();
    } catch (...) {
        ReleaseCalibration();
        throw;
    }
    commHandle = qxcommunication_createInstance(0, 0);
}

AWGHardware_API::AWGHardware_API(AWGHardware_API& source)
    : commHandle(source.commHandle),
      connected(source.connected),
      pendingConfig(source.pendingConfig),
      appliedConfig(source.appliedConfig),
      channelCount(source.channelCount),
      calRateThreshold(source.calRateThreshold),
      calLoaded(source.calLoaded),
      calCoefficients(source.calCoefficients),
      calTapWords(source.calTapWords),
      calLimits(source.calLimits),
      calDate(source.calDate),
      calMode(source.calMode),
      queue(source.queue) {
    source.commHandle = nullptr;
    source.calCoefficients = nullptr;
    source.calTapWords = nullptr;
    source.calLimits = nullptr;
    source.calDate = nullptr;
    source.queue = nullptr;
    source.connected = false;
}

AWGHardware_API::~AWGHardware_API() {
    qxcommunication_closeConnection(commHandle);
    qxcommunication_destroyInstance(commHandle);
    ReleaseCalibration();
    delete queue;
}

void AWGHardware_API::AllocateCalibration() {
    calCoefficients = new double**[kCalChannels]();
    calTapWords = new int**[kCalChannels]();
    calLimits = new int*[kCalChannels]();
    for (int c = 0; c < kCalChannels; ++c) {
        calCoefficients[c] = new double*[kCalModes]();
        calTapWords[c] = new int*[kCalModes]();
        for (int m = 0; m < kCalModes; ++m) {
            calCoefficients[c][m] = new double[kCalCoefficients]();
            calTapWords[c][m] = new int[kCalTapWords]();
        }
        calLimits[c] = new int[kCalModes]();
    }
    calDate = new tm();
}

// Null-safe at every level, so it also cleans up a partial allocation.
void AWGHardware_API::ReleaseCalibration() {
    for (int c = 0; c < kCalChannels; ++c) {
        if (calCoefficients != nullptr && calCoefficients[c] != nullptr) {
            for (int m = 0; m < kCalModes; ++m) delete[] calCoefficients[c][m];
            delete[] calCoefficients[c];
        }
        if (calTapWords != nullptr && calTapWords[c] != nullptr) {
            for (int m = 0; m < kCalModes; ++m) delete[] calTapWords[c][m];
            delete[] calTapWords[c];
        }
        if (calLimits != nullptr) delete[] calLimits[c];
    }
    delete[] calCoefficients;
    delete[] calTapWords;
    delete[] calLimits;
    delete calDate;
    calCoefficients = nullptr;
    calTapWords = nullptr;
    calLimits = nullptr;
    calDate = nullptr;
}

// ---- Connection and transfers ---------------------------------------------

int AWGHardware_API::Connect(const char* address) {
    qxcommunication_closeConnection(commHandle);
    if (address == nullptr) {
        connected = false;
        return 4;
    }
    std::string text(address);
    int r = Translate(qxcommunication_openConnection(commHandle, &text[0]));
    if (r != 0) {
        connected = false;
        return r;
    }
    EmptyQueue();
    connected = true;
    return 0;
}

int AWGHardware_API::Disconnect() {
    int r = Translate(qxcommunication_closeConnection(commHandle));
    if (r == 0) connected = false;
    return r;
}

bool AWGHardware_API::IsConnected() { return connected; }

int AWGHardware_API::BlockWrite(int count, BlockInfo* blocks, unsigned char* data) {
    int sequence = 0;
    return Translate(qxcommunication_blockWrite(commHandle, count, blocks, data, &sequence));
}

int AWGHardware_API::BlockRead(int count, BlockInfo* blocks, unsigned char* data) {
    int sequence = 0;
    return Translate(qxcommunication_blockRead(commHandle, count, blocks, data, &sequence));
}

// ---- Staging queue ----------------------------------------------------------

AWGHardware_API::StagedQueue& AWGHardware_API::Queue() {
    if (queue == nullptr) queue = new StagedQueue();
    return *queue;
}

const std::vector<uint32_t>& AWGHardware_API::StagedAddresses() const {
    static const std::vector<uint32_t> none;
    return queue != nullptr ? queue->stagedAddresses : none;
}

const std::vector<std::vector<uint8_t>>& AWGHardware_API::StagedPayloads() const {
    static const std::vector<std::vector<uint8_t>> none;
    return queue != nullptr ? queue->stagedPayloads : none;
}

void AWGHardware_API::EmptyQueue() {
    if (queue == nullptr) return;
    std::vector<uint32_t>().swap(queue->stagedAddresses);
    std::vector<std::vector<uint8_t>>().swap(queue->stagedPayloads);
}

void AWGHardware_API::SetBlock(int count, BlockInfo* blocks, unsigned char* data) {
    if (count <= 0 || blocks == nullptr) return;
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        FindAndRemoveAddress(static_cast<unsigned int>(blocks[i].address));
        const size_t length = blocks[i].length > 0 ? static_cast<size_t>(blocks[i].length) : 0;
        StagedQueue& q = Queue();
        q.stagedAddresses.push_back(static_cast<uint32_t>(blocks[i].address));
        if (length == 0 || data == nullptr) {
            q.stagedPayloads.emplace_back();
        } else {
            q.stagedPayloads.emplace_back(data + offset, data + offset + length);
        }
        offset += length;
    }
}

bool AWGHardware_API::FindAndRemoveAddress(unsigned int address) {
    if (queue == nullptr) return false;
    auto& a = queue->stagedAddresses;
    auto it = std::find(a.begin(), a.end(), static_cast<uint32_t>(address));
    if (it == a.end()) return false;
    const auto index = it - a.begin();
    a.erase(it);
    queue->stagedPayloads.erase(queue->stagedPayloads.begin() + index);
    return true;
}

void AWGHardware_API::StageBlock(uint32_t address, const std::vector<uint8_t>& payload) {
    StageBlocks({BlockInfo{static_cast<int>(address), static_cast<int>(payload.size())}}, payload);
}

void AWGHardware_API::StageBlocks(const std::vector<BlockInfo>& blocks, const std::vector<uint8_t>& data) {
    std::vector<BlockInfo> list(blocks);
    std::vector<uint8_t> bytes(data);
    SetBlock(static_cast<int>(list.size()), list.data(), bytes.empty() ? nullptr : bytes.data());
}

int AWGHardware_API::ApplyConfiguration() {
    if (queue == nullptr || queue->stagedAddresses.empty()) return 0;
    std::vector<BlockInfo> blocks;
    std::vector<uint8_t> data;
    try {
        blocks.reserve(queue->stagedAddresses.size());
        for (size_t i = 0; i < queue->stagedAddresses.size(); ++i) {
            const auto& payload = queue->stagedPayloads[i];
            blocks.push_back(
                BlockInfo{static_cast<int>(queue->stagedAddresses[i]), static_cast<int>(payload.size())});
            data.insert(data.end(), payload.begin(), payload.end());
        }
    } catch (const std::bad_alloc&) {
        return 1;  // nothing sent, the queue stays for a retry
    }
    int r = BlockWrite(static_cast<int>(blocks.size()), blocks.data(), data.empty() ? nullptr : data.data());
    if (r != 0) return r;
    EmptyQueue();
    AWGConfigurationSettings readBack = pendingConfig;
    r = GetActiveConfig(&readBack, true);
    if (r == 0) pendingConfig = readBack;
    appliedConfig = pendingConfig;
    return r;
}

void AWGHardware_API::ClearConfiguration() {
    EmptyQueue();
    pendingConfig = appliedConfig;
}

int AWGHardware_API::ReapplyConfiguration(bool apply) {
    std::vector<BlockInfo> blocks;
    std::vector<uint8_t> data;
    auto add = [&](uint32_t address, uint32_t value) {
        blocks.push_back(BlockInfo{static_cast<int>(address), 2});
        Put16(data, value & 0xFFFF);
    };
    const int channels = std::min<int>(channelCount, kChannels);
    for (int c = 1; c <= channels; ++c) {
        const int i = c - 1;
        const uint32_t p = ChannelPage(c);
        if (pendingConfig.dataMode[i] == 0) {
            add(p + kSampleCount, static_cast<uint32_t>(pendingConfig.waveformLength[i]));
        } else if (pendingConfig.dataMode[i] == 1) {
            add(p + kPrbsPattern, static_cast<uint32_t>(pendingConfig.prbsPattern[i]));
        }
        add(p + kPolarity, pendingConfig.txPolarity[i] ? 1 : 0);
        add(p + kAmplitudeScale, static_cast<uint32_t>(pendingConfig.amplitudeScale[i] - kAmplitudeScaleOffset));
        add(p + kEnable, pendingConfig.channelEnabled[i] ? 1 : 0);
    }
    StageBlocks(blocks, data);
    return ApplyIf(apply);
}

int AWGHardware_API::WaitForConfiguration(int timeoutMs) {
    const auto start = WaitClock::Now();
    for (;;) {
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(WaitClock::Now() - start).count();
        if (elapsedMs > timeoutMs) return 2;
        BlockInfo block{static_cast<int>(kConfigBusy), 1};
        unsigned char busy = 0;
        int r = BlockRead(1, &block, &busy);
        if (r != 0) return r;
        if (busy == 0) return 0;
        WaitClock::SleepMs(kPollMs);
    }
}

AWGFwOptions AWGHardware_API::GetFwOptions() { return AWGFwOptions{clockSourceCaps, clockModeCaps, optionCaps}; }

// ---- Configuration read-back ---------------------------------------------------

int AWGHardware_API::GetActiveConfig(AWGConfigurationSettings* settings, bool readFromBoard) {
    if (settings == nullptr) return 4;
    if (!readFromBoard) {
        *settings = pendingConfig;
        return 0;
    }
    const int channels = std::max(0, std::min<int>(channelCount, kChannels));
    // The request and its buffer have a fixed size: no allocation.
    BlockInfo blocks[4 + kReadBackBlocksPerChannel * kChannels] = {
        {static_cast<int>(kReferenceClock), 24},
        {static_cast<int>(kOsr), 6},
        {static_cast<int>(kRunState), 2},
        {static_cast<int>(kClockModeCode), 2},
    };
    int count = 4;
    for (int c = 1; c <= channels; ++c) {
        const uint32_t p = ChannelPage(c);
        blocks[count++] = {static_cast<int>(p + kSignalModulation), 8};
        blocks[count++] = {static_cast<int>(p + kPolarity), 6};
        blocks[count++] = {static_cast<int>(p + kLowFilterTaps), 14};
        blocks[count++] = {static_cast<int>(p + kFilterAmplitudeLow), 4};
        blocks[count++] = {static_cast<int>(p + kFilterAmplitudeHigh), 4};
    }
    uint8_t buf[kReadBackGlobalBytes + kReadBackBytesPerChannel * kChannels] = {};
    int r = BlockRead(count, blocks, buf);
    if (r != 0) {
        SetReadBackDefaults(settings);
        return r;
    }
    const uint8_t* b = buf;
    settings->referenceClock = GetDouble(b + 0);
    settings->clockOut = GetDouble(b + 8);
    settings->lineRate = GetDouble(b + 16);
    settings->osr = Get16(b + 24);
    settings->rateSet = Get16(b + 28) != 0;
    settings->powerSaving = Get16(b + 30) == 0;
    const double lineRate = settings->lineRate;
    const bool rateKnown = std::isfinite(lineRate) && lineRate != 0;
    const double ui = rateKnown ? 1e12 / lineRate : 0.0;
    for (int c = 1; c <= channels; ++c) {
        const int i = c - 1;
        const uint8_t* ch = b + kReadBackGlobalBytes + kReadBackBytesPerChannel * i;
        settings->signalModulation[i] = Get16(ch + 0);
        settings->waveformLength[i] = Get16(ch + 2);
        settings->prbsPattern[i] = Get16(ch + 4);
        settings->dataMode[i] = Get16(ch + 6);
        settings->txPolarity[i] = Get16(ch + 8) != 0;
        settings->amplitudeScale[i] =
            static_cast<int16_t>(std::min(32767, GetSigned16(ch + 10) + kAmplitudeScaleOffset));
        settings->channelEnabled[i] = Get16(ch + 12) != 0;
        for (int t = 0; t < 7; ++t) settings->lowFilterTaps[i][t] = GetSigned16(ch + 14 + 2 * t);
        if (settings->osr == 0) {
            settings->filterAmplitude[i] = (1.0 - Get16(ch + 28) / 65535.0) * 100.0;
            settings->laneSkew[i] = rateKnown ? GetSigned16(ch + 30) * ui / 512.0 : 0.0;
        } else if (settings->osr == 1) {
            settings->filterAmplitude[i] = Get16(ch + 32) * 100.0 / 65535.0;
            settings->laneSkew[i] = rateKnown ? GetSigned16(ch + 34) * ui / 192.0 : 0.0;
        } else {
            settings->filterAmplitude[i] = 0;
            settings->laneSkew[i] = 0;
        }
    }
    settings->sampleRate = lineRate * OsrFactor(settings->osr);
    GetActiveClockConfig(settings);
    const double kept = pendingConfig.clockSourceFrequency;
    if (settings->clockSource >= 0 && settings->clockSource <= 2) {
        if (kept != 0) {
            settings->clockSourceFrequency = kept;
        } else if (settings->clockSource == AWGHARDWARE_CLOCKSOURCE_INTERNAL) {
            settings->clockSourceFrequency = kDefaultClockHz;
        } else if (settings->clockMode == AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT) {
            settings->clockSourceFrequency = settings->clockOut;
        } else {
            settings->clockSourceFrequency = kDefaultClockHz;
        }
    } else {
        settings->clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
        settings->clockSourceFrequency = kept != 0 ? kept : kDefaultClockHz;
    }
    return 0;
}

// Source from 0x1400, mode code from 0x1404 (where SetClockMode writes it),
// decoded with the writer's table inverted.
void AWGHardware_API::GetActiveClockConfig(AWGConfigurationSettings* settings) {
    if (settings == nullptr) return;
    uint16_t words[3];
    if (!ReadWords(kClockSource, words, 3)) {
        settings->clockMode = AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT;
        settings->clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
        return;
    }
    settings->clockSource = words[0];
    const int code = words[2];
    switch (code) {
        case 6:
            settings->clockMode = AWGHARDWARE_CLOCKMODE_PLL_OUT;
            settings->clockDivider = 1;
            break;
        case 1:
        case 2:
            settings->clockMode = AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT;
            settings->clockDivider = 1;
            break;
        case 4:
        case 5:
        case 0:
            settings->clockMode = AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER;
            settings->clockDivider = code == 4 ? 2 : (code == 5 ? 4 : 8);
            break;
        default:
            settings->clockMode = AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER;
            settings->clockDivider = 1;
            break;
    }
}

bool AWGHardware_API::ReadWords(uint32_t address, uint16_t* words, int n) {
    constexpr int kMostWords = 8;
    if (n < 1 || n > kMostWords) return false;
    BlockInfo block{static_cast<int>(address), 2 * n};
    uint8_t buf[2 * kMostWords] = {};
    if (BlockRead(1, &block, buf) != 0) return false;
    for (int i = 0; i < n; ++i) words[i] = Get16(buf + 2 * i);
    return true;
}

void AWGHardware_API::SetModel(const char* name, uint16_t sourceCaps, uint16_t modeCaps, uint16_t options) {
    std::strncpy(modelName, name, sizeof modelName - 1);
    modelName[sizeof modelName - 1] = '\0';
    clockSourceCaps = sourceCaps;
    clockModeCaps = modeCaps;
    optionCaps = options;
}

int AWGHardware_API::UseCorrectionTable(const AWGCorrection::Table& table) {
    srcFrequencies = table.frequencies;
    srcMagnitudes = table.magnitudes;
    srcPhases = table.phases;
    srcSize = table.size;
    return srcSize;
}
