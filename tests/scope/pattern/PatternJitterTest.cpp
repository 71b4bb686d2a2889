#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

using testsupport::MakePatternCapture;
using testsupport::PatternCapture;
using testsupport::PatternCaptureOptions;

namespace {

constexpr double kRate = 10.3125;        // GBd
constexpr double kUiPs = 1000.0 / kRate;  // 96.97 ps
constexpr double kTop = 0.25;
constexpr double kBase = -0.25;

// The twelve outputs of the decomposition, in their order.
struct Decomposition {
    double dj = 0, rj = 0, rjMinIntrinsic = 0, edgeWidth = 0, rjPp = 0, tj = 0, j2 = 0, j4 = 0, j9 = 0, pjPp = 0,
           pj = 0, rjPj = 0;
};

struct Settings {
    double measuredRjFs = 1000.0;
    double intrinsicFs = 250.0;
    double ber = 1e-12;
    double djScale = 1.0;
    double rjScale = 1.0;
};

// A PRBS7 capture at 10.3125 GBd, levels ±0.25 V, linear edges over half a UI.
PatternCaptureOptions Prbs7Options()
{
    PatternCaptureOptions o;
    o.sampleCount = 65536;
    o.levels = {kBase, kTop};
    o.edgeUi = 0.5;
    return o;
}

// The engine holds the capture (which must outlive it), rebuilt and decoded;
// the returned period record carries its located edges.
_PatternMainPoints Analyse(PatternMeasurements& engine, PatternCapture& capture)
{
    engine.InitializeData(capture.x, capture.y, static_cast<int>(capture.x.size()), 0.0,
                          static_cast<int>(capture.symbols.size()), kRate, kTop, kBase, 0.24, -0.24, 0.0, 0.2, 0.8,
                          NRZ, 0.0, 0.0);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    _PatternMainPoints record = engine.GetPatternMainPoints();
    engine.LocateRiseAndFall(&record, kTop, kBase, 0.2, 0.8, &record.crossingTimes, &record.lowThresholdTimes,
                             &record.highThresholdTimes);
    return record;
}

Decomposition Decompose(PatternMeasurements& engine, const _PatternMainPoints& record, const Settings& s = {})
{
    Decomposition d;
    engine.GetJitterDecomposition(s.measuredRjFs, _MatrixMainPoints(), record, s.intrinsicFs, s.ber, s.djScale,
                                  s.rjScale, 0.0, &d.dj, &d.rj, &d.rjMinIntrinsic, &d.edgeWidth, &d.rjPp, &d.tj,
                                  &d.j2, &d.j4, &d.j9, &d.pjPp, &d.pj, &d.rjPj);
    return d;
}

}  // namespace

TEST(PatternJitter, GaussianEdgeJitterGivesItsRms)
{
    PatternCaptureOptions o = Prbs7Options();
    o.jitterSigmaUi = 1.0 / kUiPs;  // 1 ps rms
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7), o);
    PatternMeasurements engine;
    const _PatternMainPoints record = Analyse(engine, capture);
    const Decomposition d = Decompose(engine, record);
    EXPECT_NEAR(d.rjPj, 1.0, 0.05);
    // Random jitter alone spreads the edge times far less than it spreads the samples.
    EXPECT_LT(d.dj, 1.0);
    EXPECT_GT(d.edgeWidth, 4.0);
    EXPECT_LT(d.edgeWidth, 12.0);
    EXPECT_LE(d.pj, d.rjPj);
    EXPECT_DOUBLE_EQ(d.pjPp, d.pj * 2.8284271247461903);
}

TEST(PatternJitter, LateRisingEdgesAreDeterministicJitter)
{
    PatternCaptureOptions o = Prbs7Options();
    o.risingDelayUi = 3.0 / kUiPs;  // every rising edge 3 ps late
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7), o);
    PatternMeasurements engine;
    const _PatternMainPoints record = Analyse(engine, capture);
    Decomposition d = Decompose(engine, record);
    EXPECT_NEAR(d.dj, 3.0, 0.1);
    EXPECT_LT(d.edgeWidth, 0.1);  // no random jitter: the samples lie on their edges
    EXPECT_LT(d.rjPj, 0.05);

    // The DJ scale factor multiplies the spread.
    Settings scaled;
    scaled.djScale = 2.0;
    const Decomposition twice = Decompose(engine, record, scaled);
    EXPECT_DOUBLE_EQ(twice.dj, 2.0 * d.dj);

    // A wider time window (from a large jitter peak-to-peak) takes the same
    // qualifying samples here, so nothing moves.
    double spread = 0, rj = 0, pp = 0, nan = 0, pjPp = 0, pj = 0, rms = 0;
    engine.CalculateJitterComponents(_MatrixMainPoints(), record, 20.0, &spread, &rj, &pp, &nan, &pjPp, &pj, &rms);
    EXPECT_DOUBLE_EQ(spread, d.dj);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PatternJitter, RandomJitterAndTotalsFromTheMeasuredRj)
{
    PatternCaptureOptions o = Prbs7Options();
    o.risingDelayUi = 3.0 / kUiPs;
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7), o);
    PatternMeasurements engine;
    const _PatternMainPoints record = Analyse(engine, capture);
    const double spread = Decompose(engine, record).dj;
    ASSERT_GT(spread, 1.0);

    struct Case {
        const char* name;
        double measuredFs, rjScale, intrinsicFs, ber;
        double rjFs, minIntrinsicFs, k;
    };
    const Case cases[] = {
        // 1000 fs against 250 fs intrinsic: sqrt(1000² - 250²).
        {"intrinsic removed", 1000.0, 1.0, 250.0, 1e-12, 1000.0, 968.24583, 14.069},
        {"scaled first", 500.0, 2.0, 250.0, 1e-3, 1000.0, 968.24583, 6.18},
        {"not above the intrinsic: unchanged", 200.0, 1.0, 250.0, 1e-12, 200.0, 200.0, 14.069},
        {"equal to the intrinsic: unchanged", 250.0, 1.0, 250.0, 1e-6, 250.0, 250.0, 9.507},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.measuredRjFs = c.measuredFs;
        s.rjScale = c.rjScale;
        s.intrinsicFs = c.intrinsicFs;
        s.ber = c.ber;
        s.djScale = 10.0 / spread;  // DJ of 10 ps
        const Decomposition d = Decompose(engine, record, s);
        EXPECT_NEAR(d.dj, 10.0, 1e-12);
        EXPECT_DOUBLE_EQ(d.rj, c.rjFs);
        EXPECT_NEAR(d.rjMinIntrinsic, c.minIntrinsicFs, 1e-5);
        EXPECT_DOUBLE_EQ(d.rjPp, c.k * d.rjMinIntrinsic / 1000.0);
        EXPECT_DOUBLE_EQ(d.tj, d.rjPp + d.dj);
        EXPECT_NEAR(d.j2, 10.0 + c.minIntrinsicFs * 5.614e-3, 1e-6);
        EXPECT_NEAR(d.j4, 10.0 + c.minIntrinsicFs * 8.111e-3, 1e-6);
        EXPECT_NEAR(d.j9, 10.0 + c.minIntrinsicFs * 12.438e-3, 1e-6);
        if (c.minIntrinsicFs > 900.0) {
            EXPECT_NEAR(d.j2, 15.436, 5e-4);
            EXPECT_NEAR(d.j4, 17.853, 5e-4);
            EXPECT_NEAR(d.j9, 22.043, 5e-4);
        }
    }
}

TEST(PatternJitter, NoUsableEdgeGivesItsMarks)
{
    PatternCaptureOptions o = Prbs7Options();
    o.sampleCount = 4096;
    PatternCapture flat = MakePatternCapture(std::string(64, '0'), o);
    PatternCapture prbs = MakePatternCapture(testsupport::PrbsSymbolText(7), o);
    PatternMeasurements flatEngine;
    const _PatternMainPoints flatRecord = Analyse(flatEngine, flat);
    PatternMeasurements prbsEngine;
    const _PatternMainPoints located = Analyse(prbsEngine, prbs);
    _PatternMainPoints unlocated = prbsEngine.GetPatternMainPoints();  // lists never filled
    _PatternMainPoints oneList = located;
    oneList.lowThresholdTimes = "-1,-1";  // covers two symbols only: no edge there
    _PatternMainPoints garbage = located;
    garbage.crossingTimes = "nan,x,1e308," + located.crossingTimes;

    struct Case {
        const char* name;
        PatternMeasurements* engine;
        const _PatternMainPoints* record;
    };
    const Case cases[] = {
        {"flat period", &flatEngine, &flatRecord},
        {"lists not filled", &prbsEngine, &unlocated},
        {"a list shorter than the symbols", &prbsEngine, &oneList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.djScale = 2.0;
        const Decomposition d = Decompose(*c.engine, *c.record, s);
        EXPECT_EQ(d.dj, -400000.0);
        EXPECT_EQ(d.edgeWidth, -200000.0);
        EXPECT_TRUE(std::isnan(d.rjPj));
        EXPECT_EQ(d.pj, 0.0);
        EXPECT_EQ(d.pjPp, 0.0);
        EXPECT_EQ(d.rj, 1000.0);
        EXPECT_DOUBLE_EQ(d.tj, d.rjPp + d.dj);
        EXPECT_DOUBLE_EQ(d.j2, d.rjMinIntrinsic * 5.614e-3 + d.dj);

        double spread = 0, rj = 0, pp = 0, nan = 0, pjPp = 7, pj = 7, rms = 0;
        c.engine->CalculateJitterComponents(_MatrixMainPoints(), *c.record, 0.0, &spread, &rj, &pp, &nan, &pjPp, &pj,
                                            &rms);
        EXPECT_EQ(spread, -200000.0);
        EXPECT_EQ(pp, -200000.0);
        EXPECT_TRUE(std::isnan(rj));
        EXPECT_TRUE(std::isnan(rms));
        EXPECT_EQ(pjPp, 0.0);
        EXPECT_EQ(pj, 0.0);
    }

    // Odd list text, null outputs and an engine without records do not fault.
    Decompose(prbsEngine, garbage);
    prbsEngine.GetJitterDecomposition(1000.0, _MatrixMainPoints(), located, 250.0, 1e-12, 1.0, 1.0, 0.0, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    PatternMeasurements fresh;
    EXPECT_EQ(Decompose(fresh, located).edgeWidth, -200000.0);
}

TEST(PatternJitter, EdgeWindowsBandBoundsAndTheWrappingLastEdge)
{
    // Four symbols at 10 GBd (100 ps), levels 0 and 1 V, crossing at 0.5 V:
    // the qualifying band is [0.32, 0.68] V. Edges after symbol 0 (at 0.25),
    // symbol 1 (0.5, one qualifying sample only) and symbol 3 (at 1, over the
    // end of the period); a jitter of 20 ps widens each window by 0.05.
    PatternMeasurements engine;
    engine.patternLength = 4;
    engine.symbolRate = 10.0;
    engine.topLevel = 1.0;
    engine.baseLevel = 0.0;
    engine.lowFraction = 0.2;
    engine.highFraction = 0.8;
    engine.crossingLevel = 0.5;
    _PatternMainPoints record;
    record.crossingTimes = "0.25,0.5,-1,1";
    record.lowThresholdTimes = "0.24,0.49,-1,0.99";
    record.highThresholdTimes = "0.26,0.51,-1,1.01";
    const double bandLow = 0.2 + (0.8 - 0.2) * 0.4 * 0.5;
    auto at = [](double boundary, double ps) { return boundary + ps / 400.0; };  // 4 symbols of 100 ps

    struct Case {
        const char* name;
        double boundVolts;  // the sample 16 ps early on the first edge (2 ps off its line)
        bool boundUsed;
    };
    for (const Case& c : {Case {"on the band's bound", bandLow, true}, Case {"just outside", bandLow - 1e-6, false}}) {
        SCOPED_TRACE(c.name);
        // First edge on the line V = 0.5 + 0.01 T; the last edge's line lies
        // 4 ps later, one of its samples at the start of the period.
        const std::vector<double> x {at(0.0, 8.0),  at(0.25, -16.0), at(0.25, -10.0), at(0.25, 0.0),
                                     at(0.25, 10.0), at(0.25, 20.0),  at(0.5, 3.0),    at(1.0, -8.0)};
        const std::vector<double> y {0.54, c.boundVolts, 0.4, 0.5, 0.6, 0.9, 0.5, 0.38};
        engine.xRecord = &x;
        engine.yRecord = &y;
        double spread = 0, rj = 0, pp = 0, nan = 0, pjPp = 0, pj = 0, rms = 0;
        engine.CalculateJitterComponents(_MatrixMainPoints(), record, 20.0, &spread, &rj, &pp, &nan, &pjPp, &pj,
                                         &rms);
        if (c.boundUsed) {
            EXPECT_GT(pp, 0.5);
        } else {
            EXPECT_NEAR(spread, 4.0, 1e-9);
            EXPECT_NEAR(pp, 0.0, 1e-9);
            EXPECT_NEAR(rms, 0.0, 1e-9);
        }
    }

    // Two samples at one voltage fit no line: the edge adds nothing, rather
    // than a NaN edge time and NaN residuals.
    const std::vector<double> x {at(0.25, -5.0), at(0.25, 5.0)};
    const std::vector<double> y {0.5, 0.5};
    engine.xRecord = &x;
    engine.yRecord = &y;
    double spread = 0, rj = 0, pp = 0, nan = 0, pjPp = 0, pj = 0, rms = 0;
    engine.CalculateJitterComponents(_MatrixMainPoints(), record, 20.0, &spread, &rj, &pp, &nan, &pjPp, &pj, &rms);
    EXPECT_EQ(spread, -200000.0);
    EXPECT_EQ(pp, -200000.0);
    EXPECT_TRUE(std::isnan(rms));
}

namespace {

// Eight symbols, 10 GBd (one period 800 ps), crossings off their ideal
// boundaries (i + 1) / 8 by +1, -2, +3, +0.5 and +2 thousandths of the period.
_PatternMainPoints SequenceRecord()
{
    _PatternMainPoints r;
    r.symbols = "01010011";
    r.patternLength = 8;
    r.symbolRate = 10.0;
    r.crossingTimes = "0.126,0.248,0.378,0.5005,-1,0.752,-1,0.999";
    return r;
}

struct Deviation {
    int first = 99;
    double mean = 99, min = 99, max = 99;
};

}  // namespace

TEST(PatternJitter, DeviationsInsideSymbolSequences)
{
    struct Case {
        const char* sequence;
        int start, lastEnd;
        int first;
        double mean, min, max;  // ps
    };
    const Case cases[] = {
        // "010" at 0 and at 2, sharing symbol 2: transitions 0, 1, 2, 3.
        {"010", 0, 7, 0, 0.5, -1.6, 2.4},
        // A later start only moves the index: the walk always begins at 0.
        {"010", 1, 7, 2, 0.5, -1.6, 2.4},
        {"010", 3, 7, -1, 0.5, -1.6, 2.4},
        // The second occurrence would end on 4, beyond the last index.
        {"010", 0, 3, 0, -0.4, -1.6, 0.8},
        {"01", 0, 7, 0, 1.6, 0.8, 2.4},
        // Transition 4 -> 5 has none (0 to 0); 5 -> 6 has +2.
        {"001", 0, 7, 4, 1.6, 1.6, 1.6},
        // Absent, too short or empty: nothing found, the mean of nothing is -1 period.
        {"0000", 0, 7, -1, -800.0, 0.0, 0.0},
        {"0", 0, 7, -1, -800.0, 0.0, 0.0},
        {"", 0, 7, -1, -800.0, 0.0, 0.0},
        {"010", -5, -1, 0, -800.0, 0.0, 0.0},
    };
    PatternMeasurements engine;
    const _PatternMainPoints record = SequenceRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sequence) + " from " + std::to_string(c.start));
        Deviation d;
        engine.GetJitterBetweenSpecificBitSquence(record, c.sequence, c.start, c.lastEnd, 8, &d.first, &d.mean,
                                                  &d.min, &d.max);
        EXPECT_EQ(d.first, c.first);
        EXPECT_NEAR(d.mean, c.mean, 1e-9);
        EXPECT_NEAR(d.min, c.min, 1e-9);
        EXPECT_NEAR(d.max, c.max, 1e-9);
    }

    // A crossing list shorter than the symbols uses what it has.
    _PatternMainPoints shortList = record;
    shortList.crossingTimes = "0.126";
    Deviation d;
    engine.GetJitterBetweenSpecificBitSquence(shortList, "010", 0, 7, 8, &d.first, &d.mean, &d.min, &d.max);
    EXPECT_NEAR(d.mean, 0.8, 1e-9);
    engine.GetJitterBetweenSpecificBitSquence(shortList, "010", 0, 7, 8, nullptr, nullptr, nullptr, nullptr);
}

TEST(PatternJitter, IsiAndDdjFromTwoSequences)
{
    PatternMeasurements engine;
    _PatternMainPoints record = SequenceRecord();
    int first = 99;
    double peakToPeak = 0, meanDifference = 0;
    // "01": +1, +3, +2 (mean 2); "10": -2, +0.5 (mean -0.75), thousandths of 800 ps.
    engine.GetJitterISIAndDJ(record, "ignored", 0, 7, 8, &first, &peakToPeak, &meanDifference);
    EXPECT_EQ(first, 1);  // of "10"
    EXPECT_NEAR(meanDifference, 2.2, 1e-9);
    EXPECT_NEAR(peakToPeak, 4.0, 1e-9);
    EXPECT_NEAR(engine.firstSequenceMean, 1.6, 1e-9);
    EXPECT_NEAR(engine.secondSequenceMean, -0.6, 1e-9);

    // "001": +2; "010": +1, -2, +3, +0.5.
    engine.GetJitterDDJ(record, "", 0, 7, 8, &first, &peakToPeak);
    EXPECT_EQ(first, 0);  // of "010"
    EXPECT_NEAR(peakToPeak, 4.0, 1e-9);

    // No "10" anywhere: its index is -1 and its mean minus one period.
    record.symbols = "00001111";
    record.crossingTimes = "-1,-1,-1,0.5,-1,-1,-1,-1";
    engine.GetJitterISIAndDJ(record, "", 0, 7, 8, &first, &peakToPeak, &meanDifference);
    EXPECT_EQ(first, -1);
    EXPECT_NEAR(engine.secondSequenceMean, -800.0, 1e-9);
    EXPECT_NEAR(engine.firstSequenceMean, 0.0, 1e-9);
    EXPECT_NEAR(meanDifference, 800.0, 1e-9);
    // DDJ's max - min keeps its sign: here "001" has 0 and "010" nothing.
    engine.GetJitterDDJ(record, "", 0, 7, 8, &first, &peakToPeak);
    EXPECT_EQ(first, -1);
    EXPECT_NEAR(peakToPeak, 0.0, 1e-9);
}
