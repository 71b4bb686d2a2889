// Mask test in one call: the mask is defined with the arguments of the mask
// selection, the dispatcher runs the mask measurement alone and the margin,
// hit ratio and the failing-point counts of each mask part are reported.

#include <algorithm>

#include "scope/api/QXDSOAPI.h"

namespace {

// Margin, hit ratio, failing points (all, top, central, bottom), samples
// tested, boundary lines.
constexpr int kMaskOutputs = 8;

}  // namespace

bool QXDSOAPI::CheckMask(bool search, double startMargin, int fixedMargin, double c1, double c2, double c3,
                         double c4, double c5, double c6, bool relative, double c7, double c8, double c9,
                         double c10, double c11, double c12, double c13, bool topBase, double* out, bool /*unused*/) {
    if (out == nullptr) {
        return false;
    }
    try {
        ClearAllFlags();
        ConfigureMaskMeasurements(search, startMargin, fixedMargin, c1, c2, c3, c4, c5, c6, relative, c7, c8, c9,
                                  c10, c11, c12, c13, topBase);
        if (!DoRequiredMeasurements(selected)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    const size_t top = eyeMask.topFailingPoints.size();
    const size_t central = eyeMask.centralFailingPoints.size();
    const size_t bottom = eyeMask.bottomFailingPoints.size();
    out[0] = results.maskMargin;
    out[1] = results.maskHitRatio;
    out[2] = static_cast<double>(eyeMask.failingPoints.size());
    out[3] = static_cast<double>(top);
    out[4] = static_cast<double>(central);
    out[5] = static_cast<double>(bottom);
    out[6] = static_cast<double>(eyeMask.significantCount);
    // The polygon's sides, and one line for each border area.
    out[7] = static_cast<double>(eyeMask.vertexCount + eyeMask.areaCount - 1);
    return true;
}

bool QXDSOAPI::CheckMask(double* eyeTimes, double* voltages, double* phases, int n, bool search, double startMargin,
                         int fixedMargin, double c1, double c2, double c3, double c4, double c5, double c6,
                         bool relative, double c7, double c8, double c9, double c10, double c11, double c12,
                         double c13, bool topBase, double* out, bool skipUpdate) {
    if (!ValidRecordArrays(n, {eyeTimes, voltages, phases, out})) {
        return false;
    }
    try {
        if (!LoadRecordArrays(n, eyeTimes, voltages, phases, !skipUpdate)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    double all[kMaskOutputs];
    if (!CheckMask(search, startMargin, fixedMargin, c1, c2, c3, c4, c5, c6, relative, c7, c8, c9, c10, c11, c12,
                   c13, topBase, all, false)) {
        return false;
    }
    // The array form leaves the boundary-line count to the caller's array.
    std::copy(all, all + kMaskOutputs - 1, out);
    return true;
}

int QXDSOAPI::ReadMaskFailingPoints(std::vector<double>& times, std::vector<double>& values) {
    try {
        times = eyeMask.failingTimes;
        values = eyeMask.failingVoltages;
        return static_cast<int>(times.size());
    } catch (...) {
        times.clear();
        values.clear();
        return 0;
    }
}
