// Captures through the board manager (or its playback files) into the
// record or the caller's buffers, and the operations that hand the record
// back. The captures other than CaptureData work on the connection the host
// holds open; they neither open nor close it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "scope/api/QXDSOAPI.h"
#include "scope/api/RecordLayout.h"

namespace {

// Step boards: the TDR captures of board 7330, and of 7305 in TDR mode,
// always average at least this many records.
constexpr int kStepBoardCaptures = 5;

// Copies the 2n eye times or voltages of a record of n samples to out.
void CopyRecord(const std::vector<double>& v, int n, double* out) {
    // out needs room for 2n values; the widening comes before the doubling, so a large n does not
    // overflow int.
    recordlayout::CopyOut(v, 2 * static_cast<std::size_t>(n), out);
}

// The caller's array holds a row for each of the channels.
bool RowsGiven(double* const* y, int channels) {
    return std::all_of(y, y + channels, [](const double* row) { return row != nullptr; });
}

}  // namespace

bool QXDSOAPI::CaptureArgumentsValid(int channel, int n) {
    if (n < 1 || channel < 0 || channel >= ConnectionManager::kMaxChannels) {
        return false;
    }
    // A live board whose settings are known also bounds the channel by its
    // own count (the board manager refuses captures of an unknown board).
    const int channels = BoardChannels();
    // Zero channels means that the settings are not known yet. A live board with 2 channels
    // refuses channel 2.
    return connectionParams.playback || channels == 0 || channel < channels;
}

bool QXDSOAPI::WithinCaptureLimit(int n) const {
    return n <= ConnectionManager::CaptureSampleLimit(connectionParams, configuration.recordFactor);
}

// Reads the count already in the settings, without a lookup, and holds it between 0 and
// kMaxChannels, the length of the local record arrays further down.
int QXDSOAPI::BoardChannels() {
    const int channels = connectionManager.Hardware().Settings().channels;
    return std::max(0, std::min(channels, static_cast<int>(ConnectionManager::kMaxChannels)));
}

// The shared part of the one-channel captures; its callers check the arguments and catch what it
// throws. The record lands in voltage and qamRecords, not in a caller's buffer, and the earlier
// measurements are cleared first so that they cannot outlive their record.
bool QXDSOAPI::CaptureChannel(int channel, int n, std::vector<double>& phase, std::vector<double>& eye,
                              bool captureByte, int averagingCount, bool fastRead, bool extendedCapture) {
    ClearAllMeasurements();
    ClearStatistics();
    CalculateXValues(n, phase, eye);
    captureTimeBase = phase;
    recordLength = n;
    return connectionManager.GetData(
        channel, captureTimeBase, eye, phase, voltage, qamRecords[0], qamRecords[1], qamRecords[2], qamRecords[3],
        configuration.recordFactor, optical, configuration.compensationOffset, playbackFiles,
        configuration.patternLength, configuration.dataRate, samplingFrequency, configuration.periodicJitterRemoval,
        configuration.aopRange, static_cast<E_SIGNAL_CODING>(currentCoding), n, configuration.aopThresholdSwitch,
        configuration.aopDetectionThreshold, captureByte, averagingCount, fastRead, extendedCapture,
        configuration.tiaDetectionThresholds, configuration.tiaGainThreshold1, configuration.tiaGainMode, wavelength,
        configuration.tiaGainCalMode, configuration.tiaGainThreshold2, configuration.bandwidthSelectionRate);
}

// Gives 1 with 2n voltages in out, 0 when the time base does not have n entries after the capture,
// and 2 for refused arguments, a failed capture or an exception. The length is tested before ok,
// so a failed capture that leaves a wrong length gives 0, not 2. The sampling clock is not tested
// here.
int QXDSOAPI::GetMeasurementData(int channel, int n, std::vector<double>& phase, std::vector<double>& eye,
                                 double* out) {
    if (out == nullptr || !CaptureArgumentsValid(channel, n) || !WithinCaptureLimit(n)) {
        return 2;
    }
    try {
        const bool ok = CaptureChannel(channel, n, phase, eye, false, 1, captureOptions.captureFlag2,
                                       captureOptions.captureFlag3);
        if (phase.size() != static_cast<std::size_t>(n)) {
            return 0;
        }
        if (!ok) {
            return 2;
        }
        CopyRecord(voltage, n, out);
        return 1;
    } catch (...) {
        return 2;
    }
}

// Unlike CaptureChannel it builds no time base and fills the caller's y, one vector per channel,
// instead of voltage. The optical flag and wavelength come from connectionParams here, not from
// the object's own members. The new recordLength is also the one SetData and ReadEyeData go by.
bool QXDSOAPI::CaptureAllChannels(int n, std::vector<double>* y, bool f1, int averaging, bool f2, bool f3) {
    ClearAllMeasurements();
    ClearStatistics();
    recordLength = n;
    return connectionManager.GetDataAll(
        y, n, connectionParams.optical, configuration.compensationOffset, configuration.patternLength,
        configuration.dataRate, samplingFrequency, configuration.periodicJitterRemoval, configuration.aopRange,
        static_cast<E_SIGNAL_CODING>(currentCoding), n, configuration.aopThresholdSwitch,
        configuration.aopDetectionThreshold, f1, averaging, f2, f3, configuration.tiaDetectionThresholds,
        configuration.tiaGainThreshold1, configuration.tiaGainMode, connectionParams.wavelength,
        configuration.tiaGainCalMode, configuration.tiaGainThreshold2, configuration.bandwidthSelectionRate);
}

bool QXDSOAPI::GetScopeSamplesAll(int n, std::vector<double>* y, bool f1, int averaging, bool f2, bool f3) {
    if (y == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        return CaptureAllChannels(n, y, f1, averaging, f2, f3);
    } catch (...) {
        return false;
    }
}

// Opens its own connection and closes it again on success, failure and exception. Each channel's
// record is averaged or halved, ordered by phase and then doubled, so that channelRecords,
// patternPhase and eyeTime describe the same capture.
bool QXDSOAPI::CaptureData(bool boardAveraging, int count, AveragingType type) {
    if (!samplingFrequencyValid) {
        return false;
    }
    bool ok = false;
    try {
        if (!OpenConnection()) {
            connectionManager.Disconnect();
            return false;
        }
        // A recordFactor of 1.5 gives 768 samples; a positive factor below 1/512 gives 0, which
        // the test before the capture refuses.
        const int s = static_cast<int>(std::trunc(512.0 * configuration.recordFactor));
        const int id = connectionManager.boardId;
        const bool stepBoard = id == 7330 || (id == 7305 && configuration.measurementMode == 0);
        // Keeps the caller's count, because a step board turns 1 into 5 and 3 into 8, and the
        // choice below has to know whether 1 was asked for.
        const int given = count;
        if (stepBoard) {
            count = count == 1 ? kStepBoardCaptures : count + kStepBoardCaptures;
        }
        // Records are averaged here for type 1 with more than one record
        // and, without board averaging, for any count above 1. A step board
        // without board averaging averages here only the five records of a
        // count of 1: its raised counts of other types go to the board
        // manager, which averages them itself.
        const bool averageHere = (count > 1 && type == AVERAGING_SOFTWARE) ||
                                 (!boardAveraging && (stepBoard ? given == 1 : count > 1));
        // Averaging here takes all records in one long capture: 512 samples and a count of 4 ask
        // for 2048. The product is formed in 64 bits, so it cannot overflow before the range test.
        const long long wanted = averageHere ? static_cast<long long>(s) * count : s;
        if (s >= 1 && count <= INT32_MAX / std::max(s, 1) && wanted >= 1) {
            const int samples = static_cast<int>(wanted);
            // With averaging here the board manager is told not to average, or the records would
            // be averaged twice; otherwise it gets the count, at least 1.
            ok = connectionManager.GetDataAll(
                channelRecords, samples, optical, configuration.compensationOffset, configuration.patternLength,
                configuration.dataRate, static_cast<double>(configuration.auxiliarySampling),
                configuration.periodicJitterRemoval, configuration.aopRange, configuration.signalCoding, samples,
                configuration.aopThresholdSwitch, configuration.aopDetectionThreshold,
                averageHere ? false : boardAveraging, averageHere ? 1 : std::max(count, 1), true, true,
                configuration.tiaDetectionThresholds, configuration.tiaGainThreshold1, configuration.tiaGainMode, 0,
                configuration.tiaGainCalMode, configuration.tiaGainThreshold2, configuration.bandwidthSelectionRate);
        }
        if (ok) {
            const int channels = BoardChannels();
            // The records of one capture follow one another (the board
            // manager appends a copy of the whole capture); their mean is
            // formed over the capture alone, before the reordering by phase.
            std::size_t held = channels > 0 ? std::numeric_limits<std::size_t>::max() : 0;
            for (int ch = 0; ch < channels; ++ch) {
                std::vector<double>& record = channelRecords[ch];
                if (averageHere) {
                    // Cuts off the appended copy: 4 records of 512 come back as 4096 values, of
                    // which the first 2048 go into the mean.
                    record.resize(std::min(record.size(), static_cast<std::size_t>(wanted)));
                    PerformSoftwareAveraging(record, count);
                } else {
                    record.resize(record.size() / 2);
                }
                // The channels share one time base, so the shortest record sets the length: with
                // 512 and 500 samples both end up at 500.
                held = std::min(held, record.size());
            }
            // The time base of the samples the records hold, whatever the
            // record length of the last capture was.
            const int m = static_cast<int>(held);
            patternPhase.assign(held, 0.0);
            eyeTime.assign(2 * held, 0.0);
            CalculateXValues(m, patternPhase, eyeTime);
            for (int ch = 0; ch < channels; ++ch) {
                std::vector<double>& record = channelRecords[ch];
                record.resize(2 * held);
                // Records are reordered by the phases in capture order, so patternPhase must stay
                // unsorted until the loop ends; sorting it sooner would part the samples from
                // their phases.
                MathFunctions::SortData(m, patternPhase, record);
                // Repeats the sorted samples, a b c becoming a b c a b c, to match the two entries
                // per sample in eyeTime.
                std::copy_n(record.begin(), held, record.begin() + static_cast<std::ptrdiff_t>(held));
                if (configuration.measurementMode == 0) {
                    AlignByEdge(record);
                }
            }
            std::sort(patternPhase.begin(), patternPhase.end());
            recordlayout::BuildEyeTimes(patternPhase, held, eyeTime, configuration.patternLength);
        }
        dataCaptured = true;
    } catch (...) {
        ok = false;
    }
    connectionManager.Disconnect();
    return ok;
}

// Makes the given record the object's own without a capture. recordLength is not set from it: when
// it differs from the number of phases, the phases are computed anew instead of used as given.
void QXDSOAPI::SetData(const std::vector<double>& phase, const std::vector<double>& y) {
    patternPhase = phase;
    voltage = y;
    if (static_cast<std::size_t>(std::max(recordLength, 0)) != phase.size()) {
        CalculateXPattern(patternPhase);
    }
    // Must come before SortXData, which sorts the phases themselves: phases 0.7, 0.1, 0.4 with
    // voltages 5, 6, 7 give 6, 7, 5 only while the pairs still stand side by side.
    MathFunctions::SortData(recordLength, patternPhase, voltage);
    SortXData(patternPhase, eyeTime);
    // Keeps the single sorted record, and serves as the source of the repeat, since a vector must
    // not insert a range of its own elements.
    rawVoltage = voltage;
    voltage.insert(voltage.end(), rawVoltage.begin(), rawVoltage.end());
}

// The capture order of phase is lost here, so whatever is paired with it must be reordered
// beforehand. A negative recordLength counts as 0.
void QXDSOAPI::SortXData(std::vector<double>& phase, std::vector<double>& eye) {
    std::sort(phase.begin(), phase.end());
    recordlayout::BuildEyeTimes(phase, static_cast<std::size_t>(std::max(recordLength, 0)), eye,
                                configuration.patternLength);
}

// Centring works on the copy in x, so eyeTime keeps its values. The result counts the times; y is
// not fitted to that number as it is in ReadPatternData.
int QXDSOAPI::ReadEyeData(std::vector<double>& x, std::vector<double>& y, bool centre) {
    x = eyeTime;
    y = voltage;
    if (centre) {
        AlignXEyeToCenter(recordLength, x, crossingTime);
    }
    return static_cast<int>(x.size());
}

int QXDSOAPI::ReadPatternData(std::vector<double>& x, std::vector<double>& y) {
    x = patternPhase;
    y = voltage;
    // voltage holds the record twice but the phases stand once, so this keeps the first half: 512
    // phases leave 512 of 1024 voltages. A shorter record is filled up with 0.
    y.resize(x.size(), 0.0);
    return static_cast<int>(x.size());
}

int QXDSOAPI::ReadQAMData(std::vector<double>& phase, std::vector<double>& q0, std::vector<double>& q1,
                          std::vector<double>& q2, std::vector<double>& q3) {
    phase = patternPhase;
    std::vector<double>* out[4] = {&q0, &q1, &q2, &q3};
    for (int k = 0; k < 4; ++k) {
        *out[k] = qamRecords[k];
        // Fits each record to the phases, so that the five vectors can be indexed alike even when
        // a record is empty.
        out[k]->resize(phase.size(), 0.0);
    }
    return static_cast<int>(phase.size());
}

// Works on the connection the host holds and keeps the answer in samplingLock. Without a lock it
// can take about a second, the ten rounds of GetSilabLock; in playback it is true at once.
bool QXDSOAPI::SamplingClockLocked() {
    samplingLock = GetSilabLock(true);
    return samplingLock;
}

// The number of rows that callers of the pointer overloads must supply. It looks the board up
// again, where BoardChannels takes the count as it stands.
int QXDSOAPI::ArrayChannels() {
    unsigned short channels = 0;
    if (!GetNumberOfChannels(&channels)) {
        return 4;  // no board id read yet
    }
    return std::min(static_cast<int>(channels), static_cast<int>(ConnectionManager::kMaxChannels));
}

// Takes the extended-read choice from the board manager, where the overload below takes it as an
// argument. The clock lock is tested first, so an unlocked clock starts no capture.
bool QXDSOAPI::GetRawSamples(unsigned char channel, int n, unsigned short* codes, bool f1, int averaging, bool f2,
                             bool f3) {
    // The channel of a raw capture is the board manager's to check (255 is
    // the SoC board's all-channel capture).
    if (codes == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        return SamplingClockLocked() &&
               connectionManager.GetScopeSamples(channel, n, codes, connectionManager.ExtendedRead(), f1, averaging,
                                                 f2, f3);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetScopeSamples(unsigned char channel, int n, unsigned short* codes, bool f1, bool f2, int averaging,
                               bool f3, bool f4) {
    if (codes == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        return SamplingClockLocked() && connectionManager.GetScopeSamples(channel, n, codes, f1, f2, averaging, f3, f4);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::GetSamplesRawAll(int n, unsigned short** codes, bool f1, bool f2, int averaging, bool f3, bool f4) {
    if (codes == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        return SamplingClockLocked() && connectionManager.GetSamplesAll(n, codes, f1, f2, averaging, f3, f4);
    } catch (...) {
        return false;
    }
}

// The four unnamed arguments have no effect; the averaging count is fixed at 1. The result tells
// that the capture worked and *locked whether the pattern lock was found, so true with *locked
// false is possible. out takes 2n voltages.
bool QXDSOAPI::GetScopeSamples(unsigned char channel, int n, std::vector<double>& phase, std::vector<double>& eye,
                               double* out, bool* locked, bool, int, bool, bool) {
    if (out == nullptr || locked == nullptr || !CaptureArgumentsValid(channel, n) || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        // Tested before CaptureChannel clears the measurements, so an unlocked clock leaves the
        // earlier record in place.
        if (!SamplingClockLocked()) {
            return false;
        }
        if (!CaptureChannel(channel, n, phase, eye, false, 1, true, false)) {
            return false;
        }
        const bool lock =
            ValidatePatternLock(phase, voltage, configuration.patternLength, configuration.doubledQPattern);
        channelLocks[channel] = lock;
        *locked = lock;
        CopyRecord(voltage, n, out);
        return true;
    } catch (...) {
        return false;
    }
}

// Captures into the object's own patternPhase and eyeTime, so ReadEyeData and ReadPatternData hand
// out this capture afterwards. The pattern lock goes to channelLocks; f1, i, f2 and f3 are passed
// on to an overload that ignores them.
bool QXDSOAPI::GetScopeSamples(unsigned char channel, int n, double* out, bool f1, int i, bool f2, bool f3) {
    if (out == nullptr || !CaptureArgumentsValid(channel, n) || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        patternPhase.resize(static_cast<std::size_t>(n), 0.0);
        eyeTime.resize(2 * static_cast<std::size_t>(n), 0.0);
    } catch (...) {
        return false;
    }
    return GetScopeSamples(channel, n, patternPhase, eyeTime, out, &channelLocks[channel], f1, i, f2, f3);
}

// The time base is made here because CaptureAllChannels builds none and the pattern lock test
// needs it. y and locked need an entry for each board channel. A channel without pattern lock gets
// false in locked but does not fail the call.
bool QXDSOAPI::GetSamplesAll(int n, std::vector<double>& phase, std::vector<double>& eye, std::vector<double>* y,
                             bool* locked, bool f1, int averaging, bool f2, bool f3) {
    if (y == nullptr || locked == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        if (!SamplingClockLocked()) {
            return false;
        }
        CalculateXValues(n, phase, eye);
        if (!CaptureAllChannels(n, y, f1, averaging, f2, f3)) {
            return false;
        }
        for (int i = 0; i < BoardChannels(); ++i) {
            const bool lock =
                ValidatePatternLock(phase, y[i], configuration.patternLength, configuration.doubledQPattern);
            channelLocks[i] = lock;
            locked[i] = lock;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Captures into local vectors and copies at the end, so the caller's arrays stay untouched when a
// check or the capture fails. phase takes n values, eye and each row 2n, with as many rows as
// ArrayChannels gives.
bool QXDSOAPI::GetSamplesAll(int n, double* phase, double* eye, double** y, bool* locked, bool f1, int averaging,
                             bool f2, bool f3) {
    if (phase == nullptr || eye == nullptr || y == nullptr || locked == nullptr || n < 1 || !WithinCaptureLimit(n)) {
        return false;
    }
    try {
        const int channels = ArrayChannels();
        if (!RowsGiven(y, channels)) {
            return false;
        }
        std::vector<double> p(static_cast<std::size_t>(n)), e(2 * static_cast<std::size_t>(n));
        std::vector<double> records[ConnectionManager::kMaxChannels];
        // Starts as false, so with 4 rows and a board of 2 channels the last two entries of locked
        // are false.
        bool locks[ConnectionManager::kMaxChannels] = {};
        if (!GetSamplesAll(n, p, e, records, locks, f1, averaging, f2, f3)) {
            return false;
        }
        std::copy_n(p.begin(), std::min(p.size(), static_cast<std::size_t>(n)), phase);
        CopyRecord(e, n, eye);
        for (int i = 0; i < channels; ++i) {
            CopyRecord(records[i], n, y[i]);
            locked[i] = locks[i];
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Neither tests the clock nor gives a time base. The capture limit is left to the vector overload,
// which refuses before anything is written to the rows.
bool QXDSOAPI::GetScopeSamplesAll(int n, double** y, bool f1, int averaging, bool f2, bool f3) {
    if (y == nullptr || n < 1) {
        return false;
    }
    try {
        const int channels = ArrayChannels();
        if (!RowsGiven(y, channels)) {
            return false;
        }
        std::vector<double> records[ConnectionManager::kMaxChannels];
        if (!GetScopeSamplesAll(n, records, f1, averaging, f2, f3)) {
            return false;
        }
        for (int i = 0; i < channels; ++i) {
            CopyRecord(records[i], n, y[i]);
        }
        return true;
    } catch (...) {
        return false;
    }
}
