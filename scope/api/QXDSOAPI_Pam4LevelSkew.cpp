// PAM4 level mismatch (RLM and level-spacing ratio) and the skew of the three
// PAM4 eyes for the host: lazy getters on the record held, and array forms
// that load the host's record first.

#include <algorithm>

#include "scope/api/QXDSOAPI.h"

namespace {

using Flags = QXDSOAPI::ActivationParams;

// A value not above 0 (NaN too) is reported as 0 by the lazy getter.
double PositiveOrZero(double v) { return v > 0.0 ? v : 0.0; }

}  // namespace

bool QXDSOAPI::GetPAM4RLM(double* out) {
    if (configuration.signalCoding != PAM4 || out == nullptr) {
        return false;
    }
    try {
        if ((results.pam4Rlm == kNotMeasured || results.pam4LevelSpacingRatio == kNotMeasured) &&
            !RunRequested({&Flags::pam4Rlm})) {
            return false;
        }
    } catch (...) {
        return false;
    }
    out[0] = PositiveOrZero(results.pam4Rlm);
    out[1] = PositiveOrZero(results.pam4LevelSpacingRatio);
    return true;
}

bool QXDSOAPI::MeasurePam4Rlm(double* out) {
    try {
        if (!RunRequested({&Flags::pam4Rlm})) {
            return false;
        }
    } catch (...) {
        return false;
    }
    out[0] = results.pam4Rlm;
    out[1] = results.pam4LevelSpacingRatio;
    return true;
}

bool QXDSOAPI::GetPAM4RLM(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* out) {
    if (configuration.signalCoding != PAM4 || !ValidRecordArrays(n, {phases, eyeTimes, voltages, out})) {
        return false;
    }
    try {
        if (!LoadRecordArrays(n, eyeTimes, voltages, phases, init)) {
            return false;
        }
        if (init) {
            // The four levels in rising voltage: zero, one, three, two.
            eyeMeasurements.CalculateEyeLevelsPam4(eyeTime, voltage, locatedEye, &results.zeroLevel,
                                                   &results.oneLevel, &results.threeLevel, &results.twoLevel);
            results.pam4AVupp = results.twoLevel - results.threeLevel;
            results.pam4AVmid = results.threeLevel - results.oneLevel;
            results.pam4AVlow = results.oneLevel - results.zeroLevel;
        }
    } catch (...) {
        return false;
    }
    return MeasurePam4Rlm(out);
}

bool QXDSOAPI::GetPAM4RLM(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* levels,
                          double* out) {
    if (configuration.signalCoding != PAM4 || levels == nullptr ||
        !ValidRecordArrays(n, {phases, eyeTimes, voltages, out})) {
        return false;
    }
    try {
        if (!LoadRecordArrays(n, eyeTimes, voltages, phases, init)) {
            return false;
        }
        // The host's levels, in the order zero, one, two, three, over those
        // measured on the record.
        results.zeroLevel = levels[0];
        results.oneLevel = levels[1];
        results.twoLevel = levels[2];
        results.threeLevel = levels[3];
    } catch (...) {
        return false;
    }
    return MeasurePam4Rlm(out);
}

bool QXDSOAPI::GetPAM4EyeSkew(double* out) {
    if (currentCoding != PAM4 || out == nullptr) {
        return false;
    }
    try {
        const double* skew = results.pam4EyeSkew;
        if ((skew[0] == kNotMeasured || skew[1] == kNotMeasured || skew[2] == kNotMeasured) &&
            !RunRequested({&Flags::pam4EyeSkew})) {
            return false;
        }
    } catch (...) {
        return false;
    }
    std::copy(results.pam4EyeSkew, results.pam4EyeSkew + 3, out);
    return true;
}

bool QXDSOAPI::GetPAM4EyeSkew(int n, double* phases, double* eyeTimes, double* voltages, bool init, double* out) {
    if (currentCoding != PAM4 || !ValidRecordArrays(n, {phases, eyeTimes, voltages, out})) {
        return false;
    }
    try {
        if (!LoadRecordArrays(n, eyeTimes, voltages, phases, init) || !RunRequested({&Flags::pam4EyeSkew})) {
            return false;
        }
    } catch (...) {
        return false;
    }
    std::copy(results.pam4EyeSkew, results.pam4EyeSkew + 3, out);
    return true;
}
