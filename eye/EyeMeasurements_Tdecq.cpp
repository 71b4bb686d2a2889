// TDECQ of a PAM4 eye: levels and thresholds, instrument noise, the
// equaliser's noise enhancement and the choice of samples handed to the
// TDECQ models.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "models/optim_tdecq/optim_tdecq.h"
#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"

namespace {

// Symbol error ratio both measurements work to. It goes to CalCulate_QT and to the models, and the
// two must agree.
constexpr double kTargetSer = 0.00048;
constexpr int kResampleExtraPoints = 20;
constexpr int kGridSearchBins = 1000;
// The grid search tries phases from 0.2 UI before the eye start to 0.2 UI after it, in steps of
// 0.01.
constexpr double kGridPhaseHalfRange = 0.2;
constexpr double kGridPhaseStep = 0.01;

constexpr int kThresholdBins = 3000;
constexpr int kThresholdPasses = 3;
constexpr double kThresholdTolerance = 1e-8;
// Start, step and end, the layout shared by the threshold ranges.
constexpr double kPhaseRange[3] = {-0.16, 0.04, 0.16};
constexpr double kEarlyWindowCentre = 0.45;
constexpr double kLateWindowCentre = 0.55;
constexpr double kWindowHalfWidth = 0.02;

// What both measurements compute before the model call.
struct TdecqPreparation {
    // The mean and oma are those of the record as passed in, while times and amplitudes may be
    // resampled. ceq defaults to 1, which leaves the noise unscaled.
    double mean = 0.0;
    double oma = 0.0;
    double qt = 0.0;
    double scopeNoise = 0.0;
    double ceq = 1.0;
    std::vector<double> times;
    std::vector<double> amplitudes;
};

// The record moves into the preparation: the callers read only its copy.
TdecqPreparation Prepare(EyeMeasurements& eye, std::vector<double> times, std::vector<double> amplitudes,
                         std::vector<double> keys, const TDECQPARAMS& settings, bool resample, int ceqLength)
{
    TdecqPreparation p;
    // Must be taken before amplitudes is moved from below.
    p.mean = MathFunctions::Average(amplitudes);
    p.oma = settings.oma;
    p.qt = eye.CalCulate_QT(kTargetSer);
    p.scopeNoise = settings.scopeNoise;
    if (settings.subtractNoise && p.scopeNoise != 0.0) {
        // Independent noises subtract as squares: 5 with 3 removed leaves sqrt(25 - 9) = 4. Where
        // the part to remove is as large as the whole or larger, the result is 0 and the root of a
        // negative number is avoided.
        p.scopeNoise = (settings.scopeNoise - settings.noiseToRemove > 0)
                           ? std::sqrt(settings.scopeNoise * settings.scopeNoise -
                                       settings.noiseToRemove * settings.noiseToRemove)
                           : 0.0;
    }
    // A length of 0 means no equaliser, hence no noise enhancement.
    p.ceq = settings.equalizerLength == 0 ? 1.0 : eye.CalculateCeq(settings, ceqLength, settings.equalizerLength);
    p.times = std::move(times);
    p.amplitudes = std::move(amplitudes);
    if (resample) {
        // Sorts by key, rebuilds the first half with 20 extra points and repeats it one UI later:
        // 200 samples become 2 * (100 + 20) = 240. If resampling returns false, the copies stay as
        // they were and the measurement goes on with them.
        eye.interpolatefreqdomain_optimized(p.times, p.amplitudes, std::move(keys), settings.patternLength, false,
                                            true, true, true, kResampleExtraPoints);
    }
    return p;
}

}  // namespace

void EyeMeasurements::CalculateTdecq_threshold_optimized(std::vector<double> times, std::vector<double> amplitudes,
                                                         std::vector<double> keys, TDECQPARAMS settings,
                                                         bool resample, double* out)
{
    // Times and amplitudes pair up one to one.
    if (amplitudes.empty() || times.size() != amplitudes.size() || out == nullptr) {
        // out is left untouched on this return, so a caller that must notice it has to preset the
        // array. On success 19 values are written.
        return;
    }
    // The length is read before Prepare, since the move leaves amplitudes without its samples.
    const int n = static_cast<int>(amplitudes.size());
    TdecqPreparation p =
        Prepare(*this, std::move(times), std::move(amplitudes), std::move(keys), settings, resample, n);
    const double mean = p.mean;
    const double o = p.oma;

    double th1[3], th2[3], th3[3];
    // The thresholds lie at the mean and a third of the OMA to either side; with adjustment each
    // may move by 1 percent of the OMA. For mean 0.5 and OMA 0.3, the lowest is searched from
    // 0.397 to 0.403 in steps of 0.003.
    if (settings.thresholdAdjust) {
        th1[0] = mean - o / 3 - o / 100;
        th1[2] = mean - o / 3 + o / 100 + o / 1e6;
        th2[0] = mean - o / 100 + o / 1e6;
        th2[2] = mean + o / 100 + o / 1e6;
        th3[0] = mean + o / 3 - o / 100;
        th3[2] = mean + o / 3 + o / 100 + o / 1e6;
    } else {
        th1[0] = mean - o / 3;
        // The end lies a millionth of the OMA past the start, far less than one step, so the range
        // holds a single threshold without being empty.
        th1[2] = mean - o / 3 + o / 1e6;
        th2[0] = mean;
        th2[2] = mean + o / 1e6;
        th3[0] = mean + o / 3;
        th3[2] = mean + o / 3 + o / 1e6;
    }
    th1[1] = th2[1] = th3[1] = o / 100;
    double phaseRange[3] = {kPhaseRange[0], kPhaseRange[1], kPhaseRange[2]};
    const double eyeStart = settings.eyeStart;
    // With an eye start of 0 the early window covers 0.43 to 0.47 and the late one 0.53 to 0.57.
    double early[2] = {eyeStart + kEarlyWindowCentre - kWindowHalfWidth,
                       eyeStart + kEarlyWindowCentre + kWindowHalfWidth};
    double late[2] = {eyeStart + kLateWindowCentre - kWindowHalfWidth,
                      eyeStart + kLateWindowCentre + kWindowHalfWidth};

    // The bins span 1.5 OMA on either side of the mean, a full OMA beyond outer levels at half an
    // OMA, which leaves room for noise. Each is 3 * OMA / 3000 wide, a thousandth of the OMA.
    const double low = mean - 1.5 * o;
    const double binStep = ((mean + 1.5 * o) - low) / kThresholdBins;
    std::vector<double> centres(kThresholdBins);
    for (int k = 0; k < kThresholdBins; ++k) {
        centres[static_cast<size_t>(k)] = k * binStep + low;
    }

    // One UI from the eye start, in time order. Selecting first keeps times
    // that are not numbers out of the sort.
    const size_t count = std::min(p.times.size(), p.amplitudes.size());
    // Pairs keep each amplitude with its time through the sort; the model takes two plain arrays,
    // so they are split again afterwards.
    std::vector<std::pair<double, double>> samples;
    samples.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (eyeStart <= p.times[i] && p.times[i] <= eyeStart + 1) {
            samples.emplace_back(p.times[i], p.amplitudes[i]);
        }
    }
    std::sort(samples.begin(), samples.end(),
              [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                  return a.first < b.first;
              });
    std::vector<double> selectedTimes(samples.size());
    std::vector<double> selectedAmplitudes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        selectedTimes[i] = samples[i].first;
        selectedAmplitudes[i] = samples[i].second;
    }
    // Gives up the pairs before the model runs, as clear alone would keep their memory allocated.
    samples.clear();
    samples.shrink_to_fit();

    double result[17];
    // The sample count is that of the selected UI, not the record length n.
    tdecq_threshold_Optim(phaseRange, th1, th2, th3, early, late, selectedTimes.data(), selectedAmplitudes.data(),
                          centres.data(), kThresholdBins, kThresholdPasses, kThresholdTolerance, mean, o,
                          p.scopeNoise, kTargetSer, p.qt, p.ceq, static_cast<int>(selectedTimes.size()), result);
    // The model's 17 values come first, followed by the noise and enhancement actually used, so
    // out needs room for 19.
    std::copy(result, result + 17, out);
    out[17] = p.scopeNoise;
    out[18] = p.ceq;
}

void EyeMeasurements::CalculateTdecq_optimized(std::vector<double> times, std::vector<double> amplitudes,
                                               std::vector<double> keys, TDECQPARAMS settings, bool resample,
                                               double* out)
{
    // Times and amplitudes pair up one to one.
    if (amplitudes.empty() || times.size() != amplitudes.size() || out == nullptr) {
        return;
    }
    const int n = static_cast<int>(amplitudes.size());
    // Passes half the record length to CalculateCeq, where the threshold measurement passes all of
    // it.
    TdecqPreparation p =
        Prepare(*this, std::move(times), std::move(amplitudes), std::move(keys), settings, resample, n / 2);
    const double o = p.oma;
    // Half the step of the threshold measurement. With adjustment, a range of 2 percent of the OMA
    // holds five candidates, for example 0.397, 0.3985, 0.4, 0.4015 and 0.403.
    const double step = o / 200;
    // Only the outer two thresholds get a range; for the middle of the eye the model is given just
    // the mean.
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
    // Resampling satisfies this, since it returns 40 samples more than an even n. Returning here
    // leaves out untouched.
    if (p.times.size() < count || p.amplitudes.size() < count) {
        return;
    }
    // The late window comes before the early one in the model's outputs and in out. The error
    // ratios, noise and phase are required by the call but not passed on.
    double sigmaLate = 0.0, sigmaEarly = 0.0, tdecq = 0.0, serLate = 0.0, serEarly = 0.0, noise = 0.0, phase = 0.0;
    optim_tdecq(settings.eyeStart - kGridPhaseHalfRange, kGridPhaseStep, settings.eyeStart + kGridPhaseHalfRange,
                th1Start, step, th1End, th3Start, step, th3End, p.times.data(), p.amplitudes.data(), kGridSearchBins,
                n, p.mean, o, p.scopeNoise, kTargetSer, p.qt, p.ceq, &sigmaLate, &sigmaEarly, &tdecq, &serLate,
                &serEarly, &noise, &phase);
    // Five values are written, in a different order from the 19 of the threshold measurement, so
    // the two results cannot be read alike.
    out[0] = tdecq;
    out[1] = p.ceq;
    out[2] = p.scopeNoise;
    out[3] = sigmaLate;
    out[4] = sigmaEarly;
}
