// Speed of the capture-and-measure loop on 16,384-sample playback records
// (PRBS7 at 10.3125 Gb/s, record factor 32, pattern processing on), NRZ and
// PAM4, with a fixed selection that includes the jitter and noise
// decomposition; one iteration of one acquisition per call, reported as
// acquisitions per second. Beside each, its reference: the same work as the
// separate calls a host would make (playback capture, the conditioning
// calls, the alignment and accumulation, the dispatcher, the statistics
// display and the run statistics). The loop costs at most 1.1x its
// reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scope/api/QXDSOAPI.h"
#include "support/PlaybackFiles.h"
#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

constexpr double kRate = 10.3125;
constexpr int kPatternLength = 127;
constexpr double kRecordFactor = 32;
const double kStrobeMHz = testsupport::CoherentStrobeMHz(kRate, kPatternLength, 16384, 70.0);
constexpr double kGainA = 2e-5;
constexpr double kOffsetB = 0.4;

// A playback run: the record file, the application folders (no files
// written), the connection, the configuration and the selection.
struct Road {
    explicit Road(E_SIGNAL_CODING coding) {
        testsupport::WaveformOptions o;
        o.samplesPerUi = 64;
        o.symbolRateGBd = kRate;
        o.edgeFraction = 0.3;
        o.noiseSigma = 0.002;
        const testsupport::Waveform wave =
            coding == PAM4 ? testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o)
                           : testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
        QXDSOAPI layout;
        layout.configuration.dataRate = kRate;
        layout.configuration.patternLength = kPatternLength;
        layout.samplingFrequency = kStrobeMHz;
        std::vector<double> phase, eye;
        layout.CalculateXValues(static_cast<int>(512 * kRecordFactor), phase, eye);
        testsupport::PlaybackContent content;
        content.gainA = kGainA;
        content.offsetB = kOffsetB;
        content.samplingMHz = kStrobeMHz;
        content.samples = testsupport::VoltsAtPhases(wave, phase);
        const std::string file = files.Write("record.txt", content);

        std::string base = files.Path() + "/";
        std::vector<char> text(base.begin(), base.end());
        text.push_back('\0');
        api.ConfigureApplication(text.data(), text.data(), text.data(), false, false, false, false, 0.0);
        api.ConnectToDSO("", false, 0, false, {file});
        double fs = kStrobeMHz, inA = 0, outA = 0, clock = 0, fs2 = 0;
        configured = api.ConfigureDSO(kRate, kRecordFactor, kPatternLength, false, true, static_cast<E_CLOCK_MODE>(1),
                                      156.25, 0.2, 0.8, false, 3, 0.0, 0.0, 0.0, 1.0, 1.0, false, 20, fs, coding, 80,
                                      32, false, inA, outA, clock, fs2, 0, 0.0, false, 0.0, false, 0.75, false, 0.0,
                                      true, false, 0.0, false, false, false, 0.0, kRate);
        api.ClearAllFlags();
        api.ConfigureEyeMeasurements(true, true, true, true, true, true, true, true, true, true, true, true, true,
                                     true, false, false);
        api.ConfigurePatternMeasurements(true, true, false, false, false, false, false, false, true, "", "", false,
                                         0.0, false, false, false, false);
    }
    testsupport::PlaybackFolder files;
    QXDSOAPI api;
    bool configured = false;
};

void Report(benchmark::State& state, const Road& road) {
    if (!road.configured) state.SkipWithError("configuration refused");
    if (!road.api.channelLocks[0]) state.SkipWithError("the record is not pattern-locked");
    state.counters["acquisitions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CaptureAndMeasure(benchmark::State& state) {
    Road road(static_cast<E_SIGNAL_CODING>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(road.api.CaptureAndMeasure(0, 1));
    }
    Report(state, road);
}
BENCHMARK(BM_CaptureAndMeasure)->Arg(NRZ)->Arg(PAM4)->Unit(benchmark::kMillisecond);

// The same acquisition through the separate calls.
void BM_CaptureAndMeasureReference(benchmark::State& state) {
    Road road(static_cast<E_SIGNAL_CODING>(state.range(0)));
    QXDSOAPI& api = road.api;
    const int n = api.recordLength;
    std::vector<double> out(2 * static_cast<std::size_t>(n));
    for (auto _ : state) {
        api.recordLength = n;
        bool locked = false;
        api.GetScopeSamples(0, n, api.patternPhase, api.eyeTime, out.data(), &locked, false, 0, false, false);
        if (locked && api.activePatternProcessing) {
            api.ApplyPTB();
            api.ApplyFilters();
            api.CalculateS21();
        }
        double result[QXDSOAPI::kAccumulateResults] = {};
        api.InitializeAlignAndAccumulate(api.eyeTime, api.voltage, api.patternPhase, api.recordLength,
                                         locked ? QXDSOAPI::LOCK_CHECK_LOCKED : QXDSOAPI::LOCK_CHECK_NOT_LOCKED,
                                         result);
        if (api.configuration.signalCoding == PAM4) {
            double levels[4] = {api.results.zeroLevel, api.results.oneLevel, api.results.twoLevel,
                                api.results.threeLevel};
            api.ieeeMeasurement.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(
                api.voltage, api.eyeTime, levels, api.results.eyeHeight, api.results.eyeWidth);
        }
        api.DoRequiredMeasurements(api.selected);
        api.DisplayResults();
        api.AddResults();
        benchmark::DoNotOptimize(api.results.eyeHeight);
    }
    Report(state, road);
}
BENCHMARK(BM_CaptureAndMeasureReference)->Arg(NRZ)->Arg(PAM4)->Unit(benchmark::kMillisecond);

}  // namespace
