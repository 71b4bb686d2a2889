// Results texts and their vector twins: field positions of the five
// variants, the literal fields, the statistics of the histories and the
// number formatting.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/ScopeResults.h"

using testsupport::SetAllCurrent;
using testsupport::SetCurrent;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a field of a variant holds: a measurement row (1 to 121) or one of
// the special fields.
constexpr int kSampleCount = -1;
constexpr int kPrbs = -2;

// Field f (from 1) of GetResults.
int AverageField(int f) {
    if (f <= 21) return f;
    if (f == 22) return kSampleCount;
    if (f <= 99) return f - 1;
    if (f == 100) return kPrbs;
    return f - 2;
}
// Field f of GetResultsMin, GetResultsMax and GetResultsStd: no time differences.
int SpreadField(int f) { return f <= 107 ? AverageField(f) : AverageField(f + 3); }
// Field f of GetResultsLatest: no PAM4 eye edges and times.
int LatestField(int f) { return f <= 75 ? AverageField(f) : AverageField(f + 12); }

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "" : ",") + f;
    return text;
}

// count fields of fill with the given fields (from 1) replaced.
std::string Fields(int count, const char* fill, const std::map<int, const char*>& others) {
    std::vector<std::string> fields(static_cast<std::size_t>(count), fill);
    for (const auto& [f, text] : others) fields[static_cast<std::size_t>(f - 1)] = text;
    return Join(fields);
}

TEST(QXDSOAPIResultsText, BeforeAnyCaptureEachVariantReadsItsFixedText) {
    QXDSOAPI api;
    EXPECT_EQ(api.GetResults(), Fields(123, "0", {{100, "3"}}));
    const std::map<int, const char*> literals = {{89, "-1"}, {90, "-1"}, {91, "-1"}, {92, "-1"}, {100, "-1"}};
    EXPECT_EQ(api.GetResultsMin(), Fields(120, "0", literals));
    EXPECT_EQ(api.GetResultsMax(), Fields(120, "0", literals));
    EXPECT_EQ(api.GetResultsStd(), Fields(120, "0", literals));
    EXPECT_EQ(api.GetResultsLatest(), Fields(111, "-1", {{22, "0"}, {88, "3"}}));

    EXPECT_EQ(api.GetResultsDouble().size(), 123u);
    EXPECT_EQ(api.GetResultsMinDouble().size(), 120u);
    EXPECT_EQ(api.GetResultsMaxDouble().size(), 120u);
    EXPECT_EQ(api.GetResultsStdDouble().size(), 120u);
    EXPECT_EQ(api.GetResultsLatestDouble().size(), 111u);
}

// Row r takes 10 r, 10 r + 1 and 10 r + 2 in three acquisitions, except the
// rows the run below gives other values.
class ThreeAcquisitions : public ::testing::Test {
protected:
    void SetUp() override {
        api.optical = true;
        api.patternPhase.assign(4096, 0.0);
        api.results.prbsValidation = PATTERN_INVERTED;
        const std::vector<int> failing = {2, 3, 7};
        for (int a = 0; a < 3; ++a) {
            SetAllCurrent(api, [a](int row) { return 10.0 * row + a; });
            SetCurrent(api, 3, -5000.0 - 1000.0 * a);   // all below the -4096 floor of the maximum
            SetCurrent(api, 96, QXDSOAPI::kNotMeasured);  // never measured in the run
            SetCurrent(api, 22, failing[static_cast<std::size_t>(a)]);
            if (a == 2) SetCurrent(api, 7, kNaN);  // taken along with the rise time
            api.AddResults();
        }
    }
    // The expected text of a field holding row r in a variant.
    static std::string Expected(int row, int variant) {
        switch (row) {
            case 3: return std::vector<std::string>{"-6000", "-7000", "-4096", "816.497", "-7000"}[variant];
            case 7: return std::vector<std::string>{"nan", "70", "71", "nan", "nan"}[variant];
            case 22: return std::vector<std::string>{"4", "2", "7", "2.16025", "7"}[variant];
            case 96: return std::vector<std::string>{"2.22507e-308", "2.22507e-308", "2.22507e-308", "0",
                                                     "2.22507e-308"}[variant];
            default: break;
        }
        const int base = 10 * row;
        switch (variant) {
            case 0: return std::to_string(base + 1);
            case 1: return std::to_string(base);
            case 2: return std::to_string(base + 2);
            case 3: return "0.816497";
            default: return std::to_string(base + 2);
        }
    }
    QXDSOAPI api;
};

TEST_F(ThreeAcquisitions, EveryStatisticSitsAtItsFieldInAllFiveVariants) {
    struct Variant {
        const char* name;
        std::string text;
        std::vector<double> vector;
        int count;
        int (*field)(int);
        const char* sampleCount;
        const char* prbs;
    };
    const Variant variants[] = {
        {"average", api.GetResults(), api.GetResultsDouble(), 123, AverageField, "4096", "1"},
        {"minimum", api.GetResultsMin(), api.GetResultsMinDouble(), 120, SpreadField, "4096", "-1"},
        {"maximum", api.GetResultsMax(), api.GetResultsMaxDouble(), 120, SpreadField, "4096", "-1"},
        {"deviation", api.GetResultsStd(), api.GetResultsStdDouble(), 120, SpreadField, "0", "-1"},
        {"latest", api.GetResultsLatest(), api.GetResultsLatestDouble(), 111, LatestField, "4096", "1"},
    };
    for (int v = 0; v < 5; ++v) {
        const Variant& variant = variants[v];
        SCOPED_TRACE(variant.name);
        const std::vector<std::string> fields = Split(variant.text);
        ASSERT_EQ(fields.size(), static_cast<std::size_t>(variant.count));
        ASSERT_EQ(variant.vector.size(), fields.size());
        for (int f = 1; f <= variant.count; ++f) {
            const int content = variant.field(f);
            std::string expected;
            if (content == kSampleCount) {
                expected = variant.sampleCount;
            } else if (content == kPrbs) {
                expected = variant.prbs;
            } else if (v >= 1 && v <= 3 && content >= 88 && content <= 91) {
                expected = "-1";  // the VMA windows carry no spread
            } else {
                expected = Expected(content, v);
            }
            EXPECT_EQ(fields[static_cast<std::size_t>(f - 1)], expected) << "field " << f;
            // The vector holds what strtod reads from the field.
            const double read = std::strtod(fields[static_cast<std::size_t>(f - 1)].c_str(), nullptr);
            const double element = variant.vector[static_cast<std::size_t>(f - 1)];
            if (std::isnan(read)) {
                EXPECT_TRUE(std::isnan(element)) << "field " << f;
            } else {
                EXPECT_EQ(element, read) << "field " << f;
            }
        }
    }
    // The not-measured mark does not survive the round trip through the text.
    EXPECT_LT(api.GetResultsDouble()[96], QXDSOAPI::kNotMeasured);
}

TEST_F(ThreeAcquisitions, ClearingLeavesZeroStatisticsAndTheLatestValues) {
    const std::string latest = api.GetResultsLatest();
    api.ClearStatistics();
    EXPECT_EQ(api.GetResults(), Fields(123, "0", {{22, "4096"}, {100, "1"}}));
    EXPECT_EQ(api.GetResultsMax(),
              Fields(120, "0", {{22, "4096"}, {89, "-1"}, {90, "-1"}, {91, "-1"}, {92, "-1"}, {100, "-1"}}));
    EXPECT_EQ(api.GetResultsLatest(), latest);
}

TEST(QXDSOAPIResultsText, OpticalHistoriesReadZeroWithoutAnOpticalFrontEnd) {
    QXDSOAPI api;
    SetAllCurrent(api, [](int row) { return 10.0 * row; });
    api.AddResults();
    const std::vector<std::string> fields = Split(api.GetResults());
    for (int row : {40, 41, 42, 43, 45, 111, 112, 113, 115, 116}) {
        const int f = row <= 21 ? row : (row <= 98 ? row + 1 : row + 2);
        EXPECT_EQ(fields[static_cast<std::size_t>(f - 1)], "0") << "row " << row;
    }
    EXPECT_EQ(fields[115], "1140");  // TDECQ (row 114) is appended all the same
}

TEST(QXDSOAPIResultsText, ConvertStringToListReadsEachField) {
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"", {}}, {"1,2.5,-3", {1, 2.5, -3}}, {"1,", {1, 0}}, {",,,", {0, 0, 0}}, {"x,4abc", {0, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(QXDSOAPI::ConvertStringToList(c.text, ','), c.values) << c.text;
}

}  // namespace
