#pragma once
// The histogram of the TDECQ models: counts of values at given bin centres.
// Stateless; the calling model passes its own non-finite constants.

#include <cmath>

#include "models/common/ModelArray.h"
#include "models/common/ModelNumerics.h"

namespace ModelCommon {

// Counts (as doubles) of the nValues values at the centres. The edges lie
// midway between neighbouring centres, each raised by its ulp, with the
// model's minusInf and inf outside: a value on a midpoint counts in the
// lower bin, +Inf in the last bin, and NaN is not counted. The bin is found
// by bisection over the edges.
inline ModelArray<double> hist(const double* values, int nValues, const ModelArray<double>& centres,
                               double minusInf, double inf, double nan)
{
    const int n = centres.numel();
    ModelArray<double> counts(n);
    if (n == 0) {
        return counts;
    }
    ModelArray<double> edges(n + 1);
    edges[0] = minusInf;
    for (int k = 1; k < n; ++k) {
        const double e = centres[k - 1] + (centres[k] - centres[k - 1]) * 0.5;
        edges[k] = e + ulp(e, inf, nan);
    }
    edges[n] = inf;
    for (int k = 0; k < nValues; ++k) {
        const double y = values[k];
        if (std::isnan(y)) {
            continue;
        }
        int lo = 0;
        int hi = n;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (y >= edges[mid]) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        counts[lo] += 1.0;
    }
    return counts;
}

} // namespace ModelCommon
