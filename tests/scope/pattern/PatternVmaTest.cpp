#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

namespace {

struct Windows {
    double onesStart = -7.0, onesEnd = -7.0, zerosStart = -7.0, zerosEnd = -7.0;
};

// The engine holds the capture as its x and y records; the record carries
// the symbols.
struct VmaSetup {
    testsupport::PatternCapture capture;
    PatternMeasurements engine;
    _PatternMainPoints record;

    VmaSetup(const std::string& symbols, double zero, double one, size_t samples = 4096)
    {
        testsupport::PatternCaptureOptions options;
        options.sampleCount = samples;
        options.levels = {zero, one};
        options.phaseOffset = 0.5;
        capture = testsupport::MakePatternCapture(symbols, options);
        engine.InitializeData(capture.x, capture.y, 0, 0.0, static_cast<int>(symbols.size()), 10.0, one, zero,
                              one, zero, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
        record.symbols = symbols;
        record.patternLength = static_cast<int>(symbols.size());
    }

    double Measure(double position, Windows& w)
    {
        return engine.GetVMA(position, &w.onesStart, &w.onesEnd, &w.zerosStart, &w.zerosEnd, record);
    }
};

}  // namespace

// "0011" from position 0: the ones run 2..3 (window 2.8/4 to 3.2/4) and then
// the zeros run 0..1 (0.8/4 to 1.2/4); ones at 0.30 V, zeros at -0.25 V.
TEST(PatternVma, WindowsInTheMiddleOfTheRuns)
{
    VmaSetup setup("0011", -0.25, 0.30);
    Windows w;
    EXPECT_NEAR(setup.Measure(0.0, w), 0.55, 1e-12);
    EXPECT_DOUBLE_EQ(w.onesStart, 2.8 / 4);
    EXPECT_DOUBLE_EQ(w.onesEnd, 3.2 / 4);
    EXPECT_DOUBLE_EQ(w.zerosStart, 0.8 / 4);
    EXPECT_DOUBLE_EQ(w.zerosEnd, 1.2 / 4);

    // Starting inside the ones: the zeros run comes first, the windows are the same.
    Windows fromOnes;
    EXPECT_NEAR(setup.Measure(0.6, fromOnes), 0.55, 1e-12);
    EXPECT_DOUBLE_EQ(fromOnes.onesStart, 2.8 / 4);
    EXPECT_DOUBLE_EQ(fromOnes.zerosEnd, 1.2 / 4);
}

// Position 0.5 of a 127-symbol pattern starts at symbol 63: the windows are
// those of the runs after it.
TEST(PatternVma, PositionSelectsTheStartingSymbol)
{
    const std::string symbols = testsupport::PrbsSymbolText(7);
    VmaSetup setup(symbols, -0.2, 0.2, 127 * 32);
    Windows w;
    const double vma = setup.Measure(0.5, w);
    // Independent walk from symbol 63.
    const char a = symbols[63];
    size_t s1 = 64;
    while (symbols[s1 % 127] == a) ++s1;
    size_t t1 = s1;
    while (symbols[(t1 + 1) % 127] != a) ++t1;
    const double centre = (s1 + t1 + 1) / 2.0, half = (t1 - s1 + 1) * 0.1;
    const double firstStart = (centre - half) / 127, firstEnd = (centre + half) / 127;
    EXPECT_DOUBLE_EQ(a == '0' ? w.onesStart : w.zerosStart, firstStart);
    EXPECT_DOUBLE_EQ(a == '0' ? w.onesEnd : w.zerosEnd, firstEnd);
    EXPECT_NEAR(vma, 0.4, 1e-12);
}

// Cases without a VMA: a run that wraps around the end of the pattern, a
// pattern of only ones, and the refused inputs, which leave the four
// outputs unchanged.
TEST(PatternVma, NotANumberCases)
{
    {
        // From position 0 of "0110": the ones run 1..2, then the zeros run 3..0 wraps.
        VmaSetup setup("0110", -0.25, 0.25);
        Windows w;
        EXPECT_TRUE(std::isnan(setup.Measure(0.0, w)));
        EXPECT_GT(w.zerosStart, w.zerosEnd);
    }
    {
        VmaSetup setup("1111", -0.25, 0.25);
        Windows w;
        EXPECT_TRUE(std::isnan(setup.Measure(0.3, w)));
    }
    VmaSetup setup("0011", -0.25, 0.25);
    for (double position : {1.0, 1.5, std::nan("")}) {
        Windows w;
        EXPECT_TRUE(std::isnan(setup.Measure(position, w))) << position;
        EXPECT_EQ(w.onesStart, -7.0);
        EXPECT_EQ(w.zerosEnd, -7.0);
    }
    Windows w;
    setup.record.symbols.clear();
    EXPECT_TRUE(std::isnan(setup.Measure(0.0, w)));
    EXPECT_EQ(w.onesEnd, -7.0);
    // A negative position starts at symbol 0; an engine without records has no samples.
    setup.record.symbols = "0011";
    EXPECT_NEAR(setup.Measure(-0.5, w), 0.5, 1e-12);
    PatternMeasurements fresh;
    EXPECT_TRUE(std::isnan(fresh.GetVMA(0.0, nullptr, nullptr, nullptr, nullptr, setup.record)));
}
