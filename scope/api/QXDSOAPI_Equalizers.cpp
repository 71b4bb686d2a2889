// Equalisers of a pattern-locked record: the DFE with given or estimated
// taps, the FFE design, both applied adaptively to the held period, and the
// TDECQ reference equaliser. Also the whole-period resampling that brings a
// record to a whole number of pattern periods (shared with the normalising
// filter).

#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <cmath>

#include "signal/Convolution.h"

// A record factor of 1.5 gives 768.
int QXDSOAPI::LengthOfRecordFactor() const { return TruncateToInt(512.0 * configuration.recordFactor); }

// Changes y in place by delta samples. Both signs are used: ResampleToWholePeriods passes a
// negative delta to shorten, and ApplyDfe passes the opposite one to get the old length back. x is
// taken by value, so the caller's axis is not touched.
void QXDSOAPI::ChangeRecordLength(std::vector<double>& y, std::vector<double> x, const std::vector<double>& t,
                                  int delta) {
    eyeMeasurements.interpolatefreqdomain_optimized(x, y, t, configuration.patternLength, false, false, false,
                                                    delta > 0, delta);
}

// Returns the change in length, or 0 if y already fits or could not be changed. With a pattern of
// 127 and 1000 samples, 7 periods make 889 samples, so delta is -111.
int QXDSOAPI::ResampleToWholePeriods(std::vector<double>& y, const std::vector<double>& x,
                                     const std::vector<double>& t) {
    const long long patternLength = configuration.patternLength;
    const long long m = static_cast<long long>(y.size());
    if (patternLength <= 0 || m == 0 || m > INT_MAX || m % patternLength == 0) {
        return 0;
    }
    // Shorten to the largest whole number of periods that the record holds.
    const int delta = static_cast<int>(patternLength * (m / patternLength) - m);
    ChangeRecordLength(y, x, t, delta);
    // The length is checked afterwards so that a resampling that did not take effect is reported
    // as 0; otherwise ApplyDfe would lengthen a record that had never been shortened.
    return static_cast<long long>(y.size()) == m + delta ? delta : 0;
}

// The equaliser works on whole periods, and its output is then stretched back to the length of the
// input. taps and delay are handed on by reference to GetApplyDfe.
std::vector<double> QXDSOAPI::ApplyDfe(std::vector<double> waveform, std::vector<double>& taps, double& delay,
                                       bool useGiven) {
    const int delta = ResampleToWholePeriods(waveform, eyeTime, patternPhase);
    std::vector<double> out =
        filters.GetApplyDfe(std::move(waveform), configuration.patternLength, configuration.samplesPerUi,
                            configuration.dataRate, delay, taps, static_cast<E_SIGNAL_CODING>(currentCoding), useGiven);
    if (delta != 0) {
        ChangeRecordLength(out, eyeTime, patternPhase, -delta);
    }
    return out;
}

// Works on a copy of the held period. If no copy can be had, the method ends before
// PeriodWriteBack and the period stays as it was.
void QXDSOAPI::RunAndApplyAdaptiveFFE() {
    std::vector<double> w;
    if (!PeriodWorkingCopy(w)) {
        return;
    }
    const std::vector<double> taps =
        filters.GetFFEAutomaticCoefficients(w, configuration.dataRate, configuration.patternLength,
                                            configuration.samplesPerUi, 9, 1,
                                            static_cast<E_SIGNAL_CODING>(currentCoding), configuration.doubledQPattern);
    // A design that gives no taps leaves the period as it is (an empty
    // kernel would zero it).
    if (!taps.empty()) {
        w = Convolution::CircularConv(w, taps);
    }
    PeriodWriteBack(w);
}

// Follows the same copy and write-back steps as the FFE, but ApplyDfe returns the equalised record
// itself, so no separate convolution is needed.
void QXDSOAPI::RunAndApplyAdaptiveDFE() {
    std::vector<double> w;
    if (!PeriodWorkingCopy(w)) {
        return;
    }
    w = filters.ApplyDfe(w, configuration.patternLength, configuration.samplesPerUi, configuration.dataRate, 1.0,
                         {0.0, 0.0, 0.0}, static_cast<E_SIGNAL_CODING>(currentCoding), configuration.doubledQPattern,
                         false);
    PeriodWriteBack(w);
}

std::vector<double> QXDSOAPI::GetFFEAutomaticCoefficients(std::vector<double> waveform, int tapCount, int tapsPerUI,
                                                          bool signedSum, std::vector<double>& taps) {
    return GetFFEAutomaticCoefficients(eyeTime, patternPhase, std::move(waveform), tapCount, tapsPerUI, signedSum,
                                       taps);
}

// Gives two results: taps receives the normalised weights, and the return value holds the same
// weights spread to the sample spacing. A count below 1 returns an empty vector and leaves taps
// untouched; the check also protects the division by tapsPerUI at the end.
std::vector<double> QXDSOAPI::GetFFEAutomaticCoefficients(std::vector<double> eyeTimeAxis,
                                                          std::vector<double> patternPhaseAxis,
                                                          std::vector<double> waveform, int tapCount, int tapsPerUI,
                                                          bool signedSum, std::vector<double>& taps) {
    if (tapCount < 1 || tapsPerUI < 1) {
        return {};
    }
    ResampleToWholePeriods(waveform, eyeTimeAxis, patternPhaseAxis);
    taps = filters.GenerateFFEAutomaticCoefficients(std::move(waveform), configuration.dataRate,
                                                    configuration.patternLength, configuration.samplesPerUi, tapCount,
                                                    tapsPerUI, static_cast<E_SIGNAL_CODING>(currentCoding), false,
                                                    false, 0.0);
    double sum = 0.0;
    for (double tap : taps) {
        // Taps of 1 and -0.25 have a signed sum of 0.75 and become about 1.33 and -0.33; by
        // magnitude the sum is 1.25 and they become 0.8 and -0.2.
        sum += signedSum ? tap : std::fabs(tap);
    }
    // A zero or non-finite sum divides nothing: taps keeps the raw weights.
    if (sum != 0.0 && std::isfinite(sum)) {
        for (double& tap : taps) {
            tap /= sum;
        }
    }
    return Filters::SpreadTaps(taps, configuration.samplesPerUi / tapsPerUI);
}

std::vector<double> QXDSOAPI::GenerateTdecqEqualizer(std::vector<double> waveform, TDECQEQUALIZERPARAMS params) {
    // The kernel is kept between calls and rebuilt only when its length differs from the
    // waveform's. This must happen before the waveform is moved away below.
    if (gaussianKernel.size() != waveform.size()) {
        BuildGaussianKernel(TruncateToInt(static_cast<double>(waveform.size())));
    }
    // Only these two settings are taken from the caller; the other members of tdecqParams keep
    // their values. The resulting taps are stored there too, so they outlast the call.
    tdecqParams.useGivenSymbols = params.referencePattern;
    tdecqParams.tapCount = params.tapCount;
    tdecqParams.equalizerTaps =
        eyeMeasurements.GenerateTdecqEqualizer(std::move(waveform), tdecqParams, gaussianKernel);
    return tdecqParams.equalizerTaps;
}
