#include "models/GenerateTdecqEqualizerCoefficients/GenerateTdecqEqualizerCoefficients.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "models/common/ModelArray.h"

namespace TDECQ_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (the equaliser design reads none).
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

// Applies I - tau*v*v' from the left to rows i0.. of columns j0.. of a; v is
// column j0-1 from row i0 with its leading 1 in place.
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

// LU factorisation with partial pivoting, in place; p holds the 1-based pivots.
void factorLu(ModelArray<double, 2>& a, int n, ModelArray<std::int32_t>& p)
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

// Solves one right-hand side in place with the factors of factorLu.
void solveLu(const ModelArray<double, 2>& a, int n, const ModelArray<std::int32_t>& p, double* z)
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

// Householder QR with column pivoting, in place.
void factorQr(ModelArray<double, 2>& a, int m, int c, ModelArray<std::int32_t>& p, ModelArray<double>& tau)
{
    const int mn = m < c ? m : c;
    p.setSize(c);
    tau.setSize(mn);
    ModelArray<double> vn1(c);
    ModelArray<double> vn2(c);
    ModelArray<double> work(c > m ? c : m);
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
}

} // namespace

// Circular shift in place: the element at i moves to (i + s) modulo the length.
void circshift(ModelArray<double>& v, int s)
{
    const int n = v.numel();
    if (n < 2) {
        return;
    }
    const int shift = static_cast<int>(((static_cast<std::int64_t>(s) % n) + n) % n);
    if (shift == 0) {
        return;
    }
    ModelArray<double> copy(v);
    for (int i = 0; i < n; ++i) {
        const int to = static_cast<int>((static_cast<std::int64_t>(i) + shift) % n);
        v[to] = copy[i];
    }
}

// Least-squares or exact solution of A*X = B for every column of B; A is
// factorised once (and overwritten).
ModelArray<double, 2> mldivide(ModelArray<double, 2>& A, const ModelArray<double, 2>& B)
{
    const int m = A.size(0);
    const int c = A.size(1);
    const int nrhs = B.size(1);
    ModelArray<double, 2> X(c, nrhs);
    if (m == 0 || B.size(0) == 0 || c == 0 || nrhs == 0) {
        return X;
    }
    ModelArray<std::int32_t> p;
    ModelArray<double> z(m);
    if (m == c) {
        factorLu(A, m, p);
        for (int j = 0; j < nrhs; ++j) {
            for (int i = 0; i < m; ++i) {
                z[i] = B(i, j);
            }
            solveLu(A, m, p, z.data());
            for (int i = 0; i < m; ++i) {
                X(i, j) = z[i];
            }
        }
        return X;
    }
    ModelArray<double> tau;
    factorQr(A, m, c, p, tau);
    const int mn = m < c ? m : c;
    // One rank for every column; NaN counts as above the tolerance.
    int rank = 0;
    const double tol = static_cast<double>(m > c ? m : c) * std::fabs(A(0, 0)) * kEps;
    while (rank < mn && !(std::fabs(A(rank, rank)) <= tol)) {
        ++rank;
    }
    for (int col = 0; col < nrhs; ++col) {
        for (int i = 0; i < m; ++i) {
            z[i] = B(i, col);
        }
        for (int j = 0; j < mn; ++j) {
            if (tau[j] != 0.0) {
                double w = z[j];
                for (int i = j + 1; i < m; ++i) {
                    w += A(i, j) * z[i];
                }
                w *= tau[j];
                if (w != 0.0) {
                    z[j] -= w;
                    for (int i = j + 1; i < m; ++i) {
                        z[i] -= A(i, j) * w;
                    }
                }
            }
        }
        for (int i = 0; i < rank; ++i) {
            X(p[i] - 1, col) = z[i];
        }
        for (int j = rank - 1; j >= 0; --j) {
            const int pj = p[j] - 1;
            X(pj, col) /= A(j, j);
            for (int i = 0; i < j; ++i) {
                X(p[i] - 1, col) -= X(pj, col) * A(i, j);
            }
        }
    }
    return X;
}

// Search over sampling phase and symbol delay for the least-squares
// equaliser with the smallest residual energy.
void TDECQ_EQ_func(const ModelArray<double>& x, const ModelArray<double>& y, int sps, int nSym, int c,
                   ModelArray<double>& result)
{
    const int fourC = ModelCommon::saturateToInt(4 * static_cast<std::int64_t>(c));
    const int twoC = ModelCommon::roundToInt(0.5 * fourC);
    ModelArray<double, 2> Y(nSym, fourC);
    ModelArray<double> column(nSym);
    for (int d = 1; d <= fourC; ++d) {
        for (int i = 0; i < nSym; ++i) {
            column[i] = y[i];
        }
        circshift(column, d - twoC);
        for (int i = 0; i < nSym; ++i) {
            Y(i, d - 1) = column[i];
        }
    }
    // Diagonal of Y'*Y, the same for every phase.
    ModelArray<double> yty(fourC);
    for (int d = 0; d < fourC; ++d) {
        double s = 0.0;
        for (int i = 0; i < nSym; ++i) {
            s += Y(i, d) * Y(i, d);
        }
        yty[d] = s;
    }

    int step = 8;
    if (sps <= 32) {
        step = 1;
    } else if (sps <= 64) {
        step = 2;
    } else if (sps <= 128) {
        step = 4;
    }
    double best = 1e99;
    ModelArray<double> xp(nSym);
    ModelArray<double, 2> X(nSym, c);
    ModelArray<double, 2> ytx(fourC, c);
    ModelArray<double> r(fourC);
    for (std::int64_t p = 1; p <= sps; p += step) {
        for (int i = 0; i < nSym; ++i) {
            const std::int64_t idx = (p - 1) + static_cast<std::int64_t>(i) * sps;
            xp[i] = idx < x.numel() ? x[static_cast<int>(idx)] : 0.0;
        }
        for (int k = 0; k < c; ++k) {
            column = xp;
            circshift(column, k);
            for (int i = 0; i < nSym; ++i) {
                X(i, k) = column[i];
            }
        }
        // Y'*X before the solver overwrites X.
        for (int k = 0; k < c; ++k) {
            for (int d = 0; d < fourC; ++d) {
                double s = 0.0;
                for (int i = 0; i < nSym; ++i) {
                    s += Y(i, d) * X(i, k);
                }
                ytx(d, k) = s;
            }
        }
        ModelArray<double, 2> A(X);
        const ModelArray<double, 2> W = mldivide(A, Y);
        for (int d = 0; d < fourC; ++d) {
            double s = 0.0;
            for (int k = 0; k < c; ++k) {
                s += ytx(d, k) * W(k, d);
            }
            r[d] = std::fabs(yty[d] - s);
        }
        // First smallest residual; NaN passed over unless all are NaN.
        int at = 0;
        while (at < fourC && std::isnan(r[at])) {
            ++at;
        }
        if (at == fourC) {
            at = 0;
        }
        for (int d = at + 1; d < fourC; ++d) {
            if (r[d] < r[at]) {
                at = d;
            }
        }
        if (fourC > 0 && r[at] < best) {
            best = r[at];
            for (int k = 0; k < c; ++k) {
                result[k] = W(k, at);
            }
        }
    }
}

} // namespace TDECQ_SCOPE

extern "C" void GenerateTdecqEqualizerCoefficients(double* waveform, int waveformCount, double* symbols,
                                                   int symbolCount, int samplesPerUi, int nSymbols, int nTaps,
                                                   double* taps)
{
    using ModelCommon::ModelArray;
    const int sps = samplesPerUi;
    const int nSym = nSymbols > 0 ? nSymbols : 0;
    const int c = nTaps > 0 ? nTaps : 0;
    const int samples = (sps > 0) ? ModelCommon::saturateToInt(static_cast<std::int64_t>(sps) * nSym) : 0;
    // Counts beyond the working sizes are clamped. Missing waveform values
    // read 0.0: the search reads samples past the copied ones as 0.0, so the
    // waveform copy holds only what the caller supplied.
    const int nx = waveformCount < samples ? waveformCount : samples;
    try {
        ModelArray<double> x(nx > 0 ? nx : 0);
        ModelArray<double> y(nSym);
        for (int k = 0; k < nx; ++k) {
            x[k] = waveform[k];
        }
        const int ny = symbolCount < nSym ? symbolCount : nSym;
        for (int k = 0; k < ny; ++k) {
            y[k] = symbols[k];
        }
        ModelArray<double> result(c);
        TDECQ_SCOPE::TDECQ_EQ_func(x, y, sps, nSym, c, result);
        for (int k = 0; k < c; ++k) {
            taps[k] = result[k];
        }
    } catch (const std::bad_alloc&) {
        // No working memory (or matrices beyond the int32 element range): no fit.
        for (int k = 0; k < c; ++k) {
            taps[k] = 0.0;
        }
    }
}
