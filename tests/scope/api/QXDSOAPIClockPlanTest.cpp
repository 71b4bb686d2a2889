// Sampling-clock planning against the simulated legacy scope board
// (127.0.0.10:6653): clock mode 0, Si5326 clock-plan files (replayed,
// computed, refused), the Si534x divisor search and the clock setters.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "clock/SI5346_API.h"
#include "signal/WaitClock.h"
#include "support/ManagedScopeBoard.h"
#include "support/TempFolder.h"

using testsupport::ChipWrite;
using testsupport::LegacyRegisterWords;
using testsupport::RegisterWrite;
using testsupport::ScopeBoardUnderTest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// 45 distinct pairs of a plan file.
std::vector<std::pair<int, int>> PlanPairs() {
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < 45; ++i) p.push_back({i < 40 ? i : 128 + i, (7 * i + 3) % 256});
    return p;
}

std::string PlanText(const std::string& first, size_t pairs) {
    std::string text = first + "\n";
    const auto p = PlanPairs();
    for (size_t i = 0; i < pairs; ++i) text += std::to_string(p[i].first) + "," + std::to_string(p[i].second) + "\n";
    return text;
}

class ClockPlan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Board().Listening()) << Board().Error();
        api.configurationBase = folder.Path() + "/";
        mkdir((folder / "ClkConfig").c_str(), 0755);
    }
    // Raw id below 10000: extended-read flag set (Si534x); above with
    // register 31 not 2: an Si5326 board.
    void Identity(uint16_t rawId, uint16_t register31) {
        Board().SetRegisters({{20, rawId}, {31, register31}});
        ASSERT_TRUE(api.Connect(testsupport::LegacyScopeRecord()));
        Board().ClearReceived();
        Board().ClearWrites();
    }
    // The plan of the settings after construction: 16384 samples.
    static constexpr const char* kPlan = "ClkConfig/10.3125-156.25-127-32-16384";
    std::string PlanFile() const { return folder / kPlan; }
    testsupport::BoardSimBase& Board() { return *sim.board; }
    void ExpectDisconnected() {
        unsigned short v = 0;
        EXPECT_FALSE(api.BoardRegisterAccess(0, 0, 20, &v));
    }
    ScopeBoardUnderTest sim{false};
    testsupport::TempFolder folder;
    QXDSOAPI api;
    ScopedVirtualTime time;
};

}  // namespace

TEST_F(ClockPlan, ClockModeZeroWritesTwoChipRegistersOnly) {
    Identity(0x4901, 0);
    api.configuration.clockMode = static_cast<E_CLOCK_MODE>(0);
    api.samplingFrequency = 61.5;
    const auto before = time.Slept();
    api.configureSI();
    EXPECT_TRUE(api.samplingFrequencyValid);
    EXPECT_EQ(api.samplingFrequency, 61.5);
    const std::vector<RegisterWrite> w = Board().Writes();
    const uint16_t expected[][2] = {{262, 0}, {263, 0x16}, {262, 1}, {263, 0xE4}};
    ASSERT_EQ(w.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i].word, expected[i][0]);
        EXPECT_EQ(w[i].value, expected[i][1]);
    }
    // Nothing else went over the wire: four register commands.
    EXPECT_EQ(Board().Received().size(), 4u * 256u);
    EXPECT_EQ(time.Slept() - before, std::chrono::milliseconds(800));
    ExpectDisconnected();
}

TEST_F(ClockPlan, Si5326PlanFileIsReplayedInFileOrder) {
    Identity(0x4901, 0);
    folder.WriteFile(kPlan, PlanText("70.125", 45));
    api.recordLength = 1234;
    api.configureSI();
    EXPECT_TRUE(api.samplingFrequencyValid);
    EXPECT_EQ(api.samplingFrequency, 70.125);
    EXPECT_EQ(api.recordLength, 16384);  // the length the plan was made for
    const std::vector<ChipWrite> w = Board().ChipWrites();
    const auto pairs = PlanPairs();
    ASSERT_EQ(w.size(), 45u);
    for (size_t i = 0; i < 45; ++i) {
        EXPECT_EQ(w[i].addressWord, 262);
        EXPECT_EQ(w[i].reg, pairs[i].first);
        EXPECT_EQ(w[i].value, pairs[i].second);
    }
    EXPECT_EQ(api.clockDivider, 2);
    ExpectDisconnected();
}

TEST_F(ClockPlan, Si5326PlanIsComputedAndKeptWhenTheFileIsUnusable) {
    // Too few pairs, an Fs that is no usable frequency, line 1 alone, a pair
    // without its comma.
    const std::vector<std::string> unusable = {PlanText("70.125", 44), PlanText("nan", 45), PlanText("-1", 45),
                                               "70.125\n", "70.125\n1\n" + PlanText("0", 44).substr(2)};
    Identity(0x4901, 0);
    for (const std::string& text : unusable) {
        SCOPED_TRACE(text.substr(0, 12));
        folder.WriteFile(kPlan, text);
        Board().ClearWrites();
        api.samplingFrequency = 1.0;
        api.configureSI();
        ASSERT_TRUE(api.samplingFrequencyValid);
        EXPECT_EQ(api.recordLength, 16384);
        const double fs = api.samplingFrequency;
        EXPECT_GT(fs, 1.0);
        // The file now holds the computed plan: Fs at precision 15, 45 pairs as written.
        std::ostringstream expected;
        expected.imbue(std::locale::classic());
        expected.precision(15);
        expected << fs << "\n";
        const std::vector<ChipWrite> w = Board().ChipWrites();
        ASSERT_EQ(w.size(), 45u);
        for (const ChipWrite& c : w) expected << c.reg << "," << c.value << "\n";
        EXPECT_EQ(ReadAll(PlanFile()), expected.str());
        EXPECT_FALSE(Exists(PlanFile() + ".tmp"));
        for (int i = 0; i < 45; ++i) {
            EXPECT_EQ(api.si5326Addresses[i], w[i].reg);
            EXPECT_EQ(api.si5326Values[i], w[i].value);
        }
    }
}

TEST_F(ClockPlan, Si5326PlansAreKeptPerPlannedRecordLength) {
    Identity(0x4901, 0);
    // A plan under the name without the record length is not replayed.
    folder.WriteFile("ClkConfig/10.3125-156.25-127-32", PlanText("70.125", 45));
    // QAM plans a quarter of the record, then NRZ the whole record: each
    // under its own name.
    const struct {
        E_SIGNAL_CODING coding;
        int length;
    } codings[] = {{QAM4, 4096}, {NRZ, 16384}};
    double planned[2] = {};
    for (int k = 0; k < 2; ++k) {
        api.configuration.signalCoding = codings[k].coding;
        api.configureSI();
        ASSERT_TRUE(api.samplingFrequencyValid);
        EXPECT_EQ(api.recordLength, codings[k].length);
        EXPECT_NE(api.samplingFrequency, 70.125);
        EXPECT_TRUE(Exists(folder / ("ClkConfig/10.3125-156.25-127-32-" + std::to_string(codings[k].length))));
        planned[k] = api.samplingFrequency;
    }
    // The NRZ plan is the one a fresh planning for NRZ gives.
    QXDSOAPI fresh;
    testsupport::TempFolder other;
    fresh.configurationBase = other.Path() + "/";
    mkdir((other / "ClkConfig").c_str(), 0755);
    fresh.UpdateConnectionParams(testsupport::LegacyScopeRecord());
    ASSERT_TRUE(fresh.Connect(testsupport::LegacyScopeRecord()));
    fresh.configureSI();
    EXPECT_EQ(fresh.samplingFrequency, planned[1]);
    // Replays: each coding gets its own plan back (kept with 15 digits).
    for (int k : {0, 1}) {
        api.configuration.signalCoding = codings[k].coding;
        api.samplingFrequency = 1.0;
        api.configureSI();
        EXPECT_NEAR(api.samplingFrequency, planned[k], 1e-12) << k;
        EXPECT_EQ(api.recordLength, codings[k].length);
    }
}

TEST_F(ClockPlan, PlannerFailureWritesNothingAndLeavesTheFlagFalse) {
    Identity(0x4901, 0);
    api.configuration.dataRate = 0.1;  // below the clock: the planner refuses
    api.samplingFrequencyValid = true;
    api.configureSI();
    EXPECT_FALSE(api.samplingFrequencyValid);
    EXPECT_TRUE(Board().Writes().empty());
    EXPECT_FALSE(Exists(folder / "ClkConfig/0.1-156.25-127-32-16384"));
    ExpectDisconnected();
}

TEST_F(ClockPlan, NoBoardLeavesTheFlagFalse) {
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    std::strcpy(p.address, "127.0.0.254");
    api.UpdateConnectionParams(p);
    api.samplingFrequencyValid = true;
    api.configureSI();
    EXPECT_FALSE(api.samplingFrequencyValid);
    EXPECT_EQ(time.Slept(), std::chrono::milliseconds(0));
}

TEST_F(ClockPlan, Si534xSearchKeepsTheRecordLengthAndIgnoresPlanFiles) {
    Identity(7318, 2);
    folder.WriteFile("ClkConfig/10.3125-156.25-127-32-16384-SI5346", PlanText("70.125", 45));
    folder.WriteFile(kPlan, PlanText("70.125", 45));
    api.configureSI();
    ASSERT_TRUE(api.samplingFrequencyValid);
    EXPECT_EQ(api.recordLength, 16384);

    // The candidates: the first ten k from ceil(n / Fmax / Tp) that share no
    // factor with n = 2^14 (the odd ones), each frequency rounded to 1e-10.
    const double Fmax = std::min(api.GetMaxFreqRange(7318), 100.0);
    const double Tp = 127 / (1000 * 10.3125);
    const long long lo = static_cast<long long>(std::ceil(16384 / Fmax / Tp));
    std::vector<double> candidates;
    for (long long k = lo; candidates.size() < 10; ++k) {
        if (k % 2 == 1) candidates.push_back(std::round(16384 / (k * Tp) * 1e10) / 1e10);
    }
    // The Si5346 was asked for one of them: its list and achieved frequency
    // are those of a calculator asked for that candidate.
    const std::vector<RegisterWrite> w = Board().Writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].word, (1 << 11) | 259);
    EXPECT_EQ(w[0].value, 10312);
    const std::vector<ChipWrite> chip = Board().ChipWrites();
    bool matched = false;
    for (double fs : candidates) {
        double finA = 50, foutA = 250, finB = 156.25, foutB = fs;
        QXDSO::SI5346_API reference;
        reference.CalculateOutput(&finA, &foutA, &finB, &foutB, SI5436_MODE_1, api.connectionManager.Register30Marker(),
                                  7318, 0, SI_RESET_BOTH_PLLS);
        if (foutB != api.samplingFrequency || reference.AddressList.size() != chip.size()) continue;
        bool same = true;
        for (size_t i = 0; i < chip.size(); ++i) {
            same = same && chip[i].reg == reference.AddressList[i] && chip[i].value == reference.ValueList[i];
        }
        matched = matched || same;
    }
    EXPECT_TRUE(matched) << api.samplingFrequency;
    ExpectDisconnected();
}

TEST_F(ClockPlan, ClockDividerAndDerivedClocks) {
    Identity(7318, 2);
    const struct {
        double clock;
        int divider;
    } dividers[] = {{400.0, 2}, {400.000001, 4}, {156.25, 2}};
    for (const auto& c : dividers) {
        api.clockFrequency = c.clock;
        api.configureSI();
        EXPECT_EQ(api.clockDivider, c.divider) << c.clock;
    }
    const struct {
        uint16_t board;
        int mode;
        double rate;
        double clock;
    } clocks[] = {{7302, 3, 20.0, 20000.0 / 165}, {7302, 3, 10.0, 10000.0 / 66}, {7304, 3, 12.5, 12500.0 / 64},
                  {7304, 2, 25.0, 25000.0 / 64},  {7304, 4, 25.0, 25000.0 / 64}, {7318, 1, 25.0, 156.25}};
    for (const auto& c : clocks) {
        SCOPED_TRACE(testing::Message() << c.board << " mode " << c.mode);
        Identity(c.board, 2);
        api.clockFrequency = 156.25;
        api.configuration.clockMode = static_cast<E_CLOCK_MODE>(c.mode);
        api.configuration.dataRate = c.rate;
        api.configureSI();
        EXPECT_TRUE(api.samplingFrequencyValid);
        // The clock the plan derived (each differs from the 156.25 held
        // before, mode 1 keeps it) goes to the Si5346 as its second input.
        // These boards' calculator keeps the input it is handed (board 7318
        // puts 156.25 in its place in modes 0 and 2), so the clock after the
        // planning is the value the calculator was handed.
        double finA = 50, foutA = 250, finB = c.clock, foutB = api.samplingFrequency;
        QXDSO::SI5346_API reference;
        reference.CalculateOutput(&finA, &foutA, &finB, &foutB, ConnectionManager::GetSi5436Mode(
                                      static_cast<E_CLOCK_MODE>(c.mode)), api.connectionManager.Register30Marker(),
                                  c.board, 0, SI_RESET_BOTH_PLLS);
        ASSERT_EQ(finB, c.clock);
        EXPECT_DOUBLE_EQ(api.clockFrequency, c.clock);
    }
}

TEST(QXDSOAPIClockSetters, CeilingSamplingFrequencyAndOffset) {
    QXDSOAPI api;
    const struct {
        double ceiling;
        bool accepted;
    } ceilings[] = {{80.0, true}, {50.0, false}, {0.0, false}, {-5.0, false}, {std::nan(""), false},
                    {INFINITY, false}, {50.5, true}};
    double stored = api.configuration.samplingFrequencyCeiling;
    for (const auto& c : ceilings) {
        EXPECT_EQ(api.ConfigureFsMaxRange(c.ceiling), c.accepted) << c.ceiling;
        if (c.accepted) stored = c.ceiling;
        EXPECT_EQ(api.configuration.samplingFrequencyCeiling, stored);
    }
    api.SetSamplingFrequency(75.5);
    EXPECT_EQ(api.samplingFrequency, 75.5);
    api.SetSamplingFrequency(std::nan(""));
    api.MatchSamplingAsOtherChannels(-1);
    EXPECT_EQ(api.samplingFrequency, 75.5);
    api.MatchSamplingAsOtherChannels(80.25);
    EXPECT_EQ(api.samplingFrequency, 80.25);
    api.SetCompensationOffset(3.5);
    EXPECT_EQ(api.configuration.compensationOffset, 3.5);
    EXPECT_EQ(api.connectionManager.attenuation, 3.5);
    EXPECT_TRUE(api.ConfigurePLL(true));
    EXPECT_TRUE(api.configuration.tiPll);
    EXPECT_TRUE(api.ConfigureWidePLL_Bandwidth(BW_3));
    EXPECT_EQ(api.configuration.widePllBandwidth, BW_3);
    EXPECT_TRUE(api.SetCaptureOptions({true, false}));
    EXPECT_TRUE(api.captureOptions.captureFlag3);
}

TEST_F(ClockPlan, SilabIndexWaitsAfterTheSelection) {
    Identity(7318, 2);
    const auto before = time.Slept();
    EXPECT_TRUE(api.SetSilabIndex(2));
    EXPECT_EQ(time.Slept() - before, std::chrono::milliseconds(300));
    const std::vector<RegisterWrite> w = Board().Writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].word, (2 << 11) | 257);
    EXPECT_EQ(w[0].value, 0);
    Board().SetRegister(257, 0xFFFF);
    EXPECT_EQ(api.GetSilabIndex(), 65535);
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    std::strcpy(p.address, "127.0.0.254");
    api.UpdateConnectionParams(p);
    EXPECT_EQ(api.GetSilabIndex(), -1);
}
