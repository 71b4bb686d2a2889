#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

namespace {

constexpr int kSpb = 20;
constexpr double kOne = 0.25;
constexpr double kZero = -0.25;
constexpr double kRate = 10.0;  // Gb/s

// A triangular excursion: centre (in symbols from the start of the period),
// half width (in samples) and signed height.
struct Excursion {
    double centreSymbols;
    int halfWidthSamples;
    double height;
};

// A period of ideal steps between zero and one with triangular excursions
// added, x = k / N.
_PatternMainPoints HandBuiltPeriod(PatternMeasurements& engine, const std::string& symbols,
                                   const std::vector<Excursion>& excursions, double zero = kZero, double one = kOne)
{
    const size_t n = symbols.size() * kSpb;
    std::vector<double> y(n);
    for (size_t k = 0; k < n; ++k) y[k] = symbols[k / kSpb] == '1' ? one : zero;
    for (const Excursion& e : excursions) {
        const long long centre = std::llround(e.centreSymbols * kSpb);
        for (long long k = centre - e.halfWidthSamples; k <= centre + e.halfWidthSamples; ++k) {
            if (k < 0 || k >= static_cast<long long>(n)) continue;
            y[k] += e.height * (1.0 - std::fabs(static_cast<double>(k - centre)) / e.halfWidthSamples);
        }
    }
    _PatternMainPoints record;
    for (size_t k = 0; k < n; ++k) record.waveform.push_back({static_cast<double>(k) / n, y[k]});
    record.patternLength = static_cast<int>(symbols.size());
    record.symbols = symbols;
    record.symbolRate = kRate;
    record.oneLevel = one;
    record.zeroLevel = zero;
    record.symbolWidth = 1.0 / symbols.size();
    engine.samplesPerBit = kSpb;
    return record;
}

std::vector<size_t> Occurrences(const std::string& symbols, const std::string& sequence)
{
    std::vector<size_t> at;
    for (size_t p = 0; p + sequence.size() <= symbols.size(); ++p) {
        if (symbols.compare(p, sequence.size(), sequence) == 0) at.push_back(p);
    }
    return at;
}

std::vector<double> List(const std::string& text) { return PatternMeasurements::ConvertStringToList(text, ','); }

}  // namespace

// PRBS7 at 10 Gb/s: an overshoot of 0.4 symbols in the second symbol of every
// "110" (heights 0.06 to 0.14 V) and an undershoot of 0.05 V over 0.4
// symbols in the second symbol of every "001".
TEST(PatternEmphasis, HeightsAndWidthsOfKnownExcursions)
{
    const std::string symbols = testsupport::PrbsSymbolText(7);
    ASSERT_EQ(symbols.size(), 127u);
    const std::vector<size_t> rising = Occurrences(symbols, "110");
    const std::vector<size_t> falling = Occurrences(symbols, "001");
    ASSERT_GT(rising.size(), 5u);
    ASSERT_GT(falling.size(), 5u);
    std::vector<Excursion> excursions;
    double heightSum = 0.0;
    for (size_t i = 0; i < rising.size(); ++i) {
        const double height = 0.06 + 0.02 * static_cast<double>(i % 5);
        heightSum += height;
        excursions.push_back({rising[i] + 1.5, 4, height});  // 8 samples = 0.4 symbols
    }
    for (size_t p : falling) excursions.push_back({p + 1.5, 4, -0.05});

    PatternMeasurements engine;
    _PatternMainPoints record = HandBuiltPeriod(engine, symbols, excursions);
    engine.PreemphasisPositive(&record, kOne);
    engine.PreemphasisNegative(&record, kZero);

    // One entry per symbol; values only where an occurrence starts.
    const std::vector<double> peaks = List(record.positiveEmphasisPeaks);
    const std::vector<double> starts = List(record.positiveEmphasisStarts);
    const std::vector<double> troughs = List(record.negativeEmphasisPeaks);
    ASSERT_EQ(peaks.size(), 127u);
    ASSERT_EQ(starts.size(), 127u);
    ASSERT_EQ(troughs.size(), 127u);
    ASSERT_EQ(List(record.negativeEmphasisEnds).size(), 127u);
    for (size_t p = 0; p < 127; ++p) {
        const bool occurrence = std::find(rising.begin(), rising.end(), p) != rising.end();
        EXPECT_EQ(peaks[p] != 0.0, occurrence) << p;
        if (occurrence) {
            EXPECT_NEAR(starts[p], (p + 1.5 - 0.2) / 127.0, 1e-6) << p;
        }
    }
    EXPECT_NEAR(troughs[falling[0]], kZero - 0.05, 1e-6);

    EXPECT_NEAR(engine.GetPreEmphasis(0, 127, record.symbols, record.positiveEmphasisPeaks, kOne),
                heightSum / rising.size(), 1e-5);
    EXPECT_NEAR(engine.GetPostEmphasis(0, 127, record.symbols, record.negativeEmphasisPeaks, kZero), 0.05, 1e-5);
    // 0.4 / 127 of the period x 127 / 10 Gb/s x 1000 = 40 ps.
    EXPECT_NEAR(engine.GetPreEmphasisWidth(0, 127, record.symbols, record.positiveEmphasisStarts,
                                           record.positiveEmphasisEnds, kRate),
                40.0, 0.05);
    EXPECT_NEAR(engine.GetPostEmphasisWidth(0, 127, record.symbols, record.negativeEmphasisStarts,
                                            record.negativeEmphasisEnds, kRate),
                40.0, 0.05);
}

// Excursions centred on the boundary between the two ones: shorter than 1.7
// symbols they are kept, 1.7 symbols or longer they lose start and end but
// their peak still counts.
TEST(PatternEmphasis, ExcursionsOfSeventeenTenthsOfASymbolOrMoreHaveNoWidth)
{
    const std::string symbols = "0001100000";  // "110" at 3
    const struct {
        int halfWidthSamples;
        bool kept;
    } cases[] = {{16, true}, {18, false}};  // 1.6 and 1.8 symbols
    for (const auto& c : cases) {
        PatternMeasurements engine;
        _PatternMainPoints record = HandBuiltPeriod(engine, symbols, {{4.0, c.halfWidthSamples, 0.1}});
        engine.PreemphasisPositive(&record, kOne);
        const std::vector<double> starts = List(record.positiveEmphasisStarts);
        const std::vector<double> ends = List(record.positiveEmphasisEnds);
        ASSERT_EQ(starts.size(), symbols.size());
        const double width = 2.0 * c.halfWidthSamples / kSpb;  // symbols
        if (c.kept) {
            EXPECT_NEAR((ends[3] - starts[3]) * symbols.size(), width, 1e-4);
        } else {
            EXPECT_EQ(starts[3], 0.0);
            EXPECT_EQ(ends[3], 0.0);
        }
        EXPECT_NEAR(List(record.positiveEmphasisPeaks)[3], kOne + 0.1, 1e-6) << c.halfWidthSamples;
        EXPECT_NEAR(engine.GetPreEmphasis(0, 10, symbols, record.positiveEmphasisPeaks, kOne), 0.1, 1e-6);
        const double expectedWidth = c.kept ? width * 100.0 : -1.0 * 10 / kRate * 1000.0;
        EXPECT_NEAR(engine.GetPreEmphasisWidth(0, 10, symbols, record.positiveEmphasisStarts,
                                               record.positiveEmphasisEnds, kRate),
                    expectedWidth, 0.01);
    }
}

// A "110" at the very end of the pattern with its overshoot peaking on the
// last sample: the peak is taken, no end lies inside the period, so start
// and end are 0; a "001" starting the pattern is measured like any other.
TEST(PatternEmphasis, OccurrencesAtBothEndsOfThePeriod)
{
    const std::string symbols = "0010000110";
    PatternMeasurements engine;
    _PatternMainPoints record = HandBuiltPeriod(engine, symbols, {{1.5, 4, -0.05}, {8.5, 4, 0.08}});
    // Overshoot in the final '0' up to the last sample.
    record.waveform.back().y = kOne + 0.2;
    engine.PreemphasisPositive(&record, kOne);
    engine.PreemphasisNegative(&record, kZero);
    const std::vector<double> peaks = List(record.positiveEmphasisPeaks);
    ASSERT_EQ(peaks.size(), 10u);
    EXPECT_NEAR(peaks[7], kOne + 0.2, 1e-6);
    EXPECT_EQ(List(record.positiveEmphasisStarts)[7], 0.0);
    EXPECT_EQ(List(record.positiveEmphasisEnds)[7], 0.0);
    const std::vector<double> troughStarts = List(record.negativeEmphasisStarts);
    const std::vector<double> troughEnds = List(record.negativeEmphasisEnds);
    EXPECT_NEAR((troughEnds[0] - troughStarts[0]) * 10, 0.4, 1e-4);
    EXPECT_NEAR(List(record.negativeEmphasisPeaks)[0], kZero - 0.05, 1e-6);
}

// No usable excursion: only negative voltages in the "110" windows, no "001"
// at all, or a period too short to hold the occurrence's samples. Every
// entry is 0 and the figures are the empty-mean -1 (reported as 0).
TEST(PatternEmphasis, NoExcursionGivesZeroListsAndMinusOne)
{
    PatternMeasurements engine;
    _PatternMainPoints negative = HandBuiltPeriod(engine, "0110111011", {{2.5, 4, 0.05}}, -0.6, -0.1);
    engine.PreemphasisPositive(&negative, -0.1);
    engine.PreemphasisNegative(&negative, -0.6);
    EXPECT_EQ(negative.positiveEmphasisPeaks, "0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(negative.negativeEmphasisStarts, "0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(engine.GetPreEmphasis(0, 10, negative.symbols, negative.positiveEmphasisPeaks, -0.1), -1.0);
    EXPECT_EQ(engine.GetPostEmphasis(0, 10, negative.symbols, negative.negativeEmphasisPeaks, -0.6), -1.0);
    EXPECT_LT(engine.GetPostEmphasisWidth(0, 10, negative.symbols, negative.negativeEmphasisStarts,
                                          negative.negativeEmphasisEnds, kRate),
              0.0);

    _PatternMainPoints shortPeriod = HandBuiltPeriod(engine, "0001100110", {{4.5, 4, 0.1}, {8.5, 4, 0.1}});
    shortPeriod.waveform.resize(7 * kSpb);  // the occurrence at 7 has no samples
    engine.PreemphasisPositive(&shortPeriod, kOne);
    const std::vector<double> peaks = List(shortPeriod.positiveEmphasisPeaks);
    ASSERT_EQ(peaks.size(), 10u);
    EXPECT_NEAR(peaks[3], kOne + 0.1, 1e-6);
    EXPECT_EQ(peaks[7], 0.0);

    engine.PreemphasisPositive(nullptr, kOne);  // no record, nothing written
}

// The averaging functions on their arguments alone: the start position,
// the end limit, lists shorter than the symbols and bad starts.
TEST(PatternEmphasis, AveragingVisitsOccurrencesWithinTheRange)
{
    PatternMeasurements engine;
    const std::string symbols = "110110110";  // occurrences at 0, 3, 6
    const std::string peaks = "0.35,0,0,0.45,0,0,0.55,0,0";
    const struct {
        int start, end;
        double height;
    } cases[] = {
        {0, 9, 0.2},     // all three: 0.1, 0.2, 0.3
        {1, 9, 0.25},    // from 3 on
        {0, 3, -1.0},    // start + 3 is not below the end
        {0, 4, 0.1},     // the first only: 0 + 4 < 4 fails
        {0, 5, 0.15},    // 0 + 4 < 5 takes the next one, and 3 + 4 < 5 stops
        {9, 9, -1.0},    // start at the end of the string: nothing
        {10, 20, -1.0},  // start beyond the string
        {-1, 9, -1.0},   // negative start
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(engine.GetPreEmphasis(c.start, c.end, symbols, peaks, 0.25), c.height, 1e-12)
            << c.start << " " << c.end;
    }
    // A peak list shorter than the symbols: the occurrence at 6 adds nothing.
    EXPECT_NEAR(engine.GetPreEmphasis(0, 9, symbols, "0.35,0,0,0.45", 0.25), 0.15, 1e-12);
    // Widths: mean of end - start x length / rate x 1000, entries of 0 skipped.
    EXPECT_NEAR(engine.GetPreEmphasisWidth(0, 9, symbols, "0.1,0,0,0.4,0,0,0", "0.2,0,0,0.6,0,0,0.7", 9.0),
                0.15 * 9 / 9.0 * 1000.0, 1e-9);
    EXPECT_EQ(engine.GetPostEmphasisWidth(-3, 9, "001", "0.1", "0.2", 9.0), -1.0);
}
