/*
 * Finds the sampling phase and the three decision thresholds that give the lowest TDECQ. At each
 * phase two time windows are cut from the samples and turned into normalised amplitude histograms,
 * then into running sums (tails) about each threshold. A bisection per window looks for the noise
 * that brings the summed error ratio to the target, and the smaller noise gives the TDECQ. The
 * searches read tails, thresholds and side from one module-wide record and leave their ratios
 * there, so it must be filled before they run and calls must not overlap. Each further pass halves
 * the phase span and step about the best phase so far.
 */
#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <set>
#include <vector>

#include "models/common/ModelArray.h"
#include "models/common/ModelHistogram.h"
#include "models/tdecq_threshold_Optim/TDECQ_Threshold_Optim_SCOPE.h"
#include "models/common/GaussianSum.h"

namespace TDECQ_Threshold_Optim_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (NaN with the sign bit set).
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Set, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

// A grid: start, step, end.
struct struct_T {
    double start;
    double step;
    double end;
};

// The two window offset pairs: window A low and high, window B low and high.
struct struct2_T {
    double aLow;
    double aHigh;
    double bLow;
    double bHigh;
};

// Tails about one threshold: window A's and window B's.
struct b_struct_T {
    ModelArray<double> a;
    ModelArray<double> b;
};

// The module-wide parameter record the objectives read.
struct c_struct_T {
    double ceq;
    double scopeNoise;
    double targetSer;
    double qt;
    double passes;
    double tolerance;
    double oma;
    double meanLevel;
    ModelArray<double> binCentres;
    ModelArray<double> times;
    ModelArray<double> amplitudes;
    double nBins;
    // Distance between the first two bin centres. It serves as the width of every bin, both when
    // snapping a threshold and when weighting the error sums.
    double binStep;
    bool evenCentres;
    // The thresholds in use, as bin centres and not as raw grid values. They must match tail1 to
    // tail3, which are built about the same bins.
    double th1;
    double th2;
    double th3;
    // Selects the window minSig_manual2 works on: 0 is window A, any other value is window B.
    double side;
    struct_T th1Range;
    struct_T th2Range;
    struct_T th3Range;
    struct_T phaseRange;
    b_struct_T tail1;
    b_struct_T tail2;
    b_struct_T tail3;
    double windowA[2];
    double windowB[2];
    // Error ratios of the latest bisection step, one per threshold. The next search overwrites
    // them, so a caller copies them out first.
    double ser1;
    double ser2;
    double ser3;
};

// The result record, read by callers as 17 doubles.
struct struct0_T {
    double tdecq;
    double sigmaA;
    double sigmaB;
    // The window limits are 1-based sample indices, inclusive at both ends, and stay -1 until a
    // grid point is recorded.
    double windowAFirst;
    double windowALast;
    double windowBFirst;
    double windowBLast;
    double phase;
    // The thresholds as they stand in the grids, before snapping to a bin centre.
    double th1;
    double th2;
    double th3;
    double serA1;
    double serA2;
    double serA3;
    double serB1;
    double serB2;
    double serB3;
};

// Filled by eval_TDECQ2 and read by sideRatios and minSig_manual2. There is a single instance, so
// two evaluations at the same time would mix their tails and thresholds.
c_struct_T Shared_param;

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;
// The bisection halves its interval every step; from any interval of
// doubles it reaches neighbouring values well within this many steps.
constexpr int kMaxBisectionSteps = 4096;

// Equality that also holds between two NaNs. With plain == a NaN bound or result would always look
// changed, and the "nothing moved" tests in the bisection and the pass loop could not fire.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

ModelArray<double> zeros(int n)
{
    return ModelArray<double>(n);
}

} // namespace

Colon colonLayout(double a, double d, double b)
{
    // Starts as an empty range of the simple kind, so the early returns below only set what
    // differs.
    Colon c{0.0, a, d, a, false, true};
    if (std::isnan(a) || std::isnan(d) || std::isnan(b)) {
        c.count = 1.0;
        c.nan = true;
        return c;
    }
    // The signs are compared before any division, so the code below can rely on a non-zero step
    // that does not point away from b.
    if (d == 0.0 || (a < b && d < 0.0) || (b < a && d > 0.0)) {
        return c;
    }
    if (std::isinf(a) || std::isinf(b)) {
        // One NaN for an infinite step or equal ends; any other range with
        // an infinite end would have no end and is left empty.
        if (std::isinf(d) || a == b) {
            c.count = 1.0;
            c.nan = true;
        }
        return c;
    }
    if (std::isinf(d)) {
        c.count = 1.0;
        // The step is cleared because colonElement computes a + k*d, and 0 times infinity would be
        // NaN instead of a.
        c.d = 0.0;
        return c;
    }
    // A whole start and step need no tolerance: 10 : 1 : 12 gives floor(2 / 1) + 1 = 3 elements
    // with last 12.
    if (a == std::floor(a) && d == std::floor(d)) {
        c.count = std::floor((b - a) / d) + 1.0;
        c.last = a + (c.count - 1.0) * d;
        return c;
    }
    c.simple = false;
    // Rounds to the nearest number of steps first and then checks on which side of b that lands.
    // For 0 : 0.25 : 0.9 the quotient 3.6 becomes nd = 4 and last = 1.0, which is 0.1 beyond b, so
    // one step is dropped: 4 elements ending at 0.75.
    const double nd = std::floor((b - a) / d + 0.5);
    c.last = a + nd * d;
    const double beyond = d > 0.0 ? c.last - b : b - c.last;
    // Twice the double epsilon, scaled by the larger end. Within it the last element counts as
    // hitting b and is set to b exactly, so rounding in the step can neither add nor lose an
    // element.
    const double tol = 4.4408920985006262e-16 * std::fmax(std::fabs(a), std::fabs(b));
    if (std::fabs(beyond) < tol) {
        c.count = nd + 1.0;
        c.last = b;
    } else if (beyond > 0.0) {
        c.count = nd;
        c.last = a + (nd - 1.0) * d;
    } else {
        c.count = nd + 1.0;
    }
    return c;
}

double colonElement(const Colon& c, double k)
{
    if (c.nan) {
        return rtNaN;
    }
    if (c.simple) {
        return c.a + k * c.d;
    }
    if (c.count <= 1.0 || k == 0.0) {
        return c.a;
    }
    // Filled from both ends; for an odd count the middle is the mean of the ends.
    const double nm1 = c.count - 1.0;
    // With 9 elements half is 4: elements 0 to 3 count up from a, 5 to 8 count down from last, and
    // element 4 is the mean. This keeps the rounding error symmetric and makes the final element
    // exactly last.
    const double half = std::floor(nm1 / 2.0);
    if (k < half) {
        return c.a + k * c.d;
    }
    if (k > nm1 - half) {
        return c.last - (nm1 - k) * c.d;
    }
    if (2.0 * half == nm1) {
        return (c.a + c.last) * 0.5;
    }
    // Only an even count gets here, for its two middle elements. With 4 elements half is 1, so
    // element 1 is a + d and element 2 is last - d.
    return k == half ? c.a + half * c.d : c.last - half * c.d;
}

ModelArray<double> colonRange(double a, double d, double b)
{
    ModelArray<double> y;
    const Colon c = colonLayout(a, d, b);
    // Written as a negated <= so that a NaN count is rejected too, before the conversion to int.
    if (!(c.count <= static_cast<double>(std::numeric_limits<int>::max()))) {
        return y;
    }
    const int n = static_cast<int>(c.count);
    y.setSize(n);
    for (int k = 0; k < n; ++k) {
        y[k] = colonElement(c, k);
    }
    return y;
}

int snapIndex(double g, double firstCentre, double binStep, int nBins)
{
    // Rounds to the nearest centre, halves away from zero. With the first centre 0 and a step of
    // 2, g = 7 gives 1 + round(3.5) = 5. The limits are tested on the double, because converting
    // an out-of-range or NaN value to int is undefined.
    const double i = 1.0 + std::round((g - firstCentre) / binStep);
    if (std::isnan(i) || i < 1.0) {
        return 1;
    }
    if (i > static_cast<double>(nBins)) {
        return nBins;
    }
    return static_cast<int>(i);
}

// Reverses an array in place.
void flip(ModelArray<double>& v)
{
    const int n = v.numel();
    for (int k = 0; k < n / 2; ++k) {
        const double t = v[k];
        v[k] = v[n - 1 - k];
        v[n - 1 - k] = t;
    }
}

// Histogram counts at the bin centres: a value on the midpoint between two
// centres counts in the lower bin; NaN is not counted.
ModelArray<double> hist(const double* values, int nValues, const ModelArray<double>& centres)
{
    return ModelCommon::hist(values, nValues, centres, rtMinusInf, rtInf, rtNaN);
}

// Per-threshold error ratios of one side at noise sigma; evenCentres says
// whether the bin centres are evenly spaced.
void SERCalc(double sigma, double ceq, const ModelArray<double>& cf1, const ModelArray<double>& cf2,
             const ModelArray<double>& cf3, double t1, double t2, double t3, const ModelArray<double>& centres,
             double binStep, bool evenCentres, double ser[3])
{
    // With h = ceq * sigma * sqrt(2), exp(-(x/h)^2) has the shape of a normal density with
    // deviation ceq * sigma, and the weight is its normalising factor times the bin width. A
    // sample is misread when noise carries it past the threshold, so the density at each distance
    // is weighted by the share of samples lying closer than that, which is what the tails hold.
    const double h = ceq * sigma * kSqrt2;
    const double weight = binStep / (h * kSqrtPi);
    const size_t n = static_cast<size_t>(centres.numel());
    ser[0] = weight * GaussianSum::Sum(centres.data(), cf1.data(), n, t1, h, evenCentres);
    ser[1] = weight * GaussianSum::Sum(centres.data(), cf2.data(), n, t2, h, evenCentres);
    ser[2] = weight * GaussianSum::Sum(centres.data(), cf3.data(), n, t3, h, evenCentres);
}

namespace {

// Evaluates the three ratios from the tails and thresholds currently in Shared_param; only the
// noise and the window are passed in.
void sideRatios(double sigma, bool windowA, double ser[3])
{
    const c_struct_T& p = Shared_param;
    if (windowA) {
        SERCalc(sigma, p.ceq, p.tail1.a, p.tail2.a, p.tail3.a, p.th1, p.th2, p.th3, p.binCentres, p.binStep,
                p.evenCentres, ser);
    } else {
        SERCalc(sigma, p.ceq, p.tail1.b, p.tail2.b, p.tail3.b, p.th1, p.th2, p.th3, p.binCentres, p.binStep,
                p.evenCentres, ser);
    }
}

} // namespace

// Bisection on the noise for the side chosen by Shared_param.side. Returns
// NaN when the interval stops shrinking (or the step bound is reached)
// before the error ratio comes within the tolerance of the target.
double minSig_manual2(double sigma0)
{
    c_struct_T& p = Shared_param;
    const bool windowA = p.side == 0.0;
    double lo = sigma0;
    // The noise at which TDECQ is 0 dB when scope noise is left out, used as the upper end of the
    // search. With oma 255.6 and qt 3.414 it is 255.6 / 20.484 = 12.48.
    double hi = p.oma / (6.0 * p.qt);
    double mid = 0.5 * (sigma0 + hi);
    // Any value above the tolerance will do here; it only lets the loop start.
    double b = 1e9;
    int steps = 0;
    while (std::fabs(b) > p.tolerance) {
        double ser[3];
        sideRatios(mid, windowA, ser);
        p.ser1 = ser[0];
        p.ser2 = ser[1];
        p.ser3 = ser[2];
        b = (ser[0] + ser[1]) + ser[2] - p.targetSer;
        const double oldLo = lo;
        const double oldHi = hi;
        // More noise means more errors, so a ratio below the target moves the lower end up, and
        // otherwise the upper end comes down.
        if (b < 0.0) {
            lo = mid;
            mid = (hi + mid) * 0.5;
        } else {
            hi = mid;
            mid = (lo + mid) * 0.5;
        }
        ++steps;
        // Once lo and hi are neighbouring doubles, their midpoint rounds to one of them and the
        // interval can stop changing. The tolerance is tested first, so a step that has just
        // converged is not turned into NaN.
        if (std::fabs(b) > p.tolerance &&
            ((sameValue(lo, oldLo) && sameValue(hi, oldHi)) || steps >= kMaxBisectionSteps)) {
            return rtNaN;
        }
    }
    // This is the midpoint taken after the last evaluation, while ser1 to ser3 belong to the
    // midpoint before it.
    return mid;
}

void Eval_TDECQ_initialize()
{
    // Must come first: hist, colonRange and minSig_manual2 use these constants, which are plain
    // zeros until written, so a NaN result would come back as 0.
    rt_InitInfAndNaN();
    c_struct_T& p = Shared_param;
    // Starting values for operations called directly. A full evaluation overwrites every field set
    // here.
    p.ceq = 1.0;
    p.scopeNoise = 4e-6;
    p.targetSer = 4.8e-4;
    p.qt = 3.414;
    p.passes = 3.0;
    p.tolerance = 1e-9;
    p.oma = 255.6;
    p.meanLevel = 200.0;
    p.binCentres = zeros(15);
    p.times = zeros(10);
    p.amplitudes = zeros(10);
    p.nBins = 15.0;
    p.binStep = 0.0;
    p.evenCentres = false;
    p.th1 = 9.9;
    p.th2 = 19.9;
    p.th3 = 29.9;
    p.side = 0.0;
    p.th1Range = {10.0, 1.0, 12.0};
    p.th2Range = {20.0, 1.0, 22.0};
    p.th3Range = {30.0, 1.0, 32.0};
    p.phaseRange = {-0.16, 0.04, 0.16};
    for (b_struct_T* t : {&p.tail1, &p.tail2, &p.tail3}) {
        t->a = zeros(15);
        t->b = zeros(15);
    }
    p.windowA[0] = 0.0;
    p.windowA[1] = 0.0;
    p.windowB[0] = 0.0;
    p.windowB[1] = 0.0;
    p.ser1 = 0.0;
    p.ser2 = 0.0;
    p.ser3 = 0.0;
}

void Eval_TDECQ_terminate()
{
    c_struct_T& p = Shared_param;
    p.binCentres = ModelArray<double>();
    p.times = ModelArray<double>();
    p.amplitudes = ModelArray<double>();
    for (b_struct_T* t : {&p.tail1, &p.tail2, &p.tail3}) {
        t->a = ModelArray<double>();
        t->b = ModelArray<double>();
    }
}

namespace {

struct0_T initialResult()
{
    struct0_T r{};
    // Doubles as a ceiling: a grid point is recorded only if its TDECQ is below the value held
    // here, so nothing at 20 dB or above is ever reported.
    r.tdecq = 20.0;
    r.windowAFirst = -1.0;
    r.windowALast = -1.0;
    r.windowBFirst = -1.0;
    r.windowBLast = -1.0;
    return r;
}

// The record in its published order.
void toArray(const struct0_T& r, double out[17])
{
    const double values[17] = {r.tdecq, r.sigmaA, r.sigmaB, r.windowAFirst, r.windowALast, r.windowBFirst,
                               r.windowBLast, r.phase, r.th1, r.th2, r.th3, r.serA1, r.serA2, r.serA3,
                               r.serB1, r.serB2, r.serB3};
    for (int k = 0; k < 17; ++k) {
        out[k] = values[k];
    }
}

bool sameResult(const struct0_T& x, const struct0_T& y)
{
    double a[17];
    double b[17];
    toArray(x, a);
    toArray(y, b);
    for (int k = 0; k < 17; ++k) {
        if (!sameValue(a[k], b[k])) {
            return false;
        }
    }
    return true;
}

// 1-based index of the first sample at or after v; nSamples when none is.
int firstAtOrAfter(const ModelArray<double>& times, double v)
{
    // Binary search, so the times must be in ascending order. For times 0.1, 0.3, 0.5 the value
    // 0.3 gives 2, and 0.9 gives 3, the last sample. A NaN value fails every comparison and also
    // gives the last sample.
    int lo = 0;
    int hi = times.numel();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] >= v) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo < times.numel() ? lo + 1 : times.numel();
}

// Normalised histogram of the samples first..last (1-based, inclusive).
ModelArray<double> windowHistogram(int first, int last)
{
    const c_struct_T& p = Shared_param;
    const int count = first <= last ? last - first + 1 : 0;
    // The indices are 1-based, hence first - 1 for the pointer.
    ModelArray<double> h = hist(p.amplitudes.data() + (first - 1), count, p.binCentres);
    double sum = 0.0;
    for (int k = 0; k < h.numel(); ++k) {
        sum += h[k];
    }
    // Dividing by the number of samples actually counted makes the bins shares that add up to 1,
    // so windows holding different numbers of samples can be compared with the same target.
    for (int k = 0; k < h.numel(); ++k) {
        h[k] = h[k] / sum;
    }
    return h;
}

// Tails of h about the bin with 1-based index i: below it the running sum
// from bin i downwards (bin i included), from it on the running sum upwards.
void tails(const ModelArray<double>& h, int i, ModelArray<double>& cf)
{
    const int n = h.numel();
    cf.setSize(n);
    // Reversing, summing and reversing back gives the downward sums. For h = 0.1, 0.2, 0.3, 0.4
    // and i = 3, lower ends as 0.6, 0.5, 0.3. Only its first two values are used, and the upward
    // part gives 0.3, 0.7, so cf is 0.6, 0.5, 0.3, 0.7.
    ModelArray<double> lower(i);
    for (int k = 0; k < i; ++k) {
        lower[k] = h[k];
    }
    flip(lower);
    double s = 0.0;
    for (int k = 0; k < i; ++k) {
        s += lower[k];
        lower[k] = s;
    }
    flip(lower);
    for (int k = 0; k < i - 1; ++k) {
        cf[k] = lower[k];
    }
    s = 0.0;
    for (int k = i - 1; k < n; ++k) {
        s += h[k];
        cf[k] = s;
    }
}

// Tails about one grid value, computed at most once per phase.
struct TailCache {
    std::vector<b_struct_T> tails;
    std::vector<bool> done;
    void reset(int n)
    {
        // Needed at every new phase, since the stored tails belong to that phase's histograms.
        tails.assign(static_cast<size_t>(n), b_struct_T{});
        done.assign(static_cast<size_t>(n), false);
    }
    const b_struct_T& get(int k, int bin, const ModelArray<double>& hA, const ModelArray<double>& hB)
    {
        if (!done[static_cast<size_t>(k)]) {
            // The qualified name is required: inside this struct, plain tails means the member
            // vector.
            TDECQ_Threshold_Optim_SCOPE::tails(hA, bin, tails[static_cast<size_t>(k)].a);
            TDECQ_Threshold_Optim_SCOPE::tails(hB, bin, tails[static_cast<size_t>(k)].b);
            done[static_cast<size_t>(k)] = true;
        }
        return tails[static_cast<size_t>(k)];
    }
};

double errorRatio(double sigma, bool windowA)
{
    double ser[3];
    sideRatios(sigma, windowA, ser);
    return (ser[0] + ser[1]) + ser[2];
}

} // namespace

// The whole evaluation: grids, passes, windows, tails and noise searches.
void eval_TDECQ2(const struct_T& phaseRange, const struct_T& th1Range, const struct_T& th2Range,
                 const struct_T& th3Range, const struct2_T& windows, const ModelArray<double>& times,
                 const ModelArray<double>& amplitudes, const ModelArray<double>& binCentres, int nPasses,
                 double tolerance, double meanLevel, double oma, double scopeNoise, double targetSer, double qt,
                 double ceq, struct0_T& result)
{
    result = initialResult();
    c_struct_T& p = Shared_param;
    p.ceq = ceq;
    p.scopeNoise = scopeNoise;
    p.targetSer = targetSer;
    p.qt = qt;
    p.passes = nPasses;
    p.tolerance = tolerance;
    p.oma = oma;
    p.meanLevel = meanLevel;
    p.binCentres = binCentres;
    p.times = times;
    p.amplitudes = amplitudes;
    p.th1Range = th1Range;
    p.th2Range = th2Range;
    p.th3Range = th3Range;
    p.phaseRange = phaseRange;
    p.windowA[0] = windows.aLow;
    p.windowA[1] = windows.aHigh;
    p.windowB[0] = windows.bLow;
    p.windowB[1] = windows.bHigh;
    const int nBins = binCentres.numel();
    const int nSamples = times.numel();
    p.nBins = nBins;
    p.binStep = nBins >= 2 ? binCentres[1] - binCentres[0] : 0.0;
    p.evenCentres = GaussianSum::EvenlySpaced(binCentres.data(), static_cast<size_t>(nBins));
    p.th1 = -1.0;
    p.th2 = -1.0;
    p.th3 = -1.0;
    p.side = -1.0;
    for (b_struct_T* t : {&p.tail1, &p.tail2, &p.tail3}) {
        t->a = zeros(nBins);
        t->b = zeros(nBins);
    }
    p.ser1 = 0.0;
    p.ser2 = 0.0;
    p.ser3 = 0.0;
    // Two centres are needed for a bin width and one sample for a window. The result already holds
    // its initial values at this point.
    if (nBins < 2 || nSamples < 1) {
        return;
    }

    // The small addition keeps an end that the steps reach only with rounding error, as can happen
    // with 0.16. A larger end such as 12.0 is unchanged by it.
    const ModelArray<double> g1 = colonRange(th1Range.start, th1Range.step, th1Range.end + kEps);
    const ModelArray<double> g2 = colonRange(th2Range.start, th2Range.step, th2Range.end + kEps);
    const ModelArray<double> g3 = colonRange(th3Range.start, th3Range.step, th3Range.end + kEps);
    struct_T range = phaseRange;
    // The phases evaluated so far in this call; a NaN phase counts as seen
    // once evaluated, since evaluating it again repeats the same windows and
    // cannot change the result.
    std::set<double> evaluated;
    bool nanEvaluated = false;
    TailCache cache2;
    TailCache cache3;
    const double c1 = binCentres[0];

    for (int pass = 1; nPasses >= pass; ++pass) {
        // Kept so that the end of the pass can tell whether anything improved.
        const struct0_T before = result;
        const Colon phases = colonLayout(range.start, range.step, range.end + kEps);
        // With a step below half the 1e-8 rounding the rounded phases of the
        // range are every rounding value from the first to the last, in
        // order, and are visited as such instead of element by element.
        const bool lattice = !phases.nan && phases.count > 2.0 && std::fabs(phases.d) < 0.5e-8 &&
                             std::fabs(1e8 * phases.a) < 1e12 && std::fabs(1e8 * phases.last) < 1e12;
        // Rounded phases are handled as whole multiples of 1e-8. A range from 0 to 1e-7 in steps
        // of 1e-9 has 101 elements but only the 11 indices 0 to 10.
        const double firstIndex = lattice ? std::round(1e8 * phases.a) : 0.0;
        const double lastIndex = lattice ? std::round(1e8 * phases.last) : phases.count - 1.0;
        const double direction = lastIndex >= firstIndex ? 1.0 : -1.0;
        // Otherwise the phases are visited element by element; like the
        // threshold grids, a phase range of more elements than the int32
        // range holds is empty.
        const double visits = lattice ? std::fabs(lastIndex - firstIndex) + 1.0
                              : phases.count <= static_cast<double>(std::numeric_limits<int>::max())
                                  ? phases.count
                                  : 0.0;
        // The counter is a double because a lattice can hold more values than an int can count.
        for (double v = 0.0; v < visits; v += 1.0) {
            // Rounding to 1e-8 makes phases from different passes compare equal, so a refined grid
            // skips the points it shares with earlier ones.
            const double ph = lattice ? (firstIndex + direction * v) / 1e8
                                      : std::round(1e8 * colonElement(phases, v)) / 1e8;
            // NaN is neither less nor greater than any number, so the ordered set would take it
            // for a duplicate of whatever it holds. A separate flag tracks it.
            if (std::isnan(ph)) {
                if (nanEvaluated) {
                    continue;
                }
                nanEvaluated = true;
            } else if (!evaluated.insert(ph).second) {
                continue;
            }

            // Both limits use the same search, so the last index is the first sample at or after
            // the upper edge. With times 0.40, 0.44, 0.47, 0.50 and edges 0.43 and 0.46, the
            // window is samples 2 to 3.
            const int aFirst = firstAtOrAfter(times, ph + windows.aLow);
            const int aLast = firstAtOrAfter(times, ph + windows.aHigh);
            const int bFirst = firstAtOrAfter(times, ph + windows.bLow);
            const int bLast = firstAtOrAfter(times, ph + windows.bHigh);
            const ModelArray<double> hA = windowHistogram(aFirst, aLast);
            const ModelArray<double> hB = windowHistogram(bFirst, bLast);
            cache2.reset(g2.numel());
            cache3.reset(g3.numel());

            for (int i1 = 0; i1 < g1.numel(); ++i1) {
                const int bin1 = snapIndex(g1[i1], c1, p.binStep, nBins);
                // The first threshold needs no cache, because the outermost loop visits each of
                // its values once per phase. The other two recur for every outer combination.
                tails(hA, bin1, p.tail1.a);
                tails(hB, bin1, p.tail1.b);
                for (int i2 = 0; i2 < g2.numel(); ++i2) {
                    const int bin2 = snapIndex(g2[i2], c1, p.binStep, nBins);
                    const b_struct_T& t2 = cache2.get(i2, bin2, hA, hB);
                    p.tail2.a = t2.a;
                    p.tail2.b = t2.b;
                    for (int i3 = 0; i3 < g3.numel(); ++i3) {
                        const int bin3 = snapIndex(g3[i3], c1, p.binStep, nBins);
                        const b_struct_T& t3 = cache3.get(i3, bin3, hA, hB);
                        p.tail3.a = t3.a;
                        p.tail3.b = t3.b;
                        // Must be set together with the tails before errorRatio or minSig_manual2
                        // runs, as both read them from the record.
                        p.th1 = binCentres[bin1 - 1];
                        p.th2 = binCentres[bin2 - 1];
                        p.th3 = binCentres[bin3 - 1];

                        // Lower end of the noise search: a third of the scope noise, or 1% of oma
                        // when there is none.
                        const double sigma0 = scopeNoise > 0.0 ? scopeNoise / 3.0 : oma / 100.0;
                        double sigmaA = 0.0;
                        double sigmaB = 0.0;
                        double sigma = 0.0;
                        double serA[3] = {0.0, 0.0, 0.0};
                        double serB[3] = {0.0, 0.0, 0.0};
                        // Both windows must be under the target at the lowest noise, otherwise
                        // raising the noise cannot lead to it. A NaN ratio fails the test as well,
                        // and the noises then stay 0.
                        if (targetSer > errorRatio(sigma0, true) && targetSer > errorRatio(sigma0, false)) {
                            p.side = 0.0;
                            sigmaA = minSig_manual2(sigma0);
                            // Copied out now, because the search for window B writes to the same
                            // three fields.
                            serA[0] = p.ser1;
                            serA[1] = p.ser2;
                            serA[2] = p.ser3;
                            p.side = 1.0;
                            sigmaB = minSig_manual2(sigma0);
                            serB[0] = p.ser1;
                            serB[1] = p.ser2;
                            serB[2] = p.ser3;
                            // The window that reaches the target with less noise limits the eye.
                            if (sigmaB > sigmaA) {
                                sigma = sigmaA;
                            } else if (std::isnan(sigmaB) && !std::isnan(sigmaA)) {
                                sigma = sigmaA;
                            } else {
                                sigma = sigmaB;
                            }
                        }
                        // Noise and scope noise add as squares. With oma 255.6 and qt 3.414 a
                        // combined noise of 12.48 gives 0 dB, and half of it, 6.24, gives 3.01 dB.
                        const double tdecq =
                            10.0 * std::log10(oma / (6.0 * qt * std::sqrt(sigma * sigma + scopeNoise * scopeNoise)));
                        // The sum is 0 when the searches were skipped and NaN when either one
                        // failed, so such points are never recorded. The strict comparison keeps
                        // the first of equal results.
                        if (result.tdecq > tdecq && sigmaA + sigmaB > 0.0) {
                            result.tdecq = tdecq;
                            result.sigmaA = sigmaA;
                            result.sigmaB = sigmaB;
                            result.windowAFirst = aFirst;
                            result.windowALast = aLast;
                            result.windowBFirst = bFirst;
                            result.windowBLast = bLast;
                            result.phase = ph;
                            result.th1 = g1[i1];
                            result.th2 = g2[i2];
                            result.th3 = g3[i3];
                            result.serA1 = serA[0];
                            result.serA2 = serA[1];
                            result.serA3 = serA[2];
                            result.serB1 = serB[0];
                            result.serB2 = serB[1];
                            result.serB3 = serB[2];
                        }
                    }
                }
            }
        }
        // Refine the phase grid around the best phase.
        const double span = range.end - range.start;
        // The range -0.16 : 0.04 : 0.16 with its best phase at 0.04 becomes -0.04 : 0.02 : 0.12.
        // Span and step both halve, so the number of phases stays about the same. If nothing was
        // recorded, the centre is phase 0.
        const struct_T next{result.phase - span * 0.25, range.step * 0.5, result.phase + span * 0.25};
        // The step halves each time, so it can only stay the same when it is zero, infinite or
        // NaN.
        if (sameResult(before, result) && sameValue(next.start, range.start) && sameValue(next.step, range.step) &&
            sameValue(next.end, range.end)) {
            // Every further pass would repeat this one without effect.
            break;
        }
        range = next;
    }
}

// Packs the arguments into records and arrays and evaluates.
void Eval_TDECQ(const double phaseRange[3], const double th1Range[3], const double th2Range[3],
                const double th3Range[3], const double windowA[2], const double windowB[2],
                const ModelArray<double>& times, const ModelArray<double>& amplitudes,
                const ModelArray<double>& binCentres, int nPasses, double tolerance, double meanLevel, double oma,
                double scopeNoise, double targetSer, double qt, double ceq, struct0_T& result)
{
    const struct_T phase{phaseRange[0], phaseRange[1], phaseRange[2]};
    const struct_T r1{th1Range[0], th1Range[1], th1Range[2]};
    const struct_T r2{th2Range[0], th2Range[1], th2Range[2]};
    const struct_T r3{th3Range[0], th3Range[1], th3Range[2]};
    const struct2_T windows{windowA[0], windowA[1], windowB[0], windowB[1]};
    eval_TDECQ2(phase, r1, r2, r3, windows, times, amplitudes, binCentres, nPasses, tolerance, meanLevel, oma,
                scopeNoise, targetSer, qt, ceq, result);
}

} // namespace TDECQ_Threshold_Optim_SCOPE

// times and amplitudes must hold nSamples values, binCentres nBins, and result has room for 17.
// Negative counts are treated as 0, which leads to the initial result.
extern "C" void tdecq_threshold_Optim(double phaseRange[3], double th1Range[3], double th2Range[3],
                                      double th3Range[3], double windowA[2], double windowB[2], double* times,
                                      double* amplitudes, double* binCentres, int nBins, int nPasses,
                                      double tolerance, double meanLevel, double oma, double scopeNoise,
                                      double targetSer, double qt, double ceq, int nSamples, double result[17])
{
    using ModelCommon::ModelArray;
    namespace M = TDECQ_Threshold_Optim_SCOPE;
    M::Eval_TDECQ_initialize();
    // Declared outside the try block so that all 17 values are written even when memory runs out.
    M::struct0_T r{};
    try {
        const int count = nSamples > 0 ? nSamples : 0;
        const int bins = nBins > 0 ? nBins : 0;
        ModelArray<double> t(count);
        ModelArray<double> a(count);
        ModelArray<double> c(bins);
        for (int k = 0; k < count; ++k) {
            t[k] = times[k];
            a[k] = amplitudes[k];
        }
        for (int k = 0; k < bins; ++k) {
            c[k] = binCentres[k];
        }
        M::Eval_TDECQ(phaseRange, th1Range, th2Range, th3Range, windowA, windowB, t, a, c, nPasses, tolerance,
                      meanLevel, oma, scopeNoise, targetSer, qt, ceq, r);
    } catch (const std::bad_alloc&) {
        // No working memory: nothing recorded.
        r = M::initialResult();
    }
    M::toArray(r, result);
    // Releases the arrays held in the module-wide record, so no sample data stays allocated
    // between calls.
    M::Eval_TDECQ_terminate();
}
