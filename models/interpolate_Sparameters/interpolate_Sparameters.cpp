#include "models/interpolate_Sparameters/interpolate_Sparameters.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "models/common/ModelArray.h"

namespace DSO_INTERP_SPARAM_SCOPE {

using ModelCommon::ModelArray;
using Complex = std::complex<double>;

// Non-finite constants of this model, written at every call.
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

constexpr double kEps = 2.220446049250313e-16;
constexpr double kFitNormScale = 3.3121686421112381e-170;  // 2^-563
constexpr double kDowndateLimit = 1.4901161193847656e-08;
constexpr double kSafeMin = 1.0020841800044864e-292;  // 2^-970
constexpr double kSafeMinInverse = 9.9792015476736e+291;  // 2^970
constexpr double kPi = 3.1415926535897931;
constexpr double kTwoPi = 6.2831853071795862;
constexpr double kHzPerGHz = 1.0e9;
constexpr double kHzUnitLimit = 1.0e7;
constexpr int kFitPoints = 10;

bool isNaN(double v) { return v != v; }

double rt_hypotd(double u, double v)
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
    if (isNaN(b)) {
        return b;
    }
    return a * 1.4142135623730951;
}

double rt_atan2d(double y, double x)
{
    if (isNaN(y) || isNaN(x)) {
        return rtNaN;
    }
    if ((y == rtInf || y == rtMinusInf) && (x == rtInf || x == rtMinusInf)) {
        return std::atan2(y > 0.0 ? 1.0 : -1.0, x > 0.0 ? 1.0 : -1.0);
    }
    if (x == 0.0) {
        if (y > 0.0) {
            return kPi / 2.0;
        }
        if (y < 0.0) {
            return -kPi / 2.0;
        }
        return 0.0;
    }
    return std::atan2(y, x);
}

bool isFinite(double v) { return !isNaN(v) && v != rtInf && v != rtMinusInf; }

// Euclidean norm of n values from p, scaled against overflow (the line
// fit's own scale start).
double norm2(const double* p, int n)
{
    if (n < 1) {
        return 0.0;
    }
    if (n == 1) {
        return std::fabs(p[0]);
    }
    double scale = kFitNormScale;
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

// Householder reflector for the segment alpha, x[0..n-2]: returns tau,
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
    double beta = rt_hypotd(alpha, xnorm);
    if (alpha >= 0.0) {
        beta = -beta;
    }
    int knt = 0;
    if (std::fabs(beta) < kSafeMin) {
        // beta >= xnorm > 0, so the rescaling ends.
        do {
            ++knt;
            for (int k = 0; k < n - 1; ++k) {
                x[k] *= kSafeMinInverse;
            }
            beta *= kSafeMinInverse;
            alpha *= kSafeMinInverse;
        } while (std::fabs(beta) < kSafeMin);
        xnorm = norm2(x, n - 1);
        beta = rt_hypotd(alpha, xnorm);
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

// Least-squares line a ~ slope*f + intercept through the first m points, by
// Householder QR with column pivoting of the m-by-2 matrix with rows (f, 1).
// There is no rank cut. With a single point the line is flat through it.
void polyfit(const ModelArray<double>& f, const ModelArray<double>& a, int m, double& slope, double& intercept)
{
    if (m < 2) {
        slope = 0.0;
        intercept = a[0];
        return;
    }
    const int c = 2;
    ModelArray<double, 2> v(m, c);
    ModelArray<double> z(m);
    for (int k = 0; k < m; ++k) {
        v(k, 0) = f[k];
        v(k, 1) = 1.0;
        z[k] = a[k];
    }
    std::int32_t p[2] = {1, 2};
    double tau[2] = {0.0, 0.0};
    double vn1[2];
    double vn2[2];
    for (int k = 0; k < c; ++k) {
        vn1[k] = norm2(&v(0, k), m);
        vn2[k] = vn1[k];
    }
    for (int i = 0; i < c; ++i) {
        int k = i;
        if (i == 0 && vn1[1] > vn1[0]) {
            k = 1;
        }
        if (k != i) {
            for (int r = 0; r < m; ++r) {
                const double t = v(r, k);
                v(r, k) = v(r, i);
                v(r, i) = t;
            }
            const std::int32_t t = p[k];
            p[k] = p[i];
            p[i] = t;
            vn1[k] = vn1[i];
            vn2[k] = vn2[i];
        }
        if (i + 1 < m) {
            double alpha = v(i, i);
            tau[i] = reflector(m - i, alpha, &v(i + 1, i));
            v(i, i) = alpha;
        } else {
            tau[i] = 0.0;
        }
        if (i + 1 < c && tau[i] != 0.0) {
            // H = I - tau*u*u' on the second column, u = (1, v(i+1.., i)),
            // over the leading entries of u up to its last non-zero one.
            int lastv = m - i;
            while (lastv > 1 && v(i + lastv - 1, i) == 0.0) {
                --lastv;
            }
            double w = v(i, 1);
            for (int r = 1; r < lastv; ++r) {
                w += v(i + r, 1) * v(i + r, i);
            }
            if (w != 0.0) {
                const double temp = w * -tau[i];
                v(i, 1) += temp;
                for (int r = 1; r < lastv; ++r) {
                    v(i + r, 1) += v(i + r, i) * temp;
                }
            }
        }
        for (int j = i + 1; j < c; ++j) {
            if (vn1[j] != 0.0) {
                double t = std::fabs(v(i, j)) / vn1[j];
                t = 1.0 - t * t;
                if (t < 0.0) {
                    t = 0.0;
                }
                const double ratio = vn1[j] / vn2[j];
                if (t * (ratio * ratio) <= kDowndateLimit) {
                    if (i + 1 < m) {
                        vn1[j] = norm2(&v(i + 1, j), m - i - 1);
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
    // Q' applied to the magnitudes.
    for (int j = 0; j < c; ++j) {
        if (tau[j] != 0.0) {
            double w = z[j];
            for (int i = j + 1; i < m; ++i) {
                w += v(i, j) * z[i];
            }
            w *= tau[j];
            if (w != 0.0) {
                z[j] -= w;
                for (int i = j + 1; i < m; ++i) {
                    z[i] -= v(i, j) * w;
                }
            }
        }
    }
    double coefficient[2];
    coefficient[p[1] - 1] = z[1] / v(1, 1);
    coefficient[p[0] - 1] = (z[0] - v(0, 1) * coefficient[p[1] - 1]) / v(0, 0);
    slope = coefficient[0];
    intercept = coefficient[1];
}

// Linear interpolation of y(x) at the queries v, with linear extrapolation
// on both sides. NaN in x leaves every result 0; a NaN query gives NaN.
void interp1(const ModelArray<double>& x, const ModelArray<double>& y, const ModelArray<double>& v,
             ModelArray<double>& out)
{
    const int nq = v.numel();
    out.setSize(nq);
    for (int k = 0; k < nq; ++k) {
        out[k] = 0.0;
    }
    const int n = x.numel();
    if (nq == 0 || n == 0) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        if (isNaN(x[k])) {
            return;
        }
    }
    // Working copies, reversed when the table descends.
    const bool reversed = n > 1 && x[0] > x[1];
    ModelArray<double> xs(n);
    ModelArray<double> ys(n);
    for (int k = 0; k < n; ++k) {
        const int from = reversed ? n - 1 - k : k;
        xs[k] = x[from];
        ys[k] = y[from];
    }
    for (int k = 0; k < nq; ++k) {
        const double q = v[k];
        if (isNaN(q)) {
            out[k] = rtNaN;
        } else if (q > xs[n - 1]) {
            if (n > 1) {
                out[k] = (q - xs[n - 1]) / (xs[n - 1] - xs[n - 2]) * (ys[n - 1] - ys[n - 2]) + ys[n - 1];
            }
        } else if (q < xs[0]) {
            // A one-point table has no slope: its value is held.
            out[k] = n > 1 ? (q - xs[0]) / (xs[1] - xs[0]) * (ys[1] - ys[0]) + ys[0] : ys[0];
        } else if (n == 1) {
            out[k] = ys[0];
        } else {
            int low = 1;
            int high = n;
            while (high > low + 1) {
                int mid = (low >> 1) + (high >> 1);
                if (((low & 1) == 1) && ((high & 1) == 1)) {
                    ++mid;
                }
                if (q >= xs[mid - 1]) {
                    low = mid;
                } else {
                    high = mid;
                }
            }
            const double y0 = ys[low - 1];
            const double y1 = ys[low];
            const double r = (q - xs[low - 1]) / (xs[low] - xs[low - 1]);
            if (r == 0.0) {
                out[k] = y0;
            } else if (r == 1.0) {
                out[k] = y1;
            } else if (y0 == y1) {
                out[k] = y0;
            } else {
                out[k] = y0 * (1.0 - r) + r * y1;
            }
        }
    }
}

// Removes the 2*pi jumps of a phase list; non-finite entries are passed over.
void unwrap(ModelArray<double>& phi)
{
    const int n = phi.numel();
    int k = 0;
    while (k < n && !isFinite(phi[k])) {
        ++k;
    }
    if (k >= n) {
        return;
    }
    double previous = phi[k];
    double correction = 0.0;
    for (++k; k < n; ++k) {
        if (!isFinite(phi[k])) {
            continue;
        }
        const double d = phi[k] - previous;
        double q = d / kTwoPi;
        if (std::fabs(std::fmod(q, 1.0)) <= 0.5) {
            q = std::trunc(q);
        } else {
            q = std::round(q);
        }
        if (std::fabs(d) >= kPi) {
            correction += q;
        }
        previous = phi[k];
        phi[k] -= kTwoPi * correction;
    }
}

} // namespace

void interp_Sparam_modified(ModelArray<double>& f, const ModelArray<Complex>& s, ModelArray<double>& g,
                            ModelArray<Complex>& out)
{
    const int nIn = f.numel();
    const int nOut = g.numel();
    out.setSize(nOut);
    if (nOut == 0) {
        return;
    }
    if (nIn == 0) {
        for (int j = 0; j < nOut; ++j) {
            out[j] = Complex(0.0, 0.0);
        }
        return;
    }
    if (f[nIn - 1] > kHzUnitLimit) {
        for (int k = 0; k < nIn; ++k) {
            f[k] /= kHzPerGHz;
        }
        for (int j = 0; j < nOut; ++j) {
            g[j] /= kHzPerGHz;
        }
    }
    ModelArray<double> a(nIn);
    ModelArray<double> phi(nIn);
    for (int k = 0; k < nIn; ++k) {
        a[k] = rt_hypotd(s[k].real(), s[k].imag());
        if (a[k] < kEps) {
            a[k] = kEps;
        }
        phi[k] = rt_atan2d(s[k].imag(), s[k].real());
    }
    if (nIn > 1) {
        unwrap(phi);
    }

    ModelArray<double> tableX;
    ModelArray<double> tableY;
    if (f[0] > 0.0) {
        double slope = 0.0;
        double intercept = 0.0;
        polyfit(f, a, nIn < kFitPoints ? nIn : kFitPoints, slope, intercept);
        tableX.setSize(nIn + 1);
        tableY.setSize(nIn + 1);
        tableX[0] = 0.0;
        tableY[0] = 0.0 * slope + intercept;
        for (int k = 0; k < nIn; ++k) {
            tableX[k + 1] = f[k];
            tableY[k + 1] = a[k];
        }
    } else {
        tableX.setSize(nIn);
        tableY.setSize(nIn);
        for (int k = 0; k < nIn; ++k) {
            tableX[k] = f[k];
            tableY[k] = a[k];
        }
    }

    const double last = f[nIn - 1];
    ModelArray<double> magnitude;
    interp1(tableX, tableY, g, magnitude);
    ModelArray<double> phase;
    interp1(f, phi, g, phase);
    for (int j = 0; j < nOut; ++j) {
        if (g[j] > last) {
            magnitude[j] = 0.0;
            phase[j] = 0.0;
        }
    }
    for (int j = 0; j < nOut; ++j) {
        const double ph = phase[j];
        if (ph == 0.0) {
            out[j] = Complex(magnitude[j], 0.0);
        } else if (!isFinite(ph)) {
            out[j] = Complex(rtNaN, rtNaN);
        } else {
            out[j] = Complex(magnitude[j] * std::cos(ph), magnitude[j] * std::sin(ph));
        }
    }
    out[0] = Complex(rt_hypotd(out[0].real(), out[0].imag()), 0.0);
}

} // namespace DSO_INTERP_SPARAM_SCOPE

extern "C" void interpolate_Sparameters(double* freqIn, std::complex<double>* sIn, double* freqOut,
                                        std::complex<double>* sOut, int nIn, int nOut)
{
    using ModelCommon::ModelArray;
    DSO_INTERP_SPARAM_SCOPE::rt_InitInfAndNaN();
    const int inCount = nIn > 0 ? nIn : 0;
    const int outCount = nOut > 0 ? nOut : 0;
    try {
        ModelArray<double> f(inCount);
        ModelArray<std::complex<double>> s(inCount);
        for (int k = 0; k < inCount; ++k) {
            f[k] = freqIn[k];
            s[k] = sIn[k];
        }
        ModelArray<double> g(outCount);
        for (int j = 0; j < outCount; ++j) {
            g[j] = freqOut[j];
        }
        ModelArray<std::complex<double>> out;
        DSO_INTERP_SPARAM_SCOPE::interp_Sparam_modified(f, s, g, out);
        for (int j = 0; j < outCount; ++j) {
            sOut[j] = out[j];
        }
    } catch (const std::bad_alloc&) {
        // No working memory: every output is 0, as for a trace without points.
        for (int j = 0; j < outCount; ++j) {
            sOut[j] = std::complex<double>(0.0, 0.0);
        }
    }
}
