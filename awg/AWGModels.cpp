// Model detection, board identity and network settings.

#include "awg/AWGModels.h"

#include "awg/AWGCorrectionTables.h"
#include "awg/AWGRegisterMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <new>
#include <sstream>
#include <string>

using namespace AWGRegisters;

namespace {

constexpr int kNetworkBytes = 28;
constexpr int kIdentityBytes = 9;

template <size_t N>
void CopyCut(char (&to)[N], const std::string& from) {
    const size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

std::string Dotted(const uint8_t* b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::string Hex(const uint8_t* b, int n, const char* separator) {
    std::string out;
    char digits[3];
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += separator;
        std::snprintf(digits, sizeof digits, "%02X", b[i]);
        out += digits;
    }
    return out;
}

// Reads "number char number char number char number" with formatted
// extraction (blanks skipped before each item); the numbers into out.
bool ReadQuad(const char* text, unsigned int (&out)[4], std::istringstream& in) {
    in.imbue(std::locale::classic());
    in.str(text);
    char separator;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !(in >> separator)) return false;
        if (!(in >> out[i])) return false;
    }
    return true;
}

}  // namespace

bool isValidIPAddress(const char* text) {
    if (text == nullptr) return false;
    unsigned int n[4];
    std::istringstream in;
    if (!ReadQuad(text, n, in)) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    for (unsigned int v : n) {
        if (v > 255) return false;
    }
    return true;
}

// ---- Model classes -------------------------------------------------------------

RV6350::RV6350(AWGHardware_API& probed) : AWGHardware_API(probed) { SetModel("RV-6350", 3, 5, 15); }
RV6350::~RV6350() = default;
int RV6350::SetSRCValues() { return UseCorrectionTable(AWGCorrection::Table6350()); }

QX6370::QX6370(AWGHardware_API& probed) : AWGHardware_API(probed) { SetModel("QX-6370", 3, 5, 1); }
QX6370::~QX6370() = default;
int QX6370::SetSRCValues() { return UseCorrectionTable(AWGCorrection::Table6370()); }

QX6350::QX6350(AWGHardware_API& probed) : AWGHardware_API(probed) { SetModel("QX-6350", 7, 7, 15); }
QX6350::~QX6350() = default;
int QX6350::SetSRCValues() { return UseCorrectionTable(AWGCorrection::Table6350()); }

void QX6350::GetActiveClockConfig(AWGConfigurationSettings* settings) {
    if (settings == nullptr) return;
    uint16_t words[3];
    if (!ReadWords(kClockSource6350, words, 3)) {
        settings->clockMode = AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT;
        settings->clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
        settings->clockDivider = 1;
        return;
    }
    settings->clockSource = words[0];
    settings->clockMode = words[1] == 0 ? AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER
                                        : (words[1] == 2 ? AWGHARDWARE_CLOCKMODE_PLL_OUT
                                                         : AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT);
    settings->clockDivider = words[2];
}

// ---- Detection ---------------------------------------------------------------------

int AWGHardware_API::DetectDevice(const char* address, AWGHardware_API*& device) {
    device = nullptr;
    try {
        device = new AWGHardware_API();
        int r = device->Connect(address);
        if (r != 0) return r;
        AWGBoardInfo info;
        r = device->GetBoardInfo(&info);
        if (r != 0) return r;
        std::unique_ptr<AWGHardware_API> model;
        switch (info.modelId) {
            case 6350: model.reset(new RV6350(*device)); break;
            case 6370: model.reset(new QX6370(*device)); break;
            case 6380:
            case 7380: model.reset(new QX6350(*device)); break;
            default: break;
        }
        if (model) {
            // The probed object now owns nothing.
            delete device;
            device = model.release();
        }
        r = device->GetActiveConfig(&device->appliedConfig, true);
        device->pendingConfig = device->appliedConfig;
        device->EmptyQueue();
        if (r != 0) device->Disconnect();
        device->SetSRCValues();
        return r;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// ---- Identity and network --------------------------------------------------------

int AWGHardware_API::GetBoardInfo(AWGBoardInfo* info) {
    if (info == nullptr) return 4;
    std::memset(info, 0, sizeof *info);
    CopyCut(info->modelName, modelName);
    BlockInfo blocks[2] = {{static_cast<int>(kNetwork), kNetworkBytes}, {static_cast<int>(kIdentity), kIdentityBytes}};
    uint8_t buf[kNetworkBytes + kIdentityBytes] = {};
    int r = BlockRead(2, blocks, buf);
    if (r != 0) return r;
    const uint8_t* net = buf;
    const uint8_t* id = buf + kNetworkBytes;
    CopyCut(info->ipAddress, Dotted(net + 0));
    CopyCut(info->subnetMask, Dotted(net + 4));
    CopyCut(info->gateway, Dotted(net + 8));
    CopyCut(info->macAddress, Hex(net + 12, 6, ":"));
    CopyCut(info->serialNumber, Hex(net + 18, 10, ""));
    info->modelId = static_cast<uint16_t>(id[0] * 256 + id[1]);
    std::string revision;
    if (id[2] <= 64) {
        revision = std::string(1, static_cast<char>(id[2] + 64)) + std::to_string(id[3]);
    } else {
        revision = std::string(1, static_cast<char>(id[2])) + std::string(1, static_cast<char>(id[3]));
    }
    CopyCut(info->hardwareRevision, revision);
    const int third = id[2] > 64 ? id[6] : id[8];
    CopyCut(info->firmwareVersion,
            std::to_string(id[4]) + "." + std::to_string(id[5]) + "." + std::to_string(third));
    return 0;
}

int AWGHardware_API::SetNetworkConfiguration(const char* address, const char* mask, const char* gateway) {
    if (!isValidIPAddress(address) || !isValidIPAddress(mask)) return 4;
    unsigned int m[4];
    {
        std::istringstream in;
        ReadQuad(mask, m, in);
    }
    const uint32_t bits = (m[0] << 24) | (m[1] << 16) | (m[2] << 8) | m[3];
    if (bits == 0 || ((~bits >> 1) & bits) != 0) return 4;
    if (!isValidIPAddress(gateway)) return 4;
    std::istringstream in;
    in.imbue(std::locale::classic());
    in.str(std::string(address) + ";" + mask + ";" + gateway + ";");
    unsigned char payload[12];
    for (int i = 0; i < 12; ++i) {
        unsigned int v = 0;
        char separator;
        in >> v >> separator;
        payload[i] = static_cast<unsigned char>(v & 0xFF);
    }
    BlockInfo block{static_cast<int>(kNetwork), 12};
    return BlockWrite(1, &block, payload);
}
