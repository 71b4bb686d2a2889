#include "clock/qxpllapi.h"

#include "clock/SI5346.h"
#include "signal/HandleRegistry.h"

#include <new>
#include <vector>

namespace {

using Calculators = HandleRegistry<QXBERT::SI5346>;

// The calculator behind a handle; only an address compared, nothing read.
const QXBERT::SI5346* Calculator(const void* instance) { return static_cast<const QXBERT::SI5346*>(instance); }

}  // namespace

extern "C" {

void* qxpll_CreateInstance(void) {
    QXBERT::SI5346* calculator = nullptr;
    try {
        calculator = new QXBERT::SI5346();
    } catch (...) {
        return nullptr;
    }
    if (!Calculators::Instance().Add(calculator)) {
        delete calculator;
        return nullptr;
    }
    return calculator;
}

void qxpll_DestroyInstance(void* instance) {
    // Null, destroyed and never-created instances are ignored.
    if (Calculators::Instance().Remove(Calculator(instance))) delete static_cast<QXBERT::SI5346*>(instance);
}

void qxpll_Calculate(void* instance, double* inputA, double* outputA, double* inputB, double* outputB,
                     unsigned short* addresses, unsigned short* values, int* count, int boardId, int boardType) {
    if (count == nullptr) return;
    *count = 0;
    if (!Calculators::Instance().Contains(Calculator(instance)) || inputA == nullptr || outputA == nullptr ||
        inputB == nullptr || outputB == nullptr || addresses == nullptr || values == nullptr)
        return;
    try {
        // Only output A is taken from the caller.
        double fInA = 156.25, fOutA = *outputA, fInB = 156.25, fOutB = 156.25;
        std::vector<unsigned short> a, v;
        const bool ok = static_cast<QXBERT::SI5346*>(instance)->CalculateOutput(
            &fInA, &fOutA, &fInB, &fOutB, a, v, SI5436_MODE_0, false, boardId, boardType, SI_RESET_PLL_B);
        *inputA = fInA;
        *outputA = fOutA;
        *inputB = fInB;
        *outputB = fOutB;
        if (!ok || a.size() != v.size() || a.size() > QXPLL_MAX_PAIRS) return;
        for (std::size_t i = 0; i < a.size(); ++i) {
            addresses[i] = a[i];
            values[i] = v[i];
        }
        *count = static_cast<int>(a.size());
    } catch (...) {
        *count = 0;
    }
}

}  // extern "C"
