#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>

namespace {

TEST(EyeEngine, FreshEngineHoldsDefinedValues)
{
    auto eye = std::make_unique<EyeMeasurements>();
    EXPECT_EQ(eye->partitionsX, 180);
    EXPECT_EQ(eye->partitionsY, 80);
    EXPECT_EQ(eye->eyeSpanUi, 2);
    EXPECT_EQ(eye->dataMin, 0.0);
    EXPECT_EQ(eye->dataRange, 1.0);
    EXPECT_EQ(eye->sampleCount, 0);
    EXPECT_EQ(eye->labelCount, 0);
    EXPECT_EQ(eye->hitCount[180][80], 0);
    EXPECT_EQ(eye->objectMatrix[0][0], 0);
    EXPECT_EQ(eye->objectPoints[1023].topRow, 0.0);
    EXPECT_EQ(eye->mainPoints.points[1023][3].y, 0.0);
    EXPECT_EQ(eye->mainPoints.slots[6], 0);
    EXPECT_TRUE(eye->voltages.empty());
    EXPECT_TRUE(eye->times.empty());

    _MatrixMainPoints record;
    EXPECT_EQ(record.points[512][2].x, 0.0);
    EXPECT_EQ(record.crossingTime, 0.0);
}

TEST(EyeEngine, InitializeDataStoresTheRecordAndItsRange)
{
    auto eye = std::make_unique<EyeMeasurements>();
    eye->SetNumberOfPartitions(90, 40);
    eye->InitializeData({0.1, 0.5, 1.9}, {-0.2, 0.3, 0.1}, 3, 26.5625, 0.25, 0.75, 30, PAM4, 7);
    EXPECT_EQ(eye->dataMin, -0.2);
    EXPECT_EQ(eye->dataMax, 0.3);
    EXPECT_DOUBLE_EQ(eye->dataRange, 0.5);
    EXPECT_EQ(eye->partitionsX, 180);
    EXPECT_EQ(eye->partitionsYd, 80.0);
    EXPECT_EQ(eye->signalCoding, PAM4);
    EXPECT_EQ(eye->dataRate, 26.5625);
    EXPECT_EQ(eye->lowerFraction, 0.25);
    EXPECT_EQ(eye->upperFraction, 0.75);
    EXPECT_EQ(eye->levelWindowPercent, 30);
    EXPECT_EQ(eye->auxiliarySetting, 7);
    EXPECT_EQ(eye->sampleCount, 3);
    EXPECT_EQ(eye->times, (std::vector<double>{0.1, 0.5, 1.9}));

    eye->InitializeData({0.0, 1.0}, {0.4, 0.4}, 2, 10, 0.2, 0.8, 20, NRZ, 0);
    EXPECT_EQ(eye->dataMin, 0.4);
    EXPECT_EQ(eye->dataMax, 0.4 + 1.0);
    EXPECT_DOUBLE_EQ(eye->dataRange, 1.0);

    eye->InitializeData({}, {}, 0, 10, 0.2, 0.8, 20, NRZ, 0);
    EXPECT_EQ(eye->dataMin, 0.0);
    EXPECT_EQ(eye->dataMax, 1.0);
    EXPECT_EQ(eye->dataRange, 1.0);

    // A copy is a fresh engine.
    eye->InitializeData({0.1}, {0.2}, 1, 10, 0.2, 0.8, 20, NRZ, 0);
    auto copy = std::make_unique<EyeMeasurements>(*eye);
    EXPECT_TRUE(copy->voltages.empty());
    EXPECT_TRUE(copy->times.empty());
    copy->InitializeData({0.1}, {0.2}, 1, 10, 0.2, 0.8, 20, NRZ, 0);
    copy->SetNumberOfPartitions(90, 40);
    *copy = *eye;
    EXPECT_TRUE(copy->voltages.empty());
    EXPECT_EQ(copy->partitionsX, 180);
}

TEST(EyeEngine, CoordinateConversions)
{
    auto eye = std::make_unique<EyeMeasurements>();
    const struct {
        double value;
        int expected;
    } rounding[] = {{2.5, 3}, {2.49, 2}, {-0.7, 0}, {-1.6, -1}, {1e300, 2147483647}, {-1e300, -2147483647 - 1}};
    for (const auto& c : rounding) {
        EXPECT_EQ(eye->ConvertToInt32(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(eye->ConvertToInt32(NAN), 0);

    eye->InitializeData({0.0}, {-0.2, 0.2}, 1, 10, 0.2, 0.8, 20, NRZ, 0);
    EXPECT_EQ(eye->XToMatrix(2.0, 180), 180);
    EXPECT_EQ(eye->XToMatrix(1.0, 180), 90);
    EXPECT_EQ(eye->YToMatrix(eye->dataMax, 80, eye->dataRange, eye->dataMin), 80);
    EXPECT_EQ(eye->YToMatrix(0.0, 80, eye->dataRange, eye->dataMin), 40);
    EXPECT_EQ(eye->ReturnInitialX(45, 180.0), 0.5);
    EXPECT_EQ(eye->ReturnInitialX(45.5, 180.0), 91.0 / 180.0);
    EXPECT_EQ(eye->ReturnInitialX(2147483647, 2.0), 2147483647.0);
    EXPECT_EQ(eye->ReturnInitialY(40, 80.0, -0.2, 0.4), 0.0);
    EXPECT_DOUBLE_EQ(eye->ReturnInitialY(20.0, 80.0, -0.2, 0.4), -0.1);

    int a = 1;
    int b = 2;
    swap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    const std::map<double, int> counts = {{0.5, 3}, {1.5, 4}};
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0, accumulator<int, double>), 7);
}

TEST(EyeRecordsTest, SettingsRecordsStartWithTheirDefaults)
{
    TDECQPARAMS t;
    EXPECT_EQ(t.oma, 0.0);
    EXPECT_EQ(t.symbolRate, 10.0);
    EXPECT_EQ(t.eyeStart, 0.5);
    EXPECT_FALSE(t.thresholdAdjust);
    EXPECT_FALSE(t.configurationFlag);
    EXPECT_EQ(t.patternLength, 127);
    EXPECT_EQ(t.samplesPerUi, 128);
    EXPECT_EQ(t.tapCount, 5);
    EXPECT_EQ(t.bandwidthFactor, 0.75);
    EXPECT_TRUE(t.symbolText.empty());
    EXPECT_TRUE(t.equalizerTaps.empty());
    EXPECT_EQ(t.equalizerLength, 0);
    EXPECT_FALSE(t.doubledQPattern);
}

}  // namespace
