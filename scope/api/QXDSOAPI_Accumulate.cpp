// Per-acquisition alignment and accumulation: the lock decision, the
// alignment to the ideal pattern (locked) or of the eye alone (not locked),
// the eye, pattern and frequency engines set up on the acquisition, and the
// merge into the eye persistence buffer.

#include <algorithm>
#include <cmath>
#include <exception>

#include "scope/api/QXDSOAPI.h"
#include "scope/api/RecordLayout.h"

namespace {

// Bandwidth argument of the record's Gaussian kernel and its floor settings.
constexpr double kGaussianBandwidth = 80.0;
constexpr double kGaussianFloor = 0.2;
constexpr double kGaussianFloorStartGHz = 50.0;

}  // namespace

// Replaces the stored kernel whatever it was, using the data rate and samples per UI set at that
// moment.
void QXDSOAPI::BuildGaussianKernel(int n) {
    gaussianKernel = Filters::GetGaussianFilter(configuration.dataRate, kGaussianBandwidth, configuration.samplesPerUi,
                                                n, false, kGaussianFloor, kGaussianFloorStartGHz);
}

// Length is the only thing compared, so a new data rate or samples-per-UI value at an unchanged n
// takes effect only through BuildGaussianKernel.
void QXDSOAPI::RefreshGaussianKernel(int n) {
    if (n > 0 && gaussianKernel.size() != static_cast<std::size_t>(n)) BuildGaussianKernel(n);
}

// Only LOCK_CHECK_FROM_DATA looks at the samples. The other states are the caller's own decision,
// and whatever is not LOCK_CHECK_LOCKED counts as not locked.
bool QXDSOAPI::LockFromState(LOCKCHECKSTATE lockState, const std::vector<double>& phase,
                             const std::vector<double>& volts) {
    if (lockState == LOCK_CHECK_FROM_DATA) {
        return ValidatePatternLock(phase, volts, configuration.patternLength, configuration.doubledQPattern);
    }
    return lockState == LOCK_CHECK_LOCKED;
}

bool QXDSOAPI::AlignAcquisition(LOCKCHECKSTATE lockState, std::vector<double>& eye, std::vector<double>& volts,
                                std::vector<double>& phase, int n) {
    // Decided before either alignment runs, because both get the vectors to change in place and
    // the check needs the samples as they were acquired.
    const bool locked = LockFromState(lockState, phase, volts);
    if (locked) {
        CorrectAndAlignSequence(eye, volts, phase, n);
    } else {
        // Without a lock the phases are not handed over and stay as they are.
        EyeMeasurements::AlignEye(eye, volts);
    }
    return locked;
}

// Works directly on the member record and takes its length from the configuration: a recordFactor
// of 4 gives round(512 * 4) = 2048 samples. It aligns and merges only; no measurement is taken
// here.
void QXDSOAPI::AlignAndAccumulate(LOCKCHECKSTATE lockState) {
    try {
        const double blocks = std::round(512.0 * configuration.recordFactor);
        // The negated comparison also turns away NaN, which a plain "blocks < 1.0" would let
        // through. The upper limit keeps the cast, and twice the count, within int.
        if (!(blocks >= 1.0) || blocks > 1e9) {
            return;
        }
        const int n = static_cast<int>(blocks);
        RefreshGaussianKernel(n);
        // Never more samples than the record holds.
        const int held = static_cast<int>(std::min({static_cast<std::size_t>(n), patternPhase.size(),
                                                    eyeTime.size() / 2, voltage.size() / 2}));
        // Eye times and voltages hold two values per phase, hence the halving: with n = 2048, 2048
        // phases and voltages for 2048 samples but only 3000 eye times, held is 1500.
        AlignAcquisition(lockState, eyeTime, voltage, patternPhase, held);
        if (persistencePoints > 0) {
            AccumulateAndPersistDataPoints(eyeTime, voltage, patternPhase, persistencePoints, persistedAcquisitions);
        }
    } catch (std::exception* e) {
        // The alignment throws by pointer. Nothing is reported: the record
        // stays as far as it got.
        delete e;
    } catch (...) {
    }
}

// Expects the members to hold the aligned record already, n phases and 2 * n eye points, and the
// Gaussian kernel to be refreshed. Minimum, maximum and peak-to-peak are stored before the levels
// are tried, so they are set even when this returns false.
bool QXDSOAPI::InitializeOnRecord(int n, bool locked) {
    eyeMeasurements.InitializeData(eyeTime, voltage, 2 * n, configuration.dataRate, configuration.nrzWindowStart,
                                   configuration.nrzWindowEnd, configuration.levelWindow, configuration.signalCoding,
                                   configuration.eyeAnalysisSetting);
    results.minimum = MathFunctions::Min(voltage);
    results.maximum = MathFunctions::Max(voltage);
    results.peakToPeak = results.maximum - results.minimum;
    locatedEye = eyeMeasurements.DoInitMeasurements(patternPhase, configuration.patternLength, gaussianKernel, false,
                                                    locked);
    return MeasureLevelsAndCrossing(n);
}

// Callers may pass the members themselves, as the channel overload does; the address tests then
// skip the copy.
void QXDSOAPI::AdoptRecord(const std::vector<double>& eye, const std::vector<double>& volts,
                           const std::vector<double>& phase) {
    // Assignment keeps the vectors the pattern engine refers to.
    if (&eye != &eyeTime) eyeTime = eye;
    if (&volts != &voltage) voltage = volts;
    if (&phase != &patternPhase) patternPhase = phase;
}

// The vectors are changed in place, and the members receive copies twice: first the aligned
// acquisition for measuring, then the merged record. A stop in between leaves the caller's vectors
// as far as they got and result unwritten.
void QXDSOAPI::InitializeAlignAndAccumulate(std::vector<double>& eye, std::vector<double>& volts,
                                            std::vector<double>& phase, int n, LOCKCHECKSTATE lockState,
                                            double* result) {
    if (n < 1) {
        return;
    }
    try {
        const std::size_t count = static_cast<std::size_t>(n);
        // Short vectors are padded with zeros and longer ones keep their size. For n = 1000 that
        // means at least 1000 phases, 2000 eye times and 2000 voltages.
        if (phase.size() < count) phase.resize(count, 0.0);
        if (eye.size() < 2 * count) eye.resize(2 * count, 0.0);
        if (volts.size() < 2 * count) volts.resize(2 * count, 0.0);

        // Has to come before InitializeOnRecord, which stores the values that are copied to result
        // further down.
        ClearAllMeasurements();
        RefreshGaussianKernel(n);
        const bool locked = AlignAcquisition(lockState, eye, volts, phase, n);
        // Sizes are read again because the alignment had the vectors by non-const reference and
        // may have resized them.
        const int held = static_cast<int>(std::min({count, phase.size(), eye.size() / 2, volts.size() / 2}));

        // The eye and pattern engines on the current acquisition alone.
        AdoptRecord(eye, volts, phase);
        // Leaving here also keeps an acquisition without usable levels out of the persistence
        // buffer.
        if (!InitializeOnRecord(held, locked)) {
            return;  // top or zero level NaN
        }
        // Merging waits until the measurements are done, so they describe this acquisition and not
        // the accumulated eye.
        if (persistencePoints > 0) {
            AccumulateAndPersistDataPoints(eye, volts, phase, persistencePoints, persistedAcquisitions);
        }
        // A null result is allowed. Otherwise it needs room for kAccumulateResults values, and the
        // order of the list below is what callers index by.
        if (result != nullptr) {
            const MeasurementResults& r = results;
            const double values[kAccumulateResults] = {r.minimum,   r.maximum, r.peakToPeak, r.crossingX,
                                                       r.crossingY, r.top,     r.base,       r.zeroLevel,
                                                       r.oneLevel,  r.twoLevel, r.threeLevel};
            std::copy(values, values + kAccumulateResults, result);
        }
        // The merged record becomes the working record.
        AdoptRecord(eye, volts, phase);
        // The voltages are now the merged ones, while held is still the count from before the
        // merge.
        frequencyMeasurements.InitializeData(voltage, configuration.dataRate, configuration.patternLength, held);
    } catch (std::exception* e) {
        delete e;
    } catch (...) {
    }
}

void QXDSOAPI::InitializeAlignAndAccumulate(int channel) {
    // The check must precede the use of channel as an index into channelLocks.
    if (!CaptureArgumentsValid(channel, recordLength)) {
        return;
    }
    // Receives a copy nobody reads; the same values remain in results.
    double scratch[kAccumulateResults] = {};
    InitializeAlignAndAccumulate(eyeTime, voltage, patternPhase, recordLength,
                                 channelLocks[channel] ? LOCK_CHECK_LOCKED : LOCK_CHECK_NOT_LOCKED, scratch);
}

// Runs the vector overload on copies of the caller's arrays and writes them back. Only the
// persistence state is put back at the end: the working record, the results and the engines stay
// on this acquisition.
void QXDSOAPI::InitializeAlignAndAccumulate(double* eye, double* volts, double* phase, int n,
                                            LOCKCHECKSTATE lockState, int persistenceLimit, double* persistedEye,
                                            double* persistedVoltage, double* persistedPhase, int persistedCount,
                                            double* result) {
    if (eye == nullptr || volts == nullptr || phase == nullptr || n < 1 || persistenceLimit < 0 ||
        persistedCount < 0) {
        return;
    }
    if (persistenceLimit > 0 && (persistedEye == nullptr || persistedVoltage == nullptr || persistedPhase == nullptr)) {
        return;
    }
    // The persistence state of this call is the caller's: the object's own
    // limit, count and buffers (a running capture-and-measure loop's) are set
    // aside and come back afterwards.
    const int ownLimit = persistencePoints;
    const int ownCount = persistedAcquisitions;
    std::vector<double> ownEye, ownVolts, ownPhase;
    // Swapping with empty vectors also leaves the member buffers empty, so nothing of the object's
    // own eye enters this merge.
    ownEye.swap(persistEyeTime);
    ownVolts.swap(persistVolts);
    ownPhase.swap(persistPhase);
    try {
        const std::size_t count = static_cast<std::size_t>(n);
        std::vector<double> e(eye, eye + 2 * count), v(volts, volts + 2 * count), p(phase, phase + count);
        persistencePoints = persistenceLimit;
        persistedAcquisitions = persistedCount;
        if (persistenceLimit > 0) {
            // Once thinning has set in the caller's buffer holds the limit in
            // eye points and half as many phases, not every acquisition.
            const std::size_t limit = static_cast<std::size_t>(persistenceLimit);
            // With n = 1000, three acquisitions and a limit of 4096, buffered is 3000, so 4096 eye
            // points and 2048 phases are read. After one acquisition it is 2000 and 1000.
            const std::size_t buffered = count * static_cast<std::size_t>(persistedCount);
            const std::size_t eyePoints = std::min(2 * buffered, limit);
            const std::size_t phases = std::min(buffered, limit / 2);
            persistEyeTime.assign(persistedEye, persistedEye + eyePoints);
            persistVolts.assign(persistedVoltage, persistedVoltage + eyePoints);
            persistPhase.assign(persistedPhase, persistedPhase + phases);
        }
        // This overload catches its own exceptions, so the copies below run after a failed
        // alignment too.
        InitializeAlignAndAccumulate(e, v, p, n, lockState, result);
        recordlayout::CopyOut(p, count, phase);
        recordlayout::CopyOut(e, 2 * count, eye);
        recordlayout::CopyOut(v, 2 * count, volts);
        // The persisted arrays need room for the merged buffer, m phases and 2 * m eye times and
        // voltages. The acquisition count came in by value, so the caller keeps its own.
        if (persistenceLimit > 0) {
            const std::size_t m = persistPhase.size();
            recordlayout::CopyOut(persistPhase, m, persistedPhase);
            recordlayout::CopyOut(persistEyeTime, 2 * m, persistedEye);
            recordlayout::CopyOut(persistVolts, 2 * m, persistedVoltage);
        }
    } catch (...) {
    }
    // Reached after success and exception alike, which is why the restore sits behind the try
    // block and not in it.
    persistencePoints = ownLimit;
    persistedAcquisitions = ownCount;
    persistEyeTime.swap(ownEye);
    persistVolts.swap(ownVolts);
    persistPhase.swap(ownPhase);
}

// Returns 0 for bad arguments or an exception, 1 if the first voltage changed and 2 if it did not.
// The object's own persistence limit and buffers apply here.
int QXDSOAPI::InitializeAndAlignData(int, double* eye, double* volts, double* phase, int n) {
    if (eye == nullptr || volts == nullptr || phase == nullptr || n < 1) {
        return 0;
    }
    try {
        const std::size_t count = static_cast<std::size_t>(n);
        std::vector<double> e(eye, eye + 2 * count), v(volts, volts + 2 * count), p(phase, phase + count);
        // The lock check gets one voltage per phase, the first n of the 2 * n.
        const std::vector<double> once(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count));
        const bool locked = ValidatePatternLock(p, once, configuration.patternLength, configuration.doubledQPattern);
        // Must be read before the alignment rewrites v: 0.25 before and 0.31 after gives 1, 0.25
        // both times gives 2.
        const double first = v[0];
        double scratch[kAccumulateResults] = {};
        InitializeAlignAndAccumulate(e, v, p, n, locked ? LOCK_CHECK_LOCKED : LOCK_CHECK_NOT_LOCKED, scratch);
        const int outcome = (v.empty() || std::isnan(v[0]) || v[0] != first) ? 1 : 2;
        recordlayout::CopyOut(p, count, phase);
        recordlayout::CopyOut(e, 2 * count, eye);
        recordlayout::CopyOut(v, 2 * count, volts);
        return outcome;
    } catch (...) {
        return 0;
    }
}
