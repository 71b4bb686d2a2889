#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

// The measurement dispatcher. Every measurement runs here, on the record,
// the located eye and the levels of the last initialisation, in this order:
//
//  step  condition                                   measurement
//   1    four levels, flag 39, 44 or 40              outer OMA; ER (44), TDECQ (40)
//   1'   four levels, none of them                   outer OMA levels := 0
//   2    four levels, flag 52                        PAM4 level mismatch
//   3    four levels, flag 53                        PAM4 eye skew
//   4    optical                                     average optical power
//   5    two levels, optical                         OMA, OMA in dBm, ER
//   6    two levels, flag 18                         mask test at the fixed margin
//   7    two levels, flag 19                         mask margin search
//   8    two levels, flag 5 or 6                     rise and fall time from the eye
//   9    two levels, flag 23                         signal-to-noise ratio
//  10    flag 9, 11 or 13                            eye height
//  11    flag 14, optical, NRZ                       TDEC
//  12    flag 27, 28, 15, 11 or 16                   jitter and eye width
//  13    flag 26                                     VRMS
//  14    none of the pattern flags                   done
//  15    always past 14                              pattern main points
//  16    two levels, flag 27, 28, 12, 29 or 30       edge lists
//  17    flag 27, 28 or 12                           time-interval-error jitter
//  18    flag 22 or 10                               noise decomposition
//  19    four levels, flag 24                        SNDR
//  20    four levels, flag 25                        steady-state voltage
//  21    flag 13                                     vertical eye closure
//  22    two levels, flags 30 29 31-36 46 45         pattern transitions, emphasis, VMA, BER, THD, PRBS
//        flag 47 (every coding; QAM records only)    IQ delays and their spread over the run
//  23    flag 48, 21, 49                             S21 loss, mask, 3 dB point
//  24                                                done
//
// Two levels are codings 1 and 3 (NRZ, QAM4), four levels codings 2 and 4.

namespace {

using R = QXDSOAPI::MeasurementResults;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An opening left after a spread: the amplitude minus the spread when that
// leaves something, else 0; NaN when the spread was not measured.
double OpeningAfter(double amplitude, double spread) {
    if (std::isnan(spread)) return kNaN;
    return amplitude > spread ? amplitude - spread : 0.0;
}

// Largest minus smallest value of a history; NaN when it is empty.
double Spread(const std::vector<double>& history) {
    if (history.empty()) return kNaN;
    const auto range = std::minmax_element(history.begin(), history.end());
    return *range.second - *range.first;
}

// A pattern time that lies outside one UI counts as not found.
void ZeroOutsideUi(double& t, double ui) {
    if (t < 0.0 || t > ui) t = 0.0;
}

void ZeroUnlessPositive(double& v) {
    if (v <= 0.0) v = 0.0;
}

inline bool IsTwoLevel(int coding) { return coding == NRZ || coding == QAM4; }

// The flags of the steps that work on the pattern main points (15 to 23).
bool NeedsPatternSteps(const QXDSOAPI::ActivationParams& f) {
    return f.eyeHeightByBer || f.eyeWidthByBer || f.verticalEyeClosure || f.s21MaskFailingPoints ||
           f.noiseDecomposition || f.sndr || f.steadyStateVoltage || f.randomJitter || f.deterministicJitter ||
           f.riseTimePattern || f.fallTimePattern || f.preEmphasisHeight || f.preEmphasisWidth ||
           f.deEmphasisHeight || f.deEmphasisWidth || f.vma || f.debugBer || f.prbsValidation ||
           f.totalHarmonicDistortion || f.iqTimeDelays || f.dbLossAtNyquist || f.threeDbPoint;
}

}  // namespace

bool QXDSOAPI::DoRequiredMeasurements(ActivationParams flags) {
    // No step reports failure: an engine that throws leaves the fields it
    // did not reach as they were.
    try {
        RunMeasurementSteps(flags);
    } catch (std::exception* e) {
        delete e;
    } catch (...) {
    }
    return true;
}

void QXDSOAPI::RunMeasurementSteps(const ActivationParams& flags) {
    const int coding = configuration.signalCoding;
    const bool fourLevel = IsFourLevelCoding(coding);
    const bool twoLevel = IsTwoLevel(coding);
    const bool isOptical = connectionParams.optical;
    const double rate = configuration.dataRate;
    const double ui = 1000.0 / rate;  // ps
    const int n = MeasuredRecordLength();
    MeasurementResults& r = results;

    // 1, 1'
    if (fourLevel) {
        if (flags.outerOma || flags.extinctionRatio || flags.tdecq) {
            MeasureOuterOmaAndTdecq(flags);
        } else {
            r.outerOmaLevelOne = 0.0;
            r.outerOmaLevelZero = 0.0;
        }
    }
    // 2, 3
    if (fourLevel && flags.pam4Rlm) {
        MeasurePam4LevelMismatch();
    }
    if (fourLevel && flags.pam4EyeSkew) {
        MeasurePam4EyeSkew();
    }
    // 4, 5
    if (isOptical) {
        MeasureAverageOpticalPower();
    }
    if (twoLevel && isOptical) {
        MeasureOmaAndExtinctionRatio();
    }
    // 6, 7
    if (twoLevel && flags.maskTest) {
        MeasureMask(false, flags.maskRelative, n);
    }
    if (twoLevel && flags.maskMarginSearch) {
        MeasureMask(true, flags.maskRelative, n);
    }
    // 8
    if (twoLevel && (flags.riseTimeEye || flags.fallTimeEye)) {
        // Upper reference level first, then the lower: the engine then
        // writes rise time, fall time, rise start and end, fall start and
        // end, in this order.
        eyeMeasurements.CalculateRiseFallTime(eyeTime, voltage, 2 * n, locatedEye, rate, r.voltageAmplitude, r.base,
                                              configuration.nrzWindowEnd, configuration.nrzWindowStart,
                                              &r.riseTimeEye, &r.fallTimeEye, &r.riseTimeEyeStartX,
                                              &r.riseTimeEyeEndX, &r.fallTimeEyeStartX, &r.fallTimeEyeEndX);
        for (double* t : {&r.riseTimeEye, &r.fallTimeEye}) {
            if (*t < 0.0 || *t > ui) {
                *t = 0.0;
            }
        }
        for (double* x : {&r.riseTimeEyeStartX, &r.riseTimeEyeEndX, &r.fallTimeEyeStartX, &r.fallTimeEyeEndX}) {
            *x = CenterLocationX(*x);
        }
    }
    // 9
    if (twoLevel && flags.snr) {
        eyeMeasurements.CalculateSNR(eyeTime, voltage, locatedEye, r.oneLevel, r.zeroLevel, r.crossingY, &r.snr);
    }
    // 10
    if (flags.eyeHeight || flags.eyeWidth || flags.verticalEyeClosure) {
        if (fourLevel) {
            EyeMeasurements::CalculateEyeHeightPam4_New(r.zeroLevel, r.oneLevel, r.twoLevel, r.threeLevel, r.zeroStd,
                                                        r.oneStd, r.twoStd, r.threeStd, &r.pam4VlowTop,
                                                        &r.pam4VlowBase, &r.pam4Vlow, &r.pam4VmidTop,
                                                        &r.pam4VmidBase, &r.pam4Vmid, &r.pam4VuppTop,
                                                        &r.pam4VuppBase, &r.pam4Vupp);
            r.eyeHeight = std::min({r.pam4Vupp, r.pam4Vmid, r.pam4Vlow});
            // Decision thresholds: upper, lower, middle.
            locatedEye.crossingLevels[0] = (r.pam4VuppTop + r.pam4VuppBase) / 2.0;
            locatedEye.crossingLevels[1] = (r.pam4VlowTop + r.pam4VlowBase) / 2.0;
            locatedEye.crossingLevels[2] = (r.pam4VmidTop + r.pam4VmidBase) / 2.0;
            r.crossingY = locatedEye.crossingLevels[2];
        } else {
            eyeMeasurements.CalculateEyeHeightNrz(eyeTime, voltage, 2 * n, locatedEye, &r.eyeHeightTop,
                                                  &r.eyeHeightBase, &r.eyeHeight, &r.oneLevel, &r.zeroLevel,
                                                  &r.oneStd, &r.zeroStd);
        }
    }
    // 11
    if (flags.tdec && isOptical && coding == NRZ) {
        // The engine's histogram spans the record from its largest to its
        // smallest voltage: maximum first.
        eyeMeasurements.CalculateTdec(eyeTime, voltage, configuration.scopeNoise, r.crossingX, r.top, r.base,
                                      r.maximum, r.minimum, r.oma, r.tdec);
    }
    // 12
    if (flags.randomJitter || flags.deterministicJitter || flags.jitterP2P || flags.eyeWidth || flags.jitterRms) {
        if (fourLevel) {
            EyeMeasurements::CalculateEyeWidthPam4(eyeTime, voltage, locatedEye, rate, &r.pam4Hlow, &r.pam4HlowEndX,
                                                   &r.pam4HlowStartX, &r.pam4Hmid, &r.pam4HmidEndX,
                                                   &r.pam4HmidStartX, &r.pam4Hupp, &r.pam4HuppEndX,
                                                   &r.pam4HuppStartX);
            for (double* w : {&r.pam4Hlow, &r.pam4Hmid, &r.pam4Hupp}) {
                *w = ui - *w;
            }
        } else {
            eyeMeasurements.CalculateJitterNrz(eyeTime, voltage, locatedEye, rate, r.crossingY, &r.jitterP2P,
                                               &r.jitterStartX, &r.jitterEndX, &r.jitterRms);
            r.eyeWidth = ui - r.jitterP2P;
            r.jitterStartX = CenterLocationX(r.jitterStartX);
            r.jitterEndX = CenterLocationX(r.jitterEndX);
        }
    }
    // 13
    if (flags.vrms) {
        eyeMeasurements.CalculateVrms(voltage, patternPhase, &r.vrms, configuration.scopeNoise);
    }
    // 14
    if (!NeedsPatternSteps(flags)) {
        return;
    }
    // 15
    patternMainPoints = patternMeasurements.GetPatternMainPoints();
    // 16
    if (twoLevel && (flags.randomJitter || flags.deterministicJitter || flags.eyeWidthByBer ||
                     flags.riseTimePattern || flags.fallTimePattern)) {
        patternMeasurements.LocateRiseAndFall(&patternMainPoints, r.top, r.base, configuration.nrzWindowStart,
                                              configuration.nrzWindowEnd, &r.crossingListMid, &r.crossingListLow,
                                              &r.crossingListHigh);
        patternMainPoints.crossingTimes = r.crossingListMid;
        patternMainPoints.lowThresholdTimes = r.crossingListLow;
        patternMainPoints.highThresholdTimes = r.crossingListHigh;
    }
    // 17
    if (flags.randomJitter || flags.deterministicJitter || flags.eyeWidthByBer) {
        MeasureTieJitter(fourLevel, ui);
    }
    // 18
    if (flags.noiseDecomposition || flags.eyeHeightByBer) {
        MeasureNoiseDecomposition(fourLevel);
    }

    // 19, 20: one linear fit serves both
    if (fourLevel && (flags.sndr || flags.steadyStateVoltage)) {
        MeasureSndrAndSteadyStateVoltage(flags.sndr, flags.steadyStateVoltage);
    }
    // 21
    if (flags.verticalEyeClosure) {
        if (fourLevel) {
            r.verticalEyeClosure = EyeMeasurements::CalculateVerticalEyeClosurePam4(
                isOptical, r.pam4AVupp, r.pam4Vupp, r.pam4AVmid, r.pam4Vmid, r.pam4AVlow, r.pam4Vlow);
        } else if (!isOptical) {
            r.verticalEyeClosure = 20.0 * std::log10(r.eyeAmplitude / r.eyeHeight);
        } else {
            double a0 = r.eyeHeight;
            eyeMeasurements.CalculateOpticalA0(eyeTime, voltage, locatedEye, a0);
            r.verticalEyeClosure = 10.0 * std::log10(r.oma / a0);
        }
    }
    // 22
    if (twoLevel) {
        MeasurePatternTransitions(flags, ui, isOptical);
    }
    if (flags.iqTimeDelays) {
        MeasureIqDelays();
    }
    // 23
    if (flags.dbLossAtNyquist) {
        r.dbLossAtNyquist = CalculateDbLossAtNyquist();
    }
    if (flags.s21MaskFailingPoints) {
        r.s21MaskFailingPoints = GetS21Mask();
    }
    if (flags.threeDbPoint) {
        r.threeDbPointHz = CalculateThreeDbPointHz();
    }

    // 24
}

void QXDSOAPI::MeasureMask(bool search, bool relative, int n) {
    MeasurementResults& r = results;
    const double* c = maskCoordinates;
    eyeMask.absoluteLevels = !relative;
    r.maskMargin = maskFixedMargin;
    if (search) {
        // The search writes the margin it found.
        eyeMask.FindMaxMargin(eyeTime, voltage, 2 * n, maskStartMargin, &r.failingPointsCount, &r.maskMargin,
                              r.crossingX, r.oneLevel, r.zeroLevel, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                              c[8], c[9], c[10], c[11], c[12]);
    } else {
        eyeMask.ApplyMaskMargin(eyeTime, voltage, 2 * n, &r.failingPointsCount, maskFixedMargin, r.crossingX,
                                r.oneLevel, r.zeroLevel, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                                c[10], c[11], c[12]);
    }
    // Failing samples over the samples the mask engine tested; NaN when it
    // tested none.
    const int tested = eyeMask.significantCount;
    r.maskHitRatio = tested > 0 ? static_cast<double>(r.failingPointsCount) / static_cast<double>(tested)
                                : std::numeric_limits<double>::quiet_NaN();
}

void QXDSOAPI::MeasureTieJitter(bool fourLevel, double ui) {
    MeasurementResults& r = results;
    const std::vector<double>& p = patternPhase;
    const std::vector<double> s(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(p.size(), voltage.size())));
    const double rjTie = Filters::ProcessScopeSamplesForTIE(connectionManager.jitterDeembeddingParams, p, s, {});
    if (fourLevel) {
        patternMeasurements.CalculateEyeWidthsBERPam4(rjTie, locatedEye, r.zeroLevel, r.oneLevel, r.threeLevel,
                                                      r.twoLevel, totalJitterBer, &r.pam4HmidBer, &r.pam4HuppBer,
                                                      &r.pam4HlowBer);
        return;
    }
    const ConfigurationParams& c = configuration;
    patternMeasurements.GetJitterDecomposition(rjTie, locatedEye, patternMainPoints, c.scopeRandomJitter,
                                               totalJitterBer, c.deterministicJitterScale, c.randomJitterScale,
                                               r.jitterP2P, &r.dj, &r.rjRms, &r.rjRmsMinIntrinsic, &r.edgeWidth,
                                               &r.rjPP, &r.totalJitterByBer, &r.totalJitterJ2, &r.totalJitterJ4,
                                               &r.totalJitterJ9, &r.pjPP, &r.pjRms, &r.rjPjRms);
    r.eyeWidthByBer = OpeningAfter(ui, r.totalJitterByBer);
}

void QXDSOAPI::MeasureNoiseDecomposition(bool fourLevel) {
    MeasurementResults& r = results;
    const ConfigurationParams& c = configuration;
    if (fourLevel) {
        eyeMeasurements.CalculateEyeHeightsBERPam4_New(locatedEye, voltage, gaussianKernel, totalJitterBer,
                                                       c.patternLength, c.samplesPerUi, c.doubledQPattern,
                                                       r.zeroLevel, r.oneLevel, r.twoLevel, r.threeLevel, r.zeroStd,
                                                       r.oneStd, r.twoStd, r.threeStd, &r.pam4VmidBer,
                                                       &r.pam4VuppBer, &r.pam4VlowBer, &r.rnRms);
        return;
    }
    const std::size_t n = voltage.size() / 2;
    const std::vector<double> firstHalf(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(n));
    patternMeasurements.GetNoiseDecomposition(firstHalf, gaussianKernel, c.samplesPerUi, c.levelWindow, locatedEye,
                                              patternMainPoints, totalJitterBer, &r.dn, &r.rnRms, &r.rnPP,
                                              &r.totalNoiseByBer, r.crossingX, r.oneStd, r.zeroStd,
                                              c.doubledQPattern);
    r.eyeHeightByBer = OpeningAfter(r.eyeAmplitude, r.totalNoiseByBer);
}

void QXDSOAPI::MeasurePatternTransitions(const ActivationParams& flags, double ui, bool isOptical) {
    MeasurementResults& r = results;
    _PatternMainPoints& pm = patternMainPoints;
    const int symbols = configuration.patternLength;
    const double rate = configuration.dataRate;
    if (flags.fallTimePattern) {
        int position = 0;
        patternMeasurements.GetFallTime(fallTimeSequence, &position, &r.fallTimePattern, 0, symbols, pm);
        ZeroOutsideUi(r.fallTimePattern, ui);
    }
    if (flags.riseTimePattern) {
        int position = 0;
        patternMeasurements.GetRiseTime(riseTimeSequence, &position, &r.riseTimePattern, 0, symbols, pm);
        ZeroOutsideUi(r.riseTimePattern, ui);
    }
    // Emphasis after the rising edges (pre-emphasis, above the one level)
    // and after the falling edges (de-emphasis, below the zero level). The
    // height in dB is over the eye amplitude, a fixed 10 dB on an optical
    // front end; a height at or below 0 leaves both at 0.
    struct EmphasisSide {
        bool heightFlag, widthFlag;
        void (PatternMeasurements::*fill)(_PatternMainPoints*, double);
        double locatedLevel;
        double (PatternMeasurements::*heightOf)(int, int, std::string, std::string, double);
        double (PatternMeasurements::*widthOf)(int, int, std::string, std::string, std::string, double);
        std::string _PatternMainPoints::*starts;
        std::string _PatternMainPoints::*ends;
        std::string _PatternMainPoints::*peaks;
        double _PatternMainPoints::*level;
        double R::*height;
        double R::*db;
        double R::*width;
    };
    const EmphasisSide sides[] = {
        {flags.preEmphasisHeight, flags.preEmphasisWidth, &PatternMeasurements::PreemphasisPositive,
         locatedEye.upperEmphasisLevel, &PatternMeasurements::GetPreEmphasis, &PatternMeasurements::GetPreEmphasisWidth,
         &_PatternMainPoints::positiveEmphasisStarts, &_PatternMainPoints::positiveEmphasisEnds,
         &_PatternMainPoints::positiveEmphasisPeaks, &_PatternMainPoints::oneLevel, &R::preEmphasisHeight,
         &R::preEmphasisDb, &R::preEmphasisWidth},
        {flags.deEmphasisHeight, flags.deEmphasisWidth, &PatternMeasurements::PreemphasisNegative,
         locatedEye.lowerEmphasisLevel, &PatternMeasurements::GetPostEmphasis,
         &PatternMeasurements::GetPostEmphasisWidth, &_PatternMainPoints::negativeEmphasisStarts,
         &_PatternMainPoints::negativeEmphasisEnds, &_PatternMainPoints::negativeEmphasisPeaks,
         &_PatternMainPoints::zeroLevel, &R::postEmphasisHeight, &R::postEmphasisDb, &R::postEmphasisWidth},
    };
    PatternMeasurements& engine = patternMeasurements;
    for (const EmphasisSide& side : sides) {
        if (!side.heightFlag && !side.widthFlag) continue;
        (engine.*side.fill)(&pm, side.locatedLevel);
        if (side.heightFlag) {
            double& height = r.*side.height;
            height = (engine.*side.heightOf)(0, symbols, pm.symbols, pm.*side.peaks, pm.*side.level);
            if (height <= 0.0) {
                height = r.*side.db = 0.0;
            } else {
                r.*side.db = isOptical ? 10.0 : 20.0 * std::log10((height + r.eyeAmplitude) / r.eyeAmplitude);
            }
        }
        if (side.widthFlag) {
            r.*side.width = (engine.*side.widthOf)(0, symbols, pm.symbols, pm.*side.starts, pm.*side.ends, rate);
            ZeroUnlessPositive(r.*side.width);
        }
    }
    if (flags.vma) {
        r.vma = patternMeasurements.GetVMA(vmaWindowFraction, &r.vmaOneStart, &r.vmaOneEnd, &r.vmaZeroStart,
                                           &r.vmaZeroEnd, pm);
        ZeroUnlessPositive(r.vma);
    }
    if (flags.debugBer) {
        r.debugBer = patternMeasurements.Getdebugber(pm, configuration.eyeAnalysisSetting);
        ZeroUnlessPositive(r.debugBer);
    }
    if (flags.totalHarmonicDistortion) {
        r.totalHarmonicDistortion =
            patternMeasurements.CalculateTotalHarmonicDistortion(pm, activePatternProcessing, configuration.samplesPerUi);
    }
    if (flags.prbsValidation) {
        r.prbsValidation = PRBS::CheckPatternValidity(pm.symbols);
    }
}

void QXDSOAPI::MeasureIqDelays() {
    MeasurementResults& r = results;
    const std::vector<double>* q = qamRecords;
    const bool measurable = (currentCoding == QAM4 || currentCoding == QAM16) && !q[0].empty() &&
                            q[1].size() == q[0].size() && q[2].size() == q[0].size() && q[3].size() == q[0].size();
    if (measurable) {
        r.timeDelayIQX = CalculateTimeDifference(q[0], q[1]);
        r.timeDelayIQY = CalculateTimeDifference(q[2], q[3]);
        r.timeDelayChanXY = (CalculateTimeDifference(q[0], q[2]) + CalculateTimeDifference(q[1], q[3])) / 2.0;
    } else {
        r.timeDelayIQX = r.timeDelayIQY = r.timeDelayChanXY = kNaN;
    }
    // The spread of the delays of the earlier acquisitions of the run.
    r.timeDifferenceIQX = Spread(histories[H_TimeDelayIQX]);
    r.timeDifferenceIQY = Spread(histories[H_TimeDelayIQY]);
    r.timeDifferenceChanXY = Spread(histories[H_TimeDelayChanXY]);
}
