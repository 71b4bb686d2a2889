/*
 * Runs S-parameter calibration and measurement on top of sparamMeasurements, which holds the
 * calibration state. InitializeSparamCalibration fixes the frequency grid from the current
 * configuration, StartSparamCalibration captures one standard at one port, and
 * ApplySparamCalibration yields the coefficients that MeasureSparam takes. Before each of the
 * later steps the grid is compared with the configuration, so a changed data rate or pattern
 * length stops them. Captures for calibration and measurement share SparamBoardCapture, which
 * delivers records of equal length in pattern phase order.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kGridCeilingHz = 4e10;
constexpr double kHighRateGbps = 30.2;
constexpr int kSamplesPerBlock = 512;

using Records = std::vector<std::vector<double>>;

// All four pins have to be below the channel count: on a board with 4 channels pin 3 passes and
// pin 4 does not.
bool PinsBelow(const QXDSO::SPARAM::PinMapping& pins, int channels) {
    return pins.port1Incident < channels && pins.port1Reflected < channels && pins.port2Incident < channels &&
           pins.port2Reflected < channels;
}


// Samples of one S-parameter record: 512 x record factor, truncated; 0 when
// that is not a positive int.
int RecordSamples(double recordFactor) {
    const double r = std::trunc(kSamplesPerBlock * recordFactor);
    // The negated test also catches NaN, and the upper limit keeps the cast to int defined. A
    // record factor of 1.5 gives 768 samples.
    if (!(r > 0.0) || r > static_cast<double>(std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(r);
}

// The frequency step of the configuration (Hz).
double FrequencyStep(double rateGbps, int patternLength) { return rateGbps * 1e9 / patternLength; }

// The measurement grid of a configuration and a maximum frequency (GHz, 0 = automatic).
std::vector<double> Grid(double rateGbps, double recordFactor, int patternLength, double maximumGHz) {
    std::vector<double> grid;
    const double step = FrequencyStep(rateGbps, patternLength);
    const double sampling = rateGbps * 1e9 * kSamplesPerBlock * recordFactor / patternLength;
    // The automatic maximum is a share of the data rate: 25 Gbps gives 20 GHz, 50 Gbps gives 30
    // GHz.
    const double requested =
        maximumGHz == 0.0 ? (rateGbps > kHighRateGbps ? 0.6 : 0.8) * rateGbps * 1e9 : maximumGHz * 1e9;
    // The lowest of the three limits wins. At 25 Gbps, pattern length 1000 and record factor 4,
    // half the sampling rate is 25.6 GHz, so the automatic 20 GHz applies. With a step of 25 MHz
    // the grid then has 799 points, as the limit itself is left out.
    const double limit = std::min({kGridCeilingHz, sampling / 2.0, requested});
    const int samples = RecordSamples(recordFactor);
    // A pattern length of 0 makes the step infinite or NaN; the empty grid then stands for an
    // unusable configuration.
    if (!(step > 0.0) || !std::isfinite(step) || samples == 0) return grid;
    // Below half the equivalent sampling rate: fewer points than half a record.
    for (int k = 1; k <= samples && k * step < limit; ++k) grid.push_back(k * step);
    return grid;
}



// Orders the first R samples of every record by the pattern phase of the
// current record length.
void PhaseOrder(QXDSOAPI& api, Records& records, int samples) {
    std::vector<double> phases;
    api.CalculateXPattern(phases);
    for (auto& record : records) {
        // Each record is ordered against its own copy of the phases, so nothing a sort does to the
        // keys reaches the next record. Every record must hold at least the given number of
        // samples, which both callers see to.
        std::vector<double> x = phases;
        MathFunctions::SortData(samples, x, record);
    }
}

bool SparamBoardCapture(QXDSOAPI& api, Records& records, int averages);

constexpr int kLockTries = 10;
constexpr int kLockPauseMs = 100;

// One record of samples per board channel from the board manager.
bool CaptureAllChannels(QXDSOAPI& api, Records& records, int samples, int averages) {
    if (samples <= 0 || records.empty()) return false;
    // The call gets only a pointer to the first record, so records must already have one entry per
    // board channel.
    return api.GetScopeSamplesAll(samples, records.data(), true, averages, true, true);
}

}  // namespace

// Pins are checked against the board before any calibration state is touched. The grid belongs to
// the configuration of this moment; after a change of data rate or pattern length the calibration
// has to be initialized again.
bool QXDSOAPI::InitializeSparamCalibration(QXDSO::SPARAM::CalEquations equations, QXDSO::SPARAM::CALTYPE type,
                                           int averages, QXDSO::SPARAM::PinMapping pins, double maximumGHz) {
    try {
        if (!PinsBelow(pins, BoardChannels())) return false;
        return sparamMeasurements.InitializeCalibration(
            equations, type, averages, pins,
            Grid(configuration.dataRate, configuration.recordFactor, configuration.patternLength,
                            maximumGHz));
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::InitializeSparamCalibration(QXDSO::SPARAM::CalKit kit, QXDSO::SPARAM::CALTYPE type, int averages,
                                           QXDSO::SPARAM::PinMapping pins, double maximumGHz) {
    try {
        if (!PinsBelow(pins, BoardChannels())) return false;
        return sparamMeasurements.InitializeCalibration(
            std::move(kit), type, averages, pins,
            Grid(configuration.dataRate, configuration.recordFactor, configuration.patternLength,
                            maximumGHz));
    } catch (...) {
        return false;
    }
}

// A single -1.0 stands for the grid of the stored calibration. Only the first frequency is
// compared: it is one step, computed by the same expression as in Grid, so exact equality holds
// while data rate and pattern length are unchanged.
bool QXDSOAPI::ValidateConfigurationSparam(std::vector<double> frequencies) {
    try {
        if (frequencies.size() == 1 && frequencies[0] == -1.0) {
            frequencies = sparamMeasurements.GetCalibrationSettings().frequencies;
        }
        return !frequencies.empty() &&
               frequencies[0] == FrequencyStep(configuration.dataRate, configuration.patternLength);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::StartSparamCalibration(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::REFERENCE reference) {
    try {
        const bool valid = ValidateConfigurationSparam({-1.0});
        // A negative channel count would turn into a huge size, so it becomes 0, and the capture
        // then refuses the empty list.
        Records records(static_cast<std::size_t>(std::max(BoardChannels(), 0)));
        if (!valid) {
            std::vector<double> phases;
            CalculateXPattern(phases);
            return false;
        }
        const int averages = sparamMeasurements.getNumberOfAverages();
        // An average count of zero or less is taken as a single acquisition.
        if (!SparamBoardCapture(*this, records, averages > 0 ? averages : 1)) return false;
        return sparamMeasurements.StartCalibration(port, reference, records);
    } catch (...) {
        return false;
    }
}

// Captures nothing itself, but the configuration must still match the grid the calibration was
// initialized with.
bool QXDSOAPI::ApplySparamCalibration(QXDSO::SPARAM::CalCoef& coefficients) {
    try {
        if (!ValidateConfigurationSparam({-1.0})) return false;
        return sparamMeasurements.ApplyCalibration(coefficients);
    } catch (...) {
        return false;
    }
}

// Measures with given coefficients, whose own frequencies are checked against the configuration,
// so they need not come from the stored calibration. Empty records mean a new capture; otherwise
// the supplied ones are used, and the averages play no part.
bool QXDSOAPI::MeasureSparam(QXDSO::SPARAM::PORT port, QXDSO::SPARAM::CalCoef coefficients,
                             QXDSO::SPARAM::PinMapping pins, int averages, QXDSO::SPARAM::SparamData& out,
                             std::vector<std::vector<double>> records) {
    try {
        if (!PinsBelow(pins, BoardChannels())) return false;
        if (!ValidateConfigurationSparam(coefficients.frequencies)) return false;
        const int samples = RecordSamples(configuration.recordFactor);
        if (records.empty()) {
            records.assign(static_cast<std::size_t>(std::max(BoardChannels(), 0)), {});
            if (!SparamBoardCapture(*this, records, averages > 0 ? averages : 1)) return false;
        } else {
            // Supplied records may be fewer than the board's channels, so the pins are checked
            // against their number as well.
            if (!PinsWithinCaptures(pins, records.size())) return false;
            for (const auto& record : records) {
                // The phase ordering works on the first samples of every record, so one short
                // record refuses the whole set.
                if (record.size() < static_cast<std::size_t>(samples)) return false;
            }
            PhaseOrder(*this, records, samples);
        }
        return SparamMeasurements::Measure(port, std::move(coefficients), pins, out, records);
    } catch (...) {
        return false;
    }
}

QXDSO::SPARAM::CalibrationSettings QXDSOAPI::GetSparamCalibrationSettings() {
    return sparamMeasurements.GetCalibrationSettings();
}

bool QXDSOAPI::GetSparamIsInitialized() { return sparamMeasurements.getIsInitialized(); }

namespace {

// Board road shared by the calibration captures and the measurement: one
// record per channel, R samples each, ordered by pattern phase. In playback
// the records come from the playback files: no connection, no lock poll.
bool SparamBoardCapture(QXDSOAPI& api, Records& records, int averages) {
    const int samples = RecordSamples(api.configuration.recordFactor);
    bool captured = false;
    // Playback skips opening, polling and disconnecting, but shares the trimming and ordering
    // below.
    if (api.connectionParams.playback) {
        captured = CaptureAllChannels(api, records, samples, averages);
    } else if (api.OpenConnection()) {
        bool lock1 = false, lock2 = false;
        if (api.GetLocksStatus(lock1, lock2, true, kLockTries, kLockPauseMs)) {
            captured = CaptureAllChannels(api, records, samples, averages);
        }
        // Reached after a failed lock poll or capture too, so the connection opened here does not
        // stay open then.
        api.DisconnectFromDSO();
    }
    if (captured) {
        // Cuts longer records and fills shorter ones with zeros, which gives PhaseOrder the length
        // it needs.
        for (auto& record : records) record.resize(static_cast<std::size_t>(samples), 0.0);
        PhaseOrder(api, records, samples);
    } else {
        std::vector<double> phases;
        api.CalculateXPattern(phases);
    }
    return captured;
}

}  // namespace
