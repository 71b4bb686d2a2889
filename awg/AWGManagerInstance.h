#pragma once
// The record behind a qxawgmgr_* handle and the guard every exported frame
// runs its work in.

#include "awg/AWGHardware_API.h"
#include "awg/WaveformBuilder.h"
#include "awg/qxawgmgrapi.h"
#include "signal/HandleRegistry.h"

#include <cstdint>

struct AWGManagerInstance {
    // Base driver until a connect replaces it by the board's model class.
    // Null only when a replacement could not be allocated.
    AWGHardware_API* board = nullptr;
    WaveformBuilder* builder = nullptr;
};

namespace AWGManager {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kInvalidArgument = 4;
constexpr int kNullInstance = 5;

using Instances = HandleRegistry<AWGManagerInstance>;

// A handle that qxawgmgr_createInstance gave out and qxawgmgr_destroyInstance
// has not freed; every other one (null included) gets kNullInstance.
inline bool Live(const AWGManagerInstance* instance) { return Instances::Instance().Contains(instance); }

// Runs work() and returns its code; any exception becomes kFailure.
template <typename Work>
int Guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return kFailure;
    }
}

// The builder's OSR factor of a C selector: 1.0 (0), 1.5 (1), else 0.0.
inline double OsrFactor(int selector) { return selector == 0 ? 1.0 : (selector == 1 ? 1.5 : 0.0); }

// A sample value as a record stores it: truncated toward zero and saturated
// to -32768..32767; NaN gives 0.
inline int16_t SaturatedSample(double v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace AWGManager
