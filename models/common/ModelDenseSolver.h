#pragma once
// The kernels of the dense solver, shared by the models that solve A*x = b
// in the same way: LU factorisation with partial pivoting, Householder QR
// with column pivoting, and the solve steps of both. Matrices are m-row
// column-major working arrays, factorised in place; pivots are 1-based.
// Stateless: every working array belongs to the caller or to one call.

#include <cmath>
#include <cstdint>

#include "models/common/ModelArray.h"
#include "models/common/ModelNumerics.h"

namespace ModelCommon {

// Start of the norm's running scale in the general solver: 2^-1022.
constexpr double kSolverNormScale = 2.2250738585072014e-308;

// Householder reflector for the segment alpha, x[0..n-2]: returns tau,
// leaves beta in alpha and the reflector's vector in x. Norms start their
// scale at normScale.
inline double reflector(int n, double& alpha, double* x, double normScale)
{
    constexpr double kSafeMin = 1.0020841800044864e-292;  // 2^-970
    constexpr double kSafeMinInverse = 9.9792015476736e+291;  // 2^970
    if (n <= 0) {
        return 0.0;
    }
    double xnorm = norm2(x, n - 1, normScale);
    if (xnorm == 0.0) {
        return 0.0;
    }
    double beta = hypotScaled(alpha, xnorm);
    if (alpha >= 0.0) {
        beta = -beta;
    }
    int knt = 0;
    if (std::fabs(beta) < kSafeMin) {
        // beta >= xnorm > 0 here, so at most two rescalings are needed.
        do {
            ++knt;
            for (int k = 0; k < n - 1; ++k) {
                x[k] *= kSafeMinInverse;
            }
            beta *= kSafeMinInverse;
            alpha *= kSafeMinInverse;
        } while (std::fabs(beta) < kSafeMin);
        xnorm = norm2(x, n - 1, normScale);
        beta = hypotScaled(alpha, xnorm);
        if (alpha >= 0.0) {
            beta = -beta;
        }
    }
    const double tau = (beta - alpha) / beta;
    const double f = 1.0 / (alpha - beta);
    for (int k = 0; k < n - 1; ++k) {
        x[k] *= f;
    }
    for (int k = 0; k < knt; ++k) {
        beta *= kSafeMin;
    }
    alpha = beta;
    return tau;
}

// Applies H = I - tau*v*v' from the left to the rows i0.. of columns
// j0..nCols-1 of the m-row matrix a, v being column j0-1 from row i0 with
// its leading 1 already in place. Only the leading part of v up to its last
// non-zero entry and the columns up to the last one with a non-zero entry
// in those rows take part. work holds at least nCols - j0 values.
inline void applyReflector(ModelArray<double, 2>& a, int m, int i0, int j0, int nCols, double tau,
                           ModelArray<double>& work)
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

// LU factorisation with partial pivoting of the n-by-n matrix a, in place.
inline void factorLu(ModelArray<double, 2>& a, int n, ModelArray<std::int32_t>& p)
{
    p.setSize(n);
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
}

// Solves one right-hand side z (n values) in place with the factors of factorLu.
inline void solveLu(const ModelArray<double, 2>& a, int n, const ModelArray<std::int32_t>& p, double* z)
{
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

// Householder QR with column pivoting of the m-by-c matrix a, in place:
// R on and above the diagonal, the reflectors' vectors below it, their
// scales in tau (min(m, c) values), the column order in p. Norms start
// their scale at normScale; the scratch buffer holds max(c, scratch) values
// (callers pass m).
inline void factorQr(ModelArray<double, 2>& a, int m, int c, ModelArray<std::int32_t>& p, ModelArray<double>& tau,
                     double normScale, int scratch)
{
    constexpr double kDowndateLimit = 1.4901161193847656e-08;  // 2^-26
    const int mn = m < c ? m : c;
    p.setSize(c);
    tau.setSize(mn);
    ModelArray<double> vn1(c);
    ModelArray<double> vn2(c);
    ModelArray<double> work(c > scratch ? c : scratch);
    for (int k = 0; k < c; ++k) {
        p[k] = k + 1;
        vn1[k] = norm2(&a(0, k), m, normScale);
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
            tau[i] = reflector(m - i, alpha, &a(i + 1, i), normScale);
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
                        vn1[j] = norm2(&a(i + 1, j), m - i - 1, normScale);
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
}

// Rank of a factorisation of factorQr: the leading diagonal entries of R
// above max(m, c)*|R(1,1)|*2^-52, stopping at the first that is not; NaN
// counts as above.
inline int qrRank(const ModelArray<double, 2>& a, int m, int c)
{
    const int mn = m < c ? m : c;
    int rank = 0;
    if (mn > 0) {
        const double tol = static_cast<double>(m > c ? m : c) * std::fabs(a(0, 0)) * 2.220446049250313e-16;
        while (rank < mn && !(std::fabs(a(rank, rank)) <= tol)) {
            ++rank;
        }
    }
    return rank;
}

// Applies Q' of a factorisation of factorQr to z (m values), in place.
inline void applyQt(const ModelArray<double, 2>& a, int m, int c, const ModelArray<double>& tau, double* z)
{
    const int mn = m < c ? m : c;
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
}

// Back substitution with the leading rank-by-rank block of R: y[p[i]] takes
// z[i] for i < rank and is then solved upwards. The other unknowns of y are
// left as they are.
inline void solvePivotedUpper(const ModelArray<double, 2>& a, int rank, const ModelArray<std::int32_t>& p,
                              const double* z, double* y)
{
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

} // namespace ModelCommon
