// Horizontal measurements of a located eye: the box-width search shared by
// the jitter and the PAM4 widths, NRZ crossing jitter, rise and fall times,
// optical modulation amplitude, the optical level A0 and a small search for
// the first and last occurrence of a value.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "eye/EyeMeasurements_Internal.h"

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

    // Only the bins that receive a sample are kept, so that any bin count
    // costs no more than the samples in the box.
    const size_t n = PairedCount(times_, voltages_);
    std::map<int, BinExtent> filled;
    bool wrapped = false;
    for (int pass = 1;; ++pass) {
        const double lo = Frac(timeCentre + 1.0 - timeHalfWidth);
        const double hi = Frac(timeHalfWidth + timeCentre + 1.0);
        wrapped = lo > hi;
        const double vLow = voltageCentre - voltageHalfHeight;
        const double vHigh = voltageCentre + voltageHalfHeight;
        Put(voltageLow, vLow);
        Put(voltageHigh, vHigh);
        const double binHeight = (vHigh - vLow) / bins;
        filled.clear();
        // Neighbouring samples mostly share a bin: the last one is kept at hand.
        int lastBin = -1;
        BinExtent* lastExtent = nullptr;
        int count = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = times_[i];
            const double v = voltages_[i];
            const bool inTime = wrapped ? (t >= lo || t <= hi) : (lo <= t && t <= hi);
            if (!inTime || !(vLow <= v && v < vHigh)) {
                continue;
            }
            const int b = BinOf(v, vLow, binHeight, bins);
            if (b != lastBin) {
                lastBin = b;
                lastExtent = &filled[b];
            }
            BinExtent& bin = *lastExtent;
            count += 1;
            if (!wrapped) {
                bin.last = std::max(bin.last, t);
                bin.first = std::min(bin.first, t);
            } else {
                if (t <= hi) {
                    bin.last = std::max(bin.last, t);
                }
                if (t >= lo) {
                    bin.first = std::min(bin.first, t);
                }
            }
        }
        voltageHalfHeight *= 1.1;
        timeHalfWidth *= 1.000001;
        if (pass == 100) {
            return;
        }
        if (count >= minSamples) {
            break;
        }
    }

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

void EyeMeasurements::CalculateWidthWithinBox(std::vector<double> times_, std::vector<double> voltages_,
                                              double timeCentre, double voltageCentre, double timeHalfWidth,
                                              double voltageHalfHeight, int bins, double* width, double* start,
                                              double* end, double* voltageHigh, double* voltageLow, int minSamples)
{
    eyeinternal::WidthWithinBox(times_, voltages_, timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight, bins,
                                width, start, end, voltageHigh, voltageLow, minSamples);
}

void EyeMeasurements::CalculateWidthWithinBox(std::vector<double> times_, std::vector<double> voltages_,
                                              double timeCentre, double voltageCentre, double timeHalfWidth,
                                              double voltageHalfHeight, int bins, double* width, double* start,
                                              double* end, int minSamples)
{
    double high = 0.0;
    double low = 0.0;
    eyeinternal::WidthWithinBox(times_, voltages_, timeCentre, voltageCentre, timeHalfWidth, voltageHalfHeight, bins,
                                width, start, end, &high, &low, minSamples);
}

void EyeMeasurements::CalculateWidthWithinBox(std::vector<double> times_, std::vector<double> voltages_,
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

    double sum = 0.0;
    double count = 0.0;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        if (s < t && t < e && low <= v && v < high) {
            sum += t;
            count += 1.0;
        }
    }
    const double mean = sum / count;
    double squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        if (s < t && t < e && low <= v && v < high) {
            squares += (t - mean) * (t - mean);
        }
    }
    Put(rms, std::sqrt(squares / count));
}

void EyeMeasurements::CalculateJitterNrz(std::vector<double> times_, std::vector<double> voltages_,
                                         _MatrixMainPoints points, double dataRate_, double crossingLevel,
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
    CalculateWidthWithinBox(std::move(times_), std::move(voltages_), points.crossingTime, crossingLevel,
                            (gap + 1.0) / 4.0, 0.002 * points.voltageRange, 1, &width, start, end, 44, &jitterRms);
    Put(peakToPeak, MathFunctions::Abs(width * 1000.0 / dataRate_));
    Put(rms, jitterRms * 1000.0 / dataRate_);
}

void EyeMeasurements::CalculateRiseFallTime(std::vector<double> times_, std::vector<double> voltages_, int,
                                            _MatrixMainPoints points, double dataRate_, double amplitude,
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
            if (lowMin < v && v < lowMax) {
                if (points.leftEyeUpperEdgeTime < t && t < tc) {
                    lowBefore.push_back(t);
                }
                if (tc < t && t < points.rightEyeUpperEdgeTime) {
                    lowAfter.push_back(t);
                }
            }
            if (highMin < v && v < highMax) {
                if (tc < t && t < points.rightEyeLowerEdgeTime) {
                    highAfter.push_back(t);
                }
                if (points.leftEyeLowerEdgeTime < t && t < tc) {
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

double EyeMeasurements::CalculateOma(int windowPercent, std::vector<double> times_, std::vector<double> voltages_,
                                     _MatrixMainPoints points, double* one, double* zero)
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
    double zeroWeight = 0.0, zeroSum = 0.0, oneWeight = 0.0, oneSum = 0.0;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        if (!(tS < t && t < tE)) {
            continue;
        }
        const double v = voltages_[i];
        const int r = ConvertToInt32((v - points.minVoltage) / points.voltageRange * points.partitionsY);
        if (r < 0 || r > lastRow || std::isnan(v)) {
            continue;
        }
        const double k = static_cast<double>(rows[static_cast<size_t>(r)]);
        if (v < vB) {
            zeroWeight += k;
            zeroSum += k * v;
        } else if (v > vT) {
            oneWeight += k;
            oneSum += k * v;
        }
    }
    const double levelZero = zeroSum / zeroWeight;
    const double levelOne = oneSum / oneWeight;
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

void EyeMeasurements::CalculateOpticalA0(std::vector<double> times_, std::vector<double> voltages_,
                                         _MatrixMainPoints points, double& a0)
{
    const _DataPoint* eye = SlotOf(points, 0);
    if (eye == nullptr) {
        a0 = 0.0;
        return;
    }
    const double tc = eyeinternal::CentreTime(eye);
    const double vm = eyeinternal::MidVoltage(eye);
    std::vector<double> upper, lower;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        if (!(tc - 0.02 < t && t < tc + 0.02)) {
            continue;
        }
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
