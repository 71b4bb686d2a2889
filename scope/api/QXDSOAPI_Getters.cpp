/*
 * Serves measurement results one at a time. Macro lists generate both the lookup tables and the
 * getter bodies, so a getter added to a list appears in both. An on-demand getter returns its
 * field in results once that differs from kNotMeasured; otherwise its flag positions are switched
 * on in the requested block and the dispatcher runs. Plain getters read results and start nothing.
 * The time difference between two waveforms stands apart: it needs only the configuration and the
 * held pattern phases.
 */
#include "scope/api/QXDSOAPI.h"

#include <exception>
#include <limits>

#include "signal/Convolution.h"

using R = QXDSOAPI::MeasurementResults;

// Each entry joins the getter's name as text, the getter, its result field and the flags it needs.
// The static table is built on the first call, so the returned reference stays valid.
const std::vector<QXDSOAPI::OnDemandGetter>& QXDSOAPI::OnDemandGetters() {
#define QXDSOAPI_GETTER_ENTRY(getter, field, ...) {#getter, &QXDSOAPI::getter, &R::field, {__VA_ARGS__}},
    static const std::vector<OnDemandGetter> table = {QXDSOAPI_ON_DEMAND_GETTERS(QXDSOAPI_GETTER_ENTRY)};
#undef QXDSOAPI_GETTER_ENTRY
    return table;
}

const std::vector<QXDSOAPI::PlainGetter>& QXDSOAPI::PlainGetters() {
#define QXDSOAPI_GETTER_ENTRY(getter, field) {#getter, &QXDSOAPI::getter, &R::field},
    static const std::vector<PlainGetter> table = {QXDSOAPI_PLAIN_GETTERS(QXDSOAPI_GETTER_ENTRY)};
#undef QXDSOAPI_GETTER_ENTRY
    return table;
}

// Turns a flag position into a pointer to member, usable on any ActivationParams block: 22 gives
// noiseDecomposition, 24 sndr, 45 prbsValidation.
bool QXDSOAPI::ActivationParams::*QXDSOAPI::ActivationFlag(int index) {
    using F = ActivationParams;
    // Declaration order of ActivationParams.
    static bool F::*const table[] = {
        &F::anyEye,           &F::top,                     &F::base,           &F::minimum,
        &F::maximum,          &F::riseTimeEye,             &F::fallTimeEye,    &F::peakToPeak,
        &F::eyeAmplitude,     &F::eyeHeight,               &F::eyeHeightByBer, &F::eyeWidth,
        &F::eyeWidthByBer,    &F::verticalEyeClosure,      &F::tdec,           &F::jitterP2P,
        &F::jitterRms,        &F::crossing,                &F::maskTest,       &F::maskMarginSearch,
        &F::maskRelative,     &F::s21MaskFailingPoints,    &F::noiseDecomposition, &F::snr,
        &F::sndr,             &F::steadyStateVoltage,      &F::vrms,           &F::randomJitter,
        &F::deterministicJitter, &F::riseTimePattern,      &F::fallTimePattern, &F::preEmphasisHeight,
        &F::preEmphasisWidth, &F::deEmphasisHeight,        &F::deEmphasisWidth, &F::vma,
        &F::debugBer,         &F::unused37,                &F::oma,            &F::outerOma,
        &F::tdecq,            &F::omaDbm,                  &F::aop,            &F::aopDbm,
        &F::extinctionRatio,  &F::prbsValidation,          &F::totalHarmonicDistortion, &F::iqTimeDelays,
        &F::dbLossAtNyquist,  &F::threeDbPoint,            &F::unused50,       &F::unused51,
        &F::pam4Rlm,          &F::pam4EyeSkew,
    };
    // Catches a missing or surplus entry, but not two swapped ones: the order must be kept by
    // hand.
    static_assert(sizeof(table) / sizeof(table[0]) == kActivationFlagCount, "one entry per flag");
    // Positions outside the block name the unused flag 37.
    if (index < 0 || index >= kActivationFlagCount) {
        return &F::unused37;
    }
    return table[index];
}

// Starts from cleared flags, so that only the listed measurements are requested; a selection set
// up earlier does not survive the call.
void QXDSOAPI::MeasureOnDemand(const std::vector<int>& flags) {
    ClearAllFlags();
    for (int index : flags) {
        requested.*ActivationFlag(index) = true;
    }
    DoRequiredMeasurements(requested);
    // The requested block is one-shot: both blocks are empty afterwards.
    ClearAllFlags();
}

double QXDSOAPI::OnDemand(double R::*field, const std::vector<int>& flags) {
    // Exact comparison: NaN, -1.0 and every other value are returned as
    // they are.
    if (results.*field != kNotMeasured) {
        return results.*field;
    }
    // A field the run leaves at kNotMeasured is returned as such, and the next call measures
    // again.
    MeasureOnDemand(flags);
    return results.*field;
}

#define QXDSOAPI_DEFINE_ON_DEMAND(getter, field, ...) \
    double QXDSOAPI::getter() { return OnDemand(&R::field, {__VA_ARGS__}); }
QXDSOAPI_ON_DEMAND_GETTERS(QXDSOAPI_DEFINE_ON_DEMAND)
#undef QXDSOAPI_DEFINE_ON_DEMAND

#define QXDSOAPI_DEFINE_PLAIN(getter, field) \
    double QXDSOAPI::getter() { return results.field; }
QXDSOAPI_PLAIN_GETTERS(QXDSOAPI_DEFINE_PLAIN)
#undef QXDSOAPI_DEFINE_PLAIN

double QXDSOAPI::GetSNDR() {
    if (results.sndr != kNotMeasured) {
        return results.sndr;
    }
    // The SNDR needs the random noise; request it too while it is unmeasured.
    if (results.rnRms == kNotMeasured) {
        // Flag 24 is sndr and 22 noiseDecomposition. Their order here does not matter, as both are
        // set before the dispatcher runs.
        MeasureOnDemand({24, 22});
    } else {
        MeasureOnDemand({24});
    }
    return results.sndr;
}

double QXDSOAPI::GetFailingPointsCount() { return static_cast<double>(results.failingPointsCount); }

prbsValidationMsg QXDSOAPI::GetPRBSValidation() {
    // With the sampling lock each call validates afresh; without it the stored result is returned
    // unchanged.
    if (samplingLock) {
        MeasureOnDemand({45});
    }
    return results.prbsValidation;
}

double QXDSOAPI::CalculateTimeDifference(std::vector<double> a, std::vector<double> b) {
    if (a.empty() || a.size() != b.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    int shift = 0;
    try {
        Convolution::AlignSignals(configuration.patternLength, a, b, shift);
    } catch (std::exception* e) {
        // An exception thrown as a pointer belongs to whoever catches it, so it is freed here; one
        // thrown by value ends in the handler below.
        delete e;
        return std::numeric_limits<double>::quiet_NaN();
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The alignment takes its lag at the correlation peak, one sample short
    // of the delay (identical records peak at m - 1): the delay of b is one
    // sample more, circularly.
    const double m = static_cast<double>(b.size());
    // Lags beyond half the record count as negative. With 100 samples, shift 99 gives lag 0, and
    // shift 74 gives 75, which becomes -25.
    double lag = static_cast<double>((static_cast<long long>(shift) + 1) % static_cast<long long>(b.size()));
    if (lag / m > 0.5) {
        lag -= m;
    }
    // The sample spacing comes from the held record, not from a and b: its n samples span
    // patternLength symbols. With 10 symbols, 100 samples and a rate of 50 GBd, a lag of -25 gives
    // -50 ps.
    const double n = static_cast<double>(patternPhase.size());
    return lag * 1000.0 * configuration.patternLength / (n * configuration.dataRate);
}
