// The two entry operations of the mask test: one test at a given margin, and
// the search for the largest margin with at most the allowed failing samples.

#include <climits>
#include <cmath>

#include "eye/EyeMask.h"

void EyeMask::LoadMask(std::vector<double>& times, std::vector<double>& voltages, double crossingTime, double one,
                       double zero, const double (&c)[13]) {
    leftTipX = c[0];
    flatLeftX = c[1];
    flatRightX = c[2];
    rightTipX = c[3];
    innerRightX = c[4];
    innerLeftX = c[5];
    tipY = c[6];
    bottomY = c[7];
    topY = c[8];
    bottomAreaY = c[9];
    topAreaY = c[10];
    innerBottomY = c[11];
    innerTopY = c[12];
    hasTips = leftTipX != 0 || rightTipX != 0;
    hasAreas = bottomAreaY != 0 || topAreaY != 0;
    hasInnerVertices = innerRightX != 0 || innerLeftX != 0 || innerBottomY != 0 || innerTopY != 0;
    originTime = static_cast<float>(crossingTime);
    oneLevel = static_cast<float>(one);
    zeroLevel = static_cast<float>(zero);
    slopes.clear();
    intercepts.clear();
    FindSignificantMaskPoints(times, voltages);
}

void EyeMask::RunTest() {
    IdentifyMaskType();
    CheckforFailingPoints();
}

int EyeMask::ApplyMaskMargin(std::vector<double>& times, std::vector<double>& voltages, int /*sampleCount*/,
                             int* failing, double marginPercent, double crossingTime, double one, double zero,
                             double leftTip, double flatLeft, double flatRight, double rightTip, double innerRight,
                             double innerLeft, double tip, double bottom, double top, double bottomArea,
                             double topArea, double innerBottom, double innerTop) {
    const double coordinates[13] = {leftTip, flatLeft,   flatRight, rightTip, innerRight,  innerLeft, tip,
                                    bottom,  top,        bottomArea, topArea, innerBottom, innerTop};
    LoadMask(times, voltages, crossingTime, one, zero, coordinates);
    margin = static_cast<float>(marginPercent);
    RunTest();
    const int count = static_cast<int>(failingPoints.size());
    if (failing != nullptr) *failing = count;
    return count;
}

int EyeMask::FindMaxMargin(std::vector<double>& times, std::vector<double>& voltages, int /*sampleCount*/,
                           double hitRatio, int* failing, double* marginFound, double crossingTime, double one,
                           double zero, double leftTip, double flatLeft, double flatRight, double rightTip,
                           double innerRight, double innerLeft, double tip, double bottom, double top,
                           double bottomArea, double topArea, double innerBottom, double innerTop) {
    if (failing != nullptr) *failing = 0;
    if (marginFound != nullptr) *marginFound = 0.0;

    const double coordinates[13] = {leftTip, flatLeft,   flatRight, rightTip, innerRight,  innerLeft, tip,
                                    bottom,  top,        bottomArea, topArea, innerBottom, innerTop};
    // The first test runs at the margin the previous test left (0 on a fresh object).
    LoadMask(times, voltages, crossingTime, one, zero, coordinates);
    RunTest();

    int allowed = 0;
    if (hitRatio != 0) {
        const double a = static_cast<double>(times.size()) * hitRatio * 0.5;
        if (std::isnan(a))
            allowed = -1;  // refused by the search
        else if (a >= static_cast<double>(INT_MAX))
            allowed = INT_MAX;
        else if (a <= static_cast<double>(INT_MIN))
            allowed = INT_MIN;
        else
            allowed = static_cast<int>(a);
    }
    FindMaxMargin(static_cast<float>(allowed));

    const int count = static_cast<int>(failingPoints.size());
    if (failing != nullptr) *failing = count;
    if (marginFound != nullptr) *marginFound = margin;
    return count;
}

int EyeMask::FindMaxMargin(float allowed) {
    if (std::isnan(allowed) || allowed < 0 || allowed > significantCount) return 0;

    if (allowed == 0) {
        // Bisection between -99.9 % and 100 %.
        float low = -99.9f, high = 100.0f;
        for (;;) {
            margin = (high - low) * 0.5f + low;
            RunTest();
            const bool passed = failingPoints.empty();
            if (passed)
                low = margin;
            else
                high = margin;
            const float d = std::fabs(std::fabs(high) - std::fabs(low));
            if ((d <= 0.2 && passed) || d <= 0.01) break;
        }
        return 1;
    }

    // Step search: grow by the step while the test passes, halve the step and
    // step back after a test with too many failing samples. It stops when the
    // step gets small or once a margin above 100 % has been tested: nothing
    // above 100 % is reported, and without a failing test the margin would
    // grow for ever. That last test still takes part in the choice below: when
    // it comes closest to the allowed count, 100 % is reported.
    std::vector<float> tried;
    std::vector<int> counts;
    float current = 99.9f, step = 100.0f;
    for (;;) {
        margin = current;
        int index = 0, count = 0;
        if (CheckCalculatedMaskTest(tried, current, index)) {
            count = counts[index];
        } else {
            RunTest();
            count = static_cast<int>(failingPoints.size());
            tried.push_back(current);
            counts.push_back(count);
        }
        float next;
        if (count > allowed) {
            step = step * 0.5f;
            next = current - step;
        } else {
            next = current + step;
        }
        if (static_cast<double>(step) <= 0.01 || current > 100.0f) break;
        current = next;
    }

    int index = 0;
    FindClosestPoint(counts, static_cast<int>(allowed), index);
    float chosen = tried[index];
    if (chosen > 100.0f) chosen = 100.0f;
    margin = chosen;
    RunTest();
    return 1;
}

bool EyeMask::CheckCalculatedMaskTest(std::vector<float> tried, float marginPercent, int& index) {
    for (size_t i = 0; i < tried.size(); ++i) {
        if (tried[i] == marginPercent) {
            index = static_cast<int>(i);
            return true;
        }
    }
    if (!tried.empty()) index = static_cast<int>(tried.size());
    return false;
}

int EyeMask::FindClosestPoint(std::vector<int> failingCounts, int allowed, int& index) {
    int best = significantCount;
    index = 0;
    bool anyWithin = false;
    for (size_t i = 0; i < failingCounts.size(); ++i) {
        if (failingCounts[i] <= allowed) {
            anyWithin = true;
            const long long difference = static_cast<long long>(allowed) - failingCounts[i];
            if (difference < best) {
                index = static_cast<int>(i);
                best = static_cast<int>(difference);
            }
        }
    }
    if (!anyWithin) {
        for (size_t i = 1; i < failingCounts.size(); ++i)
            if (failingCounts[i] < failingCounts[index]) index = static_cast<int>(i);
    }
    return index;
}
