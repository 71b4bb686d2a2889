// Speed of the capture-and-measure loop on 16,384-sample playback records
// (PRBS7 at 10.3125 Gb/s, record factor 32, pattern processing on), one
// iteration of one acquisition per call, for four selections:
//   nrz_default_selection  the selection a new object makes, on NRZ
//   pam4_tdecq             the same on PAM4, with TDECQ added
//   nrz_jitter_noise       a fixed selection with the jitter and noise
//   pam4_jitter_noise      decomposition (no SNDR, VRMS, emphasis or VMA)
//
// Each acquisition is reported in acquisitions per second and in units: one
// unit is one 16,384-point single-precision complex FFTW transform on a
// plan made beforehand, timed in the same run on the same thread CPU clock,
// so the unit counts hold across machines. Beside each loop benchmark, its
// reference: the same work as the separate calls a host would make
// (playback capture, the conditioning calls, the alignment and
// accumulation, the dispatcher, the statistics display and the run
// statistics). The loop costs at most 1.1x its reference.
//
// BM_Stages times those separate calls stage by stage, in units per
// acquisition: capture, lock, time base, filter chain and S21, alignment,
// dispatcher (steps before the pattern main points, with the PAM4 IEEE eye),
// pattern steps (the dispatcher past the pattern main points, the full
// dispatcher less a second run of its earlier steps) and results (display
// and run statistics).
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "scope/api/QXDSOAPI.h"
#include "signal/FFT_IFFT.h"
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

enum Selection { kNrzDefault, kPam4Tdecq, kNrzJitterNoise, kPam4JitterNoise };

bool IsPam4(Selection s) { return s == kPam4Tdecq || s == kPam4JitterNoise; }

// CPU time of the calling thread, in seconds: the clock of every count here.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The unit: a forward 16,384-point single-precision complex transform,
// out of place, on an FFTW_ESTIMATE plan made beforehand (under the
// library's transform lock, as every FFTW call of the process).
class Transform {
public:
    static constexpr int kPoints = 16384;
    Transform()
        : in_(fftwf_alloc_complex(kPoints)), out_(fftwf_alloc_complex(kPoints)) {
        std::uint32_t s = 0x5eed;
        for (int i = 0; i < kPoints; ++i) {
            s = s * 1664525u + 1013904223u;
            in_[i][0] = (s >> 31) ? 0.25f : -0.25f;
            in_[i][1] = 0.0f;
        }
        Lock();
        plan_ = fftwf_plan_dft_1d(kPoints, in_, out_, FFTW_FORWARD, FFTW_ESTIMATE);
        Unlock();
    }
    ~Transform() {
        Lock();
        fftwf_destroy_plan(plan_);
        Unlock();
        fftwf_free(in_);
        fftwf_free(out_);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void Run(int count) {
        Lock();
        for (int i = 0; i < count; ++i) fftwf_execute(plan_);
        Unlock();
        benchmark::DoNotOptimize(out_[0][0]);
    }

    // Seconds of one transform: the median of batches of transforms.
    double Seconds() {
        constexpr int kBatches = 15, kPerBatch = 40;
        Run(kPerBatch);  // warm
        std::vector<double> batch;
        for (int b = 0; b < kBatches; ++b) {
            const double t0 = ThreadSeconds();
            Run(kPerBatch);
            batch.push_back((ThreadSeconds() - t0) / kPerBatch);
        }
        std::nth_element(batch.begin(), batch.begin() + kBatches / 2, batch.end());
        return batch[kBatches / 2];
    }

private:
    fftwf_complex* in_;
    fftwf_complex* out_;
    fftwf_plan plan_ = nullptr;
};

// A playback run: the record file, the application folders (no files
// written), the connection, the configuration and the selection.
struct Road {
    explicit Road(Selection s) : selection(s) {
        const E_SIGNAL_CODING coding = IsPam4(selection) ? PAM4 : NRZ;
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
        if (selection == kPam4Tdecq) {
            api.selected.tdecq = true;
        } else if (selection == kNrzJitterNoise || selection == kPam4JitterNoise) {
            api.ClearAllFlags();
            api.ConfigureEyeMeasurements(true, true, true, true, true, true, true, true, true, true, true, true, true,
                                         true, false, false);
            api.ConfigurePatternMeasurements(true, true, false, false, false, false, false, false, true, "", "",
                                             false, 0.0, false, false, false, false);
        }
    }
    // The run measured what its selection asks for.
    const char* Fault() const {
        if (!configured) return "configuration refused";
        if (!api.channelLocks[0]) return "the record is not pattern-locked";
        const double tdecq = api.results.tdecq;
        if (selection == kPam4Tdecq && (!(tdecq >= 0.0) || tdecq == QXDSOAPI::kNotMeasured)) {
            return "no TDECQ measured";
        }
        return nullptr;
    }
    Selection selection;
    testsupport::PlaybackFolder files;
    QXDSOAPI api;
    bool configured = false;
};

// Counters of a loop or reference run: acquisitions per second, and units
// per acquisition from the thread CPU time of the run.
void Report(benchmark::State& state, const Road& road, double seconds) {
    if (const char* fault = road.Fault()) state.SkipWithError(fault);
    const double acquisitions = static_cast<double>(state.iterations());
    state.counters["acquisitions/s"] = benchmark::Counter(acquisitions, benchmark::Counter::kIsRate);
    const double unit = Transform().Seconds();
    state.counters["unit_us"] = 1e6 * unit;
    state.counters["units"] = seconds / acquisitions / unit;
}

// The IEEE eye height and width the loop measures on a PAM4 record before
// the dispatcher.
void Pam4IeeeEye(QXDSOAPI& api) {
    if (api.configuration.signalCoding != PAM4) return;
    double levels[4] = {api.results.zeroLevel, api.results.oneLevel, api.results.twoLevel, api.results.threeLevel};
    api.ieeeMeasurement.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(api.voltage, api.eyeTime, levels,
                                                                        api.results.eyeHeight, api.results.eyeWidth);
}

void BM_Transform16384(benchmark::State& state) {
    Transform transform;
    for (auto _ : state) transform.Run(1);
    state.counters["units"] = 1.0;
}
BENCHMARK(BM_Transform16384)->Unit(benchmark::kMicrosecond);

void BM_CaptureAndMeasure(benchmark::State& state, Selection selection) {
    Road road(selection);
    const double t0 = ThreadSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(road.api.CaptureAndMeasure(0, 1));
    }
    Report(state, road, ThreadSeconds() - t0);
}

// The same acquisition through the separate calls.
void BM_CaptureAndMeasureReference(benchmark::State& state, Selection selection) {
    Road road(selection);
    QXDSOAPI& api = road.api;
    const int n = api.recordLength;
    std::vector<double> out(2 * static_cast<std::size_t>(n));
    const double t0 = ThreadSeconds();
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
        Pam4IeeeEye(api);
        api.DoRequiredMeasurements(api.selected);
        api.DisplayResults();
        api.AddResults();
        benchmark::DoNotOptimize(api.results.eyeHeight);
    }
    Report(state, road, ThreadSeconds() - t0);
}

#define SELECTIONS(bench)                                                       \
    BENCHMARK_CAPTURE(bench, nrz_default_selection, kNrzDefault)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(bench, pam4_tdecq, kPam4Tdecq)->Unit(benchmark::kMillisecond);             \
    BENCHMARK_CAPTURE(bench, nrz_jitter_noise, kNrzJitterNoise)->Unit(benchmark::kMillisecond);  \
    BENCHMARK_CAPTURE(bench, pam4_jitter_noise, kPam4JitterNoise)->Unit(benchmark::kMillisecond)

SELECTIONS(BM_CaptureAndMeasure);
SELECTIONS(BM_CaptureAndMeasureReference);

// The stages of one acquisition, each in units per acquisition.
void BM_Stages(benchmark::State& state, Selection selection) {
    Road road(selection);
    QXDSOAPI& api = road.api;
    const QXDSOAPI::ConfigurationParams& c = api.configuration;
    if (c.wanderCorrection || c.besselThomson || c.sirc || c.tdecqEqualizer) {
        state.SkipWithError("a conditioning step this table leaves out is on");
    }
    // The dispatcher's steps before the pattern main points: the selection
    // without the flags only the pattern steps read (the eye height and
    // width flags keep steps 10 and 12 as they are).
    QXDSOAPI::ActivationParams eyeSteps = api.selected;
    if (!eyeSteps.eyeHeight || !eyeSteps.eyeWidth) state.SkipWithError("the eye steps need eye height and width");
    for (bool QXDSOAPI::ActivationParams::*f :
         {&QXDSOAPI::ActivationParams::eyeHeightByBer, &QXDSOAPI::ActivationParams::eyeWidthByBer,
          &QXDSOAPI::ActivationParams::verticalEyeClosure, &QXDSOAPI::ActivationParams::s21MaskFailingPoints,
          &QXDSOAPI::ActivationParams::noiseDecomposition, &QXDSOAPI::ActivationParams::sndr,
          &QXDSOAPI::ActivationParams::steadyStateVoltage, &QXDSOAPI::ActivationParams::randomJitter,
          &QXDSOAPI::ActivationParams::deterministicJitter, &QXDSOAPI::ActivationParams::riseTimePattern,
          &QXDSOAPI::ActivationParams::fallTimePattern, &QXDSOAPI::ActivationParams::preEmphasisHeight,
          &QXDSOAPI::ActivationParams::preEmphasisWidth, &QXDSOAPI::ActivationParams::deEmphasisHeight,
          &QXDSOAPI::ActivationParams::deEmphasisWidth, &QXDSOAPI::ActivationParams::vma,
          &QXDSOAPI::ActivationParams::debugBer, &QXDSOAPI::ActivationParams::prbsValidation,
          &QXDSOAPI::ActivationParams::totalHarmonicDistortion, &QXDSOAPI::ActivationParams::iqTimeDelays,
          &QXDSOAPI::ActivationParams::dbLossAtNyquist, &QXDSOAPI::ActivationParams::threeDbPoint}) {
        eyeSteps.*f = false;
    }
    const int n = api.recordLength;
    std::vector<double> out(2 * static_cast<std::size_t>(n));
    enum { kCapture, kLock, kTimeBase, kFilters, kAlignment, kDispatcher, kPatternSteps, kResults, kStages };
    double spent[kStages] = {};
    for (auto _ : state) {
        double t = ThreadSeconds();
        auto stage = [&](int s) {
            const double now = ThreadSeconds();
            spent[s] += now - t;
            t = now;
        };
        api.recordLength = n;
        api.GetMeasurementData(0, n, api.patternPhase, api.eyeTime, out.data());
        stage(kCapture);
        const bool locked = api.ValidatePatternLock(api.patternPhase, api.voltage, c.patternLength, c.doubledQPattern);
        api.channelLocks[0] = locked;
        stage(kLock);
        if (locked && api.activePatternProcessing) {
            api.ApplyPTB();
            stage(kTimeBase);
            api.ApplyFilters();
            api.CalculateS21();
            stage(kFilters);
        }
        api.InitializeAlignAndAccumulate(0);
        stage(kAlignment);
        Pam4IeeeEye(api);
        stage(kDispatcher);
        const double d0 = ThreadSeconds();
        api.DoRequiredMeasurements(api.selected);
        const double d1 = ThreadSeconds();
        api.DoRequiredMeasurements(eyeSteps);
        const double d2 = ThreadSeconds();
        spent[kDispatcher] += d2 - d1;
        spent[kPatternSteps] += (d1 - d0) - (d2 - d1);
        t = ThreadSeconds();
        api.DisplayResults();
        api.AddResults();
        stage(kResults);
        benchmark::DoNotOptimize(api.results.eyeHeight);
    }
    if (const char* fault = road.Fault()) state.SkipWithError(fault);
    const double unit = Transform().Seconds();
    const double acquisitions = static_cast<double>(state.iterations());
    const char* names[kStages] = {"1_capture",   "2_lock",       "3_time_base",     "4_filters_s21",
                                  "5_alignment", "6_dispatcher", "7_pattern_steps", "8_results"};
    double total = 0.0;
    for (int s = 0; s < kStages; ++s) {
        state.counters[names[s]] = spent[s] / acquisitions / unit;
        total += spent[s];
    }
    state.counters["total"] = total / acquisitions / unit;
    state.counters["unit_us"] = 1e6 * unit;
}
SELECTIONS(BM_Stages);

}  // namespace
