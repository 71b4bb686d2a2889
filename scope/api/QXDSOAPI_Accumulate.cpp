// Per-acquisition alignment and accumulation: the lock decision, the
// alignment to the ideal pattern (locked) or of the eye alone (not locked),
// the eye, pattern and frequency engines set up on the acquisition, and the
// merge into the eye persistence buffer.

#include <algorithm>
#include <cmath>
#include <exception>

#include "scope/api/QXDSOAPI.h"

namespace {

// Bandwidth argument of the record's Gaussian kernel and its floor settings.
constexpr double kGaussianBandwidth = 80.0;
constexpr double kGaussianFloor = 0.2;
constexpr double kGaussianFloorStartGHz = 50.0;

}  // namespace

void QXDSOAPI::RefreshGaussianKernel(int n) {
    if (n > 0 && gaussianKernel.size() != static_cast<std::size_t>(n)) {
        gaussianKernel = Filters::GetGaussianFilter(configuration.dataRate, kGaussianBandwidth,
                                                    configuration.samplesPerUi, n, false, kGaussianFloor,
                                                    kGaussianFloorStartGHz);
    }
}

bool QXDSOAPI::LockFromState(LOCKCHECKSTATE lockState, const std::vector<double>& phase,
                             const std::vector<double>& volts) {
    if (lockState == LOCK_CHECK_FROM_DATA) {
        return ValidatePatternLock(phase, volts, configuration.patternLength, configuration.doubledQPattern);
    }
    return lockState == LOCK_CHECK_LOCKED;
}

bool QXDSOAPI::AlignAcquisition(LOCKCHECKSTATE lockState, std::vector<double>& eye, std::vector<double>& volts,
                                std::vector<double>& phase, int n) {
    const bool locked = LockFromState(lockState, phase, volts);
    if (locked) {
        CorrectAndAlignSequence(eye, volts, phase, n);
    } else {
        EyeMeasurements::AlignEye(eye, volts);
    }
    return locked;
}

void QXDSOAPI::AlignAndAccumulate(LOCKCHECKSTATE lockState) {
    try {
        const double blocks = std::round(512.0 * configuration.recordFactor);
        if (!(blocks >= 1.0) || blocks > 1e9) {
            return;
        }
        const int n = static_cast<int>(blocks);
        RefreshGaussianKernel(n);
        // Never more samples than the record holds.
        const int held = static_cast<int>(std::min({static_cast<std::size_t>(n), patternPhase.size(),
                                                    eyeTime.size() / 2, voltage.size() / 2}));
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
