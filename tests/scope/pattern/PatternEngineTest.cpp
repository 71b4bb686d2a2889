/*
 * Runs the pattern engine on synthetic captures and checks the rebuilt period, the decoded
 * symbols, the period record and the conversion between number lists and text. Most tests follow
 * one path: MakePatternCapture builds the samples, Initialize hands them to InitializeData,
 * DoPatternMeasurements rebuilds and decodes, and the results are read from public fields or
 * GetPatternMainPoints. InitializeData resizes the period but decodes nothing, so earlier symbols
 * remain until the next rebuild. The engine reaches the samples through xRecord and yRecord, so a
 * capture has to stay alive while its engine uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "scope/pattern/PatternListText.h"
#include "scope/pattern/PatternMeasurements.h"
#include "signal/NumberText.h"
#include "support/PatternCapture.h"
#include "support/Waveforms.h"

using testsupport::MakePatternCapture;
using testsupport::PatternCapture;
using testsupport::PatternCaptureOptions;

namespace {

constexpr double kRate = 10.0;

// Holds the levels constant so that the tests vary only the capture, the pattern length and the
// coding. The one level 0.24, the zero level -0.24 and the crossing level 0 reappear in the period
// record.
void Initialize(PatternMeasurements& engine, PatternCapture& capture, int patternLength,
                E_SIGNAL_CODING coding = NRZ)
{
    engine.InitializeData(capture.x, capture.y, static_cast<int>(capture.x.size()), 0.0, patternLength, kRate, 0.25,
                          -0.25, 0.24, -0.24, 0.0, 0.2, 0.8, coding, -0.2, 0.2);
}

// Searching the doubled text finds every rotation: "011" doubled is "011011", which contains
// "110". The sizes are compared first because a shorter piece would be found too and would pass as
// a rotation.
bool IsRotationOf(const std::string& rotated, const std::string& original)
{
    return rotated.size() == original.size() && (original + original).find(rotated) != std::string::npos;
}

}  // namespace

TEST(PatternEngine, Prbs7CaptureRebuildsOnePeriodAndDecodesItsSymbols)
{
    const std::string prbs7 = testsupport::PrbsSymbolText(7);
    ASSERT_EQ(prbs7.size(), 127u);
    struct Case {
        const char* name;
        PatternCaptureOptions options;
    };
    PatternCaptureOptions clean;
    PatternCaptureOptions impaired;
    impaired.edgeUi = 0.4;
    impaired.jitterSigmaUi = 0.02;
    impaired.noiseSigma = 0.02;
    impaired.phaseOffset = 0.5;
    impaired.risingDelayUi = 0.05;
    const Case cases[] = {{"clean steps", clean}, {"edges, jitter, noise, offset", impaired}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternCapture capture = MakePatternCapture(prbs7, c.options);
        ASSERT_EQ(capture.x.size(), 16384u);
        PatternMeasurements engine;
        Initialize(engine, capture, 127);
        engine.DoPatternMeasurements(nullptr, 0.0, false);

        // 16384 samples over 127 symbols are about 129.007 per symbol, cut to 129, and 127 * 129
        // gives 16383 points, one fewer than the capture holds.
        EXPECT_EQ(engine.samplesPerBit, 129);
        EXPECT_EQ(engine.pointCount, 16383);
        ASSERT_EQ(engine.waveform.size(), 16383u);
        const double minX = capture.x.front();
        // A step of 1021 visits 17 points, the last at index 16336, so the final point at 16382
        // gets its own check after the loop.
        for (size_t k = 0; k < engine.waveform.size(); k += 1021) {
            EXPECT_NEAR(engine.waveform[k].x, minX + static_cast<double>(k) / 16383.0, 1e-12) << k;
        }
        EXPECT_NEAR(engine.waveform.back().x, minX + 16382.0 / 16383.0, 1e-12);
        EXPECT_TRUE(IsRotationOf(engine.symbols, prbs7)) << engine.symbols;

        const _PatternMainPoints record = engine.GetPatternMainPoints();
        EXPECT_EQ(record.waveform.size(), 16383u);
        EXPECT_EQ(record.symbols, engine.symbols);
        EXPECT_EQ(record.patternLength, 127);
        EXPECT_DOUBLE_EQ(record.symbolRate, kRate);
        EXPECT_DOUBLE_EQ(record.symbolWidth, 1.0 / 127);
        EXPECT_DOUBLE_EQ(record.crossingLevel, 0.0);
        EXPECT_DOUBLE_EQ(record.oneLevel, 0.24);
        EXPECT_DOUBLE_EQ(record.zeroLevel, -0.24);
    }
}

TEST(PatternEngine, FourLevelAndQamCodingsDecodeAsTheEnginesCharacters)
{
    // Pairs of two PRBS7 periods give 127 PAM4 symbols; levels by character,
    // '0', '1', '3', '2' from the bottom up.
    const std::string pam4 = testsupport::Pam4SymbolText(testsupport::PrbsBits(7, 254));
    ASSERT_EQ(pam4.size(), 127u);
    PatternCaptureOptions options;
    // The list is indexed by symbol value and is therefore not in rising order: '2' takes the top
    // level 0.3 and '3' takes 0.1, just below it.
    options.levels = {-0.3, -0.1, 0.3, 0.1};
    options.edgeUi = 0.3;
    options.noiseSigma = 0.01;
    PatternCapture capture = MakePatternCapture(pam4, options);

    PatternMeasurements engine;
    Initialize(engine, capture, 127, PAM4);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    EXPECT_EQ(engine.symbols, pam4);

    for (E_SIGNAL_CODING coding : {QAM4, QAM16}) {
        Initialize(engine, capture, 127, coding);
        engine.DoPatternMeasurements(nullptr, 0.0, false);
        ASSERT_EQ(engine.symbols.size(), 127u);
        EXPECT_EQ(engine.symbols.find_first_not_of("01"), std::string::npos) << engine.symbols;
        // Upper two levels read high.
        for (size_t i = 0; i < pam4.size(); ++i) {
            EXPECT_EQ(engine.symbols[i], (pam4[i] == '2' || pam4[i] == '3') ? '1' : '0') << i;
        }
    }
}

TEST(PatternEngine, InitializeDataSizesThePeriodBeforeAndAfterARebuild)
{
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7));
    PatternMeasurements engine;
    // Before any rebuild the engine assumes 128 samples per symbol, so a length of 127 gives 127 *
    // 128 = 16256 points. The rebuild replaces 128 by 129, and that value survives later
    // InitializeData calls.
    EXPECT_EQ(engine.samplesPerBit, 128);
    EXPECT_TRUE(engine.waveform.empty());
    Initialize(engine, capture, 127);
    ASSERT_EQ(engine.waveform.size(), 127u * 128u);
    EXPECT_EQ(engine.pointCount, 127 * 128);
    for (const _DataPoint& point : engine.waveform) {
        ASSERT_EQ(point.x, 0.0);
        ASSERT_EQ(point.y, 0.0);
    }
    EXPECT_DOUBLE_EQ(engine.symbolWidth, 1.0 / 127);

    engine.DoPatternMeasurements(nullptr, 0.0, false);
    const std::vector<_DataPoint> period = engine.waveform;
    const std::string symbols = engine.symbols;
    // A shorter pattern keeps the first points with the last samples per bit;
    // nothing is decoded without a rebuild.
    Initialize(engine, capture, 63);
    ASSERT_EQ(engine.waveform.size(), 63u * 129u);
    for (size_t k = 0; k < engine.waveform.size(); ++k) {
        ASSERT_EQ(engine.waveform[k].y, period[k].y);
    }
    EXPECT_EQ(engine.symbols, symbols);
    // A longer one pads with (0, 0).
    Initialize(engine, capture, 127);
    // Repeats the length already set. The size must stay 16383 and the tail (0, 0), since the cut
    // to 63 symbols dropped the points from index 8127 on.
    Initialize(engine, capture, 127);
    ASSERT_EQ(engine.waveform.size(), 127u * 129u);
    EXPECT_EQ(engine.waveform.back().x, 0.0);
    EXPECT_EQ(engine.waveform.back().y, 0.0);
}

TEST(PatternEngine, PeriodRecordListsAreAlwaysEmpty)
{
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7));
    PatternMeasurements engine;
    Initialize(engine, capture, 127);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    _PatternMainPoints copy = engine.GetPatternMainPoints();
    copy.crossingTimes = copy.lowThresholdTimes = copy.highThresholdTimes = "0.5";
    copy.positiveEmphasisStarts = copy.positiveEmphasisEnds = copy.positiveEmphasisPeaks = "1";
    copy.negativeEmphasisStarts = copy.negativeEmphasisEnds = copy.negativeEmphasisPeaks = "2";
    // The record is the input and its own strings are the outputs. The located edges land in this
    // copy and not in the engine, so code that needs them has to call LocateRiseAndFall on its own
    // record.
    engine.LocateRiseAndFall(&copy, 0.25, -0.25, 0.2, 0.8, &copy.crossingTimes, &copy.lowThresholdTimes,
                             &copy.highThresholdTimes);
    const _PatternMainPoints again = engine.GetPatternMainPoints();
    for (const std::string* list :
         {&again.crossingTimes, &again.lowThresholdTimes, &again.highThresholdTimes, &again.positiveEmphasisStarts,
          &again.positiveEmphasisEnds, &again.positiveEmphasisPeaks, &again.negativeEmphasisStarts,
          &again.negativeEmphasisEnds, &again.negativeEmphasisPeaks}) {
        EXPECT_TRUE(list->empty()) << *list;
    }
    EXPECT_TRUE(PatternMeasurements().GetPatternMainPoints().waveform.empty());
}

TEST(PatternEngine, ListTextAndItsParser)
{
    struct Case {
        std::string text;
        char separator;
        std::vector<double> values;
    };
    // Text with n separators gives n + 1 values, and an empty or unreadable field counts as 0, so
    // "1,2," yields three values. Wholly empty text is the exception and yields none. Trailing
    // characters after a number are dropped, which turns "0.1;0.2" split at commas into 0.1.
    const Case cases[] = {
        {"", ',', {}},
        {"-1", ',', {-1}},
        {"0.5,-1,2", ',', {0.5, -1, 2}},
        {"1,,3", ',', {1, 0, 3}},
        {"1,2,", ',', {1, 2, 0}},
        {"0.1;0.2", ';', {0.1, 0.2}},
        {"0.1;0.2", ',', {0.1}},
        {"abc", ',', {0}},
        {",,,", ',', {0, 0, 0}},
        {"1e-05,x7,0.0393701", ',', {1e-05, 0, 0.0393701}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternMeasurements::ConvertStringToList(c.text, c.separator), c.values) << c.text;
    }

    EXPECT_EQ(JoinListValues({0.25, -1, 0.5}), "0.25,-1,0.5");
    // Values are written with six significant digits, so 128 / 127 = 1.007874... becomes 1.00787.
    // The round trip below is exact because its values need no more than six.
    EXPECT_EQ(JoinListValues({1.0 / 25.4, 128.0 / 127, 1e-05, -1}), "0.0393701,1.00787,1e-05,-1");
    EXPECT_EQ(JoinListValues({}), "");
    EXPECT_EQ(PatternMeasurements::ConvertStringToList(JoinListValues({0.503937, -1, 1.5}), ','),
              (std::vector<double> {0.503937, -1, 1.5}));
}

namespace {

// Decimal comma and grouped thousands: a process locale a host may set.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Each character is a group size by its value, so "\3" means three digits. Under this facet a
    // plain stream would print 1234.5 as 1.234,5 and 16384 as 16.384.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(PatternEngine, ListTextIgnoresTheProcessLocale)
{
    // The new locale owns the facet and deletes it, so no delete is needed here. The call returns
    // the locale it replaces, which is kept for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const std::string text = JoinListValues({0.503937, -1, 1234.5});
    const std::vector<double> values = PatternMeasurements::ConvertStringToList(text, ',');
    const std::string count = to_string<int>(16384);
    // The results are stored first and the locale is restored before the checks, so that failure
    // messages and later tests do not run with the decimal comma.
    std::locale::global(previous);
    EXPECT_EQ(text, "0.503937,-1,1234.5");
    EXPECT_EQ(values, (std::vector<double> {0.503937, -1, 1234.5}));
    EXPECT_EQ(count, "16384");
}

TEST(PatternEngine, CopiesAndAssignmentsStartFresh)
{
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7));
    PatternMeasurements engine;
    Initialize(engine, capture, 127);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    engine.referenceSymbols = "0101";

    PatternMeasurements copy(engine);
    PatternMeasurements assigned;
    assigned = engine;
    for (PatternMeasurements* fresh : {&copy, &assigned}) {
        EXPECT_EQ(fresh->samplesPerBit, 128);
        EXPECT_TRUE(fresh->waveform.empty());
        EXPECT_TRUE(fresh->symbols.empty());
        EXPECT_TRUE(fresh->referenceSymbols.empty());
        EXPECT_EQ(fresh->patternLength, 0);
        // A fresh engine points at empty records rather than at null, so the pointers can be
        // followed before InitializeData.
        EXPECT_TRUE(fresh->xRecord->empty());
        EXPECT_TRUE(fresh->yRecord->empty());
    }
    EXPECT_EQ(engine.waveform.size(), 16383u);  // the source is untouched
}

TEST(PatternEngine, RecordsThatCannotHoldAPeriodKeepThePreviousOne)
{
    PatternCapture good = MakePatternCapture(testsupport::PrbsSymbolText(7));
    PatternMeasurements engine;
    Initialize(engine, good, 127);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    const std::vector<_DataPoint> period = engine.waveform;
    const std::string symbols = engine.symbols;

    struct Case {
        const char* name;
        int patternLength;
        size_t xSize;
        size_t ySize;
    };
    // Each row breaks a rule: the pattern length must be positive, x must hold at least one sample
    // per symbol, and y must be at least as long as x. The last row asks for one symbol from no
    // samples.
    const Case cases[] = {
        {"pattern length 0", 0, 100, 100},       {"negative pattern length", -7, 100, 100},
        {"x shorter than the pattern", 200, 100, 100}, {"y shorter than x", 10, 100, 50},
        {"empty records", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(c.xSize, 0.25);
        std::vector<double> y(c.ySize, 0.1);
        engine.InitializeData(x, y, 0, 0.0, c.patternLength, kRate, 0.25, -0.25, 0.24, -0.24, 0.0, 0.2, 0.8, NRZ,
                              -0.2, 0.2);
        engine.DoPatternMeasurements(nullptr, 0.0, false);
        ASSERT_EQ(engine.waveform.size(), period.size());
        EXPECT_EQ(engine.waveform.back().y, period.back().y);
        EXPECT_EQ(engine.symbols, symbols);
        EXPECT_EQ(engine.samplesPerBit, 129);

        // Every operation stays inside the records.
        _PatternMainPoints record = engine.GetPatternMainPoints();
        std::string a, b, d;
        engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &a, &b, &d);
        record.lowThresholdTimes = "0.1";
        record.highThresholdTimes = "0.2";
        int first = 0;
        double value = 0.0;
        engine.GetRiseTime("01", &first, &value, 0, 127, record);
        // The row's own pattern length puts 0, -7 or 200 here while 127 symbols are decoded,
        // together with an empty sequence. The results are not checked; the calls only have to
        // return.
        engine.GetFallTime("", &first, &value, 0, c.patternLength, record);
        engine.Getdebugber(record, 80);
        engine.GetPtbX(0.3, 0.0);
        engine.shiftingCorrection(0.0);
        engine.CheckPatternValidity(record);
        engine.GetLevelFromAmplitude(0.1);
        engine.ReturnSameBitsSequence(symbols, 3);
    }
}

TEST(PatternEngine, NonFiniteRecordsDoNotBreakTheRebuild)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PatternCapture capture = MakePatternCapture(testsupport::PrbsSymbolText(7), {});
    for (size_t k = 0; k < capture.y.size(); k += 7) capture.y[k] = nan;
    // Strides 7 and 11 share no factor, so the NaNs fall on y alone, on x alone and on both
    // together, first at sample 14. Starting at 3 keeps x[0] finite.
    for (size_t k = 3; k < capture.x.size(); k += 11) capture.x[k] = nan;
    PatternMeasurements engine;
    Initialize(engine, capture, 127);
    engine.DoPatternMeasurements(nullptr, 0.0, false);
    EXPECT_EQ(engine.waveform.size(), 16383u);
    EXPECT_EQ(engine.symbols.size(), 127u);
    _PatternMainPoints record = engine.GetPatternMainPoints();
    std::string a, b, d;
    engine.LocateRiseAndFall(&record, 0.25, -0.25, 0.2, 0.8, &a, &b, &d);
    // The list keeps one entry per symbol even with samples missing, so positions in it still
    // match positions in symbols.
    EXPECT_EQ(PatternMeasurements::ConvertStringToList(a, ',').size(), 127u);
    engine.Getdebugber(record, 80);
    engine.GetPtbX(nan, 0.0);
    engine.shiftingCorrection(0.0);
}
