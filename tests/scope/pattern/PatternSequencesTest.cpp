#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A hand-built period: '0' at -1 V and '1' at +1 V, spb points per symbol;
// the state changes offset points after a rising or a falling boundary
// (before it for a negative offset).
void SetPeriod(PatternMeasurements& engine, const std::string& symbols, int spb, int risingOffset,
               int fallingOffset)
{
    const long long count = static_cast<long long>(symbols.size());
    const long long n = count * spb;
    auto symbol = [&](long long j) { return symbols[static_cast<size_t>(((j % count) + count) % count)]; };
    auto boundary = [&](long long j) {  // first point of symbol j's state
        if (symbol(j) == symbol(j - 1)) return j * spb;
        return j * spb + (symbol(j) == '1' ? risingOffset : fallingOffset);
    };
    engine.samplesPerBit = spb;
    engine.patternLength = static_cast<int>(count);
    engine.crossingLevel = 0.0;
    engine.symbols = symbols;
    engine.waveform.clear();
    for (long long k = 0; k < n; ++k) {
        const long long j = k / spb;
        char state = symbol(j - 1);
        for (long long m = j; m <= j + 1; ++m)
            if (boundary(m) <= k) state = symbol(m);
        engine.waveform.push_back({static_cast<double>(k) / n, state == '1' ? 1.0 : -1.0});
    }
}

}  // namespace

TEST(PatternSequences, SymbolStringComparison)
{
    PatternMeasurements engine;
    struct Count {
        const char* a;
        const char* b;
        int differing;
    };
    for (const Count& c : {Count {"0101", "011", 1}, Count {"", "1", 0}, Count {"1", "", 0},
                           Count {"0000", "1111", 4}, Count {"0110", "0110", 0}}) {
        EXPECT_EQ(engine.CountDifferentBits(c.a, c.b), c.differing) << c.a << " " << c.b;
    }
    struct Closest {
        const char* pattern;
        const char* target;
        int rotation;
    };
    for (const Closest& c : {Closest {"0011", "1100", 2}, Closest {"0101", "0101", 2}, Closest {"", "1", 0},
                             Closest {"0001", "0100", 2}}) {
        EXPECT_EQ(engine.ReturnClosestBitsSequence(c.pattern, c.target), c.rotation) << c.pattern;
    }
    struct Check {
        const char* ideal;
        const char* measured;
        bool rotated, inverted, backwards;
    };
    for (const Check& c : {Check {"0011", "0110", true, true, true}, Check {"0011", "011", false, false, false},
                           Check {"0011", "1001", true, true, true}, Check {"0001", "0100", true, false, true},
                           Check {"0001", "1101", false, true, false}, Check {"0010111", "1110100", false, false, true},
                           Check {"", "", false, false, false}}) {
        EXPECT_EQ(engine.IsPrbsRotated(c.ideal, c.measured), c.rotated) << c.ideal << " " << c.measured;
        EXPECT_EQ(engine.IsPrbsInverted(c.ideal, c.measured), c.inverted) << c.ideal << " " << c.measured;
        EXPECT_EQ(engine.IsPrbsBackwards(c.ideal, c.measured), c.backwards) << c.ideal << " " << c.measured;
    }
}

TEST(PatternSequences, SameBitsSequenceAdoptsThenFollowsTheReference)
{
    PatternMeasurements engine;
    engine.symbols = "0011010";
    EXPECT_EQ(engine.ReturnSameBitsSequence("1111111", 7), 7);
    EXPECT_EQ(engine.referenceSymbols, "0011010");
    // The reference starts at position 3 of the doubled sequence.
    EXPECT_EQ(engine.ReturnSameBitsSequence("0100011", 10), 10 + 3 * 128);
    EXPECT_EQ(engine.referenceSymbols, "0011010");
    // No match: the closest rotation, and the current symbols become the reference.
    engine.symbols = "1110000";
    EXPECT_EQ(engine.ReturnSameBitsSequence("1011000", 0), 128 * engine.ReturnClosestBitsSequence("1011000", "0011010"));
    EXPECT_EQ(engine.referenceSymbols, "1110000");
}

TEST(PatternSequences, PrbsValidityOfAPeriod)
{
    const std::string ideal = PRBS::GetIdealPrbsSequenceNRZ(7);
    ASSERT_EQ(ideal.size(), 127u);
    std::string rotated = ideal.substr(40) + ideal.substr(0, 40);
    std::string complement = rotated;
    for (char& c : complement) c = c == '0' ? '1' : '0';
    std::string reversed(ideal.rbegin(), ideal.rend());
    reversed = reversed.substr(5) + reversed.substr(0, 5);
    std::string broken = rotated;
    broken[10] = broken[10] == '0' ? '1' : '0';

    struct Case {
        int patternLength;
        std::string symbols;
        int code;
    };
    const Case cases[] = {
        {127, ideal, 0},      {127, rotated, 0}, {127, complement, 1},      {127, reversed, 2},
        {127, broken, 3},     {126, ideal.substr(1), 3}, {126, rotated, 3}, {0, "", 3},
        {-5, ideal, 3},       {127, "", 3},
        {254, rotated, 0},  // order 7 up to 254 symbols
        {255, rotated, 3},  // order 8 wants 255 symbols
        {511, PRBS::GetIdealPrbsSequenceNRZ(9).substr(100) + PRBS::GetIdealPrbsSequenceNRZ(9).substr(0, 100), 0},
        {2147483647, rotated, 3},
    };
    PatternMeasurements engine;
    for (const Case& c : cases) {
        _PatternMainPoints record;
        record.patternLength = c.patternLength;
        record.symbols = c.symbols;
        EXPECT_EQ(engine.CheckPatternValidity(record), c.code) << c.patternLength << " " << c.symbols;
    }
    // The fixture's own PRBS7 is the same pattern up to a rotation.
    _PatternMainPoints fixture;
    fixture.patternLength = 127;
    fixture.symbols = testsupport::PrbsSymbolText(7);
    EXPECT_EQ(engine.CheckPatternValidity(fixture), 0);
}

TEST(PatternSequences, LevelClassification)
{
    PatternMeasurements engine;
    engine.lowerThreshold = -0.2;
    engine.crossingLevel = 0.0;
    engine.upperThreshold = 0.2;
    struct Case {
        E_SIGNAL_CODING coding;
        double volts;
        int level;
    };
    const Case cases[] = {
        {PAM4, 0.3, 2},   {PAM4, 0.1, 3},   {PAM4, -0.1, 1},  {PAM4, -0.3, 0}, {PAM4, 0.2, 3},
        {PAM4, -0.2, 0},  {PAM4, kNaN, 0},  {QAM16, 0.3, 2},  {QAM16, 0.1, 3}, {NRZ, 0.1, 1},
        {NRZ, 0.0, 0},    {NRZ, 0.3, 1},    {QAM4, -0.1, 0},  {NRZ, kNaN, 0},
    };
    for (const Case& c : cases) {
        engine.coding = c.coding;
        EXPECT_EQ(engine.GetLevelFromAmplitude(c.volts), c.level) << c.coding << " " << c.volts;
    }
}

TEST(PatternSequences, DebugErrorRatioExaminesTheSymbolCentres)
{
    std::vector<double> x = {
        0.025,  // phase 0.05 of symbol 0: outside the window (its error is not counted)
        0.25,   // phase 0.5 of symbol 0, correct
        0.30,   // phase 0.6 of symbol 0, wrong side
        0.75,   // phase 0.5 of symbol 1, correct
        0.975,  // phase 0.95: outside the window
        1.25,   // symbol index 2: outside the symbol string
        -0.25,  // before the period
        kNaN,
    };
    std::vector<double> y = {0.5, -0.5, 0.5, 0.5, -0.5, -0.5, 0.5, 0.5};
    PatternMeasurements engine;
    EXPECT_TRUE(std::isnan(engine.Getdebugber(_PatternMainPoints(), 80)));  // nothing examined yet
    engine.InitializeData(x, y, 8, 0.0, 2, 10.0, 0.5, -0.5, 0.5, -0.5, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    engine.symbols = "01";
    _PatternMainPoints record;
    record.patternLength = 2;
    EXPECT_DOUBLE_EQ(engine.Getdebugber(record, 80), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(engine.Getdebugber(record, 100), 3.0 / 5.0);  // phases 0.05 and 0.95 join
    EXPECT_TRUE(std::isnan(engine.Getdebugber(record, 0)));
    // PAM4 symbols above '1' are examined but never errors.
    engine.symbols = "32";
    EXPECT_DOUBLE_EQ(engine.Getdebugber(record, 80), 0.0);
}

TEST(PatternSequences, IndexSearchAndInterpolation)
{
    PatternMeasurements engine;
    const std::vector<int> one = {1, 0, 0, 0, 0};
    const std::vector<int> two = {0, 1, 0, 1};
    EXPECT_EQ(engine.GetNextValidIdx(4, one), 0);
    EXPECT_EQ(engine.GetPreviousValidIdx(0, one), -1);
    EXPECT_EQ(engine.GetNextValidIdx(0, one), -1);
    EXPECT_EQ(engine.GetPreviousValidIdx(2, one), 0);
    EXPECT_EQ(engine.GetPreviousValidIdx(1, two), 3);
    EXPECT_EQ(engine.GetNextValidIdx(3, two), 1);
    EXPECT_EQ(engine.GetNextValidIdx(0, {1}), -1);
    EXPECT_EQ(engine.GetPreviousValidIdx(0, {}), -1);
    for (int outside : {-1, 5, 1 << 30, -(1 << 30)}) {
        EXPECT_EQ(engine.GetNextValidIdx(outside, one), -1) << outside;
        EXPECT_EQ(engine.GetPreviousValidIdx(outside, one), -1) << outside;
    }
    EXPECT_DOUBLE_EQ(engine.InterpolateX(0.5, 0.0, 2.0, 1.0, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(engine.InterpolateX(0.5, 1.0, 2.0, 1.0, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(engine.InterpolateX(2.0, 0.0, 0.0, 1.0, 1.0), 2.0);
}

TEST(PatternSequences, LongestHighRunStartsOnTheTransitionGrid)
{
    // Ones at symbols 2..4 form the longest run; with 128 points per symbol
    // its first point is 256 when the transitions average to the boundary.
    const std::string symbols = "0011100110";
    struct Case {
        int risingOffset;
        int fallingOffset;
        int first;
    };
    const Case cases[] = {
        {0, 0, 256},    // transitions at phase 0
        {-1, 1, 256},   // phases 127 and 1 average to the boundary
        {-2, 2, 256},   // phases 126 and 2 too
        {10, 10, 266},  // every transition at phase 10
    };
    PatternMeasurements engine;
    for (const Case& c : cases) {
        SetPeriod(engine, symbols, 128, c.risingOffset, c.fallingOffset);
        EXPECT_EQ(engine.shiftingCorrection(0.0), c.first) << c.risingOffset << " " << c.fallingOffset;
    }
    // A rotation of the same period moves the result with it.
    SetPeriod(engine, "1100110011" /* longest run at 8..9 and 0..1 -> 8 */, 128, 0, 0);
    EXPECT_EQ(engine.shiftingCorrection(0.0), 8 * 128);

    SetPeriod(engine, "0000", 16, 0, 0);
    EXPECT_EQ(engine.shiftingCorrection(0.0), 0);
    engine.waveform.clear();
    EXPECT_EQ(engine.shiftingCorrection(0.0), 0);
    SetPeriod(engine, symbols, 128, 0, 0);
    engine.samplesPerBit = 0;
    EXPECT_EQ(engine.shiftingCorrection(0.0), 0);
}

TEST(PatternSequences, CrossingDistanceFromTheSymbolBoundary)
{
    // Hand-built period with linear edges over 0.5 UI centred on the
    // boundaries: the crossing at a boundary is 0 ps away from it.
    const std::string symbols = "00101101";
    const int spb = 16;
    const int n = static_cast<int>(symbols.size()) * spb;
    PatternMeasurements engine;
    engine.samplesPerBit = spb;
    engine.patternLength = static_cast<int>(symbols.size());
    engine.symbolRate = 10.0;
    testsupport::PatternCaptureOptions options;
    options.sampleCount = static_cast<size_t>(n);
    options.levels = {-0.5, 0.5};
    options.edgeUi = 0.5;
    const testsupport::PatternCapture period = testsupport::MakePatternCapture(symbols, options);
    engine.waveform.clear();
    for (int k = 0; k < n; ++k) engine.waveform.push_back({period.x[k], period.y[k]});

    for (int boundary : {2, 3, 4, 8}) {  // 8: the boundary after the last symbol
        const double position = static_cast<double>(boundary % 8) / 8.0;
        EXPECT_NEAR(engine.GetPtbX(position, 0.0), 0.0, 1e-9) << boundary;
    }
    // A quarter of the way up the edge lies 0.125 UI before the boundary.
    EXPECT_NEAR(engine.GetPtbX(2.0 / 8.0, -0.25), -12.5, 1e-9);
    EXPECT_NEAR(engine.GetPtbX(2.0 / 8.0, 0.25), 12.5, 1e-9);

    // Levels outside the period's voltages and non-finite arguments.
    EXPECT_TRUE(std::isnan(engine.GetPtbX(0.25, 2.0)));
    EXPECT_TRUE(std::isnan(engine.GetPtbX(kNaN, 0.0)));
    EXPECT_TRUE(std::isnan(engine.GetPtbX(0.25, kNaN)));
    EXPECT_TRUE(std::isnan(PatternMeasurements().GetPtbX(0.25, 0.0)));
}

TEST(PatternSequences, CrossingDistancesOfANoisyCaptureStayWithinHalfASymbol)
{
    testsupport::PatternCaptureOptions options;
    options.edgeUi = 0.4;
    options.noiseSigma = 0.02;
    options.jitterSigmaUi = 0.03;
    testsupport::PatternCapture capture = testsupport::MakePatternCapture(testsupport::PrbsSymbolText(7), options);
    PatternMeasurements engine;
    engine.InitializeData(capture.x, capture.y, 16384, 0.0, 127, 10.0, 0.25, -0.25, 0.24, -0.24, 0.0, 0.2, 0.8, NRZ,
                          0.0, 0.0);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    int finite = 0;
    for (int k = 0; k < 1000; ++k) {
        for (double level : {-0.15, 0.0, 0.15}) {
            const double ps = engine.GetPtbX(k / 1000.0, level);
            if (std::isnan(ps)) continue;
            ++finite;
            EXPECT_GE(ps, -50.0);
            EXPECT_LT(ps, 50.0);
        }
    }
    EXPECT_EQ(finite, 3000);
}
