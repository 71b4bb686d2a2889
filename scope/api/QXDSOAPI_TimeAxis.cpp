/*
 * Works out where each sample of a capture lies within the repeating pattern and within the eye,
 * and keeps those times together with the voltages. RefreshTimeBase derives the phase step from
 * the sampling frequency, data rate and pattern length, and the CalculateX methods multiply it by
 * the sample index. Eye times are stored doubled, the second half one unit interval after the
 * first. ApplyPTB and EquallySpacedResampling move a record to an even grid, which can change
 * recordLength, and then rebuild the doubled form.
 */
#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <cmath>
#include <new>

#include "scope/api/RecordLayout.h"
#include "signal/SoftwareAveraging.h"

namespace {

using recordlayout::BuildDoubledRecord;
using recordlayout::Frac;

inline bool FinitePositive(double x) { return std::isfinite(x) && x > 0.0; }

inline bool IsQamCoding(int coding) { return coding == QAM4 || coding == QAM16; }

}  // namespace

// The factor 1000 means that samplingFrequency counts in units a thousand times smaller than
// dataRate, such as MHz against GBd. With 50, 10 and a pattern length of 127, the sample period
// 0.02 over the pattern period 0.0127 is 1.5748, so phaseStep is 0.5748. Invalid settings zero the
// derived values, so that none from earlier settings stay in use.
bool QXDSOAPI::RefreshTimeBase() {
    const double fs = samplingFrequency;
    const double rate = configuration.dataRate;
    const int patternLength = configuration.patternLength;
    lastPhase = 0.0;
    timeBaseCounter = 0;
    if (!FinitePositive(fs) || !FinitePositive(rate) || patternLength <= 0) {
        samplePeriod = unitInterval = uiFraction = patternPeriod = phaseStep = 0.0;
        return false;
    }
    samplePeriod = 1.0 / fs;
    unitInterval = 1.0 / (1000.0 * rate);
    uiFraction = Frac(samplePeriod / unitInterval);
    patternPeriod = 1.0 / ((1000.0 * rate) / patternLength);
    phaseStep = Frac(samplePeriod / patternPeriod);
    return true;
}

void QXDSOAPI::CalculateXValues(int n, std::vector<double>& phase, std::vector<double>& eye) {
    RefreshTimeBase();
    // The eye times of the doubled record are 2n entries, indexed as int.
    if (n <= 0 || n > INT_MAX / 2) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    try {
        if (phase.size() < count) {
            phase.resize(count, 0.0);
        }
        if (eye.size() < 2 * count) {
            eye.resize(2 * count, 0.0);
        }
    } catch (const std::bad_alloc&) {
        return;  // no room for the time base: nothing is computed
    }
    const double c = phaseStep;
    const double patternLength = configuration.patternLength > 0 ? configuration.patternLength : 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplying by the index, instead of adding the step each time, keeps rounding errors
        // from piling up over a long record.
        const double product = static_cast<double>(i) * c;
        lastPhase = product;
        phase[i] = Frac(product);
        // A phase of 0.25 in a pattern of 10 lies 2.5 unit intervals in, which gives the eye times
        // 0.5 and 1.5.
        eye[i] = Frac(patternLength * phase[i]);
        eye[count + i] = eye[i] + 1.0;
    }
}

// InitializeVectors also zeroes voltage, so this has to run before the samples are stored there.
void QXDSOAPI::CalculateXValues() {
    InitializeVectors(recordLength);
    CalculateXValues(recordLength, patternPhase, eyeTime);
    captureTimeBase = patternPhase;
}

void QXDSOAPI::InitializeVectors(int n) {
    // The doubled record of 2n entries is indexed as int: a longer record
    // leaves the vectors as they are.
    if (n > INT_MAX / 2) {
        return;
    }
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    try {
        eyeTime.assign(2 * count, 0.0);
        patternPhase.assign(count, 0.0);
        voltage.assign(2 * count, 0.0);
        if (IsQamCoding(currentCoding)) {
            for (std::vector<double>& record : qamRecords) {
                record.assign(count, 0.0);
            }
        }
    } catch (const std::bad_alloc&) {
        // No room for the record: none is left half sized.
        eyeTime.clear();
        patternPhase.clear();
        voltage.clear();
    }
}

void QXDSOAPI::CalculateXPattern(std::vector<double>& out) {
    RefreshTimeBase();
    const std::size_t count = recordLength > 0 ? static_cast<std::size_t>(recordLength) : 0;
    out.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double product = static_cast<double>(i) * phaseStep;
        lastPhase = product;
        out[i] = Frac(product);
    }
}

void QXDSOAPI::GetXValues(std::vector<double>& eye, std::vector<double>& phase) {
    eye = eyeTime;
    phase = patternPhase;
}

void QXDSOAPI::SetXValues(std::vector<double> eye, std::vector<double> phase) {
    eyeTime = std::move(eye);
    patternPhase = std::move(phase);
}

void QXDSOAPI::GetYValues(std::vector<double>& y) { y = voltage; }

void QXDSOAPI::SetYValues(std::vector<double> y) { voltage = std::move(y); }

const std::vector<double>& QXDSOAPI::GetYValuesRef() { return voltage; }

void QXDSOAPI::ApplyPTB() {
    const int patternLength = configuration.patternLength;
    const int samplesPerUi = configuration.samplesPerUi;
    if (IsQamCoding(currentCoding)) {
        std::vector<double> phaseGrid;
        for (std::vector<double>& record : qamRecords) {
            // Resampling rewrites the phases it is given, so each record starts from a fresh copy,
            // and patternPhase is replaced only after the last one.
            phaseGrid = patternPhase;
            MathFunctions::ResampleEquallySpaced(phaseGrid, record, patternLength, samplesPerUi, 0);
        }
        const int measured = (currentChannel >= 1 && currentChannel <= 3) ? currentChannel : 0;
        voltage = qamRecords[measured];
        patternPhase = std::move(phaseGrid);
    } else {
        MathFunctions::ResampleEquallySpaced(patternPhase, voltage, patternLength, samplesPerUi, 0);
    }
    recordLength = static_cast<int>(patternPhase.size());
    BuildDoubledRecord(patternPhase, eyeTime, voltage, patternLength);
}

int QXDSOAPI::EquallySpacedResampling(std::vector<double>& phase, std::vector<double>& eye,
                                      std::vector<double>& y) {
    recordLength = static_cast<int>(phase.size());
    MathFunctions::ResampleEquallySpaced(phase, y, configuration.patternLength, configuration.samplesPerUi, 0);
    recordLength = static_cast<int>(phase.size());
    BuildDoubledRecord(phase, eye, y, configuration.patternLength);
    return recordLength;
}

// eyeTime and recordLength are not restored here; after a resampling they still describe the
// resampled record.
void QXDSOAPI::ResetRawData() {
    voltage = rawVoltage;
    patternPhase = rawPatternPhase;
}

void QXDSOAPI::PerformSoftwareAveraging(std::vector<double>& v, int count) {
    if (count < 1) {
        return;
    }
    // Each term is divided by the count before it is added (not the sum
    // afterwards), so large values cannot overflow the sum.
    const std::size_t blocks = static_cast<std::size_t>(count);
    // Samples beyond the last full block are dropped: ten samples with a count of 3 give blocks of
    // 3, and mean[0] averages v[0], v[3] and v[6].
    const std::size_t length = v.size() / blocks;
    const double divisor = static_cast<double>(count);
    std::vector<double> mean(length, 0.0);
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < blocks; ++j) {
            sum += v[i + j * length] / divisor;
        }
        mean[i] = sum;
    }
    v = std::move(mean);
}

bool QXDSOAPI::PerformSoftwareAveraging(const double* in, double* out, int recordCount, int recordLength) {
    // Without the leading :: the name would find this member again and the call would recurse
    // without end.
    return ::PerformSoftwareAveraging(in, out, recordCount, recordLength);
}

bool QXDSOAPI::GetTimeBase(double& out, int patternLength, double rateGbps, int n) {
    // A pattern of 127 at rate 10 over 1270 samples gives 127000 / 12700 = 10 per sample.
    out = patternLength * 1000.0 / (n * rateGbps);
    return out != 0.0;
}

void QXDSOAPI::AlignXToCenter(int n, double* t, double crossing) {
    if ((currentCoding != NRZ && currentCoding != QAM4) || t == nullptr) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The crossing lands at 0.5. Adding 4.0 keeps the argument positive for eye times, since
        // fmod keeps the sign of its first operand. With a crossing of 0.1, a time of 1.8 becomes
        // 6.2 and wraps to 0.2.
        t[i] = std::fmod(0.5 - crossing + t[i] + 4.0, 2.0);
    }
}

void QXDSOAPI::AlignXEyeToCenter(int n, std::vector<double>& eye, double crossing) {
    if ((currentCoding != NRZ && currentCoding != QAM4) || n <= 0) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k : {i, count + i}) {
            if (k < eye.size()) {
                eye[k] = std::fmod(0.5 - crossing + eye[k] + 4.0, 2.0);
            }
        }
    }
}

void QXDSOAPI::SortYData(std::vector<double> x, std::vector<double>& y) {
    // SortData works on a copy of x, so the caller's times keep their order.
    MathFunctions::SortData(recordLength, x, y);
}

// x0 and x1 must differ. Outside them the line is extended, not clamped: from (0, 0) to (2, 10), x
// = 3 gives 15.
double QXDSOAPI::InterpolateX(double x, double x0, double y0, double x1, double y1) {
    return (x - x0) / (x1 - x0) * (y1 - y0) + y0;
}
