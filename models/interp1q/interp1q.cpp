/*
 * Copies the caller's table and queries into working arrays, has lin_interp fill a result array
 * and copies that back, so the input arrays stay untouched. lin_interp first gives each result the
 * fill value, then overwrites those whose query lies inside the table, finding the segment by
 * bisection and weighting its two end values.
 */
#include "models/interp1q/interp1q.h"

#include <new>

#include "models/common/ModelArray.h"
#include "models/common/ModelNumerics.h"

namespace LIN_INTERP_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model. The entry never runs
// rt_InitInfAndNaN, so they keep their load value 0.0 and the fill value for
// queries outside the table is 0.0.
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Clear, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

void lin_interp(const ModelArray<double>& x, const ModelArray<double>& y, const ModelArray<double>& xi,
                ModelArray<double>& yi)
{
    const int n = x.numel();
    const int ni = xi.numel();
    yi.setSize(ni);
    for (int k = 0; k < ni; ++k) {
        yi[k] = rtNaN;
    }
    if (n <= 0) {
        return;
    }
    for (int k = 0; k < ni; ++k) {
        const double v = xi[k];
        // Written as a negated comparison so that a NaN query, for which v >= x[0] is false, is
        // skipped here and keeps the fill value.
        if (!(v >= x[0])) {
            continue;
        }
        if (!(v <= x[n - 1])) {
            continue;
        }
        if (n == 1) {
            // A one-point table: the query equals its abscissa.
            yi[k] = y[0];
            continue;
        }
        // n is at least 2 here, as bracketLow requires, and low is at most n - 1, so x[low] stays
        // inside the table even for v == x[n - 1].
        const int low = ModelCommon::bracketLow(x, n, v);
        const double x0 = x[low - 1];
        const double x1 = x[low];
        const double y0 = y[low - 1];
        const double y1 = y[low];
        if (y0 == y1) {
            yi[k] = y0;
        } else {
            // With x 1 and 3, y 10 and 20 and v 1.5, r is 0.25 and the result 0.75 * 10 + 0.25 *
            // 20 = 12.5.
            const double r = (v - x0) / (x1 - x0);
            yi[k] = (1.0 - r) * y0 + r * y1;
        }
    }
}

} // namespace LIN_INTERP_SCOPE

extern "C" void interp1q(double* x, double* y, double* xi, double* yi, int n, int ni)
{
    using ModelCommon::ModelArray;
    const int tableSize = n > 0 ? n : 0;
    const int querySize = ni > 0 ? ni : 0;
    try {
        ModelArray<double> xw(tableSize);
        ModelArray<double> yw(tableSize);
        ModelArray<double> xiw(querySize);
        ModelArray<double> yiw;
        for (int k = 0; k < tableSize; ++k) {
            xw[k] = x[k];
            yw[k] = y[k];
        }
        for (int k = 0; k < querySize; ++k) {
            xiw[k] = xi[k];
        }
        LIN_INTERP_SCOPE::lin_interp(xw, yw, xiw, yiw);
        for (int k = 0; k < querySize; ++k) {
            yi[k] = yiw[k];
        }
    } catch (const std::bad_alloc&) {
        // No working memory: every query gets the fill value.
        for (int k = 0; k < querySize; ++k) {
            yi[k] = 0.0;
        }
    }
}
