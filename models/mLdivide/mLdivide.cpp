#include "models/mLdivide/mLdivide.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "models/common/ModelArray.h"
#include "models/common/ModelDenseSolver.h"

namespace QX4_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (the solver reads none of them).
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Clear, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

namespace {

void solveLu(ModelArray<double, 2>& a, int n, ModelArray<double>& z)
{
    ModelArray<std::int32_t> p;
    ModelCommon::factorLu(a, n, p);
    ModelCommon::solveLu(a, n, p, z.data());
}

void solveQr(ModelArray<double, 2>& a, int m, int c, ModelArray<double>& z, ModelArray<double>& y, int scratch)
{
    ModelArray<std::int32_t> p;
    ModelArray<double> tau;
    ModelCommon::factorQr(a, m, c, p, tau, ModelCommon::kSolverNormScale, scratch);
    const int rank = ModelCommon::qrRank(a, m, c);
    ModelCommon::applyQt(a, m, c, tau, z.data());
    y.setSize(c);
    ModelCommon::solvePivotedUpper(a, rank, p, z.data(), y.data());
}

} // namespace

// Solves a*y = b for the m-row matrix a (factorised in place). z holds the
// m right-hand values on entry and is used as scratch; scratch is the length
// of the scratch buffers (rows).
void mldivide(ModelArray<double, 2>& a, ModelArray<double>& z, ModelArray<double>& y, int scratch)
{
    const int m = a.size(0);
    const int c = a.size(1);
    if (c == 0 || m == 0) {
        y.setSize(c);
        for (int k = 0; k < c; ++k) {
            y[k] = 0.0;
        }
        return;
    }
    if (m == c) {
        solveLu(a, m, z);
        y.setSize(m);
        for (int k = 0; k < m; ++k) {
            y[k] = z[k];
        }
    } else {
        solveQr(a, m, c, z, y, scratch);
    }
}

void MLdivide(const double* A, const double* b, int numelA, int rows, int nUnknowns, double* x)
{
    if (nUnknowns <= 0) {
        return;
    }
    // Column count: numelA / rows rounded half away from zero, in integers.
    // Negative counts and rows = 0 give no system (all unknowns 0).
    std::int64_t c = 0;
    if (rows > 0 && numelA > 0) {
        const std::int64_t q = numelA / rows;
        const std::int64_t rem = numelA % rows;
        c = q + (rem >= (rows + 1) / 2 ? 1 : 0);
    }
    const std::int64_t cells = c * static_cast<std::int64_t>(rows);
    ModelArray<double> y;
    if (c > 0 && cells <= std::numeric_limits<int>::max()) {
        const int m = rows;
        const int cols = static_cast<int>(c);
        ModelArray<double, 2> a(m, cols);
        const int used = numelA < cells ? numelA : static_cast<int>(cells);
        for (int k = 0; k < used; ++k) {
            a[k] = A[k];
        }
        ModelArray<double> z(m);
        for (int k = 0; k < m; ++k) {
            z[k] = b[k];
        }
        mldivide(a, z, y, m);
    }
    const int have = y.numel();
    for (int k = 0; k < nUnknowns; ++k) {
        x[k] = k < have ? y[k] : 0.0;
    }
}

} // namespace QX4_SCOPE

extern "C" void mLdivide(const double* A, const double* b, int numelA, int rows, int nUnknowns, double* x)
{
    try {
        QX4_SCOPE::MLdivide(A, b, numelA, rows, nUnknowns, x);
    } catch (const std::bad_alloc&) {
        // No working memory: no solution, all unknowns 0.
        for (int k = 0; k < nUnknowns; ++k) {
            x[k] = 0.0;
        }
    }
}
