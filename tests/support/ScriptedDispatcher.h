#pragma once
// A scope API object whose dispatcher counts its runs and can be told to
// answer false without measuring, and the flag numbers of an activation block.

#include <initializer_list>
#include <set>

#include "scope/api/QXDSOAPI.h"

namespace testsupport {

class ScriptedApi : public QXDSOAPI {
public:
    bool DoRequiredMeasurements(ActivationParams flags) override {
        ++runs;
        return fail ? false : QXDSOAPI::DoRequiredMeasurements(flags);
    }
    int runs = 0;
    bool fail = false;
};

// The numbers (0 to 53) of the flags set in block.
inline std::set<int> FlagsOf(const QXDSOAPI::ActivationParams& block) {
    std::set<int> on;
    for (int i = 0; i < QXDSOAPI::kActivationFlagCount; ++i) {
        if (block.*QXDSOAPI::ActivationFlag(i)) on.insert(i);
    }
    return on;
}

// An empty block (both of api's blocks cleared) with the given flags set.
inline QXDSOAPI::ActivationParams RequestedBlock(QXDSOAPI& api,
                                                 std::initializer_list<bool QXDSOAPI::ActivationParams::*> flags) {
    api.ClearAllFlags();
    QXDSOAPI::ActivationParams block = api.requested;
    for (bool QXDSOAPI::ActivationParams::*f : flags) block.*f = true;
    return block;
}

}  // namespace testsupport
