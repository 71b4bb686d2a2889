// TDECQ of a PAM4 eye: levels and thresholds, instrument noise, the
// equaliser's noise enhancement and the choice of samples handed to the
// TDECQ models.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "models/optim_tdecq/optim_tdecq.h"

namespace {

constexpr double kTargetSer = 0.00048;
constexpr int kResampleExtraPoints = 20;
constexpr int kGridSearchBins = 1000;
constexpr double kGridPhaseHalfRange = 0.2;
constexpr double kGridPhaseStep = 0.01;

// What both measurements compute before the model call.
struct TdecqPreparation {
    double mean = 0.0;
    double oma = 0.0;
    double qt = 0.0;
    double scopeNoise = 0.0;
    double ceq = 1.0;
    std::vector<double> times;
    std::vector<double> amplitudes;
};

TdecqPreparation Prepare(EyeMeasurements& eye, std::vector<double>& times, std::vector<double>& amplitudes,
                         std::vector<double>& keys, const TDECQPARAMS& settings, bool resample, int ceqLength)
{
    TdecqPreparation p;
    p.mean = MathFunctions::Average(amplitudes);
    p.oma = settings.oma;
    p.qt = eye.CalCulate_QT(kTargetSer);
    p.scopeNoise = settings.scopeNoise;
    if (settings.subtractNoise && p.scopeNoise != 0.0) {
        p.scopeNoise = (settings.scopeNoise - settings.noiseToRemove > 0)
                           ? std::sqrt(settings.scopeNoise * settings.scopeNoise -
                                       settings.noiseToRemove * settings.noiseToRemove)
                           : 0.0;
    }
    p.ceq = settings.equalizerLength == 0 ? 1.0 : eye.CalculateCeq(settings, ceqLength, settings.equalizerLength);
    p.times = times;
    p.amplitudes = amplitudes;
    if (resample) {
        eye.interpolatefreqdomain_optimized(p.times, p.amplitudes, keys, settings.patternLength, false, true, true,
                                            true, kResampleExtraPoints);
    }
    return p;
}

}  // namespace

void EyeMeasurements::CalculateTdecq_optimized(std::vector<double> times, std::vector<double> amplitudes,
                                               std::vector<double> keys, TDECQPARAMS settings, bool resample,
                                               double* out)
{
    if (amplitudes.empty() || out == nullptr) {
        return;
    }
    const int n = static_cast<int>(amplitudes.size());
    TdecqPreparation p = Prepare(*this, times, amplitudes, keys, settings, resample, n / 2);
    const double o = p.oma;
    const double step = o / 200;
    double th1Start = p.mean - o / 3;
    double th1End = p.mean - o / 3 + o / 1e6;
    double th3Start = p.mean + o / 3;
    double th3End = p.mean + o / 3 + o / 1e6;
    if (settings.thresholdAdjust) {
        th1Start = p.mean - o / 3 - o / 100;
        th1End = p.mean - o / 3 + o / 100 + o / 1e6;
        th3Start = p.mean + o / 3 - o / 100;
        th3End = p.mean + o / 3 + o / 100 + o / 1e6;
    }
    // The model reads as many samples as the input had; the working copies
    // must hold them all.
    const size_t count = static_cast<size_t>(n);
    if (p.times.size() < count || p.amplitudes.size() < count) {
        return;
    }
    double sigmaLate = 0.0, sigmaEarly = 0.0, tdecq = 0.0, serLate = 0.0, serEarly = 0.0, noise = 0.0, phase = 0.0;
    optim_tdecq(settings.eyeStart - kGridPhaseHalfRange, kGridPhaseStep, settings.eyeStart + kGridPhaseHalfRange,
                th1Start, step, th1End, th3Start, step, th3End, p.times.data(), p.amplitudes.data(), kGridSearchBins,
                n, p.mean, o, p.scopeNoise, kTargetSer, p.qt, p.ceq, &sigmaLate, &sigmaEarly, &tdecq, &serLate,
                &serEarly, &noise, &phase);
    out[0] = tdecq;
    out[1] = p.ceq;
    out[2] = p.scopeNoise;
    out[3] = sigmaLate;
    out[4] = sigmaEarly;
}
