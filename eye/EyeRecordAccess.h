#pragma once
// Reading a located-eye record that a caller handed in, and writing results
// through output pointers that may be null: shared by the eye measurements and
// by the engines that measure on a located eye (pattern, jitter and noise).

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "eye/EyeRecords.h"

namespace EyeRecordAccess {

// The result of a measurement that has nothing to measure.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// True when s names one of the record's slots.
inline bool ValidSlot(int s) { return s >= 0 && s < kEyeSlotCount; }

// The four points of the slot held in slots[field], or null when the record
// names no valid slot there.
inline const _DataPoint* SlotOf(const _MatrixMainPoints& record, int field)
{
    if (field < 0 || field >= 7) {
        return nullptr;
    }
    const int s = record.slots[field];
    return ValidSlot(s) ? record.points[s] : nullptr;
}

// Centre time (left and right points) and mid-voltage (bottom and top points)
// of the points of one slot.
inline double CentreTime(const _DataPoint* p) { return (p[EYE_POINT_LEFT].x + p[EYE_POINT_RIGHT].x) * 0.5; }
inline double MidVoltage(const _DataPoint* p) { return (p[EYE_POINT_BOTTOM].y + p[EYE_POINT_TOP].y) * 0.5; }

// Writes v through p unless p is null.
inline void Put(double* p, double v)
{
    if (p != nullptr) {
        *p = v;
    }
}

// Number of samples present in both vectors, further limited by n when n is
// given (n < 0 means no limit).
inline size_t PairedCount(const std::vector<double>& a, const std::vector<double>& b, long long n = -1)
{
    size_t m = std::min(a.size(), b.size());
    if (n >= 0) {
        m = std::min(m, static_cast<size_t>(n));
    }
    return m;
}

}  // namespace EyeRecordAccess
