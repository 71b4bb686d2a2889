/*
 * Resets the measurement results through two tables of pointers to members, so that the
 * constructor and ClearAllMeasurements cover the same fields. MarkAll writes one value through
 * both tables: -1 for a new object, kNotMeasured when the measurements are cleared. Fields outside
 * the tables are set by hand in those two places, and not the same ones in both. A new double
 * result is reset only once it is entered in a table.
 */
#include "scope/api/QXDSOAPI.h"

using R = QXDSOAPI::MeasurementResults;

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid. The entries name members, not addresses, and therefore work on any MeasurementResults
// object.
const std::vector<double R::*>& R::ClearedDoubles() {
    static const std::vector<double R::*> fields = {
        &R::top, &R::base,
        &R::zeroLevel, &R::oneLevel, &R::threeLevel, &R::twoLevel,
        &R::oneStd, &R::zeroStd, &R::twoStd, &R::threeStd,
        &R::minimum, &R::maximum,
        &R::riseTimeEye, &R::fallTimeEye, &R::riseTimeEyeStartX, &R::riseTimeEyeEndX, &R::fallTimeEyeStartX,
        &R::fallTimeEyeEndX,
        &R::peakToPeak, &R::eyeAmplitude,
        &R::pam4AVupp, &R::pam4AVmid, &R::pam4AVlow,
        &R::verticalEyeClosure, &R::tdec,
        &R::pam4Vupp, &R::pam4Vmid, &R::pam4Vlow,
        &R::pam4Hupp, &R::pam4Hmid, &R::pam4Hlow,
        &R::pam4VuppBer, &R::pam4VmidBer, &R::pam4VlowBer,
        &R::pam4HuppBer, &R::pam4HmidBer, &R::pam4HlowBer,
        &R::pam4VlowTop, &R::pam4VlowBase, &R::pam4VmidTop, &R::pam4VmidBase, &R::pam4VuppTop, &R::pam4VuppBase,
        &R::pam4HlowStartX, &R::pam4HlowEndX, &R::pam4HmidStartX, &R::pam4HmidEndX, &R::pam4HuppStartX,
        &R::pam4HuppEndX,
        &R::voltageAmplitude, &R::eyeHeight, &R::eyeHeightTop, &R::eyeHeightBase, &R::eyeWidth,
        &R::jitterP2P, &R::jitterRms, &R::jitterStartX, &R::jitterEndX,
        &R::crossingY, &R::crossingX,
        &R::maskMargin, &R::maskHitRatio,
        &R::rjPP, &R::rjRms, &R::rjRmsMinIntrinsic, &R::dj, &R::totalJitterByBer, &R::totalJitterJ2,
        &R::totalJitterJ4, &R::totalJitterJ9,
        &R::dn, &R::rnRms, &R::rnPP, &R::totalNoiseByBer, &R::eyeHeightByBer, &R::eyeWidthByBer,
        &R::snr, &R::sndr, &R::steadyStateVoltage, &R::vrms,
        &R::pjPP, &R::pjRms, &R::edgeWidth, &R::rjPjRms,
        &R::riseTimePattern, &R::fallTimePattern,
        &R::preEmphasisHeight, &R::preEmphasisDb, &R::preEmphasisWidth,
        &R::postEmphasisHeight, &R::postEmphasisDb, &R::postEmphasisWidth,
        &R::vma, &R::vmaOneStart, &R::vmaOneEnd, &R::vmaZeroStart, &R::vmaZeroEnd, &R::debugBer,
        &R::oma, &R::outerOma, &R::outerOmaLevelZero, &R::outerOmaLevelOne, &R::tdecq,
        &R::aop, &R::aopMeasured, &R::omaDbm, &R::aopDbm, &R::aopMeasuredDbm, &R::er,
        &R::dbLossAtNyquist, &R::s21MaskFailingPoints, &R::threeDbPointHz, &R::totalHarmonicDistortion,
        &R::timeDelayIQX, &R::timeDelayIQY, &R::timeDelayChanXY,
        &R::timeDifferenceIQX, &R::timeDifferenceIQY, &R::timeDifferenceChanXY,
        &R::crossingPercentage,
        &R::pam4LevelSpacingRatio, &R::pam4Rlm,
    };
    return fields;
}

// Arrays need a list of their own because a pointer to a double[3] member has a different type
// from a pointer to a double member.
const std::vector<double (R::*)[3]>& R::ClearedArrays() {
    static const std::vector<double (R::*)[3]> fields = {&R::pam4EyeSkew};
    return fields;
}

namespace {

void MarkAll(R& r, double value) {
    for (double R::*field : R::ClearedDoubles()) {
        r.*field = value;
    }
    for (double(R::*field)[3] : R::ClearedArrays()) {
        // The loop variable must be a reference, otherwise only copies of the three elements would
        // be set.
        for (double& v : r.*field) {
            v = value;
        }
    }
}

}  // namespace

R::MeasurementResults() {
    MarkAll(*this, -1.0);
    // The count and the validation state are not doubles and cannot stand in ClearedDoubles.
    failingPointsCount = -1;
    prbsValidation = PATTERN_INVALID;
    patternScratch = -1.0;
    tdecqCeq = -1.0;
    tdecqSigmaLeft = -1.0;
    tdecqSigmaRight = -1.0;
    tdecqScopeNoise = -1.0;
}

// Unlike the constructor, this sets the failing points count to 0 and leaves patternScratch,
// tdecqCeq, the two tdecqSigma fields and tdecqScopeNoise at their current values.
void QXDSOAPI::ClearAllMeasurements() {
    MarkAll(results, kNotMeasured);
    results.failingPointsCount = 0;
    results.prbsValidation = PATTERN_INVALID;
}
