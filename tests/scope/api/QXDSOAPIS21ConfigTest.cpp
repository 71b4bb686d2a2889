// S21 configuration file and mask file, mask interpolation and the mask test,
// loss at the Nyquist frequency, the 3-dB frequency and the S21 read-out.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

using testsupport::TempFolder;

// A map value of the given level (dB) and phase 0.
std::complex<double> OfLevel(double dB) { return {std::pow(10.0, dB / 20.0), 0.0}; }

struct ConfigCase {
    const char* name;
    std::string text;
    bool result;
    std::vector<double> filter;
    int samplesPerUi;      // expected; the object starts with 21
    double minFrequency;   // expected; the object starts with 50 MHz
    double maxFrequency;   // expected; the object starts with 0
    bool assumeIdeal;
};

TEST(QXDSOAPIS21Config, ConfigurationLines) {
    const std::string longLine(120, '7');
    const std::string line99 = "[MinFrequency]" + std::string(85, ' ');  // 99 characters, not a keyword
    const std::vector<ConfigCase> cases = {
        {"empty first line", "\n[COMPONENTSCOMBINEDFILTER]\n0.5\n", false, {}, 21, 5e7, 0, false},
        {"filter values, comma and word", "[COMPONENTSCOMBINEDFILTER]\n0.5\n0.25,word\n", true, {0.5, 0.25}, 21,
         5e7, 0, false},
        {"leading commas of a value and a keyword with a trailing field",
         "[COMPONENTSCOMBINEDFILTER],x\n,,0.125\r\n", true, {0.125}, 21, 5e7, 0, false},
        {"a leading comma hides a keyword", ",[AssumeIdeal]\n1\n", false, {}, 21, 5e7, 0, false},
        {"assume ideal with a value of 0", "[AssumeIdeal]\n0\n", false, {}, 21, 5e7, 0, true},
        {"all settings, CR line ends", "[PTBRESOLUTION]\r\n16.9\r\n[MinFrequency]\r\n1e8\r\n[MaxFrequency]\r\n2e10\r\n",
         false, {}, 16, 1e8, 2e10, false},
        {"a line of commas and CR ends the reading", "[COMPONENTSCOMBINEDFILTER]\n1\n,,\r\n2\n", true, {1}, 21, 5e7,
         0, false},
        {"value lines are consumed whatever they hold",
         "[MinFrequency]\n[COMPONENTSCOMBINEDFILTER]\n[COMPONENTSCOMBINEDFILTER]\n3\n", true, {3}, 21, 0, 0, false},
        {"keywords after the filter still set", "[COMPONENTSCOMBINEDFILTER]\n1\n[MaxFrequency]\n3e9\n2\n", true,
         {1, 2}, 21, 5e7, 3e9, false},
        {"resolution out of range and not a number", "[PTBRESOLUTION]\n0\n[PTBRESOLUTION]\n70000\n"
                                                     "[PTBRESOLUTION]\nabc\n",
         false, {}, 21, 5e7, 0, false},
        {"a frequency that is not finite", "[MinFrequency]\ninf\n[MaxFrequency]\nnan\n", false, {}, 21, 5e7, 0,
         false},
        {"text that is not a number is 0", "[COMPONENTSCOMBINEDFILTER]\nword\n", true, {0.0}, 21, 5e7, 0, false},
        {"a line of 99 characters is read whole", line99 + "\n[COMPONENTSCOMBINEDFILTER]\n4\n", true, {4}, 21, 5e7,
         0, false},
        {"a longer line ends the reading after its first 99 characters",
         "[COMPONENTSCOMBINEDFILTER]\n5" + longLine + "\n6\n", true, {std::strtod(("5" + longLine.substr(0, 98)).c_str(), nullptr)},
         21, 5e7, 0, false},
        {"a keyword on the last line", "[MaxFrequency]", false, {}, 21, 5e7, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.WriteFile("s21.cfg", c.text);
        QXDSOAPI api;
        api.configuration.samplesPerUi = 21;
        api.activePatternProcessing = false;
        EXPECT_EQ(api.ConfigureS21(folder / "s21.cfg", true, true, false, folder / "missing.mask", true), c.result);
        EXPECT_EQ(api.s21Reference, c.filter);
        EXPECT_EQ(api.configuration.samplesPerUi, c.samplesPerUi);
        EXPECT_EQ(api.s21MinimumFrequency, c.minFrequency);
        EXPECT_EQ(api.s21MaximumFrequency, c.maxFrequency);
        EXPECT_EQ(api.s21AssumeIdeal, c.assumeIdeal);
        EXPECT_TRUE(api.activePatternProcessing);
        EXPECT_TRUE(api.s2pOutput);
        EXPECT_TRUE(api.s21Switches[0]);
        EXPECT_FALSE(api.s21Switches[1]);
        EXPECT_TRUE(api.s21Switches[2]);
        EXPECT_TRUE(api.s21LowerMask.empty());
    }
}

TEST(QXDSOAPIS21Config, StartsEmptyAndOff) {
    QXDSOAPI api;
    EXPECT_FALSE(api.s2pOutput);
    EXPECT_FALSE(api.s21AssumeIdeal);
    EXPECT_EQ(api.s21MinimumFrequency, 5e7);
    EXPECT_EQ(api.s21MaximumFrequency, 0.0);
    for (bool b : api.s21Switches) EXPECT_FALSE(b);
    // Missing files: nothing read, the call answers false and keeps the map.
    api.s21[1e9] = 1.0;
    api.s21Reference = {1.0};
    api.s21LowerMask[1.0] = -1;
    api.s21UpperMask[1.0] = 1;
    EXPECT_FALSE(api.ConfigureS21("/nonexistent/s21.cfg", false, false, false, "/nonexistent/m", false));
    EXPECT_TRUE(api.s21Reference.empty());
    EXPECT_TRUE(api.s21LowerMask.empty());
    EXPECT_TRUE(api.s21UpperMask.empty());
    EXPECT_EQ(api.s21.size(), 1u);
}

TEST(QXDSOAPIS21Config, MaskFileAndInterpolation) {
    TempFolder folder;
    // Short lines and lines without numbers are ignored; a repeated frequency
    // replaces the earlier limits.
    folder.WriteFile("mask", "1 -3 0\n2 -6 -1\n3 -9\nfrequency lower upper\n\n4\t-20\t5\r\n4 -10 -2\n");
    QXDSOAPI api;
    api.ConfigureS21(folder / "none", false, false, false, folder / "mask", false);
    const std::map<double, double> lower = {{1, -3}, {2, -6}, {4, -10}};
    const std::map<double, double> upper = {{1, 0}, {2, -1}, {4, -2}};
    EXPECT_EQ(api.s21LowerMask, lower);
    EXPECT_EQ(api.s21UpperMask, upper);

    api.s21[0.5e9] = 1.0;
    api.s21[1.5e9] = 1.0;
    api.s21[3e9] = 1.0;
    api.s21[4.5e9] = 1.0;
    api.InterpolateMaskValues();
    EXPECT_DOUBLE_EQ(api.s21LowerMask.at(1.5), -4.5);
    EXPECT_DOUBLE_EQ(api.s21UpperMask.at(1.5), -0.5);
    // Between the 2 GHz and the 4 GHz points.
    EXPECT_DOUBLE_EQ(api.s21LowerMask.at(3.0), -8.0);
    EXPECT_DOUBLE_EQ(api.s21UpperMask.at(3.0), -1.5);
    EXPECT_EQ(api.s21LowerMask.count(0.5), 0u);
    EXPECT_EQ(api.s21LowerMask.count(4.5), 0u);
    EXPECT_EQ(api.s21LowerMask.size(), api.s21UpperMask.size());

    EXPECT_EQ(api.GetPreviousValidKey(1.0, {1, 2, 4}), -1.0);
    EXPECT_EQ(api.GetPreviousValidKey(3.0, {1, 2, 4}), 2.0);
    EXPECT_EQ(api.GetNextValidKey(3.0, {1, 2, 4}), 4.0);
    EXPECT_EQ(api.GetNextValidKey(4.0, {1, 2, 4}), -1.0);
}

TEST(QXDSOAPIS21Config, MaskTestIsStrict) {
    QXDSOAPI api;
    EXPECT_EQ(api.GetS21Mask(), 0.0);  // empty map and masks
    api.s21LowerMask = {{1, -40}, {3, 0}};
    api.s21UpperMask = {{1, 0}, {3, 40}};
    struct Point {
        double hz, magnitude;
    };
    const std::vector<Point> points = {
        {1e9, 1.0},     // 0 dB, exactly on the upper limit: fails
        {1.5e9, 1.0},   // inside (-30 .. 10 dB)
        {2e9, 0.1},     // -20 dB, exactly on the interpolated lower limit: fails
        {2.5e9, 1e-3},  // -60 dB, below: fails
        {2.9e9, 100.0}, // 40 dB, above 38 dB: fails
        {5e9, 1e-9},    // outside the masks: not tested
    };
    for (const auto& p : points) api.s21[p.hz] = p.magnitude;
    EXPECT_EQ(api.GetS21Mask(), 4.0);
    // A second test finds the interpolated points and counts the same.
    EXPECT_EQ(api.GetS21Mask(), 4.0);
}

TEST(QXDSOAPIS21Config, NyquistLossAndThreeDbPoint) {
    QXDSOAPI api;
    EXPECT_TRUE(std::isnan(api.CalculateDbLossAtNyquist()));
    EXPECT_TRUE(std::isnan(api.CalculateThreeDbPointHz()));

    api.configuration.dataRate = 5.0;  // Nyquist 2.5 GHz
    api.s21[1e9] = OfLevel(0.0);
    api.s21[2e9] = OfLevel(-2.5);
    api.s21[3e9] = OfLevel(-4.0);
    EXPECT_NEAR(api.CalculateDbLossAtNyquist(), -3.25, 1e-12);
    EXPECT_NEAR(api.CalculateThreeDbPointHz(), 2e9 + 1e9 * 0.5 / 1.5, 1e-3);
    EXPECT_EQ(api.s21.size(), 3u);

    api.configuration.dataRate = 4.0;  // Nyquist on a map frequency
    EXPECT_NEAR(api.CalculateDbLossAtNyquist(), -2.5, 1e-12);
    api.configuration.dataRate = 8.0;  // above the map
    EXPECT_TRUE(std::isnan(api.CalculateDbLossAtNyquist()));
    api.configuration.dataRate = 1.0;  // below the map
    EXPECT_TRUE(std::isnan(api.CalculateDbLossAtNyquist()));

    // No drop beyond 3 dB: no 3-dB point.
    api.s21[3e9] = OfLevel(-2.9);
    EXPECT_TRUE(std::isnan(api.CalculateThreeDbPointHz()));
    // A point exactly 3 dB down is the lower end of the bracket.
    api.s21[3e9] = OfLevel(-3.0);
    api.s21[4e9] = OfLevel(-6.0);
    EXPECT_NEAR(api.CalculateThreeDbPointHz(), 3e9, 1e-3);
}

TEST(QXDSOAPIS21Config, ReadS21DataAppends) {
    QXDSOAPI api;
    std::vector<double> f, m, p;
    EXPECT_EQ(api.ReadS21Data(f, m, p), 0);
    api.s21[2e9] = {-1.0, 0.0};
    api.s21[1e9] = {0.0, 0.5};
    EXPECT_EQ(api.ReadS21Data(f, m, p), 2);
    EXPECT_EQ(api.ReadS21Data(f, m, p), 4);
    EXPECT_EQ(f, (std::vector<double>{1e9, 2e9, 1e9, 2e9}));
    EXPECT_DOUBLE_EQ(m[0], 0.5);
    EXPECT_DOUBLE_EQ(m[1], 1.0);
    EXPECT_DOUBLE_EQ(p[0], M_PI / 2);
    EXPECT_DOUBLE_EQ(p[1], M_PI);
}

}  // namespace
