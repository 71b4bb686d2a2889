/*
 * Prepares a record for the measurements and takes the basic levels from it. updateData feeds the
 * eye engine and stores the eye it finds in locatedEye; MeasureLevelsAndCrossing reads that
 * member, so the eye must have been located on the same record before. Levels and crossings go
 * into results and from there, with the located thresholds, into the pattern engine.
 * InitializeMeasurements is the entry that clears old results, bounds the record length and
 * settles the lock before handing over to InitializeOnRecord.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

int QXDSOAPI::MeasuredRecordLength() const {
    // The record length, but never more samples than the three record
    // vectors hold: phases n, eye times and voltages 2n.
    std::size_t n = recordLength > 0 ? static_cast<std::size_t>(recordLength) : 0;
    // The shortest vector decides: a recordLength of 1000 with 1000 phases but only 1600 eye times
    // gives 800. A recordLength of zero or less gives 0.
    n = std::min({n, patternPhase.size(), eyeTime.size() / 2, voltage.size() / 2});
    return static_cast<int>(n);
}

// Returns false when the top or the zero level is NaN; the crossings are then not measured and the
// pattern measurements do not run.
bool QXDSOAPI::MeasureLevelsAndCrossing(int n) {
    const E_SIGNAL_CODING coding = configuration.signalCoding;
    MeasurementResults& r = results;

    // n counts the record once, while the eye vectors hold it twice, hence 2 * n.
    eyeMeasurements.CalculateTopBase(eyeTime, voltage, 2 * n, locatedEye, &r.top, &r.base, &r.voltageAmplitude);

    if (IsFourLevelCoding(coding)) {
        // Rising voltage: zero, one, three, two; deviations of the lowest,
        // second, highest and third level.
        eyeMeasurements.CalculateEyeLevelsPam4_New(eyeTime, voltage, locatedEye, configuration.levelWindow,
                                                   &r.zeroLevel, &r.oneLevel, &r.threeLevel, &r.twoLevel,
                                                   &r.zeroStd, &r.oneStd, &r.twoStd, &r.threeStd);
        // Two is the highest level and three the one below it, so the differences follow the
        // voltage order, not the names. Levels zero 0, one 100, three 200 and two 310 give 110,
        // 100 and 100.
        r.pam4AVupp = r.twoLevel - r.threeLevel;
        r.pam4AVmid = r.threeLevel - r.oneLevel;
        r.pam4AVlow = r.oneLevel - r.zeroLevel;
    } else {
        r.eyeAmplitude = eyeMeasurements.CalculateEyeAmplitudeNrz(eyeTime, voltage, locatedEye, &r.oneLevel,
                                                                  &r.zeroLevel, &r.oneStd, &r.zeroStd);
        const double factor = configuration.erCorrectionFactor;
        if (factor > 0.0 && configuration.erCorrection && connectionParams.optical) {
            // Keep the mean power, take the corrected extinction ratio.
            const double ratio = r.oneLevel / r.zeroLevel;
            // The factor is a percentage taken off the inverse ratio. Levels 4 and 1 with factor 5
            // give 1 / (0.25 - 0.05) = 5; with a mean of 2.5 the zero level becomes 0.833 and the
            // one level 4.167, whose mean is still 2.5.
            const double corrected = 1.0 / (1.0 / ratio - factor / 100.0);
            const double mean = MathFunctions::Average(voltage);
            r.zeroLevel = 2.0 * mean / (corrected + 1.0);
            r.oneLevel = corrected * r.zeroLevel;
        }
    }

    // The crossing searches take these levels as input, so they are skipped when either value is
    // NaN.
    const bool levelsKnown = !std::isnan(r.top) && !std::isnan(r.zeroLevel);
    if (levelsKnown) {
        if (IsFourLevelCoding(coding)) {
            const int* slots = locatedEye.slots;
            double times[3] = {0.0, 0.0, 0.0};
            double levels[3] = {0.0, 0.0, 0.0};
            // One crossing is taken for each pair of neighbouring levels: zero and one, one and
            // three, then three and two.
            eyeMeasurements.CalculateCrossing(eyeTime, voltage, locatedEye, slots[5], r.oneLevel, r.zeroLevel,
                                              &times[0], &levels[0]);
            eyeMeasurements.CalculateCrossing(eyeTime, voltage, locatedEye, slots[6], r.threeLevel, r.oneLevel,
                                              &times[1], &levels[1]);
            eyeMeasurements.CalculateCrossing(eyeTime, voltage, locatedEye, slots[4], r.twoLevel, r.threeLevel,
                                              &times[2], &levels[2]);
            r.crossingX = (times[0] + times[1] + times[2]) / 3.0;
            r.crossingY = levels[2];
            // No eye amplitude is measured for four levels.
            r.crossingPercentage = std::numeric_limits<double>::quiet_NaN();
        } else {
            eyeMeasurements.CalculateCrossingNRZ(eyeTime, voltage, locatedEye, locatedEye.upperEmphasisLevel,
                                                 locatedEye.lowerEmphasisLevel, &r.crossingX, &r.crossingY);
            r.crossingPercentage = 100.0 * (r.crossingY - r.zeroLevel) / r.eyeAmplitude;
        }
    }

    // Four levels: the middle decision threshold is the engine's crossing
    // level; the lower and upper thresholds follow.
    const double patternCrossing = IsFourLevelCoding(coding) ? locatedEye.crossingLevels[2] : r.crossingY;
    // This runs even when the levels are unknown, so the pattern engine is given the current
    // record before the early return below.
    patternMeasurements.InitializeData(patternPhase, voltage, n, samplingFrequency, configuration.patternLength,
                                       configuration.dataRate, r.top, r.base, locatedEye.upperEmphasisLevel,
                                       locatedEye.lowerEmphasisLevel, patternCrossing, configuration.nrzWindowStart,
                                       configuration.nrzWindowEnd, coding, locatedEye.crossingLevels[1],
                                       locatedEye.crossingLevels[0]);
    if (!levelsKnown) {
        return false;
    }
    // The four jitter results share one switch: selecting any of them turns jitter on for the
    // whole pattern pass.
    const bool jitter = selected.jitterP2P || selected.jitterRms || selected.randomJitter ||
                        selected.deterministicJitter;
    patternMeasurements.DoPatternMeasurements(&r.patternScratch, r.crossingX, jitter);
    // The call needs somewhere to write its first output; the value is not kept as a result.
    r.patternScratch = 0.0;
    return true;
}

void QXDSOAPI::InitializeMeasurements(LOCKCHECKSTATE lockState) {
    ClearAllMeasurements();
    const int n = MeasuredRecordLength();
    // The lock is settled on the held phases and voltages before any measuring, and is passed on
    // as a plain flag.
    const bool locked = LockFromState(lockState, patternPhase, voltage);
    InitializeOnRecord(n, locked);
}

void QXDSOAPI::updateData(int n, std::vector<double> phase, std::vector<double> eye, std::vector<double> volts) {
    // The eye engine never takes more samples than both vectors hold.
    const std::size_t held = std::min(eye.size(), volts.size());
    // The count is fixed before the vectors are moved away below. A negative n becomes 0, and 500
    // samples asked of vectors holding 400 become 400.
    const int count = n < 0 ? 0 : static_cast<int>(std::min(static_cast<std::size_t>(n), held));
    eyeMeasurements.InitializeData(std::move(eye), std::move(volts), count, configuration.dataRate,
                                   configuration.nrzWindowStart, configuration.nrzWindowEnd,
                                   configuration.levelWindow, configuration.signalCoding,
                                   configuration.eyeAnalysisSetting);
    // Must follow InitializeData, which gives the engine the eye times and voltages to search. The
    // previous locatedEye is replaced, so levels measured afterwards refer to this record.
    locatedEye = eyeMeasurements.DoInitMeasurements(std::move(phase), configuration.patternLength, gaussianKernel,
                                                    true, true);
}
