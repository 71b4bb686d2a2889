#include "models/GenerateTdecqEqualizerCoefficients/GenerateTdecqEqualizerCoefficients.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "models/common/ModelArray.h"
#include "models/common/ModelDenseSolver.h"

namespace TDECQ_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (the equaliser design reads none).
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Clear, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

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
        ModelCommon::factorLu(A, m, p);
        for (int j = 0; j < nrhs; ++j) {
            for (int i = 0; i < m; ++i) {
                z[i] = B(i, j);
            }
            ModelCommon::solveLu(A, m, p, z.data());
            for (int i = 0; i < m; ++i) {
                X(i, j) = z[i];
            }
        }
        return X;
    }
    ModelArray<double> tau;
    ModelCommon::factorQr(A, m, c, p, tau, ModelCommon::kSolverNormScale, m);
    // One rank for every column.
    const int rank = ModelCommon::qrRank(A, m, c);
    for (int col = 0; col < nrhs; ++col) {
        for (int i = 0; i < m; ++i) {
            z[i] = B(i, col);
        }
        ModelCommon::applyQt(A, m, c, tau, z.data());
        ModelCommon::solvePivotedUpper(A, rank, p, z.data(), &X(0, col));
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
