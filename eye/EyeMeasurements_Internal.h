#pragma once
// Helpers of the eye location and the eye measurements only: the branch-free
// sample scans, the matrix cell conversions and the box-width search of the
// jitter and PAM4 widths. Reading a located-eye record and writing through
// output pointers are public (eye/EyeRecordAccess.h); other folders include
// that header, never this one.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "eye/EyeRecordAccess.h"
#include "eye/EyeRecords.h"

namespace eyeinternal {

using EyeRecordAccess::CentreTime;
using EyeRecordAccess::kNaN;
using EyeRecordAccess::MidVoltage;
using EyeRecordAccess::PairedCount;
using EyeRecordAccess::Put;
using EyeRecordAccess::SlotOf;
using EyeRecordAccess::ValidSlot;

// v where keep holds and +0.0 where it does not, without a branch. The
// measurement scans add it to sums that start at +0.0 and so never become
// -0.0: the sum is that of the kept values, bit for bit, while the scan over
// samples in random order never waits on a mispredicted branch.
inline double Kept(bool keep, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= ~static_cast<std::uint64_t>(0) * static_cast<std::uint64_t>(keep);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Indices, in record order, of the first n samples whose time lies strictly
// between lo and hi (NaN times never do). Each sample is written and kept by
// advancing past it, so the scan has no branch per sample; the measurement
// then works on the few samples of its window.
inline void SamplesInWindow(const std::vector<double>& times, size_t n, double lo, double hi,
                            std::vector<size_t>& out)
{
    out.resize(n);
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = times[i];
        out[m] = i;
        m += static_cast<size_t>(lo < t) & static_cast<size_t>(t < hi);
    }
    out.resize(m);
}

// Row-weighted sums of the voltages of a window (indices from
// SamplesInWindow): those below lowLimit go to the low sums, the others above
// highLimit to the high sums, each weighted by the count of its matrix row.
// rowOf gives a voltage's row and rowWeight the count of a row 0 ... lastRow;
// voltages in no such row, and NaN, count nowhere. The sums carry on from
// what they hold.
struct WeightedLevels {
    double lowWeight = 0.0;
    double lowSum = 0.0;
    double highWeight = 0.0;
    double highSum = 0.0;
};

template <typename RowOfVoltage, typename RowWeight>
void WeighLevels(const std::vector<size_t>& window, const std::vector<double>& voltages, double lowLimit,
                 double highLimit, int lastRow, RowOfVoltage rowOf, RowWeight rowWeight, WeightedLevels& sums)
{
    for (size_t i : window) {
        const double v = voltages[i];
        const int r = rowOf(v);
        const bool in = (r >= 0) & (r <= lastRow) & !std::isnan(v);
        const double k = static_cast<double>(rowWeight(in ? r : 0));
        const bool low = in & (v < lowLimit);
        const bool high = in & !(v < lowLimit) & (v > highLimit);
        sums.lowWeight += Kept(low, k);
        sums.lowSum += Kept(low, k * v);
        sums.highWeight += Kept(high, k);
        sums.highSum += Kept(high, k * v);
    }
}

// value + 0.5 truncated towards zero; values beyond the int range saturate
// and NaN gives 0. The cell conversions below run once per sample, so they
// are kept inline.
inline int ToInt32(double value)
{
    const double v = value + 0.5;
    // Values outside the int range (and NaN) cannot be truncated to an int.
    if (!(v > -2147483648.0 && v < 2147483648.0)) {
        return (v > 0.0) ? 2147483647 : (v < 0.0 ? -2147483647 - 1 : 0);
    }
    return static_cast<int>(v);
}

// Matrix column of a time (UI) over an eye span of spanUi, and matrix row of
// a voltage over the voltage range from min.
inline int ColumnOf(double time, int spanUi, int columns) { return ToInt32(time / spanUi * columns); }
inline int RowOf(double voltage, int rows, double range, double min) { return ToInt32((voltage - min) / range * rows); }

// Truncation towards zero of a fraction of the matrix height, kept to the
// rows 0 ... maxRow (NaN gives row 0).
inline int RowOfFraction(double fraction, int rows, int maxRow)
{
    const double r = fraction * rows;
    if (!(r > 0.0)) {
        return 0;
    }
    if (r >= static_cast<double>(maxRow)) {
        return maxRow;
    }
    return static_cast<int>(r);
}

// The box-width search behind EyeMeasurements::CalculateWidthWithinBox, on
// the caller's vectors without copying them.
void WidthWithinBox(const std::vector<double>& times, const std::vector<double>& voltages, double timeCentre,
                    double voltageCentre, double timeHalfWidth, double voltageHalfHeight, int bins, double* width,
                    double* start, double* end, double* voltageHigh, double* voltageLow, int minSamples);

}  // namespace eyeinternal
