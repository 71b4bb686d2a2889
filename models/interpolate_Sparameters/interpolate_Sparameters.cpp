/*
 * Resamples a complex trace by splitting it into magnitude and phase, interpolating the two
 * separately and joining them again with cosine and sine. The entry writes the non-finite
 * constants, copies the caller's arrays and passes the copies to interp_Sparam_modified, which may
 * rescale both frequency lists in place. The phase is unwrapped before interpolation so that a
 * wrap between neighbouring points is not taken for a steep slope. The magnitude table may gain a
 * point at 0 from polyfit, while the phase is interpolated on the input points themselves.
 */
#include "models/interpolate_Sparameters/interpolate_Sparameters.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "models/common/ModelArray.h"
#include "models/common/ModelDenseSolver.h"
#include "models/common/ModelNumerics.h"

namespace DSO_INTERP_SPARAM_SCOPE {

using ModelCommon::ModelArray;
using Complex = std::complex<double>;

// Non-finite constants of this model, written at every call.
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Clear, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kFitNormScale = 3.3121686421112381e-170;  // 2^-563
constexpr double kPi = 3.1415926535897931;
constexpr double kTwoPi = 6.2831853071795862;
constexpr double kHzPerGHz = 1.0e9;
constexpr double kHzUnitLimit = 1.0e7;
constexpr int kFitPoints = 10;

bool isNaN(double v) { return v != v; }

double rt_atan2d(double y, double x)
{
    if (isNaN(y) || isNaN(x)) {
        return rtNaN;
    }
    // Two infinite arguments are reduced to their signs, so y = x = inf gives pi / 4.
    if ((y == rtInf || y == rtMinusInf) && (x == rtInf || x == rtMinusInf)) {
        return std::atan2(y > 0.0 ? 1.0 : -1.0, x > 0.0 ? 1.0 : -1.0);
    }
    // For x == 0 the sign of y alone decides. Zero y gives 0 even for x = -0.0, where
    // std::atan2(0.0, x) would give pi.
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
        // Column 0 holds the frequencies and column 1 the ones, which is why coefficient[0] is the
        // slope and coefficient[1] the intercept below.
        v(k, 1) = 1.0;
        z[k] = a[k];
    }
    ModelArray<std::int32_t> p;
    ModelArray<double> tau;
    ModelCommon::factorQr(v, m, c, p, tau, kFitNormScale, m);
    // Q' applied to the magnitudes, then R solved without a rank cut.
    ModelCommon::applyQt(v, m, c, tau, z.data());
    double coefficient[2];
    ModelCommon::solvePivotedUpper(v, c, p, z.data(), coefficient);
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
    // The direction is judged from the first two points alone; the bisection and both
    // extrapolations below need xs ascending.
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
            // Above a one-point table the 0 written at the start stays; otherwise the line through
            // the last two points is continued.
            if (n > 1) {
                out[k] = (q - xs[n - 1]) / (xs[n - 1] - xs[n - 2]) * (ys[n - 1] - ys[n - 2]) + ys[n - 1];
            }
        } else if (q < xs[0]) {
            // A one-point table has no slope: its value is held.
            out[k] = n > 1 ? (q - xs[0]) / (xs[1] - xs[0]) * (ys[1] - ys[0]) + ys[0] : ys[0];
        } else if (n == 1) {
            out[k] = ys[0];
        } else {
            const int low = ModelCommon::bracketLow(xs, n, q);
            const double y0 = ys[low - 1];
            const double y1 = ys[low];
            const double r = (q - xs[low - 1]) / (xs[low] - xs[low - 1]);
            // At a table point the stored value is returned directly. The weighted sum would
            // multiply the other end by 0, which gives NaN when that end is infinite.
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
    // Nothing to unwrap when no entry is finite; otherwise the first finite entry is the reference
    // and stays as it is.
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
        // Rounds to the nearest whole turn, but an exact half goes toward zero: q = 0.5 gives 0
        // and q = 1.5 gives 1, where std::round would give 1 and 2.
        if (std::fabs(std::fmod(q, 1.0)) <= 0.5) {
            q = std::trunc(q);
        } else {
            q = std::round(q);
        }
        // Steps smaller than pi add no correction. From 3.0 to -3.0, d is -6, q about -0.95 and
        // rounded -1, so the entry becomes -3.0 + 2*pi, about 3.28.
        if (std::fabs(d) >= kPi) {
            correction += q;
        }
        // The raw phase must be saved before the next line corrects it, because d is the
        // difference of uncorrected values and correction already accumulates the earlier turns.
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
    // The input list alone decides the unit, and both lists are divided together so that they stay
    // comparable: 2.65e10 becomes 26.5. This writes to f and g, so callers must pass copies they
    // can spare.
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
        a[k] = ModelCommon::hypotScaled(s[k].real(), s[k].imag());
        // Keeps a zero or tiny magnitude at kEps. A NaN magnitude fails the comparison and passes
        // through unchanged.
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
    // A point at 0 can be put in front only when the data start above it; the table then stays
    // ascending.
    if (f[0] > 0.0) {
        double slope = 0.0;
        double intercept = 0.0;
        polyfit(f, a, nIn < kFitPoints ? nIn : kFitPoints, slope, intercept);
        tableX.setSize(nIn + 1);
        tableY.setSize(nIn + 1);
        tableX[0] = 0.0;
        // For a finite slope this is the intercept; an infinite or NaN slope makes the point NaN.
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

    // Read after the rescaling above, so it is in the same unit as g.
    const double last = f[nIn - 1];
    ModelArray<double> magnitude;
    interp1(tableX, tableY, g, magnitude);
    ModelArray<double> phase;
    // Uses f rather than tableX, so below f[0] the phase follows the line through the first two
    // input points and does not run to a fitted point at 0.
    interp1(f, phi, g, phase);
    for (int j = 0; j < nOut; ++j) {
        // A NaN frequency fails this test and keeps the NaN that interp1 gave it.
        if (g[j] > last) {
            magnitude[j] = 0.0;
            phase[j] = 0.0;
        }
    }
    for (int j = 0; j < nOut; ++j) {
        const double ph = phase[j];
        // Phase 0 gives an imaginary part of exactly 0, also for an infinite magnitude, where
        // multiplying by sin(0) would give NaN.
        if (ph == 0.0) {
            out[j] = Complex(magnitude[j], 0.0);
        } else if (!isFinite(ph)) {
            out[j] = Complex(rtNaN, rtNaN);
        } else {
            out[j] = Complex(magnitude[j] * std::cos(ph), magnitude[j] * std::sin(ph));
        }
    }
    // Applies whatever the frequency g[0] is: a first value of -0.5 becomes 0.5. The early return
    // for nOut == 0 guarantees that out[0] exists.
    out[0] = Complex(ModelCommon::hypotScaled(out[0].real(), out[0].imag()), 0.0);
}

} // namespace DSO_INTERP_SPARAM_SCOPE

extern "C" void interpolate_Sparameters(double* freqIn, std::complex<double>* sIn, double* freqOut,
                                        std::complex<double>* sOut, int nIn, int nOut)
{
    using ModelCommon::ModelArray;
    // Has to come before the interpolation, since rt_atan2d, isFinite and interp1 read these
    // constants.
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
