/*
 * Measures the three PAM4 eye openings from paired voltage and time samples. The samples are first
 * split among the eyes by voltage, then the middle eye's times give one centre time that all three
 * eyes share. Around that time each eye's height and mid-level are read from cumulative tails, and
 * these two values define the voltage band from which its width is read, so the vertical step must
 * come before the horizontal one. The value -1.0 marks a crossing not found throughout, and the
 * final step turns it into NaN heights and widths.
 */
#include "eye/IEEE_Measurement_Method.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "signal/MathFunctions.h"

namespace {

// First and last key whose cumulative value, rounded to the given decimals,
// equals the probability exactly. first and last keep their values when
// nothing matches.
void FindCrossings(const std::vector<double>& keys, const std::vector<double>& cumulative, double probability,
                   int decimals, double& first, double& last) {
    const size_t n = std::min(keys.size(), cumulative.size());
    for (size_t i = 0; i < n; ++i) {
        // Rounding makes the exact comparison workable: at 5 decimals, sums from about 0.000005 to
        // 0.000015 match 1e-5. A probability with more decimals than the rounding keeps, such as
        // 1e-6 here, can never match.
        if (MathFunctions::Round(cumulative[i], decimals) == probability) {
            // Only the first match replaces the -1.0, while last moves on with every match.
            // Callers that append two tails therefore get one crossing from each when both tails
            // match.
            if (first == -1.0) first = keys[i];
            last = keys[i];
        }
    }
}

}  // namespace

IEEE_Measurement_Method::IEEE_Measurement_Method() : bathtubThreshold(1e-5), centreThreshold(1e-3) {}

IEEE_Measurement_Method::IEEE_Measurement_Method(const IEEE_Measurement_Method& other)
    : histogram(), bathtubThreshold(other.bathtubThreshold), centreThreshold(other.centreThreshold) {}

IEEE_Measurement_Method::~IEEE_Measurement_Method() {}

// The roundings are fixed where the thresholds are used, 5 decimals for the bathtubs and 3 for the
// centre, so a finer threshold finds no crossing.
void IEEE_Measurement_Method::SetThresholds(double bathtubProbability, double centreProbability) {
    bathtubThreshold = bathtubProbability;
    centreThreshold = centreProbability;
}

void IEEE_Measurement_Method::PAM4_IEEE_Allocating_Eyes(std::vector<double> voltages, std::vector<double> times,
                                                        double* levels, std::vector<double>& middleVoltages,
                                                        std::vector<double>& upperVoltages,
                                                        std::vector<double>& lowerVoltages,
                                                        std::vector<double>& middleTimes,
                                                        std::vector<double>& upperTimes,
                                                        std::vector<double>& lowerTimes) {
    if (levels == nullptr) return;
    // Index 2 holds level 3 and index 3 holds level 2. With levels {0, 1, 3, 2}, 2.5 goes to the
    // upper eye, 1.5 to the middle and 1.0 to the lower, while 2.0 and 0 go to none.
    const double level0 = levels[0], level1 = levels[1], level3 = levels[2], level2 = levels[3];
    const size_t n = std::min(voltages.size(), times.size());
    for (size_t i = 0; i < n; ++i) {
        const double v = voltages[i];
        if (level2 < v && v <= level3) {
            upperVoltages.push_back(v);
            upperTimes.push_back(times[i]);
        } else if (level1 < v && v < level2) {
            middleVoltages.push_back(v);
            middleTimes.push_back(times[i]);
        } else if (level0 < v && v <= level1) {
            lowerVoltages.push_back(v);
            lowerTimes.push_back(times[i]);
        }
    }
}

void IEEE_Measurement_Method::Construct_CDF_From_Histograms(int n, std::vector<double> values,
                                                            std::vector<double>& keys,
                                                            std::vector<double>& cumulative, bool fromTop) {
    // The int literal 0 selects the bin-count overload, which then takes the square root of the
    // sample count; 0.0 would select the width overload and give an empty map.
    const std::map<double, int> h = Histogram::GetHistogram(std::move(values), 0);
    const double total = static_cast<double>(n);
    // The sum restarts on each call but the output vectors are not cleared, so two calls can place
    // two tails one after the other. Empty gap bins repeat the previous sum and can therefore be
    // crossings too. With n = 200000, two samples make 1e-5.
    double sum = 0.0;
    if (fromTop) {
        for (auto it = h.rbegin(); it != h.rend(); ++it) {
            sum += it->second / total;
            keys.push_back(it->first);
            cumulative.push_back(sum);
        }
    } else {
        for (const auto& kv : h) {
            sum += kv.second / total;
            keys.push_back(kv.first);
            cumulative.push_back(sum);
        }
    }
}

void IEEE_Measurement_Method::Process_Vertical_BathTubs(std::vector<double> times, std::vector<double> voltages,
                                                        double centreTime, double splitLevel, double probability,
                                                        int n, double& first, double& last) {
    std::vector<double> upper, lower;
    const size_t count = std::min(times.size(), voltages.size());
    for (size_t i = 0; i < count; ++i) {
        const double t = times[i];
        // Only a slice 0.025 UI wide takes part: for a centre time of 1.0, times from 0.9875 to
        // 1.0125.
        if (centreTime - 0.0125 <= t && t <= centreTime + 0.0125) {
            if (voltages[i] > splitLevel)
                upper.push_back(voltages[i]);
            else
                lower.push_back(voltages[i]);
        }
    }

    // Inner tails: the half of each group that faces the eye opening.
    std::vector<double> upperTail, lowerTail;
    const double upperMin = MathFunctions::Min(upper), upperMean = MathFunctions::Average(upper);
    for (double v : upper)
        if (upperMin <= v && v <= upperMean) upperTail.push_back(v);
    const double lowerMax = MathFunctions::Max(lower), lowerMean = MathFunctions::Average(lower);
    for (double v : lower)
        if (lowerMean <= v && v <= lowerMax) lowerTail.push_back(v);

    std::vector<double> keys, cumulative;
    // Both tails are summed from the opening outwards, the lower one from its highest voltage down
    // and the upper one from its lowest up. When both match, first is thus the lower edge of the
    // opening and last the upper edge. Swapping the calls would swap the two.
    Construct_CDF_From_Histograms(n, std::move(lowerTail), keys, cumulative, true);
    Construct_CDF_From_Histograms(n, std::move(upperTail), keys, cumulative, false);
    FindCrossings(keys, cumulative, probability, 5, first, last);
}

void IEEE_Measurement_Method::Process_Horizontal_BathTubs(std::vector<double> times, std::vector<double> voltages,
                                                          double centreTime, double eyeHeight, double eyeLevel,
                                                          double probability, int n, double& first,
                                                          double& last) {
    std::vector<double> left, right;
    const size_t count = std::min(times.size(), voltages.size());
    for (size_t i = 0; i < count; ++i) {
        const double v = voltages[i];
        // The band reaches a tenth of the eye height to either side of the level: height 0.2 at
        // level 0.5 keeps voltages from 0.48 to 0.52.
        if (eyeLevel - eyeHeight / 10 <= v && v <= eyeLevel + eyeHeight / 10) {
            if (times[i] < centreTime)
                left.push_back(times[i]);
            else
                right.push_back(times[i]);
        }
    }
    std::vector<double> keys, cumulative;
    // Times before the centre are summed from the latest back and the others from the earliest on,
    // so both tails again start at the opening, and first is the left edge when both match.
    Construct_CDF_From_Histograms(n, std::move(left), keys, cumulative, true);
    Construct_CDF_From_Histograms(n, std::move(right), keys, cumulative, false);
    FindCrossings(keys, cumulative, probability, 5, first, last);
}

void IEEE_Measurement_Method::PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(std::vector<double> voltages,
                                                                               std::vector<double> times,
                                                                               double* levels, double* results) {
    if (levels == nullptr || results == nullptr) return;

    std::vector<double> middleV, upperV, lowerV, middleT, upperT, lowerT;
    PAM4_IEEE_Allocating_Eyes(voltages, times, levels, middleV, upperV, lowerV, middleT, upperT, lowerT);

    // Limiting the size first keeps the cast within the range of int.
    const int sampleCount = static_cast<int>(std::min<size_t>(voltages.size(), 0x7fffffff));
    const int half = sampleCount / 2;
    // An odd count loses one: 200001 samples give half = 100000 and even = 200000. The centre
    // search divides by half, the bathtubs by even.
    const int even = 2 * half;

    // Eye centre: midway between the middle eye's crossing spreads.
    std::vector<double> nearHalf, nearOneAndHalf;
    for (double t : middleT) {
        if (0.485 <= t && t <= 0.515) nearHalf.push_back(t);
        if (1.485 <= t && t <= 1.515) nearOneAndHalf.push_back(t);
    }
    std::vector<double> keys, cumulative;
    // The late side of the crossings near 0.5 and the early side of those near 1.5 face the eye
    // between them. Crossings at 0.51 and 1.49 put the centre at 1.0.
    Construct_CDF_From_Histograms(half, std::move(nearHalf), keys, cumulative, true);
    Construct_CDF_From_Histograms(half, std::move(nearOneAndHalf), keys, cumulative, false);
    // The centre stays -1.0 without crossing samples, and also without a match, since the mean of
    // two -1.0 values is -1.0. Times from 0 up then all miss the vertical slice, leaving every
    // height NaN.
    double centreTime = -1.0;
    if (!keys.empty()) {
        double first = -1.0, last = -1.0;
        FindCrossings(keys, cumulative, centreThreshold, 3, first, last);
        centreTime = (first + last) * 0.5;
    }

    struct Eye {
        // These point at vectors local to this call, so an Eye must not outlive it.
        std::vector<double>* v;
        std::vector<double>* t;
        double height = 0, level = 0, vFirst = -1, vLast = -1, width = 0, hFirst = -1, hLast = -1;
        bool measured = false;  // the vertical bathtub matched
    };
    Eye lower{&lowerV, &lowerT}, middle{&middleV, &middleT}, upper{&upperV, &upperT};
    Eye* order[3] = {&middle, &upper, &lower};

    // An eye whose bathtub has no cumulative value at the probability was
    // not measured (too few samples for it): its height or width is NaN, not
    // the 0 of a closed eye, and so is the smallest of the three. Without a
    // height there is no band for the width either.
    const double notMeasured = std::nan("");
    bool allHeights = true;
    for (Eye* e : order) {
        e->vFirst = e->vLast = -1.0;
        // The eye's own mean voltage separates the samples above its opening from those below.
        Process_Vertical_BathTubs(*e->t, *e->v, centreTime, MathFunctions::Average(*e->v), bathtubThreshold, even,
                                  e->vFirst, e->vLast);
        e->measured = e->vFirst != -1.0;
        e->height = e->measured ? std::fabs(e->vLast - e->vFirst) : notMeasured;
        // This midpoint is the centre of the voltage band for the width. It is not used when the
        // eye was not measured.
        e->level = 0.5 * (e->vLast + e->vFirst);
        allHeights = allHeights && e->measured;
    }
    std::vector<double> heights = {lower.height, middle.height, upper.height};
    // The flag decides, so the result does not depend on how Min treats a NaN.
    const double minHeight = allHeights ? MathFunctions::Min(heights) : notMeasured;

    bool allWidths = true;
    for (Eye* e : order) {
        e->hFirst = e->hLast = -1.0;
        if (e->measured) {
            Process_Horizontal_BathTubs(*e->t, *e->v, centreTime, e->height, e->level, bathtubThreshold, even,
                                        e->hFirst, e->hLast);
        }
        const bool measured = e->hFirst != -1.0;
        e->width = measured ? e->hLast - e->hFirst : notMeasured;
        allWidths = allWidths && measured;
    }
    std::vector<double> widths = {lower.width, middle.width, upper.width};
    const double minWidth = allWidths ? MathFunctions::Min(widths) : notMeasured;

    const Eye* inOrder[3] = {&lower, &middle, &upper};
    for (int k = 0; k < 3; ++k) {
        // Results run lower, middle, upper, unlike the measuring order. The vertical crossings are
        // stored last before first, the horizontal ones first before last. For k = 1 the middle
        // eye fills 3 to 5 and 12 to 14.
        results[3 * k] = inOrder[k]->height;
        results[3 * k + 1] = inOrder[k]->vLast;
        results[3 * k + 2] = inOrder[k]->vFirst;
        results[9 + 3 * k] = inOrder[k]->width;
        results[9 + 3 * k + 1] = inOrder[k]->hFirst;
        results[9 + 3 * k + 2] = inOrder[k]->hLast;
    }
    results[18] = centreTime;
    results[19] = minHeight;
    results[20] = minWidth;
}

void IEEE_Measurement_Method::PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(std::vector<double> voltages,
                                                                               std::vector<double> times,
                                                                               double* levels, double& minHeight,
                                                                               double& minWidth) {
    if (levels == nullptr) return;
    double results[kResultCount] = {};
    // Four arguments select the full form, so this does not call itself. With null levels the
    // early return leaves both outputs as the caller set them.
    PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(std::move(voltages), std::move(times), levels, results);
    minHeight = results[19];
    minWidth = results[20];
}
