// Measurements of records the host already holds: the caller's arrays become
// the object's record, the eye is located on them again when asked, one group
// of measurements is requested and the dispatcher runs; the fresh results are
// copied into the caller's output array.

#include <cmath>
#include <limits>

#include "scope/api/QXDSOAPI.h"

namespace {

using Flags = QXDSOAPI::ActivationParams;
using Results = QXDSOAPI::MeasurementResults;

}  // namespace

// Guards the array entry points before a held array is touched. The upper limit keeps 2 * n within
// an int, since a record holds two values per sample for voltage and eye time. The array lengths
// cannot be checked here, so the caller must supply them in full.
bool QXDSOAPI::ValidRecordArrays(int n, std::initializer_list<const double*> arrays) {
    if (n <= 0 || n > std::numeric_limits<int>::max() / 2) {
        return false;
    }
    for (const double* a : arrays) {
        if (a == nullptr) {
            return false;
        }
    }
    return true;
}

// Expects the three record arrays to be loaded already, because both steps below work on the
// members and not on the caller's pointers. A false return means that no eye was located, although
// the new arrays stay in place.
bool QXDSOAPI::RelocateOnRecord(int n) {
    // With no Gaussian kernel (never configured) the eye would be located on
    // an all-zero record.
    if (gaussianKernel.empty()) {
        return false;
    }
    updateData(n, patternPhase, eyeTime, voltage);
    // The levels, amplitude and crossing of the caller's record, not those of
    // the record initialised before.
    MeasureLevelsAndCrossing(n);
    return true;
}

// Copies the caller's arrays over the held record. Voltages and eye times carry 2 * n values and
// phases carry n, so n = 1000 reads 2000, 2000 and 1000 doubles. A null pointer leaves the held
// array as it is, which GetVrms and GetAOP rely on.
bool QXDSOAPI::LoadRecordArrays(int n, const double* eyeTimes, const double* voltages, const double* phases,
                                bool locate, bool removeAttenuation) {
    const size_t count = static_cast<size_t>(n);
    if (voltages != nullptr) {
        voltage.assign(voltages, voltages + 2 * count);
        // Takes the attenuation off every sample before the eye is located, so levels and powers
        // are measured on the reduced values. The optical callers add it back to their output
        // afterwards.
        if (removeAttenuation) {
            for (double& v : voltage) {
                v = connectionManager.RemoveAttenuation(v);
            }
        }
    }
    if (phases != nullptr) {
        patternPhase.assign(phases, phases + count);
    }
    if (eyeTimes != nullptr) {
        eyeTime.assign(eyeTimes, eyeTimes + 2 * count);
    }
    recordLength = n;
    // With locate false the eye found earlier stays in use and loading succeeds; with locate true
    // the result is that of the relocation.
    return !locate || RelocateOnRecord(n);
}

// The flags are cleared first so that a group requested by an earlier call does not run again. An
// empty list is valid and leaves just what the dispatcher measures without a flag.
bool QXDSOAPI::RunRequested(std::initializer_list<bool ActivationParams::*> flags) {
    ClearAllFlags();
    for (bool ActivationParams::*flag : flags) {
        requested.*flag = true;
    }
    return DoRequiredMeasurements(requested);
}

// Common path of the array getters: check, load, measure, copy. The results land in out in the
// order of the values list, which need not match the order of the flags, and out must have room
// for one double per entry. On failure out is not written, but the held record may already have
// been replaced.
bool QXDSOAPI::MeasureOffline(int n, const double* eyeTimes, const double* voltages, const double* phases,
                              bool locate, bool removeAttenuation,
                              std::initializer_list<bool ActivationParams::*> flags, double* out,
                              std::initializer_list<double MeasurementResults::*> values) {
    // Locating the eye needs times and phases as well as voltages; without it either may be null,
    // and the callers that do not allow this test for it themselves.
    if (!ValidRecordArrays(n, {voltages, out}) || (locate && (eyeTimes == nullptr || phases == nullptr))) {
        return false;
    }
    // Allocation, relocation and measurement may throw; the host gets false instead of an
    // exception.
    try {
        if (!LoadRecordArrays(n, eyeTimes, voltages, phases, locate, removeAttenuation) || !RunRequested(flags)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    for (double MeasurementResults::*value : values) {
        *out++ = results.*value;
    }
    return true;
}

// ---- Count after the arrays; skipUpdate keeps the eye located before ----------------

bool QXDSOAPI::GetJitterProfile(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                                bool skipUpdate) {
    // The null tests come first because MeasureOffline accepts missing times and phases when no
    // eye is located, and new voltages would then be paired with the held arrays. Here out[0] is
    // the rms value and out[1] the peak-to-peak value, the reverse of the flag order.
    return eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::jitterP2P, &Flags::jitterRms},
                          out, {&Results::jitterRms, &Results::jitterP2P});
}

bool QXDSOAPI::GetNoiseProfile(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                               bool skipUpdate) {
    // One flag covers both values; out needs two doubles.
    return eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::noiseDecomposition}, out,
                          {&Results::dn, &Results::rnRms});
}

bool QXDSOAPI::GetOMA(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate) {
    // The connection type is tested before anything is loaded, so a call on a connection that is
    // not optical leaves the held record and results untouched. The second value is the first one
    // in dBm.
    return connectionParams.optical && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::oma, &Flags::omaDbm}, out,
                          {&Results::oma, &Results::omaDbm});
}

bool QXDSOAPI::GetOuterOMA(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                           bool skipUpdate) {
    // Writes three doubles: the outer OMA, then the one level and the zero level it was taken
    // from.
    return connectionParams.optical && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::outerOma}, out,
                          {&Results::outerOma, &Results::outerOmaLevelOne, &Results::outerOmaLevelZero});
}

bool QXDSOAPI::GetER(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate) {
    // Writes a single value in dB. As a ratio of two levels it needs no attenuation correction.
    return connectionParams.optical && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::extinctionRatio}, out,
                          {&Results::er});
}

// With skipUpdate the times and phases may be null and are ignored even when given; the held ones
// stay. Otherwise both are required, because the eye is located again.
bool QXDSOAPI::GetAOP(double* eyeTimes, double* voltages, double* phases, int n, double* out, bool skipUpdate) {
    // The dispatcher measures the AOP on every run of an optical connection;
    // with skipUpdate only the voltages are replaced.
    return connectionParams.optical && (skipUpdate || (eyeTimes != nullptr && phases != nullptr)) &&
           MeasureOffline(n, skipUpdate ? nullptr : eyeTimes, voltages, skipUpdate ? nullptr : phases, !skipUpdate,
                          false, {}, out, {&Results::aop, &Results::aopDbm});
}

// Chooses between the plain measurement and the one at a target BER, for eye height and eye width
// alike. For example, ber = 1e-12 requests byBerFlag and returns byBer, while ber = 0 requests
// plainFlag and returns plain.
bool QXDSOAPI::MeasureByTargetBer(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                                  double ber, bool skipUpdate, bool ActivationParams::*plainFlag,
                                  double MeasurementResults::*plain, bool ActivationParams::*byBerFlag,
                                  double MeasurementResults::*byBer) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values; all of them select the plain measurement.
    if (!(ber > 0.0)) {
        ber = 0.0;
    }
    // MeasureOffline repeats these checks, but they must pass here first so that a rejected call
    // does not change the stored target BER.
    if (ber > 1.0 || eyeTimes == nullptr || phases == nullptr || !ValidRecordArrays(n, {voltages, out})) {
        return false;
    }
    if (ber == 0.0) {
        return MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {plainFlag}, out, {plain});
    }
    // Both target-BER copies; the by-BER results are not reset.
    configuration.totalJitterTargetBer = ber;
    // The new target outlives this call and applies to later measurements that read it.
    totalJitterBer = ber;
    return MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {byBerFlag}, out, {byBer});
}

bool QXDSOAPI::GetEyeHeight(double* eyeTimes, double* voltages, double* phases, int n, double* out, double ber,
                            bool skipUpdate) {
    return MeasureByTargetBer(eyeTimes, voltages, phases, n, out, ber, skipUpdate, &Flags::eyeHeight,
                              &Results::eyeHeight, &Flags::eyeHeightByBer, &Results::eyeHeightByBer);
}

bool QXDSOAPI::GetEyeWidth(double* eyeTimes, double* voltages, double* phases, int n, double* out, double ber,
                           bool skipUpdate) {
    return MeasureByTargetBer(eyeTimes, voltages, phases, n, out, ber, skipUpdate, &Flags::eyeWidth,
                              &Results::eyeWidth, &Flags::eyeWidthByBer, &Results::eyeWidthByBer);
}

bool QXDSOAPI::GetRiseTime(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                           bool skipUpdate) {
    // The coding is checked before the load, so for any coding other than NRZ the held record is
    // kept and out is not written.
    return currentCoding == NRZ && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::riseTimeEye}, out,
                          {&Results::riseTimeEye});
}

bool QXDSOAPI::GetFallTime(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                           bool skipUpdate) {
    return currentCoding == NRZ && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false, {&Flags::fallTimeEye}, out,
                          {&Results::fallTimeEye});
}

bool QXDSOAPI::GetRiseFallTimes(double* eyeTimes, double* voltages, double* phases, int n, double* out,
                                bool skipUpdate) {
    // Both edges come from one load and one dispatcher run, which spares locating the eye twice;
    // out[0] is the rise time and out[1] the fall time.
    return currentCoding == NRZ && eyeTimes != nullptr && phases != nullptr &&
           MeasureOffline(n, eyeTimes, voltages, phases, !skipUpdate, false,
                          {&Flags::riseTimeEye, &Flags::fallTimeEye}, out,
                          {&Results::riseTimeEye, &Results::fallTimeEye});
}

bool QXDSOAPI::GetVrms(double* phases, double* voltages, int n, double* out) {
    // Needs no eye, so nothing is located and the held eye times stay. Note that phases come
    // before voltages in this signature.
    return phases != nullptr &&
           MeasureOffline(n, nullptr, voltages, phases, false, false, {&Flags::vrms}, out, {&Results::vrms});
}

// ---- Count first; the record length becomes n ---------------------------------------

bool QXDSOAPI::GetPam4EyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages, bool update,
                                          double* out) {
    // Here update is passed on as it is, whereas the getters above negate skipUpdate. The list
    // fills out[0] to out[17]: three voltage values for each of the lower, middle and upper eye,
    // then three horizontal values for each.
    if (configuration.signalCoding != PAM4 || eyeTimes == nullptr || phases == nullptr ||
        !MeasureOffline(n, eyeTimes, voltages, phases, update, false, {&Flags::eyeWidth, &Flags::eyeHeight}, out,
                        {&Results::pam4Vlow, &Results::pam4VlowTop, &Results::pam4VlowBase, &Results::pam4Vmid,
                         &Results::pam4VmidTop, &Results::pam4VmidBase, &Results::pam4Vupp, &Results::pam4VuppTop,
                         &Results::pam4VuppBase, &Results::pam4Hlow, &Results::pam4HlowStartX,
                         &Results::pam4HlowEndX, &Results::pam4Hmid, &Results::pam4HmidStartX,
                         &Results::pam4HmidEndX, &Results::pam4Hupp, &Results::pam4HuppStartX,
                         &Results::pam4HuppEndX})) {
        return false;
    }
    // The middle of the right eye slot, from the time values of its points 1 and 3.
    const int slot = locatedEye.slots[3];
    // The slot index is checked before it is used on the points, and NaN marks a right eye that
    // was not found. Point times of 0.4 and 0.6 give 0.5. The caller's array therefore needs 19
    // doubles.
    out[18] = slot >= 0 && slot < kEyeSlotCount
                  ? (locatedEye.points[slot][1].x + locatedEye.points[slot][3].x) / 2.0
                  : std::numeric_limits<double>::quiet_NaN();
    return true;
}

bool QXDSOAPI::GetPam4OpticalEyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages,
                                                 bool update, TDECQMEASPARAMS params, double* out) {
    // All arguments are checked before the TDECQ parameters are overwritten, so a rejected call
    // leaves them as they were. They must be set before MeasureOffline, since the dispatcher run
    // reads them.
    if (configuration.signalCoding != PAM4 || !connectionParams.optical || eyeTimes == nullptr ||
        phases == nullptr || !ValidRecordArrays(n, {voltages, out})) {
        return false;
    }
    tdecqParams.thresholdAdjust = params.thresholdAdjust;
    tdecqParams.scopeNoise = params.scopeNoise;
    tdecqParams.noiseToRemove = params.noiseToRemove;
    tdecqParams.optionFlag = params.noiseFlag;
    tdecqParams.subtractNoise = params.subtractNoise;
    tdecqParams.equalizerLength = params.equalizerLength;
    if (!MeasureOffline(n, eyeTimes, voltages, phases, update, true,
                        {&Flags::aop, &Flags::extinctionRatio, &Flags::outerOma, &Flags::tdecq}, out,
                        {&Results::outerOmaLevelOne, &Results::outerOmaLevelZero, &Results::aop, &Results::aopDbm,
                         &Results::er, &Results::outerOma, &Results::tdecq, &Results::tdecqCeq,
                         &Results::tdecqScopeNoise, &Results::tdecqSigmaLeft, &Results::tdecqSigmaRight})) {
        return false;
    }
    // The powers after the attenuator; the extinction ratio is a ratio and
    // stays as measured.
    for (int i : {0, 1, 2, 5}) {
        out[i] = connectionManager.AddAttenuation(out[i]);
    }
    // Recomputed because the dBm value copied from the results belongs to the power before the
    // attenuation was added. 1000 microwatts give 0 dBm and 500 give about -3.01 dBm. Only out is
    // corrected; the results members keep the unadjusted powers.
    out[3] = 10.0 * std::log10(out[2] / 1000.0);
    return true;
}

bool QXDSOAPI::GetNRZOpticalEyesCharacteristics(int n, double* phases, double* eyeTimes, double* voltages,
                                                bool update, double* out) {
    if (configuration.signalCoding != NRZ || !connectionParams.optical || eyeTimes == nullptr ||
        phases == nullptr ||
        !MeasureOffline(n, eyeTimes, voltages, phases, update, true,
                        {&Flags::aop, &Flags::extinctionRatio, &Flags::oma, &Flags::omaDbm}, out,
                        {&Results::oma, &Results::er, &Results::aop})) {
        return false;
    }
    // The OMA and the average power get the attenuation back; out[1] is the extinction ratio and
    // is left alone.
    out[0] = connectionManager.AddAttenuation(out[0]);
    out[2] = connectionManager.AddAttenuation(out[2]);
    return true;
}
