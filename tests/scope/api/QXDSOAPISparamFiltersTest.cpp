// S-parameter filters: the Touchstone file and the record form of the
// impulse response, with the arguments the scope API hands on, lengths, the
// span and resolution limits and a file that cannot be read.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>

#include "support/ScopeRecords.h"
#include "support/TempFolder.h"
#include "support/Waveforms.h"

namespace {

using testsupport::TempFolder;

// A two-port Touchstone file (GHz, real and imaginary parts) whose S21 is 1
// from 0 to 200 GHz and whose other parameters are 0.
std::string FlatThrough() {
    std::ostringstream text;
    text << "! flat through\n# GHz S RI R 50\n";
    for (int f = 0; f <= 200; ++f) {
        text << f << " 0 0 1 0 1 0 0 0\n";
    }
    return text.str();
}

double EnergyShareOfLargest(const std::vector<double>& h) {
    double total = 0.0, largest = 0.0;
    for (double v : h) {
        total += v * v;
        largest = std::max(largest, v * v);
    }
    return total > 0.0 ? largest / total : 0.0;
}

std::string Clarity() { return std::string(ORLISCA_TEST_DATA_DIR) + "/touchstone/Clarity_example.S2P"; }

TEST(QXDSOAPISparamFiltersTest, AFlatThroughGivesAnImpulse) {
    TempFolder folder;
    folder.WriteFile("through.s2p", FlatThrough());
    QXDSOAPI api;
    api.configuration.samplesPerUi = 16;  // one pattern period of 127 UI: 2032 points
    std::vector<double> out = {5.0};
    const int count = api.GenerateSparamFilter(folder / "through.s2p", out, Filters::PortOrder12_34, false);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    EXPECT_EQ(out.size(), 2031u);  // 1016 points, Hermitian: 2 x 1016 - 1
    EXPECT_GT(EnergyShareOfLargest(out), 0.99);

    const auto map = QXDSOAPI::loadSparamFile(folder / "through.s2p", Filters::PortOrder12_34);
    ASSERT_EQ(map.size(), 201u);
    const std::vector<double> record = api.GenerateSparamFilter({10.3125, 16, 127}, map, false);
    EXPECT_EQ(record, out);
    // Inverted, the flat through stays an impulse.
    EXPECT_GT(EnergyShareOfLargest(api.GenerateSparamFilter({10.3125, 16, 127}, map, true)), 0.99);
}

TEST(QXDSOAPISparamFiltersTest, TheFileFormUsesTheHeldRateSamplesPerUiAndPatternLength) {
    QXDSOAPI api;
    api.configuration.dataRate = 25.78125;
    api.configuration.samplesPerUi = 8;
    api.configuration.patternLength = 511;
    const auto map = Filters::loadSparamFile(Clarity(), Filters::PortOrder12_34, 0, 0.0);
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(QXDSOAPI::loadSparamFile(Clarity(), Filters::PortOrder12_34), map);
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        std::vector<double> out;
        const int count = api.GenerateSparamFilter(Clarity(), out, Filters::PortOrder12_34, invert);
        EXPECT_EQ(count, static_cast<int>(out.size()));
        EXPECT_EQ(out, Filters::ConvertSparamFilterDataToImpulseResponse(25.78125, 8 * 511, 511, map, invert, 30, 45,
                                                                         false, 0));
        EXPECT_EQ(out.size(), 4087u);  // 8 x 511 = 4088 points, 2044 bins: 2 x 2044 - 1
    }
}

TEST(QXDSOAPISparamFiltersTest, TheRecordFormDoesNotDependOnTheConfiguration) {
    const auto map = Filters::loadSparamFile(Clarity(), Filters::PortOrder12_34, 0, 0.0);
    const QXDSOAPI::SPARAMFILTERCONFIG config = {28.0, 32, 40};
    QXDSOAPI api;
    const std::vector<double> before = api.GenerateSparamFilter(config, map, false);
    api.configuration.dataRate = 53.125;
    api.configuration.samplesPerUi = 3;
    api.configuration.patternLength = 8191;
    api.configuration.recordFactor = 2;
    EXPECT_EQ(api.GenerateSparamFilter(config, map, false), before);
    EXPECT_EQ(before, Filters::ConvertSparamFilterDataToImpulseResponse(28.0, 32 * 40, 40, map, false, 30, 45, false,
                                                                        0));
    EXPECT_EQ(before.size(), 1279u);  // 640 bins: 2 x 640 - 1
}

TEST(QXDSOAPISparamFiltersTest, TooFewOrTooManyPointsGiveNoResponse) {
    const auto map = Filters::loadSparamFile(Clarity(), Filters::PortOrder12_34, 0, 0.0);
    QXDSOAPI api;
    const std::vector<QXDSOAPI::SPARAMFILTERCONFIG> configs = {
        {10.0, 1, 1}, {10.0, 0, 100}, {10.0, 16, 0}, {10.0, -2, -8}, {10.0, 65536, 65536}, {10.0, INT_MAX, 2},
    };
    for (const auto& c : configs) {
        SCOPED_TRACE(std::to_string(c.samplesPerUI) + " x " + std::to_string(c.span));
        EXPECT_TRUE(api.GenerateSparamFilter(c, map, false).empty());
    }
    // Two points are enough.
    EXPECT_FALSE(api.GenerateSparamFilter({10.0, 2, 1}, map, false).empty());

    std::vector<double> out = {1.0, 2.0};
    api.configuration.samplesPerUi = 0;
    EXPECT_EQ(api.GenerateSparamFilter(Clarity(), out, Filters::PortOrder12_34, false), 0);
    EXPECT_TRUE(out.empty());
}

TEST(QXDSOAPISparamFiltersTest, AFileThatCannotBeReadGivesTheResponseOfNoData) {
    TempFolder folder;
    QXDSOAPI api;
    api.configuration.samplesPerUi = 4;
    std::vector<double> out = {1.0};
    const int count = api.GenerateSparamFilter(folder / "missing.s2p", out, Filters::PortOrder12_34, true);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    EXPECT_EQ(out, api.GenerateSparamFilter({10.3125, 4, 127}, {}, true));
}

}  // namespace

// Intrinsic-jitter removal: the refreshed de-embedding settings reach the
// filter routine, and the record length follows the record it returns.
TEST(QXDSOAPIIntrinsicJitterTest, SettingsAreRefreshedAndTheRecordLengthFollowsOut) {
    struct Case {
        const char* name;
        int samples;
        int captures;
        double blocks;  // captures = blocks / record factor (32)
    };
    const std::vector<Case> cases = {
        {"one record of the configured length", 16384, 1, 32.0},
        {"two averaged records, shorter", 4096, 2, 64.0},
        {"longer than the configured length", 20000, 1, 32.0},
        {"fewer blocks than one record", 16384, 1, 16.0},
    };
    testsupport::WaveformOptions o;
    o.samplesPerUi = 16;
    o.edgeFraction = 0.3;
    const testsupport::Waveform wave = testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        api.configuration.signalCoding = NRZ;
        api.configuration.scopeNoise = 0.002;
        api.configuration.jitterDeembedding = true;
        api.configuration.dataRate = 25.78125;
        std::vector<double> times, eye;
        api.CalculateXValues(c.samples, times, eye);
        std::vector<double> records;
        for (int k = 0; k < c.captures; ++k) {
            const std::vector<double> y = testsupport::VoltsAtPhases(wave, times, 0.001 * k);
            records.insert(records.end(), y.begin(), y.end());
        }
        std::vector<double> out = {1.0, 2.0};
        std::srand(11);
        api.RemoveIntrinsicJitterProcess(times, records, c.blocks, false, out);

        const JitterDeembeddingPARAMS& p = api.connectionManager.jitterDeembeddingParams;
        EXPECT_EQ(p.symbolRate, 25.78125);
        EXPECT_EQ(p.intrinsicNoiseA, 0.002);
        EXPECT_TRUE(p.deembeddingEnabled);
        std::vector<double> direct = {1.0, 2.0};
        std::srand(11);
        Filters().RemoveIntrinsicJitterProcess(times, records, direct, p, c.blocks, false);
        EXPECT_EQ(out, direct);
        EXPECT_EQ(out.size(), c.blocks >= 32.0 ? static_cast<size_t>(c.samples) : 0u);
        EXPECT_EQ(api.recordLength, static_cast<int>(out.size()));
    }
}
