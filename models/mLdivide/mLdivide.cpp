#include "models/mLdivide/mLdivide.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "models/common/ModelArray.h"

namespace QX4_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (the solver reads none of them).
double rtNaN;
double rtInf;
double rtMinusInf;
float rtNaNF;
float rtInfF;
float rtMinusInfF;

void rt_InitInfAndNaN()
{
    const ModelCommon::NonFiniteValues v = ModelCommon::nonFiniteValues(ModelCommon::NaNSign::Clear);
    rtNaN = v.nan;
    rtInf = v.inf;
    rtMinusInf = v.minusInf;
    rtNaNF = v.nanF;
    rtInfF = v.infF;
    rtMinusInfF = v.minusInfF;
}

namespace {

constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kEps = 2.220446049250313e-16;
constexpr double kDowndateLimit = 1.4901161193847656e-08;
constexpr double kSafeMin = 1.0020841800044864e-292;  // 2^-970
constexpr double kSafeMinInverse = 9.9792015476736e+291;  // 2^970

// Euclidean norm of n values starting at p, scaled against overflow.
double norm2(const double* p, int n)
{
    if (n < 1) {
        return 0.0;
    }
    if (n == 1) {
        return std::fabs(p[0]);
    }
    double scale = kSmallestNormal;
    double s = 0.0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(p[k]);
        if (a > scale) {
            const double t = scale / a;
            s = 1.0 + s * t * t;
            scale = a;
        } else {
            const double t = a / scale;
            s += t * t;
        }
    }
    return scale * std::sqrt(s);
}

double hypotScaled(double u, double v)
{
    const double a = std::fabs(u);
    const double b = std::fabs(v);
    if (a < b) {
        const double t = a / b;
        return b * std::sqrt(t * t + 1.0);
    }
    if (a > b) {
        const double t = b / a;
        return a * std::sqrt(t * t + 1.0);
    }
    if (std::isnan(b)) {
        return b;
    }
    return a * 1.4142135623730951;
}

// Householder reflector for the segment alpha, x[0..n-2]; returns tau,
// leaves beta in alpha and the reflector's vector in x.
double reflector(int n, double& alpha, double* x)
{
    if (n <= 0) {
        return 0.0;
    }
    double xnorm = norm2(x, n - 1);
    if (xnorm == 0.0) {
        return 0.0;
    }
    double beta = hypotScaled(alpha, xnorm);
    if (alpha >= 0.0) {
        beta = -beta;
    }
    double tau;
    if (std::fabs(beta) < kSafeMin) {
        // beta >= xnorm > 0 here, so at most two rescalings are needed.
        int knt = 0;
        do {
            ++knt;
            for (int k = 0; k < n - 1; ++k) {
                x[k] *= kSafeMinInverse;
            }
            beta *= kSafeMinInverse;
            alpha *= kSafeMinInverse;
        } while (std::fabs(beta) < kSafeMin);
        xnorm = norm2(x, n - 1);
        beta = hypotScaled(alpha, xnorm);
        if (alpha >= 0.0) {
            beta = -beta;
        }
        tau = (beta - alpha) / beta;
        const double f = 1.0 / (alpha - beta);
        for (int k = 0; k < n - 1; ++k) {
            x[k] *= f;
        }
        for (int k = 0; k < knt; ++k) {
            beta *= kSafeMin;
        }
    } else {
        tau = (beta - alpha) / beta;
        const double f = 1.0 / (alpha - beta);
        for (int k = 0; k < n - 1; ++k) {
            x[k] *= f;
        }
    }
    alpha = beta;
    return tau;
}

// Applies H = I - tau*v*v' from the left to the rows i0.. of columns
// j0..nCols-1 of the m-row matrix a, v being column i0-1.. with v(1) = 1
// already in place at a(i0, j0 - 1).
void applyReflector(ModelArray<double, 2>& a, int m, int i0, int j0, int nCols, double tau, ModelArray<double>& work)
{
    const int vcol = j0 - 1;
    int lastv = m - i0;
    while (lastv > 0 && a(i0 + lastv - 1, vcol) == 0.0) {
        --lastv;
    }
    int lastc = nCols - j0;
    while (lastc > 0) {
        const int col = j0 + lastc - 1;
        bool nonZero = false;
        for (int r = 0; r < lastv; ++r) {
            if (a(i0 + r, col) != 0.0) {
                nonZero = true;
                break;
            }
        }
        if (nonZero) {
            break;
        }
        --lastc;
    }
    if (lastv <= 0 || lastc <= 0) {
        return;
    }
    for (int jj = 0; jj < lastc; ++jj) {
        double w = 0.0;
        for (int r = 0; r < lastv; ++r) {
            w += a(i0 + r, j0 + jj) * a(i0 + r, vcol);
        }
        work[jj] = w;
    }
    for (int jj = 0; jj < lastc; ++jj) {
        if (work[jj] != 0.0) {
            const double temp = work[jj] * -tau;
            for (int r = 0; r < lastv; ++r) {
                a(i0 + r, j0 + jj) += a(i0 + r, vcol) * temp;
            }
        }
    }
}

void solveLu(ModelArray<double, 2>& a, int n, ModelArray<double>& z)
{
    ModelArray<std::int32_t> p(n);
    for (int k = 0; k < n; ++k) {
        p[k] = k + 1;
    }
    for (int j = 0; j < n - 1; ++j) {
        int r = j;
        double best = std::fabs(a(j, j));
        for (int i = j + 1; i < n; ++i) {
            const double v = std::fabs(a(i, j));
            if (v > best) {
                best = v;
                r = i;
            }
        }
        if (a(r, j) != 0.0) {
            if (r != j) {
                p[j] = r + 1;
                for (int k = 0; k < n; ++k) {
                    const double t = a(j, k);
                    a(j, k) = a(r, k);
                    a(r, k) = t;
                }
            }
            for (int i = j + 1; i < n; ++i) {
                a(i, j) /= a(j, j);
            }
        }
        for (int k = j + 1; k < n; ++k) {
            if (a(j, k) != 0.0) {
                const double temp = -a(j, k);
                for (int i = j + 1; i < n; ++i) {
                    a(i, k) += a(i, j) * temp;
                }
            }
        }
    }
    for (int j = 0; j < n - 1; ++j) {
        const int pj = p[j] - 1;
        if (pj != j) {
            const double t = z[j];
            z[j] = z[pj];
            z[pj] = t;
        }
    }
    for (int k = 0; k < n; ++k) {
        if (z[k] != 0.0) {
            for (int i = k + 1; i < n; ++i) {
                z[i] -= z[k] * a(i, k);
            }
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        if (z[k] != 0.0) {
            z[k] /= a(k, k);
            for (int i = 0; i < k; ++i) {
                z[i] -= z[k] * a(i, k);
            }
        }
    }
}

void solveQr(ModelArray<double, 2>& a, int m, int c, ModelArray<double>& z, ModelArray<double>& y, int scratch)
{
    const int mn = m < c ? m : c;
    ModelArray<std::int32_t> p(c);
    ModelArray<double> tau(mn);
    ModelArray<double> vn1(c);
    ModelArray<double> vn2(c);
    ModelArray<double> work(c > scratch ? c : scratch);
    for (int k = 0; k < c; ++k) {
        p[k] = k + 1;
        vn1[k] = norm2(&a(0, k), m);
        vn2[k] = vn1[k];
    }
    for (int i = 0; i < mn; ++i) {
        int k = i;
        double best = vn1[i];
        for (int j = i + 1; j < c; ++j) {
            if (vn1[j] > best) {
                best = vn1[j];
                k = j;
            }
        }
        if (k != i) {
            for (int r = 0; r < m; ++r) {
                const double t = a(r, k);
                a(r, k) = a(r, i);
                a(r, i) = t;
            }
            const std::int32_t t = p[k];
            p[k] = p[i];
            p[i] = t;
            vn1[k] = vn1[i];
            vn2[k] = vn2[i];
        }
        if (i + 1 < m) {
            double alpha = a(i, i);
            tau[i] = reflector(m - i, alpha, &a(i + 1, i));
            a(i, i) = alpha;
        } else {
            tau[i] = 0.0;
        }
        if (i + 1 < c && tau[i] != 0.0) {
            const double diag = a(i, i);
            a(i, i) = 1.0;
            applyReflector(a, m, i, i + 1, c, tau[i], work);
            a(i, i) = diag;
        }
        for (int j = i + 1; j < c; ++j) {
            if (vn1[j] != 0.0) {
                double t = std::fabs(a(i, j)) / vn1[j];
                t = 1.0 - t * t;
                if (t < 0.0) {
                    t = 0.0;
                }
                const double ratio = vn1[j] / vn2[j];
                const double s = t * (ratio * ratio);
                if (s <= kDowndateLimit) {
                    if (i + 1 < m) {
                        vn1[j] = norm2(&a(i + 1, j), m - i - 1);
                        vn2[j] = vn1[j];
                    } else {
                        vn1[j] = 0.0;
                        vn2[j] = 0.0;
                    }
                } else {
                    vn1[j] *= std::sqrt(t);
                }
            }
        }
    }
    // Rank from the diagonal of R; NaN counts as above the tolerance.
    int rank = 0;
    if (mn > 0) {
        const double tol = static_cast<double>(m > c ? m : c) * std::fabs(a(0, 0)) * kEps;
        while (rank < mn && !(std::fabs(a(rank, rank)) <= tol)) {
            ++rank;
        }
    }
    for (int j = 0; j < mn; ++j) {
        if (tau[j] != 0.0) {
            double w = z[j];
            for (int i = j + 1; i < m; ++i) {
                w += a(i, j) * z[i];
            }
            w *= tau[j];
            if (w != 0.0) {
                z[j] -= w;
                for (int i = j + 1; i < m; ++i) {
                    z[i] -= a(i, j) * w;
                }
            }
        }
    }
    y.setSize(c);
    for (int i = 0; i < rank; ++i) {
        y[p[i] - 1] = z[i];
    }
    for (int j = rank - 1; j >= 0; --j) {
        const int pj = p[j] - 1;
        y[pj] /= a(j, j);
        for (int i = 0; i < j; ++i) {
            y[p[i] - 1] -= y[pj] * a(i, j);
        }
    }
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
