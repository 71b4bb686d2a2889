/*
 * Counts samples into equal bins laid from the smallest sample, or into intervals derived from
 * given centres. The bin-count forms only work out a width and pass it to the width forms, which
 * do the counting. No state links the calls.
 */
#include "eye/Histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "signal/MathFunctions.h"

std::map<double, int> Histogram::GetHistogram(std::vector<double> data, double width) {
    std::map<double, int> result;
    if (data.empty() || !(width > 0.0) || !std::isfinite(width)) return result;

    const double min = MathFunctions::Min(data);
    const double offset = width * 0.5 + min;
    for (double x : data) {
        const double q = (x - min) / width;
        if (std::isnan(q)) continue;
        // This comes before the cast because converting an infinite or oversized quotient to int
        // is undefined. One such sample empties the whole result.
        if (q > kMaxBins) return {};
        const int k = static_cast<int>(q);
        const double key = k * width + offset;
        ++result[key];
    }

    std::vector<double> keys;
    keys.reserve(result.size());
    for (const auto& kv : result) keys.push_back(kv.first);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const double a = keys[i], b = keys[i + 1];
        // Neighbouring keys lie one width apart up to rounding, so 1.5 widths marks a real gap.
        // With width 0.5, keys 0.25 and 1.75 give g = 3 and add 0.75 and 1.25.
        if (b - a > 1.5 * width) {
            const double g = std::round((b - a) / width);
            for (int j = 1; j < g; ++j) result.emplace(a + j * width, 0);
        }
    }
    return result;
}

std::map<double, int> Histogram::GetHistogram(std::vector<double> data, int bins) {
    if (bins == 0) bins = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(data.size()))));
    // The 1e-10 moves the upper end just past the largest sample: ten samples from 0 to 1 with
    // bins = 0 give 4 bins, and the sample 1 lands in index 3, not 4.
    const double width = ((MathFunctions::Max(data) + 1e-10) - MathFunctions::Min(data)) / bins;
    return GetHistogram(std::move(data), width);
}

std::map<double, int> Histogram::GetHistogramWhenBinsDefined(std::vector<double> data, std::vector<double> centres,
                                                             double width) {
    std::map<double, int> result;
    if (data.empty()) return result;

    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> edges;
    edges.reserve(centres.size() + 2);
    edges.push_back(-inf);
    for (double c : centres) edges.push_back(c + width * 0.5);
    edges.push_back(inf);

    for (size_t i = 0; i + 1 < edges.size(); ++i) result.emplace(edges[i], 0);

    bool ascending = true;
    for (size_t i = 0; i < edges.size(); ++i)
        if (std::isnan(edges[i]) || (i > 0 && edges[i] < edges[i - 1])) ascending = false;

    for (double x : data) {
        // Ordered edges allow a binary search. Unordered intervals can overlap, so edges -inf, 3,
        // 1, +inf count the sample 2 twice, under -inf and under 1.
        if (ascending) {
            // One interval (e[i-1], e[i]] at most: the first edge at or above x.
            if (std::isnan(x)) continue;
            auto it = std::lower_bound(edges.begin() + 1, edges.end(), x);
            if (it != edges.end() && *(it - 1) < x) ++result[*(it - 1)];
        } else {
            // Unordered centres: every interval is tested on its own.
            for (size_t i = 1; i < edges.size(); ++i)
                if (edges[i - 1] < x && x <= edges[i]) ++result[edges[i - 1]];
        }
    }
    return result;
}

std::map<double, int> Histogram::GetHistogramWhenBinsDefined(std::vector<double> data, std::vector<double> centres,
                                                             int bins) {
    // The range of the centres sets the width, not that of the data: 1, 2, 3 with 2 bins give
    // about 1.
    const double width = ((1e-10 + MathFunctions::Max(centres)) - MathFunctions::Min(centres)) / bins;
    return GetHistogramWhenBinsDefined(std::move(data), std::move(centres), width);
}
