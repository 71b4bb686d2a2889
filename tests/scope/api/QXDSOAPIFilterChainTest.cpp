// The filter chain: the filter configuration file and what its sections do
// to the period, the period write-back, the header names, the single-kernel
// filters, and the period operations on records that hold no whole period.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "signal/Convolution.h"
#include "support/ScopeRecords.h"
#include "support/TempFolder.h"

namespace {

using testsupport::TempFolder;
using testsupport::TwoCopies;

void LoadRecord(QXDSOAPI& api, int samplesPerUi) { testsupport::LoadPrbs7Record(api, samplesPerUi, 0.002); }

std::vector<double> FirstOf(const std::vector<double>& v, size_t count) {
    // The iterator offset is signed, hence the cast. count must not exceed v.size().
    return std::vector<double>(v.begin(), v.begin() + static_cast<long>(count));
}

// The expected DFE reads pattern length, samples per UI and rate from the object's own
// configuration, so it has to run after ConfigureFilters. A delay of 250 ps at 10.3125 Gb/s and 16
// samples per UI is 0.25 x 10.3125 x 16 = 41.25 samples.
std::vector<double> Dfe(QXDSOAPI& api, const std::vector<double>& w, double delayPs, std::vector<double> taps) {
    return api.filters.ApplyDfe(w, api.configuration.patternLength, api.configuration.samplesPerUi,
                                api.configuration.dataRate, delayPs, taps, NRZ, false, true);
}

using Expected = std::function<std::vector<double>(QXDSOAPI&, const std::vector<double>&)>;

// One row holds the full text of a configuration file and a function that computes the period it
// should produce. The function gets the object too, because the DFE rows need its configuration.
struct ChainCase {
    const char* name;
    int samplesPerUi;
    std::string file;
    Expected expected;  // the period after the chain, from the period before it
};

// A kernel whose only tap, 1, stands at delayTap.
std::vector<double> LongKernel(size_t delayTap) {
    std::vector<double> kernel(delayTap + 1, 0.0);
    kernel[delayTap] = 1.0;
    return kernel;
}

std::string LongKernelLine(size_t delayTap) {
    std::string line;
    // Writes the same kernel as a value line: delayTap 2 gives "0,0,1".
    for (size_t j = 0; j <= delayTap; ++j) line += (j == delayTap ? "1" : "0,");
    return line;
}

// w delayed circularly by one sample, within the transform's precision.
void ExpectDelayedByOne(const std::vector<double>& out, const std::vector<double>& w) {
    ASSERT_GE(out.size(), w.size());
    // Sample 0 must equal the last sample of w. Adding w.size() before subtracting 1 keeps the
    // unsigned index from wrapping below zero at i = 0.
    for (size_t i = 0; i < w.size(); ++i) {
        ASSERT_NEAR(out[i], w[(i + w.size() - 1) % w.size()], 1e-6) << i;
    }
}

TEST(QXDSOAPIFilterChainTest, SectionsOfTheFileActOnThePeriodAndAreWrittenBackTwice) {
    const auto unchanged = [](QXDSOAPI&, const std::vector<double>& w) { return w; };
    // The kernel is captured by value because the returned function is called long after this one
    // has ended.
    const auto conv = [](std::vector<double> kernel) {
        return [kernel](QXDSOAPI&, const std::vector<double>& w) { return Convolution::CircularConv(w, kernel); };
    };
    // A header counts only when it matches its whole line, so "FIR:" followed by a carriage return
    // selects nothing. Numbers are read until one is not followed directly by a comma, and a clock
    // delay affects only the DFE sections after it.
    const std::vector<ChainCase> cases = {
        {"one-sample delay", 16, "FIR:\n0,1,0\n", conv({0, 1, 0})},
        {"two FIR sections cascade", 16, "FIR:\n0,1\nFIR:\n0,0,0.5,0.5\n",
         [](QXDSOAPI&, const std::vector<double>& w) {
             // The second section filters the result of the first: a delay of 1, then the mean of
             // delays 2 and 3, gives the mean of delays 3 and 4.
             return Convolution::CircularConv(Convolution::CircularConv(w, {0, 1}), {0, 0, 0.5, 0.5});
         }},
        // N x S = 127 at one sample per UI: tap 128 acts as a delay of 1.
        {"kernel longer than the period", 1, "FIR:\n" + LongKernelLine(128) + "\n", conv(LongKernel(128))},
        {"CR LF line ends", 16, "FIR:\r\n0,1,0\r\n", unchanged},
        {"header on the last line", 16, "FIR:\n0,1,0\nFIR:", conv({0, 1, 0})},
        {"only a header", 16, "FIR:\n", unchanged},
        {"other filter kinds", 16, "Bessel Thomson:\n0,1,0\nCTLE:\n0,0,1\nMoving Average:\n5\n", unchanged},
        {"\"0, 1\" reads two numbers", 16, "FIR:\n0, 1\n", conv({0, 1})},
        {"\"1 ,2\" reads one", 16, "FIR:\n1 ,2\n", conv({1})},
        {"text after the list", 16, "FIR:\n0,0.5,0.5 taps\n", conv({0, 0.5, 0.5})},
        {"a value line without a number", 16, "FIR:\ntaps\n", unchanged},
        {"DFE without a clock delay", 16, "DFE Taps =\n0.1,0.05\n",
         [](QXDSOAPI& api, const std::vector<double>& w) { return Dfe(api, w, 0.0, {0.1, 0.05}); }},
        {"clock delay after the DFE", 16, "DFE Taps =\n0.1,0.05\nDFE Clock Delay =\n250\n",
         [](QXDSOAPI& api, const std::vector<double>& w) { return Dfe(api, w, 0.0, {0.1, 0.05}); }},
        {"clock delay read as strtod", 16, "DFE Clock Delay =\n  2.5e2ps\nDFE Taps =\n0.1\n",
         [](QXDSOAPI& api, const std::vector<double>& w) { return Dfe(api, w, 250.0, {0.1}); }},
        {"clock delay without a number", 16, "DFE Clock Delay =\nlate\nDFE Taps =\n0.1\n",
         [](QXDSOAPI& api, const std::vector<double>& w) { return Dfe(api, w, 0.0, {0.1}); }},
        {"FIR then DFE", 16, "FIR:\n0,1\nDFE Clock Delay =\n250\nDFE Taps =\n0.1\n",
         [](QXDSOAPI& api, const std::vector<double>& w) {
             // The FIR output is the DFE's input, and the clock delay between them is only stored
             // until the taps line is reached.
             return Dfe(api, Convolution::CircularConv(w, {0, 1}), 250.0, {0.1});
         }},
    };
    // One folder serves all rows. Each row overwrites chain.txt, so the file has to be written
    // before ConfigureFilters reads it.
    TempFolder folder;
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        LoadRecord(api, c.samplesPerUi);
        folder.WriteFile("chain.txt", c.file);
        // ConfigureFilters also sets the samples per UI, so it must be given the value the record
        // was loaded with, or the period length would no longer fit the record.
        ASSERT_TRUE(api.ConfigureFilters(c.samplesPerUi, folder / "chain.txt"));
        const size_t count = static_cast<size_t>(127 * c.samplesPerUi);
        // ApplyFilters overwrites the voltages, so the input for the expected result has to be
        // saved first.
        const std::vector<double> before = api.voltage;
        const std::vector<double> eye = api.eyeTime, phase = api.patternPhase;

        api.ApplyFilters();

        const std::vector<double> expected = c.expected(api, FirstOf(before, count));
        // The result keeps the period's length even for a longer kernel: 127 samples filtered with
        // 129 taps stay 127.
        ASSERT_EQ(expected.size(), count);
        // Exact equality is possible because the expectation goes through the same convolution and
        // DFE routines, with the same rounding.
        EXPECT_EQ(api.voltage, TwoCopies(expected));
        EXPECT_EQ(api.recordLength, 16384);
        EXPECT_EQ(api.eyeTime, eye);
        EXPECT_EQ(api.patternPhase, phase);
    }
}

TEST(QXDSOAPIFilterChainTest, AOneSampleDelayKeepsTheShapeAndTheClockDelayReachesTheDfe) {
    TempFolder folder;
    QXDSOAPI api;
    LoadRecord(api, 16);
    const std::vector<double> w = FirstOf(api.voltage, 127 * 16);
    folder.WriteFile("delay.txt", "FIR:\n0,1,0\n");
    ASSERT_TRUE(api.ConfigureFilters(16, folder / "delay.txt"));
    api.ApplyFilters();
    // The table above compares with CircularConv itself; this check compares with shifted input
    // samples and would notice a wrong direction or offset in the convolution too.
    ExpectDelayedByOne(api.voltage, w);
    // The delay of the table's strtod case shifts the DFE feedback by 41 samples.
    EXPECT_NE(Dfe(api, w, 250.0, {0.1}), Dfe(api, w, 0.0, {0.1}));

    // Tap N x S + 1 of a longer kernel delays by one sample too.
    LoadRecord(api, 1);
    const std::vector<double> period = FirstOf(api.voltage, 127);
    // At one sample per UI the period is 127 samples, so a delay of 128 wraps round to 128 - 127 =
    // 1.
    folder.WriteFile("long.txt", "FIR:\n" + LongKernelLine(128) + "\n");
    ASSERT_TRUE(api.ConfigureFilters(1, folder / "long.txt"));
    api.ApplyFilters();
    ExpectDelayedByOne(api.voltage, period);
}

TEST(QXDSOAPIFilterChainTest, WithoutLinesThePeriodIsOnlyWrittenBack) {
    QXDSOAPI api;
    LoadRecord(api, 16);
    api.voltage[127 * 16 + 3] = 9.0;  // beyond the period: dropped
    // The period ends at index 2031, so the 9.0 at index 2035 is not part of the expected data.
    const std::vector<double> w = FirstOf(api.voltage, 127 * 16);
    api.ApplyFilters();
    // The second copy is rebuilt from the first, which puts w[3] back at index 2032 + 3.
    EXPECT_EQ(api.voltage, TwoCopies(w));
}

TEST(QXDSOAPIFilterChainTest, ConfigureFiltersLoadsTheLinesAndSetsSamplesPerUiAndPatternProcessing) {
    TempFolder folder;
    folder.WriteFile("lines.txt", "FIR:\r\n\n0,1\nlast");
    QXDSOAPI api;
    EXPECT_TRUE(api.ConfigureFilters(7, folder / "lines.txt"));
    // Lines are split at the line feed alone: the carriage return stays in the text, the empty
    // line is kept, and the last line counts without a terminator.
    EXPECT_EQ(api.filterConfigurationLines, (std::vector<std::string>{"FIR:\r", "", "0,1", "last"}));
    EXPECT_EQ(api.configuration.samplesPerUi, 7);
    EXPECT_TRUE(api.activePatternProcessing);

    // Missing and empty files: false, no lines, the two settings still made.
    folder.WriteFile("empty.txt", "");
    // The folder's own path stands for something that exists but cannot be read as a file of
    // lines.
    for (const std::string& path : {folder / "missing.txt", folder / "empty.txt", folder.Path()}) {
        SCOPED_TRACE(path);
        // A fresh object for each path, so the settings seen below come from the failed call and
        // not from an earlier one.
        QXDSOAPI other;
        EXPECT_FALSE(other.ConfigureFilters(9, path));
        EXPECT_TRUE(other.filterConfigurationLines.empty());
        EXPECT_EQ(other.configuration.samplesPerUi, 9);
        EXPECT_TRUE(other.activePatternProcessing);
    }

    // Samples per UI below 1 is refused and changes nothing.
    for (int samplesPerUi : {0, -3, INT_MIN}) {
        SCOPED_TRACE(samplesPerUi);
        // Set to false first, because the successful call above left it true and a refused call
        // that switched it on would go unnoticed.
        api.activePatternProcessing = false;
        EXPECT_FALSE(api.ConfigureFilters(samplesPerUi, folder / "lines.txt"));
        // The four lines, the 7 samples per UI and the cleared flag all survive, although the file
        // named in the call is readable.
        EXPECT_EQ(api.filterConfigurationLines.size(), 4u);
        EXPECT_EQ(api.configuration.samplesPerUi, 7);
        EXPECT_FALSE(api.activePatternProcessing);
    }

    EXPECT_TRUE(api.ClearFilters());
    EXPECT_TRUE(api.filterConfigurationLines.empty());
    // Clearing drops the lines only; the samples per UI set with them stay in force.
    EXPECT_EQ(api.configuration.samplesPerUi, 7);
}

TEST(QXDSOAPIFilterChainTest, HeaderNames) {
    // Values -1 to 6 have names; every other value tried, up to both ends of int, gives a bare
    // colon.
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, "Undefined:"},       {0, "FIR:"}, {1, "Bessel Thomson:"}, {2, "CTLE:"},
        {3, "De-Embedding:"},     {4, "DFE:"}, {5, "FFE:"},            {6, "Moving Average:"},
        {7, ":"},                 {9, ":"},    {-2, ":"},              {INT_MIN, ":"},
        {INT_MAX, ":"},
    };
    QXDSOAPI api;
    for (const auto& c : cases) {
        EXPECT_EQ(api.GetFilterConfigHeader(static_cast<FilterType>(c.first)), c.second) << c.first;
    }
    // These two strings, not the "DFE:" header above, are what the chain looks for in a file, so
    // changing them would make existing DFE sections go unread.
    EXPECT_EQ(QXDSOAPI::lineClockDelay, "DFE Clock Delay =");
    EXPECT_EQ(QXDSOAPI::lineDfeTap, "DFE Taps =");
}

TEST(QXDSOAPIFilterChainTest, ApplyFilterOnTheRecordKeepsNSamplesAndRefreshesTheRawCopy) {
    QXDSOAPI api;
    LoadRecord(api, 129);
    // This filter works on all 16384 samples of the record, not on the 16383 of its whole period
    // as the filter chain does.
    const size_t n = 16384;
    api.voltage[n + 5] = 7.0;  // the second half is not used
    const std::vector<double> first = FirstOf(api.voltage, n);

    const std::vector<double>& out = api.ApplyFilter(std::vector<double>{1.0});
    // The result is a reference to the held voltages, so it changes with the next operation on the
    // object.
    EXPECT_EQ(&out, &api.voltage);
    // The raw copy holds the n filtered samples once, while the voltages hold them twice.
    EXPECT_EQ(api.rawVoltage, Convolution::CircularConv(first, {1.0}));
    EXPECT_EQ(api.voltage, TwoCopies(api.rawVoltage));
    // A kernel of a single 1 changes nothing but rounding, which is why this check has a
    // tolerance.
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(api.rawVoltage[i], first[i], 1e-6);

    // A shorter voltage vector is padded with zeros to n first.
    api.voltage.resize(100);
    api.ApplyFilter(std::vector<double>{0.5});
    ASSERT_EQ(api.voltage.size(), 2 * n);
    // Index 99 is the last sample left by the resize, here halved, and index 100 is the first
    // padded zero. The voltages still equalled first up to rounding after the call above.
    EXPECT_NEAR(api.voltage[99], 0.5 * first[99], 1e-6);
    EXPECT_NEAR(api.voltage[100], 0.0, 1e-6);

    // A record length of 0 gives an empty record.
    api.recordLength = 0;
    EXPECT_TRUE(api.ApplyFilter(std::vector<double>{1.0}).empty());
    // The raw copy is refreshed even for an empty result, so the 16384 samples of the previous
    // call do not linger.
    EXPECT_TRUE(api.rawVoltage.empty());
}

TEST(QXDSOAPIFilterChainTest, ApplyFilterOfTwoVectorsIsTheCircularConvolution) {
    QXDSOAPI api;
    const std::vector<double> samples = {1, 2, 3, 4, 5};
    const std::vector<double> kernel = {0, 0, 1};
    // The only tap stands at index 2, so the samples move round by two: 4, 5, 1, 2, 3 up to
    // rounding.
    EXPECT_EQ(api.ApplyFilter(samples, kernel), Convolution::CircularConv(samples, kernel));
    // Circular convolution keeps the length of the samples; a linear one would give 5 + 3 - 1 = 7
    // values.
    EXPECT_EQ(api.ApplyFilter(samples, kernel).size(), 5u);
    EXPECT_TRUE(api.ApplyFilter({}, kernel).empty());
}

// N x S not positive, beyond an int or beyond the voltage vector: every
// period operation leaves the record as it is.
TEST(QXDSOAPIFilterChainTest, PeriodOperationsLeaveARecordWithoutAWholePeriodAlone) {
    struct Shape {
        const char* name;
        int patternLength;
        int samplesPerUi;
        size_t voltages;
    };
    // The signs need their own check: -2 x -16 = 32 is positive and would fit into 64 voltages.
    // 65535 x 65535 = 4294836225 exceeds an int, so the product cannot be tested in int
    // arithmetic. The last shape has 2031 voltages for a period of 2032.
    const std::vector<Shape> shapes = {
        {"no samples per UI", 127, 0, 64},          {"negative pattern length", -127, 16, 64},
        {"both negative", -2, -16, 64},             {"product beyond an int", 65535, 65535, 64},
        {"period beyond the voltages", 127, 16, 127 * 16 - 1},
    };
    const std::vector<std::pair<const char*, std::function<void(QXDSOAPI&)>>> operations = {
        {"ApplyFilters", [](QXDSOAPI& a) { a.ApplyFilters(); }},
        {"RunAndApplyAdaptiveFFE", [](QXDSOAPI& a) { a.RunAndApplyAdaptiveFFE(); }},
        {"RunAndApplyAdaptiveDFE", [](QXDSOAPI& a) { a.RunAndApplyAdaptiveDFE(); }},
        {"RunAndApplyNormalizingFilter", [](QXDSOAPI& a) { a.RunAndApplyNormalizingFilter(1.0, false, false, 0); }},
    };
    TempFolder folder;
    folder.WriteFile("fir.txt", "FIR:\n0,1\n");
    for (const Shape& s : shapes) {
        for (const auto& op : operations) {
            SCOPED_TRACE(std::string(s.name) + " / " + op.first);
            QXDSOAPI api;
            // The loaded FIR delays by one sample, so ApplyFilters would visibly change the record
            // if it ran. This call also sets the samples per UI to 1, so the shape's own values
            // have to be assigned after it.
            ASSERT_TRUE(api.ConfigureFilters(1, folder / "fir.txt"));
            api.configuration.patternLength = s.patternLength;
            api.configuration.samplesPerUi = s.samplesPerUi;
            std::vector<double> y(s.voltages);
            // The values cycle through 0 to 6, so neighbours differ and even a shift by one sample
            // would show.
            for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i % 7);
            api.SetYValues(y);
            op.second(api);
            // Comparing whole vectors covers the size as well: a write-back of two copies would
            // change the length even if the values survived.
            EXPECT_EQ(api.voltage, y);
        }
    }
}

}  // namespace
