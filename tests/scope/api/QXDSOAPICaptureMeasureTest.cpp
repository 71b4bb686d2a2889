// The capture-and-measure loop on playback files and on the simulated scope
// boards (legacy 127.0.0.10:6653, SoC 127.0.0.11:7) with their
// pattern-locked generator; and the capturing S21 forms, which take all
// channels of a board and refuse playback.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/WaitClock.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"
#include "support/ManagedScopeBoard.h"
#include "support/OpenDescriptors.h"
#include "support/PatternPlayback.h"
#include "support/PlaybackFiles.h"
#include "support/ScopeApiBoard.h"
#include "support/ScopeRecords.h"
#include "support/ScriptedDispatcher.h"
#include "support/TempFolder.h"
#include "support/TimeStampForm.h"
#include "support/Waveforms.h"

namespace {

using testsupport::PatternGenerator;

constexpr double kRate = 10.3125;
constexpr int kPatternLength = 127;
constexpr int kRecordFactor = 32;
constexpr size_t kSamples = 512 * kRecordFactor;
// Calibration factors of the files and of the board: volts = code x A - B.
constexpr double kGainA = 1e-5;
constexpr double kOffsetB = 0.1;
// Codes of the NRZ levels 0.1 and 0.5 V.
constexpr uint16_t kLowCode = 20000;
constexpr uint16_t kHighCode = 60000;
// The strobe near 70 MHz whose record of 512 x recordFactor samples covers
// the pattern period evenly.
double StrobeMHz(double recordFactor) {
    return testsupport::CoherentStrobeMHz(kRate, kPatternLength, static_cast<size_t>(512 * recordFactor), 70.0);
}
const double kStrobeMHz = StrobeMHz(kRecordFactor);
const std::vector<double> kPam4Levels = {0.1, 0.2, 0.3, 0.4};

// PRBS7 NRZ of 0.1 and 0.5 V with ideal steps; dropped: the codes the board
// manager skips before the record (2 on the legacy board, 0 on the SoC).
PatternGenerator NrzGenerator(size_t dropped) {
    PatternGenerator g;
    g.enabled = true;
    g.prbsOrder = 7;
    g.rateGbps = kRate;
    g.samplingMHz = kStrobeMHz;
    g.low = kLowCode;
    g.high = kHighCode;
    g.dropped = dropped;
    return g;
}

// The same with linear edges over the first `edge` UI of every symbol that
// changes level.
PatternGenerator RampGenerator(double edge) {
    PatternGenerator g = NrzGenerator(0);
    const std::vector<int> bits = testsupport::PrbsPeriod(7);
    const int perSymbol = 512;
    std::vector<double> volts;
    for (int i = 0; i < kPatternLength * perSymbol; ++i) {
        const int k = i / perSymbol;
        const double level = bits[k] ? 0.5 : 0.1;
        const double before = bits[(k + kPatternLength - 1) % kPatternLength] ? 0.5 : 0.1;
        const double into = (i % perSymbol) / (edge * perSymbol);
        volts.push_back(into < 1.0 ? before + (level - before) * into : level);
    }
    g.periods = {testsupport::PeriodCodes(volts, kGainA, kOffsetB)};
    return g;
}

// PAM4 from the bit pairs of two PRBS7 periods, levels kPam4Levels, edges
// over 0.3 UI, for records of 512 x recordFactor samples; the options add
// noise or intersymbol interference. With noise the period holds 16 x
// recordFactor entries per UI, so that no two record samples read the same
// noise value.
PatternGenerator Pam4Generator(int recordFactor = kRecordFactor, testsupport::WaveformOptions o = {}) {
    PatternGenerator g = NrzGenerator(0);
    g.samplingMHz = StrobeMHz(recordFactor);
    o.samplesPerUi = o.noiseSigma > 0.0 ? 16 * recordFactor : 64;
    o.symbolRateGBd = kRate;
    o.edgeFraction = 0.3;
    o.levels = kPam4Levels;
    const testsupport::Waveform w = testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o);
    g.periods = {testsupport::PeriodCodes(w.volts, kGainA, kOffsetB)};
    return g;
}

// ConfigureDSO with the capture of these tests: pattern processing on, no
// sampling plan, the strobe given.
bool Configure(QXDSOAPI& api, E_SIGNAL_CODING coding, bool patternProcessing = true,
               double recordFactor = kRecordFactor) {
    double fs = StrobeMHz(recordFactor), inA = 0, outA = 0, clock = 0, fs2 = 0;
    return api.ConfigureDSO(kRate, recordFactor, kPatternLength, false, patternProcessing,
                            static_cast<E_CLOCK_MODE>(1), 156.25, 0.2, 0.8, false, 3, 0.0, 0.0, 0.0, 1.0, 1.0, false,
                            20, fs, coding, 80, 32, false, inA, outA, clock, fs2, 0, 0.0, false, 0.0, false, 0.75,
                            false, 0.0, true, false, 0.0, false, false, false, 0.0, kRate);
}

void SelectEyeMeasurements(QXDSOAPI& api) {
    api.ClearAllFlags();
    api.ConfigureEyeMeasurements(true, true, true, true, true, true, true, true, true, true, true, true, true, true,
                                 false, false);
}

std::string Text(const char* s) { return s; }

// An application set-up on a results folder with the statistics file on.
struct Application {
    explicit Application(QXDSOAPI& api, bool statistics = true) {
        std::string base = folder.Path() + "/";
        std::vector<char> text(base.begin(), base.end());
        text.push_back('\0');
        EXPECT_TRUE(api.ConfigureApplication(text.data(), text.data(), text.data(), statistics, false, false, false,
                                              0.0));
    }
    testsupport::TempFolder folder;
};

// A playback run: "rec.txt" of the generator's record, connected and
// configured, eye measurements selected.
struct PlaybackRun {
    explicit PlaybackRun(const PatternGenerator& g, E_SIGNAL_CODING coding = NRZ, bool patternProcessing = true,
                         int recordFactor = kRecordFactor)
        : app(api) {
        const size_t samples = 512 * static_cast<size_t>(recordFactor);
        file = files.Write("rec.txt", testsupport::GeneratorPlayback(g, samples, 0, kGainA, kOffsetB));
        EXPECT_TRUE(api.ConnectToDSO("", false, 0, false, {file}));
        EXPECT_TRUE(Configure(api, coding, patternProcessing, recordFactor));
        SelectEyeMeasurements(api);
    }
    testsupport::ScriptedApi api;
    Application app;
    testsupport::PlaybackFolder files;
    std::string file;
};

std::string ReadAll(const std::string& path) { return testsupport::ReadFileBytes(path); }

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(QXDSOAPICaptureMeasure, PlaybackRunMeasuresAndWritesOneBlockPerIteration) {
    ScopedVirtualTime time;
    const int descriptors = testsupport::OpenDescriptors();
    PlaybackRun run(NrzGenerator(0));
    const QXDSOAPI::ActivationParams before = run.api.selected;
    ASSERT_TRUE(run.api.CaptureAndMeasure(0, 3));

    const QXDSOAPI::MeasurementResults& r = run.api.results;
    EXPECT_NEAR(r.zeroLevel, 0.1, 0.001);
    EXPECT_NEAR(r.oneLevel, 0.5, 0.005);
    EXPECT_GT(r.eyeHeight, 0.3);
    EXPECT_EQ(run.api.runs, 3);  // once per iteration
    EXPECT_EQ(testsupport::FlagsOf(run.api.selected), testsupport::FlagsOf(before));
    EXPECT_EQ(run.api.histories[QXDSOAPI::H_ZeroLevel].size(), 3u);
    EXPECT_TRUE(run.api.samplingLock);

    const std::string folder = run.app.folder.Path() + "/Statistics/";
    EXPECT_TRUE(testsupport::IsStampedText(run.api.currentFilePath, folder + "Device_rec.txt_chan_0_", "Statistics.csv"))
        << run.api.currentFilePath;
    const std::string stats = ReadAll(run.api.currentFilePath);
    for (const char* block : {"Aquisition = 1\r\n", "Aquisition = 2\r\n", "Aquisition = 3\r\n"}) {
        EXPECT_EQ(Count(stats, block + Text("Measurements,Current,Average,Minimum,Maximum,Std. deviation")), 1u)
            << block;
    }
    EXPECT_EQ(Count(stats, "Aquisition = "), 3u);
    EXPECT_EQ(time.Slept(), std::chrono::milliseconds(0));
    EXPECT_EQ(testsupport::OpenDescriptors(), descriptors);
}

TEST(QXDSOAPICaptureMeasure, SmoothingFilterLengthensTheEyeRiseTime) {
    ScopedVirtualTime time;
    // Edges of 0.05 UI, about 6 samples of the pattern time base; the eye
    // engine measures rise times in whole samples.
    PlaybackRun plain(RampGenerator(0.05));
    ASSERT_TRUE(plain.api.CaptureAndMeasure(0, 1));
    PlaybackRun filtered(RampGenerator(0.05));
    const std::string kernel = filtered.files.WriteText("smooth.txt", "FIR:\n0.25,0.5,0.25\n");
    ASSERT_TRUE(filtered.api.ConfigureFilters(filtered.api.configuration.samplesPerUi, kernel));
    ASSERT_TRUE(filtered.api.CaptureAndMeasure(0, 1));
    EXPECT_GT(filtered.api.results.riseTimeEye, plain.api.results.riseTimeEye + 0.5);
    EXPECT_LT(filtered.api.results.riseTimeEye, 10.0);
}

TEST(QXDSOAPICaptureMeasure, ConditioningStepsOfTheLoop) {
    ScopedVirtualTime time;
    // Each case against a plain run of the same record: a step whose result
    // cannot replace the record (empty, or a SIRC kernel that is not there)
    // leaves it as the plain run has it; a step that runs moves its figure.
    using Set = void (*)(QXDSOAPI&);
    using R = QXDSOAPI::MeasurementResults;
    testsupport::WaveformOptions isi;
    isi.symbolTaps = {0.8, 0.2};  // post-cursor interference closing the PAM4 eyes
    struct Case {
        const char* name;
        PatternGenerator generator;
        E_SIGNAL_CODING coding;
        Set set;
        double R::*figure;  // null: the record and results are the plain run's
        double increase;    // at least, over the plain run
    };
    const Case cases[] = {
        {"Bessel-Thomson without a bandwidth", RampGenerator(0.2), NRZ,
         [](QXDSOAPI& api) {
             api.configuration.besselThomson = true;
             api.configuration.besselThomsonFactor = std::nan("");
         },
         nullptr, 0.0},
        {"SIRC without a kernel", RampGenerator(0.2), NRZ, [](QXDSOAPI& api) { api.configuration.sirc = true; },
         nullptr, 0.0},
        {"Bessel-Thomson at 0.75 of the rate lengthens the rise time", RampGenerator(0.2), NRZ,
         [](QXDSOAPI& api) {
             api.configuration.besselThomson = true;
             api.configuration.besselThomsonFactor = 0.75;
         },
         &R::riseTimeEye, 5.0},
        {"a smoothing SIRC kernel lengthens the rise time", RampGenerator(0.2), NRZ,
         [](QXDSOAPI& api) {
             api.configuration.sirc = true;
             api.sircHighGain.assign(32, 1.0 / 32);  // a quarter UI wide
         },
         &R::riseTimeEye, 2.0},
        {"the TDECQ equaliser opens a PAM4 eye closed by interference", Pam4Generator(kRecordFactor, isi), PAM4,
         [](QXDSOAPI& api) { api.configuration.tdecqEqualizer = true; }, &R::eyeHeight, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRun plain(c.generator, c.coding);
        ASSERT_TRUE(plain.api.CaptureAndMeasure(0, 1));
        PlaybackRun run(c.generator, c.coding);
        c.set(run.api);
        ASSERT_TRUE(run.api.CaptureAndMeasure(0, 1));
        const R& p = plain.api.results;
        const R& r = run.api.results;
        if (c.figure == nullptr) {
            EXPECT_EQ(run.api.voltage, plain.api.voltage);
            for (double R::*f : {&R::zeroLevel, &R::oneLevel, &R::eyeHeight, &R::riseTimeEye, &R::crossingY}) {
                EXPECT_EQ(r.*f, p.*f);
            }
        } else {
            ASSERT_TRUE(std::isfinite(p.*c.figure));
            EXPECT_GT(r.*c.figure, p.*c.figure + c.increase) << p.*c.figure;
        }
    }
}

TEST(QXDSOAPICaptureMeasure, Pam4EyeFromTheIeeeMethod) {
    ScopedVirtualTime time;
    // The IEEE method reads each bathtub edge where the cumulative share of
    // all eye samples rounds to 1e-5 (five decimals): it needs more than
    // 66,667 eye samples, and tails that pass through that share. The
    // noise-free records (four captures per iteration, on the pattern time
    // base and in capture order) sit on a few values, so no share matches
    // and the width is not measured. The noisy record of 262,144 samples
    // (524,256 eye samples on the pattern time base) has such a share on
    // all six eye edges (the noise seed is chosen for that), so its width
    // is a number.
    testsupport::WaveformOptions noisy;
    noisy.noiseSigma = 0.01;
    noisy.seed = 11;
    struct Case {
        const char* name;
        PatternGenerator generator;
        bool patternProcessing;
        int recordFactor;
        int points;
        double minHeight;
        bool widthMeasured;
    };
    const Case cases[] = {
        {"noise-free, pattern time base", Pam4Generator(), true, kRecordFactor, 100000, 0.05, false},
        {"noise-free, capture order", Pam4Generator(), false, kRecordFactor, 100000, 0.05, false},
        {"noisy, pattern time base", Pam4Generator(512, noisy), true, 512, 0, 0.03, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRun run(c.generator, PAM4, c.patternProcessing, c.recordFactor);
        ASSERT_TRUE(run.api.CaptureAndMeasure(0, 1, c.points));
        const QXDSOAPI::MeasurementResults& r = run.api.results;
        // Levels bottom, second, third, top: zero, one, three, two.
        const double amplitude = kPam4Levels[3] - kPam4Levels[0];
        EXPECT_NEAR(r.zeroLevel, kPam4Levels[0], 0.02 * amplitude);
        EXPECT_NEAR(r.oneLevel, kPam4Levels[1], 0.02 * amplitude);
        EXPECT_NEAR(r.threeLevel, kPam4Levels[2], 0.02 * amplitude);
        EXPECT_NEAR(r.twoLevel, kPam4Levels[3], 0.02 * amplitude);
        // Flag 9 replaces the height by the smallest PAM4 eye height.
        EXPECT_EQ(r.eyeHeight, std::min({r.pam4Vupp, r.pam4Vmid, r.pam4Vlow}));
        EXPECT_GT(r.eyeHeight, c.minHeight);

        // The width is the IEEE method's (in UI) on the final record.
        double levels[4] = {r.zeroLevel, r.oneLevel, r.twoLevel, r.threeLevel};
        double height = 0, width = 0;
        IEEE_Measurement_Method ieee;
        ieee.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(run.api.voltage, run.api.eyeTime, levels, height,
                                                              width);
        if (!c.widthMeasured) {
            EXPECT_TRUE(std::isnan(width));
            EXPECT_TRUE(std::isnan(r.eyeWidth)) << r.eyeWidth;
            continue;
        }
        ASSERT_GT(run.api.voltage.size(), 66667u);
        ASSERT_TRUE(std::isfinite(width));
        EXPECT_GT(width, 0.5);
        EXPECT_LT(width, 1.0);
        EXPECT_EQ(r.eyeWidth, width);
        // Not one of the eye engine's own PAM4 widths (in ps).
        const double ui = 1000.0 / kRate;
        for (const double engine : {r.pam4Hlow, r.pam4Hmid, r.pam4Hupp}) {
            ASSERT_TRUE(std::isfinite(engine));
            EXPECT_GT(std::fabs(r.eyeWidth - engine / ui), 0.005) << engine;
        }
    }
}

TEST(QXDSOAPICaptureMeasure, RefusalsBeforeAnything) {
    ScopedVirtualTime time;
    struct Case {
        const char* name;
        int channel;
        std::string fileName;
        bool statistics;
        bool expected;
    } cases[] = {
        {"channel 8", 8, "rec.txt", false, false},
        {"channel -1", -1, "rec.txt", false, false},
        {"device name with a space", 0, "my rec.txt", true, false},
        {"the same without statistics file", 0, "my rec.txt", false, true},
    };
    for (const Case& c : cases) {
        testsupport::ScriptedApi api;
        Application app(api, c.statistics);
        testsupport::PlaybackFolder files;
        const std::string file =
            files.Write(c.fileName, testsupport::GeneratorPlayback(NrzGenerator(0), kSamples, 0, kGainA, kOffsetB));
        ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {file}));
        ASSERT_TRUE(Configure(api, NRZ));
        api.results.top = 1.5;
        EXPECT_EQ(api.CaptureAndMeasure(c.channel, 1), c.expected) << c.name;
        EXPECT_EQ(api.runs, c.expected ? 1 : 0) << c.name;
        if (!c.expected) {
            EXPECT_EQ(api.results.top, 1.5) << c.name;
        }
    }
}

TEST(QXDSOAPICaptureMeasure, NoSamplingFrequencyOrConnectionCapturesNothing) {
    ScopedVirtualTime time;
    struct Case {
        const char* name;
        bool samplingPlan;
        bool valid;
    } cases[] = {
        {"the plan cannot reach the board", true, false},
        {"no plan and no frequency", false, false},
        {"a frequency but no connection", false, true},
    };
    for (const Case& c : cases) {
        testsupport::ScriptedApi api;
        std::strcpy(api.connectionParams.address, "127.0.0.254");  // nobody listens here
        api.configuration.samplingPlan = c.samplingPlan;
        api.samplingFrequencyValid = c.valid;
        api.results.top = 1.5;
        EXPECT_FALSE(api.CaptureAndMeasure(0, 2)) << c.name;
        EXPECT_EQ(api.runs, 0) << c.name;
        EXPECT_EQ(api.runCounter, 0u) << c.name;
        // Only a failed connection comes after the results are cleared.
        EXPECT_EQ(api.results.top == 1.5, !c.valid) << c.name;
    }
}

// ---- simulated boards ------------------------------------------------------------------

constexpr int kBoardId = 7301;  // one channel
constexpr uint16_t kLockWord = 264;

// The board with the calibration factors of the files on every channel,
// connected and configured, its lock bit set and the generator on.
struct BoardRun {
    BoardRun(bool soc, const PatternGenerator& g, int boardId = kBoardId) : board(soc), app(board.api) {
        testsupport::CalibrationImage image;
        image.SetDate(2024, 1, 2, 3, 4, 5);
        for (unsigned ch = 0; ch < 4; ++ch) {
            image.AddArray(ch, 1, {kGainA});
            image.AddArray(ch, 2, {kOffsetB});
        }
        image.WriteTo(board.Board());
        EXPECT_TRUE(board.Connect(boardId));
        board.Board().SetRegister(kLockWord, 1);
        board.Board().SetPatternGenerator(g);
        EXPECT_TRUE(Configure(board.api, NRZ));
        SelectEyeMeasurements(board.api);
        board.Board().ClearReceived();
    }
    size_t Connections() const { return board.sim.board->Server().ConnectionsAccepted(); }
    testsupport::ScopeApiBoard board;
    Application app;
};

// Legacy sample-block requests per capture of kSamples after the two skipped.
constexpr size_t kBlocksPerCapture = (kSamples + 2 + 511) / 512;

TEST(QXDSOAPICaptureMeasure, PassesFollowThePersistencePoints) {
    ScopedVirtualTime time;
    // Passes per iteration: points over 2 x (512 x record factor - 2), at
    // least one. Negative points turn persistence off and reserve nothing;
    // a record factor of 2/512 or less (no eye points per pass) gives one
    // pass.
    struct Case {
        int points;
        double recordFactor;
        size_t captures;
    } cases[] = {
        {0, kRecordFactor, 1},  {5, kRecordFactor, 1},    {100000, kRecordFactor, 4},
        {-5, kRecordFactor, 1}, {100000, 1.0 / 512, 1}, {100000, 2.0 / 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, record factor " << c.recordFactor);
        BoardRun run(false, NrzGenerator(2));
        QXDSOAPI& api = run.board.api;
        ASSERT_TRUE(Configure(api, NRZ, true, c.recordFactor));
        ASSERT_TRUE(api.CaptureAndMeasure(0, 1, c.points));
        // Sample-block requests of one capture of 512 x record factor
        // samples after the two skipped.
        const size_t blocks = (static_cast<size_t>(512 * c.recordFactor) + 2 + 511) / 512;
        EXPECT_EQ(run.board.BlockRequests(), c.captures * blocks);
        EXPECT_EQ(api.persistencePoints, c.points - c.points % 2);
        if (c.points <= 0) {
            EXPECT_EQ(api.persistEyeTime.capacity(), 0u);
            EXPECT_EQ(api.persistVolts.capacity(), 0u);
            EXPECT_EQ(api.persistPhase.capacity(), 0u);
        }
    }
}

// A sampling plan that the planner cannot make (a data rate below the
// clock: the Si5326 planner throws) fails the run before anything is
// cleared or captured; the same run at the configured rate plans and
// captures.
TEST(QXDSOAPICaptureMeasure, PlannerFailureInTheLoopCapturesNothing) {
    ScopedVirtualTime time;
    for (const double rate : {kRate, 0.1}) {
        SCOPED_TRACE(rate);
        BoardRun run(false, NrzGenerator(2));
        QXDSOAPI& api = run.board.api;
        api.configuration.samplingPlan = true;
        api.configuration.dataRate = rate;
        api.samplingFrequencyValid = false;
        api.results.top = 1.5;
        const bool planned = rate == kRate;
        EXPECT_EQ(api.CaptureAndMeasure(0, 2), planned);
        EXPECT_EQ(api.samplingFrequencyValid, planned);
        EXPECT_EQ(run.board.BlockRequests(), planned ? 2 * kBlocksPerCapture : 0u);
        EXPECT_EQ(api.histories[QXDSOAPI::H_TopMeasurement].size(), planned ? 2u : 0u);
        EXPECT_EQ(api.results.top == 1.5, !planned);
        EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());
    }
}

TEST(QXDSOAPICaptureMeasure, NoIterationClearsButCapturesNothing) {
    ScopedVirtualTime time;
    BoardRun run(false, NrzGenerator(2));
    QXDSOAPI& api = run.board.api;
    api.results.top = 1.5;
    api.histories[QXDSOAPI::H_TopMeasurement] = {1.0, 2.0};
    const size_t connections = run.Connections();
    EXPECT_TRUE(api.CaptureAndMeasure(0, 0));
    EXPECT_EQ(api.results.top, QXDSOAPI::kNotMeasured);
    EXPECT_TRUE(api.histories[QXDSOAPI::H_TopMeasurement].empty());
    EXPECT_EQ(run.board.BlockRequests(), 0u);
    EXPECT_GT(run.Connections(), connections);  // the lock test and the loop's own connection
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());  // left disconnected
}

// Each test runs against the legacy board and, where port 7 can be bound,
// the SoC board.
class QXDSOAPICaptureMeasureBoard : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !testsupport::SocBoardAvailable()) {
            GTEST_SKIP() << "the SoC scope board needs to bind TCP port 7 on loopback (run as root)";
        }
    }
};

// Capture commands the SoC board has answered.
size_t SocCaptures(BoardRun& run) { return static_cast<testsupport::ByteBoardSim&>(run.board.Board()).CapturesTaken(); }

TEST_P(QXDSOAPICaptureMeasureBoard, BoardRunMatchesThePlaybackRun) {
    const bool soc = GetParam();
    ScopedVirtualTime time;
    BoardRun run(soc, NrzGenerator(soc ? 0 : 2));
    QXDSOAPI& api = run.board.api;
    const size_t socCaptures = soc ? SocCaptures(run) : 0;
    ASSERT_TRUE(api.CaptureAndMeasure(0, 2, 100000));
    if (soc) {
        EXPECT_EQ(SocCaptures(run) - socCaptures, 8u);
    } else {
        EXPECT_EQ(run.board.BlockRequests(), 8 * kBlocksPerCapture);
    }
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());

    PlaybackRun playback(NrzGenerator(0));
    ASSERT_TRUE(playback.api.CaptureAndMeasure(0, 2, 100000));
    const QXDSOAPI::MeasurementResults& b = api.results;
    const QXDSOAPI::MeasurementResults& p = playback.api.results;
    for (auto field : {&QXDSOAPI::MeasurementResults::zeroLevel, &QXDSOAPI::MeasurementResults::oneLevel,
                       &QXDSOAPI::MeasurementResults::top, &QXDSOAPI::MeasurementResults::base,
                       &QXDSOAPI::MeasurementResults::eyeAmplitude, &QXDSOAPI::MeasurementResults::eyeHeight,
                       &QXDSOAPI::MeasurementResults::crossingY}) {
        ASSERT_TRUE(std::isfinite(b.*field));
        EXPECT_NEAR(b.*field, p.*field, 0.01 * std::fabs(p.*field));
    }
}

TEST_P(QXDSOAPICaptureMeasureBoard, UnlockedClockMeasuresNothingButReports) {
    const bool soc = GetParam();
    ScopedVirtualTime time;
    BoardRun run(soc, NrzGenerator(soc ? 0 : 2));
    run.board.Board().SetRegister(kLockWord, 0);
    QXDSOAPI& api = run.board.api;
    ASSERT_TRUE(api.CaptureAndMeasure(0, 2));
    EXPECT_EQ(api.results.eyeHeight, QXDSOAPI::kNotMeasured);
    EXPECT_EQ(api.results.top, QXDSOAPI::kNotMeasured);
    EXPECT_FALSE(api.samplingLock);
    EXPECT_EQ(api.histories[QXDSOAPI::H_TopMeasurement].size(), 2u);  // the statistics still ran
    EXPECT_EQ(Count(ReadAll(api.currentFilePath), "Aquisition = "), 2u);
}

TEST_P(QXDSOAPICaptureMeasureBoard, ClosedConnectionInTheLastIterationFailsTheRun) {
    const bool soc = GetParam();
    ScopedVirtualTime time;
    size_t oneIteration = 0;
    {
        BoardRun run(soc, NrzGenerator(soc ? 0 : 2));
        const size_t before = run.board.sim.board->Server().RepliesSent();
        ASSERT_TRUE(run.board.api.CaptureAndMeasure(0, 1));
        oneIteration = run.board.sim.board->Server().RepliesSent() - before;
    }
    BoardRun run(soc, NrzGenerator(soc ? 0 : 2));
    run.board.Board().InjectFault(testsupport::Fault::Close(), oneIteration + 1);
    EXPECT_FALSE(run.board.api.CaptureAndMeasure(0, 2));
    EXPECT_EQ(run.board.api.histories[QXDSOAPI::H_TopMeasurement].size(), 1u);  // the first iteration measured
    EXPECT_TRUE(std::isfinite(run.board.api.histories[QXDSOAPI::H_TopMeasurement][0]));
    EXPECT_FALSE(run.board.api.samplingLock);
}

INSTANTIATE_TEST_SUITE_P(Boards, QXDSOAPICaptureMeasureBoard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Soc" : "Legacy"; });

// ---- capturing S21 forms ----------------------------------------------------------------

constexpr int kFourChannelBoard = 7304;
// Fine period of the S21 lanes: 512 points per UI.
constexpr int kFinePerUi = 512;
// The FIR of the filtered lane: taps a quarter UI apart.
const std::vector<double> kTaps = {0.6, 0.3, 0.1};
constexpr int kTapSpacing = kFinePerUi / 4;

// The PRBS7 NRZ period of 0.1 / 0.5 V with edges over 0.3 UI on the fine grid.
std::vector<double> FinePeriod() {
    testsupport::WaveformOptions o;
    o.samplesPerUi = kFinePerUi;
    o.symbolRateGBd = kRate;
    o.edgeFraction = 0.3;
    o.levels = {0.1, 0.5};
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o).volts;
}

// Lane 0 serves the pattern, the other lanes the pattern through kTaps.
PatternGenerator FilteredLanes() {
    PatternGenerator g = NrzGenerator(2);
    const std::vector<double> plain = FinePeriod();
    std::vector<double> filtered(plain.size(), 0.0);
    for (size_t i = 0; i < plain.size(); ++i) {
        for (size_t j = 0; j < kTaps.size(); ++j) {
            filtered[i] += kTaps[j] * plain[(i + plain.size() - j * kTapSpacing) % plain.size()];
        }
    }
    g.periods = {testsupport::PeriodCodes(plain, kGainA, kOffsetB), testsupport::PeriodCodes(filtered, kGainA, kOffsetB)};
    return g;
}

// |H(f)| of kTaps in dB.
double FilterDb(double hz) {
    const double tau = kTapSpacing / (kFinePerUi * kRate * 1e9);
    std::complex<double> h = 0.0;
    for (size_t j = 0; j < kTaps.size(); ++j) h += kTaps[j] * std::polar(1.0, -2.0 * M_PI * hz * tau * j);
    return 20.0 * std::log10(std::abs(h));
}

TEST(QXDSOAPICaptureMeasure, CapturedS21OfAKnownFilter) {
    ScopedVirtualTime time;
    BoardRun run(false, FilteredLanes(), kFourChannelBoard);
    QXDSOAPI& api = run.board.api;
    std::vector<double> references[ConnectionManager::kMaxChannels];
    ASSERT_EQ(api.SetSparameterReference(references, false, 1, AVERAGING_BOARD), static_cast<int>(kSamples));
    ASSERT_EQ(references[0].size(), 2 * kSamples);

    double* given[ConnectionManager::kMaxChannels] = {};
    given[1] = references[0].data();
    std::vector<double> frequencies;
    std::vector<std::complex<double>> s21[ConnectionManager::kMaxChannels];
    const int points = api.CalculateSParameters({1}, given, static_cast<int>(kSamples), 0, 0, frequencies, s21, false, 1,
                                                AVERAGING_BOARD);
    ASSERT_GT(points, 20);
    ASSERT_EQ(s21[1].size(), frequencies.size());
    for (size_t k = 0; k < frequencies.size(); ++k) {
        ASSERT_GT(frequencies[k], 0.0);
        ASSERT_LT(frequencies[k], 0.8 * kRate * 1e9);
        EXPECT_NEAR(20.0 * std::log10(std::abs(s21[1][k])), FilterDb(frequencies[k]), 0.1) << frequencies[k];
    }

    // The same division on the host's records of that capture.
    const std::vector<double>& record = api.channelRecords[1];
    std::map<double, std::complex<double>> host;
    api.CalculateS21(host, std::vector<double>(record.begin(), record.begin() + kSamples),
                     std::vector<double>(references[0].begin(), references[0].begin() + kSamples), -1.0, 0, 0);
    ASSERT_EQ(host.size(), frequencies.size());
    size_t k = 0;
    for (const auto& point : host) {
        EXPECT_EQ(point.first, frequencies[k]);
        EXPECT_NEAR(std::abs(point.second), std::abs(s21[1][k]), 1e-12);
        ++k;
    }
}

TEST(QXDSOAPICaptureMeasure, CapturedS21FormsRefusePlayback) {
    ScopedVirtualTime time;
    const int descriptors = testsupport::OpenDescriptors();
    PlaybackRun run(NrzGenerator(0));
    std::vector<double> references[ConnectionManager::kMaxChannels];
    EXPECT_EQ(run.api.SetSparameterReference(references, false, 1, AVERAGING_BOARD), 0);
    EXPECT_TRUE(references[0].empty());
    double* given[ConnectionManager::kMaxChannels] = {};
    std::vector<double> frequencies = {1.0};
    std::vector<std::complex<double>> s21[ConnectionManager::kMaxChannels];
    EXPECT_EQ(run.api.CalculateSParameters({0}, given, static_cast<int>(kSamples), 0, 0, frequencies, s21, false, 1,
                                           AVERAGING_BOARD),
              0);
    EXPECT_EQ(run.api.CalculateSParameters({0}, 30.0, 0, 0, frequencies, s21, false, 1, AVERAGING_BOARD), 0);
    EXPECT_TRUE(frequencies.empty());
    EXPECT_EQ(testsupport::OpenDescriptors(), descriptors);
}

}  // namespace
