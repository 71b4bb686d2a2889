#pragma once
// The scalar getters of QXDSOAPI in one list each. Every entry names the
// getter, the result field it reads and, for the on-demand getters, the flag
// numbers (positions in ActivationParams, from 0) it requests when the field
// holds the not-measured marker. The class declares the getters from these
// lists, QXDSOAPI_Getters.cpp defines them from the same lists, and the
// getter table built from them is what the tests walk.
//
// X(getter, result field, flag, ...)
#define QXDSOAPI_ON_DEMAND_GETTERS(X)                   \
    X(GetRiseTimeEye, riseTimeEye, 5)                   \
    X(GetRiseTimeEyeStartX, riseTimeEyeStartX, 5)       \
    X(GetRiseTimeEyeEndX, riseTimeEyeEndX, 5)           \
    X(GetFallTimeEye, fallTimeEye, 6)                   \
    X(GetFallTimeEyeStartX, fallTimeEyeStartX, 6)       \
    X(GetFallTimeEyeEndX, fallTimeEyeEndX, 6)           \
    X(GetEyeHeight, eyeHeight, 9)                       \
    X(GetEyeHeightTop, eyeHeightTop, 9)                 \
    X(GetEyeHeightBase, eyeHeightBase, 9)               \
    X(GetPam4Vupp, pam4Vupp, 9)                         \
    X(GetPam4VuppTop, pam4VuppTop, 9)                   \
    X(GetPam4VuppBase, pam4VuppBase, 9)                 \
    X(GetPam4Vmid, pam4Vmid, 9)                         \
    X(GetPam4VmidTop, pam4VmidTop, 9)                   \
    X(GetPam4VmidBase, pam4VmidBase, 9)                 \
    X(GetPam4Vlow, pam4Vlow, 9)                         \
    X(GetPam4VlowTop, pam4VlowTop, 9)                   \
    X(GetPam4VlowBase, pam4VlowBase, 9)                 \
    X(GetEyeHeightByBER, eyeHeightByBer, 10)            \
    X(GetPam4VuppBER, pam4VuppBer, 10)                  \
    X(GetPam4VmidBER, pam4VmidBer, 10)                  \
    X(GetPam4VlowBER, pam4VlowBer, 10)                  \
    X(GetEyeWidth, eyeWidth, 11)                        \
    X(GetPam4Hupp, pam4Hupp, 11)                        \
    X(GetPam4HuppStartX, pam4HuppStartX, 11)            \
    X(GetPam4HuppEndX, pam4HuppEndX, 11)                \
    X(GetPam4Hmid, pam4Hmid, 11)                        \
    X(GetPam4HmidStartX, pam4HmidStartX, 11)            \
    X(GetPam4HmidEndX, pam4HmidEndX, 11)                \
    X(GetPam4Hlow, pam4Hlow, 11)                        \
    X(GetPam4HlowStartX, pam4HlowStartX, 11)            \
    X(GetPam4HlowEndX, pam4HlowEndX, 11)                \
    X(GetPam4HuppBER, pam4HuppBer, 12, 11)              \
    X(GetPam4HmidBER, pam4HmidBer, 12, 11)              \
    X(GetPam4HlowBER, pam4HlowBer, 12, 11)              \
    X(GetEyeWidthByBER, eyeWidthByBer, 12, 15)          \
    X(GetVerticalEyeClosure, verticalEyeClosure, 13)    \
    X(GetTDEC, tdec, 14)                                \
    X(GetJitterP2P, jitterP2P, 15)                      \
    X(GetJitterStartX, jitterStartX, 15)                \
    X(GetJitterEndX, jitterEndX, 15)                    \
    X(GetJitterRms, jitterRms, 16)                      \
    X(GetMaskMargin, maskMargin, 18)                    \
    X(GetS21MaskFailingPoints, s21MaskFailingPoints, 21) \
    X(GetDN, dn, 22)                                    \
    X(GetRNrms, rnRms, 22)                              \
    X(GetRNpp, rnPP, 22)                                \
    X(GetTotalNoiseByBER, totalNoiseByBer, 22)          \
    X(GetSNR, snr, 23)                                  \
    X(GetSteadyStateVoltage, steadyStateVoltage, 25)    \
    X(GetVRMS, vrms, 26)                                \
    X(GetRJrms, rjRms, 27)                              \
    X(GetRJPP, rjPP, 27)                                \
    X(GetPJpp, pjPP, 27)                                \
    X(GetPJrms, pjRms, 27)                              \
    X(GetEdgeWidth, edgeWidth, 27)                      \
    X(GetRJPJrms, rjPjRms, 27)                          \
    X(GetTotalJitterByBER, totalJitterByBer, 27)        \
    X(GetTotalJitterJ2, totalJitterJ2, 27)              \
    X(GetTotalJitterJ4, totalJitterJ4, 27)              \
    X(GetTotalJitterJ9, totalJitterJ9, 27)              \
    X(GetDJ, dj, 28)                                    \
    X(GetRJrmsMinIntrinsic, rjRmsMinIntrinsic, 28)      \
    X(GetRiseTimePattern, riseTimePattern, 29)          \
    X(GetFallTimePattern, fallTimePattern, 30)          \
    X(GetPreEmphasisHeight, preEmphasisHeight, 31)      \
    X(GetPreEmphasisWidth, preEmphasisWidth, 32)        \
    X(GetPostEmphasisHeight, postEmphasisHeight, 33)    \
    X(GetPostEmphasisWidth, postEmphasisWidth, 34)      \
    X(GetVMA, vma, 35)                                  \
    X(GetVMAOneStart, vmaOneStart, 35)                  \
    X(GetVMAOneEnd, vmaOneEnd, 35)                      \
    X(GetVMAZeroStart, vmaZeroStart, 35)                \
    X(GetVMAZeroEnd, vmaZeroEnd, 35)                    \
    X(GetDebugber, debugBer, 36)                        \
    X(GetOma, oma, 38)                                  \
    X(GetOuterOma, outerOma, 39)                        \
    X(GetOuterOmaLevelZero, outerOmaLevelZero, 39)      \
    X(GetOuterOmaLevelOne, outerOmaLevelOne, 39)        \
    X(GetTDECQ, tdecq, 40)                              \
    X(GetOmaDBm, omaDbm, 41)                            \
    X(GetAop, aop, 42)                                  \
    X(GetAopMeasured, aopMeasured, 42)                  \
    X(GetAopDBm, aopDbm, 43)                            \
    X(GetAopMeasuredDBm, aopMeasuredDbm, 43)            \
    X(GetER, er, 44)                                    \
    X(GetTotalHarmonicDistortion, totalHarmonicDistortion, 46) \
    X(GetTimeDelayIQX, timeDelayIQX, 47)                \
    X(GetTimeDelayIQY, timeDelayIQY, 47)                \
    X(GetTimeDelayChanXY, timeDelayChanXY, 47)          \
    X(GetTimeDifferenceIQX, timeDifferenceIQX, 47)      \
    X(GetTimeDifferenceIQY, timeDifferenceIQY, 47)      \
    X(GetTimeDifferenceChanXY, timeDifferenceChanXY, 47) \
    X(GetDbLossAtNyquist, dbLossAtNyquist, 48)          \
    X(GetThreeDbPointHz, threeDbPointHz, 49)

// Getters that return their field as it is, with no on-demand measurement:
// the values every record initialisation computes.
// X(getter, result field)
#define QXDSOAPI_PLAIN_GETTERS(X)                \
    X(GetTopMeasurement, top)                    \
    X(GetBaseMeasurement, base)                  \
    X(GetVoltageAmplitude, voltageAmplitude)     \
    X(GetEyeAmplitude, eyeAmplitude)             \
    X(GetMinMeasurement, minimum)                \
    X(GetMaxMeasurement, maximum)                \
    X(GetPeakToPeak, peakToPeak)                 \
    X(GetOneLevel, oneLevel)                     \
    X(GetZeroLevel, zeroLevel)                   \
    X(GetTwoLevel, twoLevel)                     \
    X(GetThreeLevel, threeLevel)                 \
    X(GetOneStd, oneStd)                         \
    X(GetZeroStd, zeroStd)                       \
    X(GetCrossingX, crossingX)                   \
    X(GetCrossingY, crossingY)                   \
    X(GetCrossingPercentage, crossingPercentage) \
    X(GetPam4AVupp, pam4AVupp)                   \
    X(GetPam4AVmid, pam4AVmid)                   \
    X(GetPam4AVlow, pam4AVlow)
