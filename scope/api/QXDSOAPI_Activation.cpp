// Measurement selection: the flags of the selected block, the rule that
// derives the dependent flags, and the measurement settings the selection
// operations and setters store.

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "scope/api/QXDSOAPI.h"

namespace {

// The comparison is exact, with no tolerance: 1e-12 counts as set, while -0.0 counts as zero.
bool AnyNonZero(std::initializer_list<double> values) {
    // A NaN differs from 0 too.
    for (double v : values) {
        if (v != 0.0) {
            return true;
        }
    }
    return false;
}

// A caller sizes both arrays of an outline for the points of its x list, so
// neither array receives more than that.
void CopyOutline(const std::vector<float>& fromX, const std::vector<float>& fromY, double* toX, double* toY) {
    // The x list sets the limit for both arrays: with 10 x and 12 y values, 10 of each are
    // written.
    const size_t n = std::min(fromX.size(), QXDSOAPI::kMaskOutlinePoints);
    // Testing the target in the loop condition lets a caller pass null for an array it does not
    // want.
    for (size_t i = 0; toX != nullptr && i < n; ++i) {
        toX[i] = static_cast<double>(fromX[i]);
    }
    // If there are fewer y than x values, the rest of toY keeps what the caller had there.
    const size_t m = std::min(n, fromY.size());
    for (size_t i = 0; toY != nullptr && i < m; ++i) {
        toY[i] = static_cast<double>(fromY[i]);
    }
}

// ClearAllFlags treats a block as its 54 flags in a row.
static_assert(sizeof(QXDSOAPI::ActivationParams) == 54, "an activation block is 54 bool flags");

}  // namespace

// Works on the selected block only and returns whether an eye measurement is on. The order
// matters: the two-level flags are cleared first because the derived flags below read them.
bool QXDSOAPI::UpdateDependentMeasurementActivations() {
    ActivationParams& f = selected;
    const E_SIGNAL_CODING coding = configuration.signalCoding;
    if (coding == PAM4 || coding == QAM16) {
        // Measurements of two-level eyes only.
        for (bool* nrzOnly :
             {&f.top, &f.base, &f.riseTimeEye, &f.fallTimeEye, &f.jitterP2P, &f.jitterRms, &f.crossing,
              &f.noiseDecomposition, &f.snr, &f.randomJitter, &f.deterministicJitter, &f.riseTimePattern,
              &f.fallTimePattern, &f.preEmphasisHeight, &f.preEmphasisWidth, &f.deEmphasisHeight,
              &f.deEmphasisWidth, &f.vma, &f.debugBer, &f.prbsValidation}) {
            *nrzOnly = false;
        }
    }
    // These are overwritten on every call, so a value set by hand does not last. Eye height with
    // noise decomposition turns the first one on. Under PAM4 and QAM16 the jitter and noise inputs
    // were just cleared, so both come out false.
    f.eyeHeightByBer = f.eyeHeight && f.noiseDecomposition;
    f.eyeWidthByBer = f.eyeWidth && (f.randomJitter || f.deterministicJitter);
    // Not every flag raises this one: minimum, maximum, peakToPeak or tdec alone leave it false.
    f.anyEye = f.top || f.base || f.riseTimeEye || f.fallTimeEye || f.eyeAmplitude || f.eyeHeight || f.crossing ||
               f.maskTest || f.maskMarginSearch || f.noiseDecomposition || f.snr || f.randomJitter ||
               f.deterministicJitter || f.riseTimePattern || f.fallTimePattern || f.vma || f.debugBer;
    return f.anyEye;
}

// Each flag of this group is overwritten, so false deselects; pattern and mask selections from
// other calls stay unless the coding rule clears them.
bool QXDSOAPI::ConfigureEyeMeasurements(bool top, bool base, bool minimum, bool maximum, bool riseTime,
                                        bool fallTime, bool peakToPeak, bool eyeAmplitude, bool eyeHeight,
                                        bool eyeWidth, bool crossing, bool jitter, bool snr, bool verticalEyeClosure,
                                        bool tdec, bool pam4Rlm) {
    ActivationParams& f = selected;
    f.top = top;
    f.base = base;
    f.minimum = minimum;
    f.maximum = maximum;
    f.riseTimeEye = riseTime;
    f.fallTimeEye = fallTime;
    f.peakToPeak = peakToPeak;
    f.eyeAmplitude = eyeAmplitude;
    f.eyeHeight = eyeHeight;
    f.eyeWidth = eyeWidth;
    f.crossing = crossing;
    // One argument drives both jitter flags, so they cannot be chosen separately here.
    f.jitterP2P = jitter;
    f.jitterRms = jitter;
    f.snr = snr;
    f.verticalEyeClosure = verticalEyeClosure;
    f.tdec = tdec;
    f.pam4Rlm = pam4Rlm;
    // Must follow the assignments, since the derived flags combine groups: eyeHeight is set here,
    // noiseDecomposition by ConfigurePatternMeasurements.
    UpdateDependentMeasurementActivations();
    return true;
}

bool QXDSOAPI::ConfigurePatternMeasurements(bool randomJitter, bool deterministicJitter, bool riseTime,
                                            bool fallTime, bool preEmphasisHeight, bool preEmphasisWidth,
                                            bool deEmphasisHeight, bool deEmphasisWidth, bool noiseDecomposition,
                                            std::string riseSequence, std::string fallSequence, bool vma,
                                            double vmaWindow, bool debugBer, bool prbsValidation,
                                            bool totalHarmonicDistortion, bool iqTimeDelays) {
    ActivationParams& f = selected;
    f.randomJitter = randomJitter;
    f.deterministicJitter = deterministicJitter;
    f.riseTimePattern = riseTime;
    f.fallTimePattern = fallTime;
    f.preEmphasisHeight = preEmphasisHeight;
    f.preEmphasisWidth = preEmphasisWidth;
    f.deEmphasisHeight = deEmphasisHeight;
    f.deEmphasisWidth = deEmphasisWidth;
    f.noiseDecomposition = noiseDecomposition;
    // The sequences and the VMA window are stored even when their measurements are off. The
    // strings arrive by value, so moving them leaves the caller's own untouched.
    riseTimeSequence = std::move(riseSequence);
    fallTimeSequence = std::move(fallSequence);
    f.vma = vma;
    vmaWindowFraction = vmaWindow;
    f.debugBer = debugBer;
    f.prbsValidation = prbsValidation;
    f.totalHarmonicDistortion = totalHarmonicDistortion;
    f.iqTimeDelays = iqTimeDelays;
    UpdateDependentMeasurementActivations();
    return true;
}

// Shares eyeHeight, eyeWidth and verticalEyeClosure with ConfigureEyeMeasurements; whichever is
// called last decides them.
bool QXDSOAPI::ConfigurePam4Measurements(bool eyeHeights, bool eyeWidths, bool verticalEyeClosure,
                                         bool eyeHeightsByBer, bool eyeWidthsByBer) {
    ActivationParams& f = selected;
    f.eyeHeight = eyeHeights;
    f.eyeWidth = eyeWidths;
    f.verticalEyeClosure = verticalEyeClosure;
    // The rule below derives these two again.
    f.eyeHeightByBer = eyeHeightsByBer;
    f.eyeWidthByBer = eyeWidthsByBer;
    UpdateDependentMeasurementActivations();
    return true;
}

// Exactly one of margin search and mask test is on afterwards, so anyEye is true after every call.
bool QXDSOAPI::ConfigureMaskMeasurements(bool search, double startMargin, int fixedMargin, double c1, double c2,
                                         double c3, double c4, double c5, double c6, bool relative, double c7,
                                         double c8, double c9, double c10, double c11, double c12, double c13,
                                         bool topBase) {
    // The mask kind follows from which coordinates are in use, so 0 means "not given" for those
    // tested here.
    const bool tips = AnyNonZero({c1, c4});
    const bool areas = AnyNonZero({c10, c11});
    const bool inner = AnyNonZero({c5, c6, c12, c13});
    eyeMask.topBaseMask = EnableDisableTopBaseMask(topBase, tips, areas, inner);
    selected.maskMarginSearch = search;
    selected.maskTest = !search;
    selected.maskRelative = relative;
    maskStartMargin = startMargin;
    maskFixedMargin = static_cast<double>(fixedMargin);
    // Stored by number, c1 at index 0 and c13 at index 12, although relative sits between c6 and
    // c7 in the parameter list.
    const double coordinates[13] = {c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13};
    std::copy(std::begin(coordinates), std::end(coordinates), std::begin(maskCoordinates));
    UpdateDependentMeasurementActivations();
    return true;
}

bool QXDSOAPI::EnableDisableTopBaseMask(bool force, bool a, bool b, bool c) { return force || (a && b && !c); }

void QXDSOAPI::GetMaskPoints(double* maskX, double* maskY, double* marginX, double* marginY) {
    CopyOutline(eyeMask.maskX, eyeMask.maskY, maskX, maskY);
    CopyOutline(eyeMask.marginX, eyeMask.marginY, marginX, marginY);
}

// Derived flags are cleared with the rest, so the dependency rule need not run afterwards.
void QXDSOAPI::ClearAllFlags() {
    for (ActivationParams* block : {&selected, &requested}) {
        bool* flags = reinterpret_cast<bool*>(block);
        // sizeof counts bytes, which equals the number of flags only while the block holds nothing
        // but one-byte bools.
        std::fill(flags, flags + sizeof(ActivationParams), false);
    }
}

// This and the two setters below only store a value; the eye engine receives it the next time
// InitializeOnRecord runs.
void QXDSOAPI::SetNRZWindowStart(double level) { configuration.nrzWindowStart = level; }

void QXDSOAPI::SetNRZWindowEnd(double level) { configuration.nrzWindowEnd = level; }

void QXDSOAPI::SetPercentUIforLevels(int percent) { configuration.levelWindow = percent; }

void QXDSOAPI::SetTotalJitterTargetBER(double ber) {
    // The target is kept in two places, and both must already match before the call may be
    // skipped.
    if (ber == configuration.totalJitterTargetBer && ber == totalJitterBer) {
        return;
    }
    configuration.totalJitterTargetBer = ber;
    totalJitterBer = ber;
    MeasurementResults& r = results;
    // These values were computed for the old target and would be misleading under the new one. The
    // other results do not depend on it and stay.
    for (double* dependent : {&r.pam4VuppBer, &r.pam4VmidBer, &r.pam4VlowBer, &r.pam4HuppBer, &r.pam4HmidBer,
                              &r.pam4HlowBer, &r.totalJitterByBer, &r.totalNoiseByBer, &r.eyeHeightByBer,
                              &r.eyeWidthByBer, &r.rnPP}) {
        *dependent = kNotMeasured;
    }
}

// Gives the position within a unit interval with the crossing placed at 0.5. At time = crossingX,
// v is 4.5 and the result 0.5; 0.75 later v is 5.25 and the result 0.25. More than 4.5 before the
// crossing the result turns zero or negative: 5 before it, v is -0.5 and so is the result.
double QXDSOAPI::CenterLocationX(double time) {
    const double v = time + 4.5 - results.crossingX;
    if (std::isnan(v)) {
        return v;
    }
    // Truncation toward zero to a 32-bit integer, saturating.
    double whole;
    // The limits are tested before the cast because converting a double outside the int range is
    // undefined behaviour.
    if (v >= static_cast<double>(INT_MAX)) {
        whole = static_cast<double>(INT_MAX);
    } else if (v <= static_cast<double>(INT_MIN)) {
        whole = static_cast<double>(INT_MIN);
    } else {
        whole = static_cast<double>(static_cast<int>(v));
    }
    return v - whole;
}

// Copies a snapshot of the settings, so it has to be called again after the configuration, channel
// or sampling frequency changes. The return value is the doubled-pattern setting, not a sign of
// success.
bool QXDSOAPI::SetJitterDeembeddingParams() {
    const ConfigurationParams& c = configuration;
    JitterDeembeddingPARAMS& p = connectionManager.jitterDeembeddingParams;
    p.symbolRate = c.dataRate;
    p.intrinsicNoiseA = c.scopeNoise;
    p.intrinsicNoiseB = 0.0;
    p.intrinsicRj = c.scopeRandomJitter;
    p.useIntrinsicNoiseA = false;
    p.deembeddingEnabled = c.jitterDeembedding;
    p.patternLength = c.patternLength;
    p.samplesPerUI = c.samplesPerUi;
    p.signalCoding = c.signalCoding;
    p.strobeFrequency = samplingFrequency;
    p.auxMode = 1;
    p.channel = currentChannel;
    p.recordFactor = c.recordFactor;
    p.samplesToSkip = connectionManager.SamplesToSkip(c.signalCoding, false);
    p.timeSorted = false;
    p.doubledQ = c.doubledQPattern;
    return c.doubledQPattern;
}

bool QXDSOAPI::EnableCmaDeembedding(bool connector, bool host) {
    return connectionManager.EnableCmaDeembedding(connector, host);
}
