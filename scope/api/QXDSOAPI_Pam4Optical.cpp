/*
 * Fills the measurement results for optical power, OMA, extinction ratio, TDECQ, PAM4 level
 * mismatch, eye skew and the linear-fit values. The steps share the held record, the located eye
 * and the results structure, and several read what earlier steps left there: the levels, the
 * crossing and the noise must be in place before the ratios, TDECQ and SNDR are formed.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>

// The PAM4 steps after the IEEE 802.3bs methods and the optical steps of the
// dispatcher. Optical powers and OMA in microwatts, dBm as 10 log10(P / 1 mW).

namespace {

inline double MicrowattsToDbm(double p) { return 10.0 * std::log10(p / 1000.0); }

constexpr int kTdecqResultCount = 19;

}  // namespace

void QXDSOAPI::MeasureOuterOmaAndTdecq(const ActivationParams& flags) {
    // The outer OMA is computed first because TDECQ takes it as a parameter below.
    MeasurementResults& r = results;
    const bool patternProcessing = activePatternProcessing;
    r.outerOma = eyeMeasurements.CalculateOuterOma_IEEE(
        r.outerOmaLevelOne, r.outerOmaLevelZero, patternPhase, eyeTime, voltage, patternProcessing,
        configuration.samplesPerUi, configuration.patternLength, connectionParams.playback, true,
        connectionParams.optical, false, cleanReference, std::vector<double>(), false, configuration.doubledQPattern);

    if (flags.extinctionRatio) {
        // In PAM4 the two level is the highest and the zero level the lowest. Levels of 800 and
        // 200 give a ratio of 4, or about 6.02 dB.
        r.er = 10.0 * std::log10(MathFunctions::Abs(r.twoLevel / r.zeroLevel));
    }
    // Without pattern processing the TDECQ results are not written here.
    if (flags.tdecq && patternProcessing) {
        tdecqParams.oma = r.outerOma;
        tdecqParams.eyeStart = r.crossingX;
        double out[kTdecqResultCount] = {};
        eyeMeasurements.CalculateTdecq_threshold_optimized(eyeTime, voltage, patternPhase, tdecqParams, true, out);
        r.tdecq = out[0];
        r.tdecqCeq = out[18];
        r.tdecqSigmaLeft = out[1];
        r.tdecqSigmaRight = out[2];
        r.tdecqScopeNoise = out[17];
    }
}

void QXDSOAPI::MeasurePam4LevelMismatch() {
    MeasurementResults& r = results;
    // Rising voltage: zero, one, three, two.
    const double l0 = r.zeroLevel;
    const double l1 = r.oneLevel;
    const double l2 = r.threeLevel;
    const double l3 = r.twoLevel;
    // Three times the smallest step over the full swing, so equal steps give 1. Levels 0, 0.9, 2
    // and 3 give 3 * 0.9 / 3 = 0.9.
    r.pam4LevelSpacingRatio = 3.0 * std::min({l1 - l0, l2 - l1, l3 - l2}) / (l3 - l0);
    const double mid = (l0 + l3) / 2.0;
    const double a = 3.0 * (l2 - mid) / (l3 - mid);
    const double b = 3.0 * (l1 - mid) / (l0 - mid);
    // The terms 2 - a and 2 - b penalise an inner level that lies too far out, as a and b do for
    // one too far in. With the same levels a = 1 and b = 1.2, so the result is 2 - 1.2 = 0.8.
    r.pam4Rlm = std::min({a, b, 2.0 - a, 2.0 - b});
}

void QXDSOAPI::MeasurePam4EyeSkew() {
    EyeMeasurements::CalculatePAM4EyesSkew(locatedEye, configuration.dataRate, results.pam4EyeSkew);
}

void QXDSOAPI::MeasureAverageOpticalPower() {
    MeasurementResults& r = results;
    r.aop = MathFunctions::Average(voltage);
    r.aopDbm = MicrowattsToDbm(r.aop);
    // What the board manager measured during the last capture.
    r.aopMeasured = connectionManager.lastAop;
    r.aopMeasuredDbm = MicrowattsToDbm(r.aopMeasured);
}

void QXDSOAPI::MeasureOmaAndExtinctionRatio() {
    MeasurementResults& r = results;
    double one = 0.0;
    double zero = 0.0;
    r.oma = eyeMeasurements.CalculateOma(configuration.levelWindow, eyeTime, voltage, locatedEye, &one, &zero);
    r.omaDbm = MicrowattsToDbm(r.oma);
    const double ratio = MathFunctions::Abs(r.oneLevel / r.zeroLevel);
    const double factor = configuration.erCorrectionFactor;
    if (factor > 0.0) {
        // The factor is a percentage of the one level, taken off the inverse ratio. A ratio of 4
        // with a factor of 5 gives 1 / (0.25 - 0.05) = 5, about 6.99 dB instead of 6.02.
        r.er = 10.0 * std::log10(1.0 / (1.0 / ratio - factor / 100.0));
    } else {
        r.er = 10.0 * std::log10(ratio);
    }
}

void QXDSOAPI::MeasureSndrAndSteadyStateVoltage(bool sndr, bool steadyStateVoltage) {
    std::vector<double> pulse;
    std::vector<double> error;
    // One fit serves both values. SNDR also uses the rms noise, which must have been measured
    // before.
    eyeMeasurements.LinearFitProcedure(configuration.samplesPerUi, configuration.patternLength, voltage, pulse, error,
                                       cleanReference, false, configuration.doubledQPattern);
    if (sndr) {
        results.sndr = EyeMeasurements::SndrOfFit(pulse, error, results.rnRms);
    }
    if (steadyStateVoltage) {
        results.steadyStateVoltage = EyeMeasurements::SteadyStateVoltageOfFit(pulse, configuration.samplesPerUi);
    }
}
