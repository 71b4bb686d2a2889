// Decision-feedback equaliser on one pattern-locked period: the tap weights
// come from a least-squares fit of the samples against the ideal symbols (or
// are given), the feedback is synthesised from the ideal pattern delayed by
// whole symbols, and the equalised waveform is returned in the input's range.

#include <cmath>

#include "signal/Convolution.h"
#include "signal/DSP_Helpers.h"
#include "signal/Filters.h"
#include "signal/FiltersInternal.h"

namespace {

using filters_internal::Extreme;
using filters_internal::PositionOf;
using filters_internal::RemoveMean;
using filters_internal::Rotated;
using Matrix = DSP_Helpers::Matrix;

struct DfeRequest {
    int patternLength;
    int samplesPerUI;
    double rateGBd;
    double clockDelayPs;          // read with given taps
    std::vector<double> taps;     // weights with given taps, otherwise only the count
    E_SIGNAL_CODING coding;
    bool doubledQ;
    bool useGivenTaps;
};

struct DfeOutcome {
    std::vector<double> weights;  // the weights applied
    bool delayFound = false;      // a delay of the search improved on the start value
    double clockDelayPs = 0.0;    // the delay found by the search
};

// A delay in samples truncated towards zero, reduced modulo the record
// length (the same rotation); 0 when it is not a number.
int DelayInSamples(double samples, long long n)
{
    if (!std::isfinite(samples)) {
        return 0;
    }
    return static_cast<int>(std::fmod(std::trunc(samples), static_cast<double>(n)));
}

// Least-squares DFE weights: for every sampling phase the samples and the
// delayed ideal symbols are fitted to the symbols, and the best phase gives
// the weights -c[j+1]/c[0].
std::vector<double> EstimateWeights(const std::vector<double>& w, const std::vector<double>& sym, int s, size_t taps)
{
    const size_t p = sym.size();
    const size_t cols = taps + 1;
    Matrix q(p, std::vector<double>(cols, 0.0));
    for (size_t r = 0; r < p; ++r) {
        for (size_t j = 0; j < taps; ++j) {
            q[r][j + 1] = Rotated(sym, static_cast<long long>(r), static_cast<long long>(j) + 1);
        }
    }
    Matrix target(p, std::vector<double>(1, 0.0));
    for (size_t r = 0; r < p; ++r) {
        target[r][0] = sym[r];
    }
    const long long n = static_cast<long long>(w.size());
    double best = 1e99;
    std::vector<double> bestC;
    for (int phase = 1; phase <= s; ++phase) {
        for (size_t r = 0; r < p; ++r) {
            long long idx = (static_cast<long long>(s) * static_cast<long long>(r + 1) - 1 - phase) % n;
            if (idx < 0) {
                idx += n;
            }
            q[r][0] = w[static_cast<size_t>(idx)];
        }
        const Matrix qt = DSP_Helpers::MatrixTranspose(q);
        const Matrix normal = DSP_Helpers::MultiplyDoubleMatrices(qt, q);
        const Matrix inverse = DSP_Helpers::MatrixInverse(normal);
        const Matrix c = DSP_Helpers::MultiplyDoubleMatrices(DSP_Helpers::MultiplyDoubleMatrices(inverse, qt), target);
        if (c.size() != cols) {
            continue;
        }
        const Matrix fit = DSP_Helpers::MultiplyDoubleMatrices(q, c);
        double err = 0.0;
        for (size_t r = 0; r < p; ++r) {
            err += std::fabs(fit[r][0] - sym[r]);
        }
        if (err < best) {
            best = err;
            bestC.assign(cols, 0.0);
            for (size_t i = 0; i < cols; ++i) {
                bestC[i] = c[i][0];
            }
        }
    }
    std::vector<double> d(taps, 0.0);
    if (!bestC.empty()) {
        for (size_t j = 0; j < taps; ++j) {
            d[j] = -bestC[j + 1] / bestC[0];
        }
    }
    return d;
}

// The equaliser itself. Records the design does not cover (a length other
// than patternLength·samplesPerUI, fewer than 2 samples per UI for the delay
// search, as many taps to estimate as symbols or more, an ideal pattern of
// another length or without a sign change) come back unchanged.
std::vector<double> RunDfe(PRBS& prbs, std::vector<double> waveform, const DfeRequest& rq, DfeOutcome* outcome)
{
    const long long s = rq.samplesPerUI;
    const long long p = rq.patternLength;
    const long long n = p * s;
    // The delay search needs two samples per UI; given weights need one.
    const long long minSamples = rq.useGivenTaps ? 1 : 2;
    if (p < 1 || s < minSamples || static_cast<long long>(waveform.size()) != n) {
        return waveform;
    }
    // Estimated weights need fewer taps than symbols: tap j + P repeats the
    // symbols of tap j, so with P or more taps the least-squares system is
    // singular (and its size grows with the square of the count).
    if (!rq.useGivenTaps && static_cast<long long>(rq.taps.size()) >= p) {
        return waveform;
    }
    std::vector<double> w(waveform);
    const double lo = MathFunctions::Min(w);
    const double hi = MathFunctions::Max(w);

    const std::string symbols = prbs.GetIdealPrbsSequence(waveform, rq.patternLength, rq.coding, rq.doubledQ);
    std::vector<double> ideal =
        PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(lo, hi, symbols, rq.samplesPerUI, rq.coding);
    if (static_cast<long long>(ideal.size()) != n) {
        return waveform;
    }
    RemoveMean(ideal);
    RemoveMean(w);

    // The first zero crossing of the ideal pattern goes between samples 0 and 1.
    long long crossing = -1;
    for (long long k = 0; k + 1 < n; ++k) {
        if (ideal[static_cast<size_t>(k)] * ideal[static_cast<size_t>(k + 1)] < 0.0) {
            crossing = k;
            break;
        }
    }
    if (crossing < 0) {
        return waveform;
    }
    PRBS::CircularShift(static_cast<int>(-crossing), &ideal, false, -1);

    // Align the capture to it (one sample ahead, as the correlation lag gives).
    std::vector<double> correlation = Convolution::CircularConv(ideal, DSP_Helpers::reverse(w));
    const size_t m = PositionOf(correlation, Extreme(correlation));
    PRBS::CircularShift(static_cast<int>(m), &w, false, -1);

    // Both to a peak of 0.5; an inverted capture is turned upright.
    const double polarity = correlation[m] < 0.0 ? -0.5 : (correlation[m] > 0.0 ? 0.5 : 0.0);
    const double e = std::fabs(Extreme(w));
    for (double& v : w) {
        v = polarity * v / e;
    }
    const double e2 = std::fabs(Extreme(ideal));
    for (double& v : ideal) {
        v = 0.5 * v / e2;
    }

    std::vector<double> sym;
    for (long long r = 0; s / 2 + r * s < n; ++r) {
        sym.push_back(ideal[static_cast<size_t>(s / 2 + r * s)]);
    }

    const size_t taps = rq.taps.size();
    std::vector<double> d(taps, 0.0);
    if (rq.useGivenTaps) {
        d = rq.taps;
    } else {
        d = EstimateWeights(w, sym, rq.samplesPerUI, taps);
    }
    outcome->weights = d;

    // Feedback: the ideal pattern delayed by one, two, ... symbols, weighted.
    std::vector<double> fb(static_cast<size_t>(n), 0.0);
    for (long long k = 0; k < n; ++k) {
        double sum = 0.0;
        for (size_t j = 0; j < taps; ++j) {
            sum += d[j] * Rotated(ideal, k, s * static_cast<long long>(j + 1));
        }
        fb[static_cast<size_t>(k)] = sum;
    }
    Filters::ApplyGaussianFilter(&fb, rq.rateGBd, rq.rateGBd, rq.samplesPerUI);

    std::vector<double> result;
    if (rq.useGivenTaps) {
        PRBS::CircularShift(DelayInSamples(rq.clockDelayPs * 0.001 * rq.rateGBd * rq.samplesPerUI, n), &fb, false,
                            -1);
        result.resize(fb.size());
        for (size_t k = 0; k < fb.size() && k < w.size(); ++k) {
            result[k] = w[k] - fb[k];
        }
    } else {
        // Walk the feedback's delay upwards while the match keeps improving.
        double best = 1e99;
        for (long long j = -(s / 2); j < s / 2; ++j) {
            std::vector<double> k(static_cast<size_t>(n));
            for (long long i = 0; i < n; ++i) {
                k[static_cast<size_t>(i)] = w[static_cast<size_t>(i)] - Rotated(fb, i, j);
            }
            std::vector<double> c2 = Convolution::CircularConv(ideal, DSP_Helpers::reverse(k));
            const size_t m2 = PositionOf(c2, Extreme(c2));
            PRBS::CircularShift(static_cast<int>(m2 + 1), &k, false, -1);
            const double idealMin = MathFunctions::Min(ideal);
            for (double& v : ideal) {
                v -= idealMin;
            }
            const double idealMax = MathFunctions::Max(ideal);
            const double kMin = MathFunctions::Min(k);
            const double kMax = MathFunctions::Max(k);
            for (double& v : ideal) {
                v = v * (kMax - kMin) / idealMax + kMin;
            }
            double err = 0.0;
            for (long long i = 0; i < n; ++i) {
                err += std::fabs(ideal[static_cast<size_t>(i)] - k[static_cast<size_t>(i)]);
            }
            if (err < best) {
                result = k;
                best = err;
                outcome->delayFound = true;
                outcome->clockDelayPs = static_cast<double>(j) * 1000.0 / (static_cast<double>(s) * rq.rateGBd);
            } else {
                break;
            }
        }
    }

    // Back onto the input's range.
    const double rMin = MathFunctions::Min(result);
    for (double& v : result) {
        v -= rMin;
    }
    const double rMax = MathFunctions::Max(result);
    for (double& v : result) {
        v = v * ((hi - lo) / rMax) + lo;
    }
    return result;
}

}  // namespace

std::vector<double> Filters::ApplyDfe(std::vector<double> waveform, int patternLength, int samplesPerUI,
                                      double rateGBd, double clockDelayPs, std::vector<double> taps,
                                      E_SIGNAL_CODING coding, bool doubledQ, bool useGivenTaps)
{
    const DfeRequest rq{patternLength, samplesPerUI, rateGBd, clockDelayPs, taps, coding, doubledQ, useGivenTaps};
    DfeOutcome outcome;
    return RunDfe(prbs, std::move(waveform), rq, &outcome);
}

std::vector<double> Filters::GetApplyDfe(std::vector<double> waveform, int patternLength, int samplesPerUI,
                                         double rateGBd, double& clockDelayPs, std::vector<double>& taps,
                                         E_SIGNAL_CODING coding, bool useGivenTaps)
{
    const DfeRequest rq{patternLength, samplesPerUI, rateGBd, clockDelayPs, taps, coding, false, useGivenTaps};
    DfeOutcome outcome;
    std::vector<double> out = RunDfe(prbs, std::move(waveform), rq, &outcome);
    if (!useGivenTaps) {
        if (outcome.weights.size() == taps.size()) {
            taps = outcome.weights;
        }
        if (outcome.delayFound) {
            clockDelayPs = outcome.clockDelayPs;
        }
    }
    return out;
}
