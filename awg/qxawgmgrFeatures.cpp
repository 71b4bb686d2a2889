// qxawgmgr_* features of the board model, the calibration date and the
// forward transform.

#include "awg/AWGManagerInstance.h"
#include "signal/FFT_IFFT.h"

#include <complex>
#include <cstring>
#include <ctime>

using AWGManager::Guarded;
using AWGManager::kFailure;
using AWGManager::kInvalidArgument;
using AWGManager::kNullInstance;
using AWGManager::kSuccess;

namespace {

// Clock-mode code bits: 0 PLL out (mode bit 1), 1 clock source out (mode
// bit 2), 2..5 monitor with divider 1, 2, 4, 8 (option bits 0..3, offered
// only with the monitor mode, bit 0).
int16_t ClockModeFeatures(const AWGFwOptions& o) {
    unsigned word = ((o.clockModeCaps >> 1) & 1u) | (((o.clockModeCaps >> 2) & 1u) << 1);
    if ((o.clockModeCaps & 1u) != 0) word |= (o.optionCaps & 0xFu) << 2;
    return static_cast<int16_t>(word);
}

}  // namespace

extern "C" {

int qxawgmgr_getSupportedFeatures(AWGManagerInstance* instance, int16_t* features) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (features == nullptr) return kInvalidArgument;
    return Guarded([&] {
        if (instance->board == nullptr) return kFailure;
        const AWGFwOptions o = instance->board->GetFwOptions();
        features[0] = static_cast<int16_t>(o.clockSourceCaps);
        features[1] = ClockModeFeatures(o);
        return kSuccess;
    });
}

int qxawgmgr_getCalibrationInfo(AWGManagerInstance* instance, AWGCalibrationInfo* info) {
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (info == nullptr) return kInvalidArgument;
    return Guarded([&] {
        if (instance->board == nullptr) return kFailure;
        tm date{};
        bool valid = false;
        const int r = instance->board->GetCalibrationInfo(&date, &valid, false);
        if (r != kSuccess) return r;
        char text[sizeof info->date] = {};
        // A date that does not fit (a year beyond 9999) leaves the text empty.
        if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &date) == 0) text[0] = '\0';
        std::memcpy(info->date, text, sizeof text);
        info->valid = valid ? 1 : 0;
        return kSuccess;
    });
}

int qxawgmgr_forward(double* data, int n) {
    if (data == nullptr || n <= 0) return kFailure;
    return Guarded([&] {
        // std::complex<double> has the layout of two doubles.
        return FFT_IFFT::Forward(reinterpret_cast<std::complex<double>*>(data), n) ? kSuccess : kFailure;
    });
}

}  // extern "C"
