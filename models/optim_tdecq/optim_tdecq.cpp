/*
 * Searches a grid of sampling phases and of lower and upper thresholds for the smallest penalty in
 * dB. For each phase, the amplitudes in two narrow time windows become two normalised histograms,
 * and tailMasses sums these about the three thresholds. fminsearch then varies sigma until the
 * error ratio from BERCalc comes close to the target, once for each window. Its objective minSig
 * takes sigma alone, so thresholds, tail masses, bins and side must be in the module-wide
 * variables before a search starts. The entry sets this state up, runs the grid on copies of the
 * samples and empties the arrays afterwards, so two calls must not overlap.
 */
#include "models/optim_tdecq/optim_tdecq.h"

#include <cmath>
#include <initializer_list>
#include <new>
#include <utility>

#include "models/common/ModelArray.h"
#include "models/common/ModelHistogram.h"
#include "models/common/GaussianSum.h"

namespace optim_TDECQ_SCOPE {

using ModelCommon::ModelArray;

// Non-finite constants of this model (NaN with the sign bit set).
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Set, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

// Module-wide working state: the noise objective reads it instead of taking
// arguments, so one call owns it from initialisation to termination.
ModelArray<double> hstBins;
bool hstBinsEven;
// Distance between the first two bin centres; it serves as the step for the whole histogram, in
// splitIndex and in the error sums.
double Dy;
double th1;
double th2;
double th3;
// The CFl arrays hold the tail masses of the late window and the CFr arrays those of the early
// one, with the digit naming the threshold th1, th2 or th3.
ModelArray<double> CFl1;
ModelArray<double> CFl2;
ModelArray<double> CFl3;
ModelArray<double> CFr1;
ModelArray<double> CFr2;
ModelArray<double> CFr3;
// 0.0 makes minSig use the CFl arrays, other values the CFr arrays.
double side;
double Ceq;
double targetSER;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kSmallestNormal = 2.2250738585072014e-308;

void releaseModuleArrays()
{
    hstBins = ModelArray<double>();
    CFl1 = ModelArray<double>();
    CFl2 = ModelArray<double>();
    CFl3 = ModelArray<double>();
    CFr1 = ModelArray<double>();
    CFr2 = ModelArray<double>();
    CFr3 = ModelArray<double>();
}

// Spacing of doubles at |a|.
double ulp(double a)
{
    return ModelCommon::ulp(a, rtInf, rtNaN);
}

// Split index of a threshold: bin spacings from the first centre, used as a
// 1-based bin index and kept inside 1..N.
int splitIndex(double t, double ymin, int n)
{
    // With ymin 0, Dy 0.1 and t 0.26 the quotient is 2.6, which rounds to m = 3.
    double q = (t - ymin) / Dy;
    // From 2^52 on a double has no fractional part, so rounding is needed only below that. NaN
    // also fails the test and is caught further down.
    if (std::fabs(q) < 4503599627370496.0) {
        q = std::round(q);
    }
    int m = ModelCommon::truncateToInt(q);
    // The quotient is NaN when, for example, all amplitudes are equal and t equals them (0 / 0);
    // the first bin is then used.
    if (std::isnan(q) || m < 1) {
        m = 1;
    }
    if (m > n) {
        m = n;
    }
    return m;
}

// Tail masses of the normalised histogram h about the split index m
// (1-based): bins below m hold the mass from themselves up to bin m-1, bins
// from m on the mass from bin m up to themselves. Every sum runs in
// increasing bin order; zero bins are passed over, which leaves each sum
// unchanged.
void tailMasses(const ModelArray<double>& h, int m, ModelArray<double>& cf, ModelArray<int>& nonZero)
{
    const int n = h.numel();
    cf.setSize(n);
    // nonZero is scratch space lent by the caller; emptying it here keeps indices of an earlier
    // histogram out of the sums.
    nonZero.setSize(0);
    for (int j = 0; j < m - 1; ++j) {
        if (h[j] != 0.0) {
            nonZero.push_back(j);
        }
    }
    const int count = nonZero.numel();
    int first = 0;
    // For h = 0.1, 0.2, 0.3, 0.4 and m = 3 this loop gives 0.3 and 0.2, and the loop after it 0.3
    // and 0.7.
    for (int i = 0; i < m - 1; ++i) {
        // As i grows, the entries before it drop out for good, so first moves only forward.
        while (first < count && nonZero[first] < i) {
            ++first;
        }
        // Each lower sum is added up afresh; subtracting bins from one running total would round
        // differently.
        double s = 0.0;
        for (int k = first; k < count; ++k) {
            s += h[nonZero[k]];
        }
        cf[i] = s;
    }
    double s = 0.0;
    for (int i = m - 1; i < n; ++i) {
        s += h[i];
        cf[i] = s;
    }
}

// Number of grid values: (step - start + end) / step truncated toward zero.
// A quotient that is not a finite number (a zero step, an infinite bound)
// describes no grid, and that loop does not run.
int gridCount(double start, double step, double end)
{
    // Start 1, step 0.5 and end 3 give 2.5 / 0.5 = 5 values, 1 to 3. An end well before the start
    // gives a negative count, and the loop over it does not run.
    const double q = (step - start + end) / step;
    if (!std::isfinite(q)) {
        return 0;
    }
    return ModelCommon::truncateToInt(q);
}

} // namespace

ModelArray<double> linspace(double a, double b, int n)
{
    ModelArray<double> y;
    if (n < 1) {
        return y;
    }
    y.setSize(n);
    // Both ends are stored directly rather than computed, so they are exact; a single point takes
    // the value b.
    y[n - 1] = b;
    if (n >= 2) {
        y[0] = a;
        const double steps = static_cast<double>(n - 1);
        // With opposite signs and an end beyond about half the largest double, b - a could
        // overflow, so each end is divided by the step count before the two are combined.
        const bool hugeMixed = ((a < 0.0) != (b < 0.0)) &&
                               (std::fabs(a) > 8.988465674311579e307 || std::fabs(b) > 8.988465674311579e307);
        if (hugeMixed) {
            const double da = a / steps;
            const double db = b / steps;
            for (int k = 1; k < n - 1; ++k) {
                y[k] = (a + db * k) - da * k;
            }
        } else {
            const double d = (b - a) / steps;
            for (int k = 1; k < n - 1; ++k) {
                y[k] = a + k * d;
            }
        }
    }
    return y;
}

// Histogram counts of the values at the given bin centres; a value on the
// midpoint between two centres counts in the lower bin, NaN is not counted.
ModelArray<double> hist(const ModelArray<double>& values, const ModelArray<double>& centres)
{
    return ModelCommon::hist(values.data(), values.numel(), centres, rtMinusInf, rtInf, rtNaN);
}

// Error ratio of one histogram over the three thresholds at noise sigma;
// evenBins says whether the bin centres are evenly spaced.
double BERCalc(double sigma, double ceq, const ModelArray<double>& cf1, const ModelArray<double>& cf2,
               const ModelArray<double>& cf3, double t1, double t2, double t3, const ModelArray<double>& bins,
               double dy, bool evenBins)
{
    // The noise is scaled by ceq before use. With width = s * sqrt(2), the term exp(-((c - t) /
    // width)^2) is a Gaussian of standard deviation s about the threshold, and norm is its usual
    // normalisation.
    const double s = sigma * ceq;
    const double width = s * kSqrt2;
    const double norm = s * kSqrt2Pi;
    // Common to all terms, hence taken out of the sums. For sigma = 0, norm is 0 and this quotient
    // is infinite or NaN, which selects the term-by-term branch.
    const double factor = dy / norm;
    if (!std::isfinite(dy) || !std::isfinite(norm) || !std::isfinite(factor)) {
        // Factored out, a bin step or normalisation that is not a finite
        // number would turn the vanishing terms into NaN or infinity: every
        // term on its own, in bin order.
        double s1 = 0.0;
        double s2 = 0.0;
        double s3 = 0.0;
        const int count = bins.numel();
        for (int i = 0; i < count; ++i) {
            const double c = bins[i];
            const double z1 = (c - t1) / width;
            const double z2 = (c - t2) / width;
            const double z3 = (c - t3) / width;
            s1 += dy * std::exp(-(z1 * z1)) / norm * cf1[i];
            s2 += dy * std::exp(-(z2 * z2)) / norm * cf2[i];
            s3 += dy * std::exp(-(z3 * z3)) / norm * cf3[i];
        }
        return s3 + (s1 + s2);
    }
    const size_t n = static_cast<size_t>(bins.numel());
    const double s1 = factor * GaussianSum::Sum(bins.data(), cf1.data(), n, t1, width, evenBins);
    const double s2 = factor * GaussianSum::Sum(bins.data(), cf2.data(), n, t2, width, evenBins);
    const double s3 = factor * GaussianSum::Sum(bins.data(), cf3.data(), n, t3, width, evenBins);
    // Added in the same order as in the branch above, so both round the total alike.
    return s3 + (s1 + s2);
}

// Noise objective: distance of the selected side's error ratio from the target.
double minSig(double sigma)
{
    double ser;
    // A search changes nothing but sigma, so side, thresholds and tail masses must stay fixed
    // while fminsearch runs.
    if (side == 0.0) {
        ser = BERCalc(sigma, Ceq, CFl1, CFl2, CFl3, th1, th2, th3, hstBins, Dy, hstBinsEven);
    } else {
        ser = BERCalc(sigma, Ceq, CFr1, CFr2, CFr3, th1, th2, th3, hstBins, Dy, hstBinsEven);
    }
    // The absolute value turns finding the sigma that meets the target into a minimisation whose
    // lowest possible value is 0.
    return std::fabs(ser - targetSER);
}

// One-dimensional Nelder-Mead minimiser of minSig; x holds the start value
// on entry and the result on return.
void fminsearch(double& x)
{
    double xBest = x;
    // In one dimension the simplex is two points. The second lies 5 % beyond the start; a start of
    // 0 needs a fixed offset, since 5 % of 0 would make both points equal.
    double xWorst = (x != 0.0 || std::isnan(x)) ? 1.05 * x : 0.00025;
    double fBest = minSig(xBest);
    double fWorst = minSig(xWorst);
    // Keeps the better point in xBest; a NaN objective value ranks behind a number.
    if (fWorst < fBest || (std::isnan(fBest) && !std::isnan(fWorst))) {
        std::swap(xBest, xWorst);
        std::swap(fBest, fWorst);
    }
    int evaluations = 2;
    int iterations = 1;
    for (;;) {
        double df = std::fabs(fBest - fWorst);
        // A NaN difference counts as converged in the function value, so the distance between the
        // points decides when to stop.
        if (std::isnan(df)) {
            df = 0.0;
        }
        double tolF = 1e-10;
        const double fa = std::fabs(fBest);
        if (!std::isnan(fa) && fa > kSmallestNormal) {
            const double inner = 10.0 * ulp(fa);
            if (!std::isnan(inner) && inner > kSmallestNormal) {
                tolF = std::fmax(1e-10, 10.0 * ulp(inner));
            }
        }
        if (df <= tolF) {
            double dx = std::fabs(xBest - xWorst);
            if (std::isnan(dx)) {
                dx = 0.0;
            }
            // The tolerance is 1e-10 until ten spacings of doubles at xBest exceed it. At 1e6 the
            // spacing is about 1.16e-10, so tolX becomes about 1.2e-9; a tighter limit might be
            // out of reach.
            double tolX = 1e-10;
            const double xa = std::fabs(xBest);
            if (!std::isnan(xa) && xa > kSmallestNormal) {
                const double u = 10.0 * ulp(xa);
                if (!std::isnan(u)) {
                    tolX = std::fmax(1e-10, u);
                }
            }
            // The search ends here only when function values and points are both close enough.
            if (dx <= tolX) {
                break;
            }
        }
        // Reflects the worst point through the best. With xBest 1.0 and xWorst 1.2 the trial
        // points are xr = 0.8, xe = 0.6, xc = 0.9 and xcc = 1.1.
        const double xr = 2.0 * xBest - xWorst;
        const double fr = minSig(xr);
        double xNew;
        double fNew;
        if (fr < fBest) {
            // The reflection beat the best point, so a step twice as far is tried in the same
            // direction and the better of the two is kept.
            const double xe = 3.0 * xBest - 2.0 * xWorst;
            const double fe = minSig(xe);
            if (fe < fr) {
                xNew = xe;
                fNew = fe;
            } else {
                xNew = xr;
                fNew = fr;
            }
            evaluations += 2;
        } else {
            bool shrink = false;
            // The reflected point lies between best and worst: try halfway toward it. Otherwise
            // try halfway between the two current points.
            if (fr < fWorst) {
                const double xc = 1.5 * xBest - 0.5 * xWorst;
                const double fc = minSig(xc);
                evaluations += 2;
                if (fc <= fr) {
                    xNew = xc;
                    fNew = fc;
                } else {
                    shrink = true;
                }
            } else {
                const double xcc = 0.5 * xBest + 0.5 * xWorst;
                const double fcc = minSig(xcc);
                evaluations += 2;
                if (fcc < fWorst) {
                    xNew = xcc;
                    fNew = fcc;
                } else {
                    shrink = true;
                }
            }
            // Neither contraction helped, so the worst point moves halfway to the best.
            // Comparisons with NaN also lead here, and the halving distance lets a search from a
            // finite start still end.
            if (shrink) {
                xNew = (xWorst - xBest) * 0.5 + xBest;
                fNew = minSig(xNew);
                evaluations += 1;
            }
        }
        // The new point replaces the worst one, and the swap then restores the order fBest <=
        // fWorst that the next reflection relies on.
        xWorst = xNew;
        fWorst = fNew;
        if (fWorst < fBest) {
            std::swap(xBest, xWorst);
            std::swap(fBest, fWorst);
        }
        ++iterations;
        // Bounds the work when the tolerances are not met; the best point so far is then the
        // result.
        if (evaluations > 9999 || iterations > 9999) {
            break;
        }
    }
    x = xBest;
}

void optim_TDECQ_initialize()
{
    // Needed before the search, because ulp and hist pass these constants on.
    rt_InitInfAndNaN();
    releaseModuleArrays();
    Dy = 0.0;
    hstBinsEven = false;
    th1 = 0.0;
    th2 = 0.0;
    th3 = 0.0;
    side = 0.0;
    Ceq = 1.0;
    targetSER = 0.0;
}

void optim_TDECQ_terminate()
{
    releaseModuleArrays();
}

// The grid search over phase, lower and upper threshold.
void optim_TDECQ(double phaseStart, double phaseStep, double phaseEnd, double th1Start, double th1Step,
                 double th1End, double th3Start, double th3Step, double th3End, const ModelArray<double>& times,
                 const ModelArray<double>& amplitudes, int nBins, double th2In, double oma, double scopeNoise,
                 double targetSer, double qt, double ceq, double& bestSigmaLate, double& bestSigmaEarly, double& bestTdecq, double& lastSerLate,
                 double& lastSerEarly, double& lastNoise, double& bestPhase)
{
    // Copied to module-wide variables because minSig cannot receive them as arguments.
    th2 = th2In;
    targetSER = targetSer;
    Ceq = ceq;
    const int nTails = nBins > 0 ? nBins : 0;
    for (ModelArray<double>* cf : {&CFl1, &CFl2, &CFl3, &CFr1, &CFr2, &CFr3}) {
        cf->setSize(nTails);
        for (int k = 0; k < nTails; ++k) {
            (*cf)[k] = 0.0;
        }
    }
    const int nSamples = times.numel();
    // A bin step needs two centres and the range needs one sample. On this return the results keep
    // the values the caller put in them.
    if (nBins < 2 || nSamples < 1) {
        return;
    }
    const int n = nBins;

    // Amplitude range, NaN values passed over.
    int firstValid = 0;
    while (firstValid < nSamples && std::isnan(amplitudes[firstValid])) {
        ++firstValid;
    }
    // If every amplitude is NaN, the range stays NaN; otherwise it is restarted from the first
    // number.
    double ymin = amplitudes[0];
    double ymax = amplitudes[0];
    if (firstValid < nSamples) {
        ymin = amplitudes[firstValid];
        ymax = ymin;
        for (int k = firstValid + 1; k < nSamples; ++k) {
            const double a = amplitudes[k];
            if (a < ymin) {
                ymin = a;
            }
            if (a > ymax) {
                ymax = a;
            }
        }
    }
    hstBins = linspace(ymin, ymax, n);
    // Must be set before splitIndex is called, which divides by it.
    Dy = hstBins[1] - hstBins[0];
    hstBinsEven = GaussianSum::EvenlySpaced(hstBins.data(), static_cast<size_t>(n));

    const int nPhases = gridCount(phaseStart, phaseStep, phaseEnd);
    const int nLower = gridCount(th1Start, th1Step, th1End);
    const int nUpper = gridCount(th3Start, th3Step, th3End);

    ModelArray<double> late;
    ModelArray<double> early;
    ModelArray<int> nonZero;
    // Depends neither on the phase nor on the two searched thresholds, so one calculation serves
    // the whole grid.
    const int m2 = splitIndex(th2, ymin, n);

    for (int i = 0; i < nPhases; ++i) {
        // Computed from the index rather than by repeated addition, so rounding errors do not
        // build up along the grid.
        const double p = i * phaseStep + phaseStart;
        // Both windows are 0.04 wide with their limits included. For p = 0 the late one covers
        // 0.53 to 0.57 and the early one 0.43 to 0.47.
        const double lateLow = (p + 0.55) - 0.02;
        const double lateHigh = (p + 0.55) + 0.02;
        const double earlyLow = (p + 0.45) - 0.02;
        const double earlyHigh = (p + 0.45) + 0.02;
        late.setSize(0);
        early.setSize(0);
        for (int k = 0; k < nSamples; ++k) {
            const double t = times[k];
            if (t >= lateLow && t <= lateHigh) {
                late.push_back(amplitudes[k]);
            }
            if (t >= earlyLow && t <= earlyHigh) {
                early.push_back(amplitudes[k]);
            }
        }
        ModelArray<double> hLate = hist(late, hstBins);
        ModelArray<double> hEarly = hist(early, hstBins);
        double sumLate = 0.0;
        double sumEarly = 0.0;
        for (int k = 0; k < n; ++k) {
            sumLate += hLate[k];
            sumEarly += hEarly[k];
        }
        for (int k = 0; k < n; ++k) {
            // The bins now sum to 1 apart from rounding. For a window without counted samples the
            // sum is 0, and 0 / 0 makes its bins and tail masses NaN.
            hLate[k] = hLate[k] / sumLate;
            hEarly[k] = hEarly[k] / sumEarly;
        }
        // The masses for th2 change only with the phase, those for th1 with the middle loop and
        // those for th3 with the inner one, so each set is computed in the outermost loop that
        // allows it.
        tailMasses(hLate, m2, CFl2, nonZero);
        tailMasses(hEarly, m2, CFr2, nonZero);

        for (int j = 0; j < nLower; ++j) {
            // This writes the module-wide threshold, which minSig reads during the searches below.
            th1 = j * th1Step + th1Start;
            const int m1 = splitIndex(th1, ymin, n);
            tailMasses(hLate, m1, CFl1, nonZero);
            tailMasses(hEarly, m1, CFr1, nonZero);
            for (int k = 0; k < nUpper; ++k) {
                th3 = k * th3Step + th3Start;
                const int m3 = splitIndex(th3, ymin, n);
                tailMasses(hLate, m3, CFl3, nonZero);
                tailMasses(hEarly, m3, CFr3, nonZero);

                // Half the distance between the lower and middle thresholds is the starting sigma
                // for both searches.
                const double x0 = (th2 - th1) * 0.5;
                // Has to be set before the search, as it tells minSig which window's tail masses
                // to use.
                side = 0.0;
                double sigmaLate = x0;
                fminsearch(sigmaLate);
                // Overwritten at each grid point, like lastSerEarly and lastNoise, so these three
                // results belong to the last point visited and not to the best one.
                lastSerLate = BERCalc(sigmaLate, Ceq, CFl1, CFl2, CFl3, th1, th2, th3, hstBins, Dy, hstBinsEven);
                side = 1.0;
                double sigmaEarly = x0;
                fminsearch(sigmaEarly);
                lastSerEarly = BERCalc(sigmaEarly, Ceq, CFr1, CFr2, CFr3, th1, th2, th3, hstBins, Dy, hstBinsEven);

                double sigma;
                // The smaller sigma is the limiting one. If one is NaN the other is used; if both
                // are, the NaN carries through to tdecq.
                if (std::isnan(sigmaLate)) {
                    sigma = sigmaEarly;
                } else if (std::isnan(sigmaEarly)) {
                    sigma = sigmaLate;
                } else {
                    sigma = sigmaEarly < sigmaLate ? sigmaEarly : sigmaLate;
                }
                // The two noise parts add as squares: 3 and 4 give 5.
                lastNoise = std::sqrt(sigma * sigma + scopeNoise * scopeNoise);
                // For positive oma and qt, more noise means a smaller penalty; a quotient of 2
                // gives about 3.01 dB.
                const double tdecq = 10.0 * std::log10(oma / (6.0 * qt * lastNoise));
                // On a tie the earlier grid point stays, and a NaN penalty fails the comparison
                // and stores nothing. bestTdecq must therefore hold a large start value on entry.
                if (bestTdecq > tdecq) {
                    bestSigmaLate = sigmaLate;
                    bestSigmaEarly = sigmaEarly;
                    bestTdecq = tdecq;
                    bestPhase = p;
                }
            }
        }
    }
}

} // namespace optim_TDECQ_SCOPE

extern "C" void optim_tdecq(double phaseStart, double phaseStep, double phaseEnd, double th1Start, double th1Step,
                            double th1End, double th3Start, double th3Step, double th3End, double* times,
                            double* amplitudes, int nBins, int nSamples, double th2, double oma, double scopeNoise,
                            double targetSer, double qt, double ceq, double* bestSigmaLate, double* bestSigmaEarly,
                            double* bestTdecq, double* lastSerLate, double* lastSerEarly, double* lastNoise,
                            double* bestPhase)
{
    using ModelCommon::ModelArray;
    namespace M = optim_TDECQ_SCOPE;
    double outSigmaLate = 0.0;
    double outSigmaEarly = 0.0;
    // High enough for ordinary penalties to replace it; it is returned unchanged when the grid is
    // empty or no point improves on it.
    double outTdecq = 1e99;
    double outSerLate = 0.0;
    double outSerEarly = 0.0;
    double outNoise = 0.0;
    double outPhase = 0.0;
    M::optim_TDECQ_initialize();
    try {
        const int count = nSamples > 0 ? nSamples : 0;
        ModelArray<double> t(count);
        ModelArray<double> a(count);
        for (int k = 0; k < count; ++k) {
            t[k] = times[k];
            a[k] = amplitudes[k];
        }
        // Results go to local variables, so if memory runs out partway, the handler can discard a
        // partly searched grid before the caller's outputs are written.
        M::optim_TDECQ(phaseStart, phaseStep, phaseEnd, th1Start, th1Step, th1End, th3Start, th3Step, th3End, t, a,
                       nBins, th2, oma, scopeNoise, targetSer, qt, ceq, outSigmaLate, outSigmaEarly, outTdecq,
                       outSerLate, outSerEarly, outNoise, outPhase);
    } catch (const std::bad_alloc&) {
        // No working memory: the outputs keep their initial values.
        outSigmaLate = 0.0;
        outSigmaEarly = 0.0;
        outTdecq = 1e99;
        outSerLate = 0.0;
        outSerEarly = 0.0;
        outNoise = 0.0;
        outPhase = 0.0;
    }
    // Reached after a completed search and after a caught allocation failure alike, so the module
    // arrays are emptied in both cases.
    M::optim_TDECQ_terminate();
    *bestSigmaLate = outSigmaLate;
    *bestSigmaEarly = outSigmaEarly;
    *bestTdecq = outTdecq;
    *lastSerLate = outSerLate;
    *lastSerEarly = outSerEarly;
    *lastNoise = outNoise;
    *bestPhase = outPhase;
}
