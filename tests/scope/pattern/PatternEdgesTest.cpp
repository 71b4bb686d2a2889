#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

namespace {

constexpr int kSpb = 16;
constexpr double kRate = 10.0;  // GBd: one UI is 100 ps
constexpr double kTop = 0.5;
constexpr double kBase = -0.5;

// Isolated ones and zeros, runs, and a falling boundary from the last symbol
// back to the first.
const std::string kSymbols = "0010110111000101";

// The engine holds a hand-built period (no filter): linear edges over 0.5 UI
// centred on the boundaries, 16 samples per UI.
_PatternMainPoints BuildPeriod(PatternMeasurements& engine, const std::string& symbols, double edgeUi = 0.5)
{
    testsupport::PatternCaptureOptions options;
    options.sampleCount = symbols.size() * kSpb;
    options.levels = {kBase, kTop};
    options.edgeUi = edgeUi;
    const testsupport::PatternCapture period = testsupport::MakePatternCapture(symbols, options);
    engine.samplesPerBit = kSpb;
    engine.patternLength = static_cast<int>(symbols.size());
    engine.symbolRate = kRate;
    engine.crossingLevel = 0.0;
    engine.symbols = symbols;
    engine.symbolWidth = 1.0 / symbols.size();
    engine.waveform.clear();
    for (size_t k = 0; k < period.x.size(); ++k) engine.waveform.push_back({period.x[k], period.y[k]});
    return engine.GetPatternMainPoints();
}

void Locate(PatternMeasurements& engine, _PatternMainPoints& record)
{
    engine.LocateRiseAndFall(&record, kTop, kBase, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                             &record.highThresholdTimes);
}

}  // namespace

TEST(PatternEdges, EveryBoundaryHasItsThresholdTimes)
{
    PatternMeasurements engine;
    _PatternMainPoints record = BuildPeriod(engine, kSymbols);
    Locate(engine, record);
    const std::vector<double> mid = PatternMeasurements::ConvertStringToList(record.crossingTimes, ',');
    const std::vector<double> low = PatternMeasurements::ConvertStringToList(record.lowThresholdTimes, ',');
    const std::vector<double> high = PatternMeasurements::ConvertStringToList(record.highThresholdTimes, ',');
    const size_t count = kSymbols.size();
    ASSERT_EQ(mid.size(), count);
    ASSERT_EQ(low.size(), count);
    ASSERT_EQ(high.size(), count);
    const double uiOfPeriod = 1.0 / count;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const char from = kSymbols[i];
        const char to = kSymbols[(i + 1) % count];
        if (from == to) {
            EXPECT_EQ(mid[i], -1.0);
            EXPECT_EQ(low[i], -1.0);
            EXPECT_EQ(high[i], -1.0);
            continue;
        }
        // The boundary after the last symbol lies at 1, not at 0.
        const double boundary = static_cast<double>(i + 1) * uiOfPeriod;
        const double early = boundary - 0.15 * uiOfPeriod;
        const double late = boundary + 0.15 * uiOfPeriod;
        EXPECT_NEAR(mid[i], boundary, 1e-5);  // six significant digits
        EXPECT_NEAR(low[i], to == '1' ? early : late, 1e-5);
        EXPECT_NEAR(high[i], to == '1' ? late : early, 1e-5);
    }
    EXPECT_GT(low.back(), 1.0);  // found after the wrap, reported past the end
    EXPECT_LT(high.back(), 1.0);
}

TEST(PatternEdges, RiseAndFallTimesOverSequences)
{
    PatternMeasurements engine;
    _PatternMainPoints record = BuildPeriod(engine, kSymbols);
    Locate(engine, record);
    const double expectedPs = 0.3 * 1000.0 / kRate;
    struct Case {
        bool rising;
        const char* sequence;
        int first;
        double ps;
    };
    const double noTransition = -static_cast<double>(kSymbols.size()) / kRate * 1000.0;
    const Case cases[] = {
        {true, "01", 1, expectedPs},   {false, "10", 2, expectedPs}, {true, "", 0, expectedPs},
        {false, "", 0, expectedPs},    {true, "010", 1, expectedPs}, {true, "000", 10, noTransition},
        {false, "0000", -1, -1.0},     {true, "1111", -1, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        int first = 99;
        double ps = 99.0;
        if (c.rising) {
            engine.GetRiseTime(c.sequence, &first, &ps, 0, static_cast<int>(kSymbols.size()), record);
        } else {
            engine.GetFallTime(c.sequence, &first, &ps, 0, static_cast<int>(kSymbols.size()), record);
        }
        EXPECT_EQ(first, c.first);
        EXPECT_NEAR(ps, c.ps, 0.02);
    }
}

TEST(PatternEdges, SequenceOverTheEndOfThePatternCountsItsWrap)
{
    // Only boundary 15 -> 0 rises ("...0" then "1..."): the occurrence of "01"
    // that starts at the last symbol is searched in the first length + 1
    // characters of the doubled string.
    PatternMeasurements engine;
    _PatternMainPoints record = BuildPeriod(engine, "1111111100000000");
    Locate(engine, record);
    int first = 0;
    double ps = 0.0;
    engine.GetRiseTime("01", &first, &ps, 0, 16, record);
    EXPECT_EQ(first, 15);
    EXPECT_NEAR(ps, 30.0, 0.02);
    engine.GetRiseTime("", &first, &ps, 0, 16, record);  // the wrap is not inside the pattern
    EXPECT_EQ(first, 0);
    EXPECT_NEAR(ps, -1600.0, 1e-9);
}

TEST(PatternEdges, DegenerateInputGivesItsMarks)
{
    PatternMeasurements engine;
    // A flat period has no crossing anywhere.
    _PatternMainPoints record = BuildPeriod(engine, "0000000000");
    Locate(engine, record);
    const std::string none = "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1";
    EXPECT_EQ(record.crossingTimes, none);
    EXPECT_EQ(record.lowThresholdTimes, none);
    EXPECT_EQ(record.highThresholdTimes, none);

    // An empty period writes -1 for every symbol of the analysis.
    record.waveform.clear();
    std::string a = "x", b = "y", c = "z";
    engine.LocateRiseAndFall(&record, kTop, kBase, 0.2, 0.8, &a, &b, &c);
    EXPECT_EQ(a, none);
    EXPECT_EQ(b, none);
    EXPECT_EQ(c, none);
    engine.LocateRiseAndFall(nullptr, kTop, kBase, 0.2, 0.8, &a, nullptr, nullptr);
    EXPECT_EQ(a, none);
    // An engine before its first acquisition has no symbols.
    PatternMeasurements fresh;
    fresh.LocateRiseAndFall(&record, kTop, kBase, 0.2, 0.8, &a, &b, &c);
    EXPECT_EQ(a, "");

    // Start positions outside the doubled symbol string, and lists shorter
    // than the symbol string.
    record = BuildPeriod(engine, kSymbols);
    Locate(engine, record);
    for (int start : {-1, 33, 1 << 30}) {
        int first = 0;
        double ps = 0.0;
        engine.GetRiseTime("01", &first, &ps, start, 16, record);
        EXPECT_EQ(first, -1) << start;
        EXPECT_EQ(ps, -1.0) << start;
        engine.GetFallTime("", &first, &ps, start, 16, record);
        EXPECT_EQ(first, -1) << start;
        EXPECT_EQ(ps, -1.0) << start;
    }
    record.lowThresholdTimes = "0.1,0.2";
    record.highThresholdTimes = "0.15";
    int first = 0;
    double ps = 0.0;
    engine.GetRiseTime("01", &first, &ps, 0, 16, record);
    EXPECT_EQ(first, 1);
    EXPECT_NEAR(ps, -1600.0, 1e-9);  // no list entry reaches a rising boundary
    engine.GetRiseTime("01", &first, &ps, 0, 16, _PatternMainPoints());
    EXPECT_EQ(first, -1);
    EXPECT_EQ(ps, -1.0);
    engine.GetRiseTime("01", nullptr, nullptr, 0, 16, record);
}

TEST(PatternEdges, EdgesThatStopShortOfTheHighThreshold)
{
    // A lone one after symbol 3 whose edges overlap and flatten its top below
    // the high threshold (0.3 V). Times in UI of the period.
    struct Case {
        const char* name;
        double edgeUi, risingDelayUi, fallingDelayUi;
        double low, mid, high;
    };
    const Case cases[] = {
        // Top at 0.25 V, above the high guard (0.2 V): the high time is the
        // sample where the waveform turns down.
        {"turns down above the guard", 1.0, -0.125, -0.375, 3.575, 3.875, 4.375},
        // Top at 0.125 V, below the guard: the fallback lowers the threshold
        // in steps of 5 % of the amplitude and takes the first crossing, of
        // 0.1 V.
        {"never reaches the guard", 1.6, 0.0, 0.0, 3.52, 4.0, 4.16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PatternCaptureOptions options;
        options.sampleCount = 16 * kSpb;
        options.levels = {kBase, kTop};
        options.edgeUi = c.edgeUi;
        options.risingDelayUi = c.risingDelayUi;
        options.fallingDelayUi = c.fallingDelayUi;
        const testsupport::PatternCapture period = testsupport::MakePatternCapture("0000100000000000", options);
        PatternMeasurements engine;
        BuildPeriod(engine, "0000100000000000");
        for (size_t k = 0; k < period.y.size(); ++k) engine.waveform[k].y = period.y[k];
        _PatternMainPoints record = engine.GetPatternMainPoints();
        Locate(engine, record);
        const std::vector<double> mid = PatternMeasurements::ConvertStringToList(record.crossingTimes, ',');
        const std::vector<double> low = PatternMeasurements::ConvertStringToList(record.lowThresholdTimes, ',');
        const std::vector<double> high = PatternMeasurements::ConvertStringToList(record.highThresholdTimes, ',');
        ASSERT_EQ(high.size(), 16u);
        EXPECT_NEAR(low[3] * 16, c.low, 1e-4);
        EXPECT_NEAR(mid[3] * 16, c.mid, 1e-4);
        EXPECT_NEAR(high[3] * 16, c.high, 1e-4);
    }
}

TEST(PatternEdges, EdgesOfARebuiltCaptureFollowTheirDelays)
{
    // A PRBS7 capture whose rising edges come 0.1 UI late and falling edges
    // 0.05 UI early, edges over 0.4 UI: after the rebuild (80 GHz filter at
    // 10 GBd) every crossing sits at its delayed boundary, and the 20-80 %
    // times are those of the linear edge, 0.6 x 0.4 UI = 24 ps.
    const std::string prbs7 = testsupport::PrbsSymbolText(7);
    testsupport::PatternCaptureOptions options;
    options.edgeUi = 0.4;
    options.risingDelayUi = 0.1;
    options.fallingDelayUi = -0.05;
    testsupport::PatternCapture capture = testsupport::MakePatternCapture(prbs7, options);
    PatternMeasurements engine;
    engine.InitializeData(capture.x, capture.y, 16384, 0.0, 127, kRate, 0.25, -0.25, 0.25, -0.25, 0.0, 0.2, 0.8, NRZ,
                          0.0, 0.0);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    ASSERT_EQ(engine.symbols, prbs7);  // the capture starts at symbol 0
    _PatternMainPoints record = engine.GetPatternMainPoints();
    engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                             &record.highThresholdTimes);
    const std::vector<double> mid = PatternMeasurements::ConvertStringToList(record.crossingTimes, ',');
    ASSERT_EQ(mid.size(), 127u);
    int edges = 0;
    for (size_t i = 0; i < 127; ++i) {
        const char to = prbs7[(i + 1) % 127];
        if (prbs7[i] == to) {
            EXPECT_EQ(mid[i], -1.0) << i;
            continue;
        }
        ++edges;
        const double delay = to == '1' ? 0.1 : -0.05;
        EXPECT_NEAR(mid[i] * 127, static_cast<double>(i + 1) + delay, 0.01) << i;
    }
    EXPECT_EQ(edges, 64);
    int first = 0;
    double rise = 0.0, fall = 0.0;
    engine.GetRiseTime("01", &first, &rise, 0, 127, record);
    engine.GetFallTime("10", &first, &fall, 0, 127, record);
    EXPECT_NEAR(rise, 24.0, 1.0);
    EXPECT_NEAR(fall, 24.0, 1.0);
}
