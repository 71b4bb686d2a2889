// Horizontal measurements of a located eye: the box-width search shared by
// the jitter and the PAM4 widths, NRZ crossing jitter, rise and fall times,
// optical modulation amplitude, the optical level A0 and a small search for
// the first and last occurrence of a value.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "eye/EyeMeasurements_Internal.h"

using eyeinternal::Kept;
using eyeinternal::kNaN;
using eyeinternal::PairedCount;
using eyeinternal::Put;
using eyeinternal::SlotOf;

namespace {

double Frac(double x) { return x - std::trunc(x); }

// Bin of a voltage inside the box; kept to the bins 0 ... bins - 1.
int BinOf(double v, double voltageLow, double binHeight, int bins)
{
    const double q = (v - voltageLow) / binHeight;
    if (!(q >= 0.0)) {
        return 0;
    }
    if (q >= bins) {
        return bins - 1;
    }
    return static_cast<int>(q);
}

// Earliest and latest time of the samples of one voltage bin; a bin without
// samples keeps the start values.
struct BinExtent {
    double first = 2.0;
    double last = 0.0;
};

// The box of one pass of the width search: a time window, wrapped round the
// unit interval when lo > hi, and a voltage window [vLow, vHigh).
struct Box {
    double lo = 0.0;
    double hi = 0.0;
    bool wrapped = false;
    double vLow = 0.0;
    double vHigh = 0.0;
};

Box BoxOf(double timeCentre, double voltageCentre, double timeHalfWidth, double voltageHalfHeight)
{
    Box b;
    b.lo = Frac(timeCentre + 1.0 - timeHalfWidth);
    b.hi = Frac(timeHalfWidth + timeCentre + 1.0);
    b.wrapped = b.lo > b.hi;
    b.vLow = voltageCentre - voltageHalfHeight;
    b.vHigh = voltageCentre + voltageHalfHeight;
    return b;
}

// The window tests take both bounds without a branch between them.
bool InTime(const Box& b, double t)
{
    const bool above = t >= b.lo;
    const bool below = t <= b.hi;
    return (b.wrapped & (above | below)) | (!b.wrapped & above & below);
}
bool InVoltage(const Box& b, double v) { return (b.vLow <= v) & (v < b.vHigh); }

// True when every box holds the one before it, window by window.
bool Nested(const Box* boxes, int count)
{
    for (int k = 0; k + 1 < count; ++k) {
        const Box& a = boxes[k];
        const Box& b = boxes[k + 1];
        if (a.wrapped != b.wrapped || !(b.lo <= a.lo) || !(a.hi <= b.hi) || !(b.vLow <= a.vLow) ||
            !(a.vHigh <= b.vHigh)) {
            return false;
        }
    }
    return true;
}

// The samples of the box in voltage bins: the extent of each filled bin and
// the number of samples in the box.
int FillBins(const Box& box, int bins, const std::vector<double>& times_, const std::vector<double>& voltages_,
             size_t n, std::map<int, BinExtent>& filled)
{
    const double binHeight = (box.vHigh - box.vLow) / bins;
    filled.clear();
    // Neighbouring samples mostly share a bin: the last one is kept at hand.
    int lastBin = -1;
    BinExtent* lastExtent = nullptr;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        if (!(InTime(box, t) & InVoltage(box, v))) {
            continue;
        }
        const int b = BinOf(v, box.vLow, binHeight, bins);
        if (b != lastBin) {
            lastBin = b;
            lastExtent = &filled[b];
        }
        BinExtent& bin = *lastExtent;
        count += 1;
        if (!box.wrapped) {
            bin.last = std::max(bin.last, t);
            bin.first = std::min(bin.first, t);
        } else {
            if (t <= box.hi) {
                bin.last = std::max(bin.last, t);
            }
            if (t >= box.lo) {
                bin.first = std::min(bin.first, t);
            }
        }
    }
    return count;
}

// First pass (0-based) whose box holds at least minSamples samples, or
// passes when none does, for nested boxes. One pass over the record keeps
// the samples of the largest box with the first pass whose time window
// holds them; the count of any pass is then a count over those alone.
int FirstFullPass(const Box* boxes, int passes, const std::vector<double>& times_,
                  const std::vector<double>& voltages_, size_t n, int minSamples)
{
    const Box& largest = boxes[passes - 1];
    // Every sample is written, and kept by advancing past it.
    std::vector<double> volts(n);
    std::vector<int> firstInTime(n);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        const bool inLargest = InTime(largest, t);
        const bool inFirst = InTime(boxes[0], t);
        int first = 0;
        // Samples that enter the time window only in a later pass are rare.
        if (inLargest & !inFirst) {
            int lo = 1;
            int hi = passes - 1;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (InTime(boxes[mid], t)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            first = lo;
        }
        volts[kept] = v;
        firstInTime[kept] = first;
        kept += inLargest & InVoltage(largest, v);
    }
    volts.resize(kept);
    firstInTime.resize(kept);
    auto countOf = [&](int k) {
        const Box& b = boxes[k];
        int count = 0;
        for (size_t i = 0; i < volts.size(); ++i) {
            count += (firstInTime[i] <= k) & InVoltage(b, volts[i]);
        }
        return count;
    };
    // Bisection over the passes. Once a box is full, the passes left to try
    // are smaller ones: only the samples in that box can count for them.
    int lo = 0;
    int hi = passes;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (countOf(mid) < minSamples) {
            lo = mid + 1;
            continue;
        }
        hi = mid;
        const Box& b = boxes[mid];
        kept = 0;
        for (size_t i = 0; i < volts.size(); ++i) {
            volts[kept] = volts[i];
            firstInTime[kept] = firstInTime[i];
            kept += (firstInTime[i] <= mid) & InVoltage(b, volts[i]);
        }
        volts.resize(kept);
        firstInTime.resize(kept);
    }
    return lo;
}

}  // namespace

void eyeinternal::WidthWithinBox(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                 double timeCentre, double voltageCentre, double timeHalfWidth,
                                 double voltageHalfHeight, int bins, double* width, double* start, double* end,
                                 double* voltageHigh, double* voltageLow, int minSamples)
{
    Put(width, kNaN);
    Put(start, kNaN);
    Put(end, kNaN);
    // Without a voltage centre or a bin there is no box.
    if (std::isnan(voltageCentre) || bins < 1) {
        return;
    }

    // Pass after pass the box grows, until it holds minSamples samples; the
    // hundredth pass ends the search without a width.
    constexpr int kPasses = 100;
    Box boxes[kPasses];
    for (int k = 0; k < kPasses; ++k) {
        boxes[k] = BoxOf(timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight);
        voltageHalfHeight *= 1.1;
        timeHalfWidth *= 1.000001;
    }
    const size_t n = PairedCount(times_, voltages_);
    // Only the bins that receive a sample are kept, so that any bin count
    // costs no more than the samples in the box.
    std::map<int, BinExtent> filled;
    int pass = 0;
    if (Nested(boxes, kPasses)) {
        // Each box holds the one before: the first full box is found once
        // and binned once.
        pass = FirstFullPass(boxes, kPasses, times_, voltages_, n, minSamples);
        if (pass >= kPasses - 1) {
            Put(voltageLow, boxes[kPasses - 1].vLow);
            Put(voltageHigh, boxes[kPasses - 1].vHigh);
            return;
        }
        FillBins(boxes[pass], bins, times_, voltages_, n, filled);
    } else {
        for (;; ++pass) {
            const int count = FillBins(boxes[pass], bins, times_, voltages_, n, filled);
            if (pass == kPasses - 1) {
                Put(voltageLow, boxes[pass].vLow);
                Put(voltageHigh, boxes[pass].vHigh);
                return;
            }
            if (count >= minSamples) {
                break;
            }
        }
    }
    Put(voltageLow, boxes[pass].vLow);
    Put(voltageHigh, boxes[pass].vHigh);
    const bool wrapped = boxes[pass].wrapped;

    // Empty bins have the width 0 - 2 and drop out.
    std::vector<double> kept;
    for (const auto& entry : filled) {
        double w = entry.second.last - entry.second.first;
        if (-1.0 < w && w < 0.0) {
            w += 1.0;
        }
        if (w >= 0.0) {
            kept.push_back(w);
        }
    }
    double median = -2.0;
    if (!kept.empty()) {
        std::sort(kept.begin(), kept.end());
        median = kept[kept.size() / 2];
    }

    const auto binZero = filled.find(0);
    const BinExtent zero = binZero != filled.end() ? binZero->second : BinExtent();
    double s = zero.first;
    double e = zero.last;
    if (median == -2.0 && filled.size() < static_cast<size_t>(bins)) {
        // The first bin of that width is an empty one, or a filled one with
        // the same start values.
        const BinExtent empty;
        s = empty.first;
        e = empty.last;
    } else {
        for (const auto& entry : filled) {
            const double f = entry.second.first;
            const double l = entry.second.last;
            if (l - f == median) {
                s = f;
                e = l;
                break;
            }
            if (wrapped && l - f + 1.0 == median) {
                s = f;
                e = l + 1.0;
                break;
            }
        }
    }
    Put(width, median);
    Put(start, s);
    Put(end, e);
}

void EyeMeasurements::CalculateWidthWithinBox(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                              double timeCentre, double voltageCentre, double timeHalfWidth,
                                              double voltageHalfHeight, int bins, double* width, double* start,
                                              double* end, double* voltageHigh, double* voltageLow, int minSamples)
{
    eyeinternal::WidthWithinBox(times_, voltages_, timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight, bins,
                                width, start, end, voltageHigh, voltageLow, minSamples);
}

void EyeMeasurements::CalculateWidthWithinBox(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                              double timeCentre, double voltageCentre, double timeHalfWidth,
                                              double voltageHalfHeight, int bins, double* width, double* start,
                                              double* end, int minSamples)
{
    double high = 0.0;
    double low = 0.0;
    eyeinternal::WidthWithinBox(times_, voltages_, timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight, bins,
                                width, start, end, &high, &low, minSamples);
}

void EyeMeasurements::CalculateWidthWithinBox(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                              double timeCentre, double voltageCentre, double timeHalfWidth,
                                              double voltageHalfHeight, int bins, double* width, double* start,
                                              double* end, int minSamples, double* rms)
{
    // The box of the last pass; a search that never ran leaves it empty.
    double high = kNaN;
    double low = kNaN;
    double s = kNaN;
    double e = kNaN;
    eyeinternal::WidthWithinBox(times_, voltages_, timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight, bins,
                                width, &s, &e, &high, &low, minSamples);
    Put(start, s);
    Put(end, e);

    // The times inside the final box and the found extent, in record order.
    std::vector<double> inside;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        if ((s < t) & (t < e) & (low <= v) & (v < high)) {
            inside.push_back(t);
        }
    }
    double sum = 0.0;
    double count = 0.0;
    for (double t : inside) {
        sum += t;
        count += 1.0;
    }
    const double mean = sum / count;
    double squares = 0.0;
    for (double t : inside) {
        squares += (t - mean) * (t - mean);
    }
    Put(rms, std::sqrt(squares / count));
}

void EyeMeasurements::CalculateJitterNrz(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                         const _MatrixMainPoints& points, double dataRate_, double crossingLevel,
                                         double* peakToPeak, double* start, double* end, double* rms)
{
    const _DataPoint* leftEye = SlotOf(points, 2);
    const _DataPoint* rightEye = SlotOf(points, 3);
    if (leftEye == nullptr || rightEye == nullptr) {
        Put(peakToPeak, kNaN);
        Put(start, kNaN);
        Put(end, kNaN);
        Put(rms, kNaN);
        return;
    }
    const double gap = MathFunctions::Abs(rightEye[EYE_POINT_LEFT].x - leftEye[EYE_POINT_RIGHT].x);
    double width = kNaN;
    double jitterRms = kNaN;
    CalculateWidthWithinBox(times_, voltages_, points.crossingTime, crossingLevel,
                            (gap + 1.0) / 4.0, 0.002 * points.voltageRange, 1, &width, start, end, 44, &jitterRms);
    Put(peakToPeak, MathFunctions::Abs(width * 1000.0 / dataRate_));
    Put(rms, jitterRms * 1000.0 / dataRate_);
}

void EyeMeasurements::CalculateRiseFallTime(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                            int, const _MatrixMainPoints& points, double dataRate_, double amplitude,
                                            double base, double lowFraction, double highFraction, double* fallTime,
                                            double* riseTime, double* fallStart, double* fallEnd, double* riseStart,
                                            double* riseEnd)
{
    const _DataPoint* leftEye = SlotOf(points, 2);
    const _DataPoint* rightEye = SlotOf(points, 3);
    std::vector<double> lowBefore, lowAfter, highBefore, highAfter;
    if (leftEye != nullptr && rightEye != nullptr) {
        const double tc = (rightEye[EYE_POINT_LEFT].x + leftEye[EYE_POINT_RIGHT].x) * 0.5;
        const double lowMin = base + amplitude * (lowFraction - 0.01);
        const double lowMax = base + amplitude * (lowFraction + 0.01);
        const double highMin = base + amplitude * (highFraction - 0.01);
        const double highMax = base + amplitude * (highFraction + 0.01);
        const size_t n = PairedCount(times_, voltages_);
        for (size_t i = 0; i < n; ++i) {
            const double t = times_[i];
            const double v = voltages_[i];
            // The bands are narrow: one rarely taken branch for both.
            const bool inLow = (lowMin < v) & (v < lowMax);
            const bool inHigh = (highMin < v) & (v < highMax);
            if (!(inLow | inHigh)) {
                continue;
            }
            if (inLow) {
                if ((points.leftEyeUpperEdgeTime < t) & (t < tc)) {
                    lowBefore.push_back(t);
                }
                if ((tc < t) & (t < points.rightEyeUpperEdgeTime)) {
                    lowAfter.push_back(t);
                }
            }
            if (inHigh) {
                if ((tc < t) & (t < points.rightEyeLowerEdgeTime)) {
                    highAfter.push_back(t);
                }
                if ((points.leftEyeLowerEdgeTime < t) & (t < tc)) {
                    highBefore.push_back(t);
                }
            }
        }
    }
    const double rs = MathFunctions::Median(lowBefore);
    const double re = MathFunctions::Median(highAfter);
    const double fs = MathFunctions::Median(highBefore);
    const double fe = MathFunctions::Median(lowAfter);
    Put(riseStart, rs);
    Put(riseEnd, re);
    Put(fallStart, fs);
    Put(fallEnd, fe);
    Put(riseTime, (re - rs) / dataRate_ * 1000.0);
    Put(fallTime, (fe - fs) / dataRate_ * 1000.0);
}

double EyeMeasurements::CalculateOma(int windowPercent, const std::vector<double>& times_,
                                     const std::vector<double>& voltages_, const _MatrixMainPoints& points, double* one,
                                     double* zero)
{
    const _DataPoint* leftEye = SlotOf(points, 2);
    const _DataPoint* rightEye = SlotOf(points, 3);
    const _DataPoint* mainEye = SlotOf(points, 0);
    if (leftEye == nullptr || rightEye == nullptr || mainEye == nullptr) {
        Put(one, kNaN);
        Put(zero, kNaN);
        return kNaN;
    }
    const double tc = (leftEye[EYE_POINT_RIGHT].x + rightEye[EYE_POINT_LEFT].x) * 0.5;
    const int c = XToMatrix(tc, points.partitionsX);
    const long long q = (static_cast<long long>(windowPercent) * points.partitionsX) / 400;
    const double vB = mainEye[EYE_POINT_BOTTOM].y;
    const double vT = mainEye[EYE_POINT_TOP].y;
    const int rB = YToMatrix(vB, points.partitionsY, points.voltageRange, points.minVoltage);
    const int rT = YToMatrix(vT, points.partitionsY, points.voltageRange, points.minVoltage);

    // Rows and columns outside the matrices hold no hits.
    const int lastRow = std::clamp(partitionsY, 0, kMatrixRows - 1);
    std::vector<long long> rows(static_cast<size_t>(lastRow) + 1, 0);
    const long long firstColumn = std::max<long long>(c - q, 0);
    const long long endColumn = std::min<long long>(c + q, kMatrixColumns);
    for (long long col = firstColumn; col < endColumn; ++col) {
        for (int r = 0; r < rB && r <= lastRow; ++r) {
            rows[static_cast<size_t>(r)] += hitCount[col][r];
        }
        for (int r = std::max(rT, 0); r <= lastRow; ++r) {
            rows[static_cast<size_t>(r)] += hitCount[col][r];
        }
    }

    const double tS = ReturnInitialX(static_cast<double>(c - q), points.partitionsXd);
    const double tE = ReturnInitialX(static_cast<double>(c + q), points.partitionsXd);
    std::vector<size_t> window;
    eyeinternal::SamplesInWindow(times_, PairedCount(times_, voltages_), tS, tE, window);
    eyeinternal::WeightedLevels sums;
    eyeinternal::WeighLevels(
        window, voltages_, vB, vT, lastRow,
        [&points](double v) { return eyeinternal::RowOf(v, points.partitionsY, points.voltageRange, points.minVoltage); },
        [&rows](int r) { return rows[static_cast<size_t>(r)]; }, sums);
    const double levelZero = sums.lowSum / sums.lowWeight;
    const double levelOne = sums.highSum / sums.highWeight;
    Put(one, levelOne);
    Put(zero, levelZero);
    return levelOne - levelZero;
}

namespace {

// First key after the first one at which the cumulative share of the
// histogram (percent of its total count) exceeds limit; 0 when there is none.
double FirstKeyAbove(const std::map<double, int>& histogram, double limit)
{
    if (histogram.size() < 2) {
        return 0.0;
    }
    double total = 0.0;
    for (const auto& entry : histogram) {
        total += entry.second;
    }
    if (!(total > 0.0)) {
        return 0.0;
    }
    double cumulative = 0.0;
    size_t j = 0;
    for (const auto& entry : histogram) {
        cumulative += entry.second * 100.0 / total;
        if (j >= 1 && cumulative > limit) {
            return entry.first;
        }
        ++j;
    }
    return 0.0;
}

}  // namespace

void EyeMeasurements::CalculateOpticalA0(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                         const _MatrixMainPoints& points, double& a0)
{
    const _DataPoint* eye = SlotOf(points, 0);
    if (eye == nullptr) {
        a0 = 0.0;
        return;
    }
    const double tc = eyeinternal::CentreTime(eye);
    const double vm = eyeinternal::MidVoltage(eye);
    std::vector<double> upper, lower;
    std::vector<size_t> window;
    eyeinternal::SamplesInWindow(times_, PairedCount(times_, voltages_), tc - 0.02, tc + 0.02, window);
    for (size_t i : window) {
        const double v = voltages_[i];
        if (v < vm) {
            lower.push_back(v);
        } else {
            upper.push_back(v);
        }
    }
    const int upperBins = static_cast<int>(upper.size());
    const int lowerBins = static_cast<int>(lower.size());
    // An empty group has no histogram and gives the level 0.
    const double aUpper =
        upper.empty() ? 0.0 : FirstKeyAbove(Histogram::GetHistogram(std::move(upper), upperBins), 99.9);
    const double aLower =
        lower.empty() ? 0.0 : FirstKeyAbove(Histogram::GetHistogram(std::move(lower), lowerBins), 0.1);
    a0 = aLower - aUpper;
}

void EyeMeasurements::findFirstAndLast(std::vector<double> values, int n, double value, int& first, int& last)
{
    const int count = static_cast<int>(std::min<size_t>(values.size(), static_cast<size_t>(std::max(n, 0))));
    for (int i = 0; i < count; ++i) {
        if (MathFunctions::Round(values[static_cast<size_t>(i)], 2) == value) {
            if (first == -1) {
                first = i;
            }
            last = i;
        }
    }
}
