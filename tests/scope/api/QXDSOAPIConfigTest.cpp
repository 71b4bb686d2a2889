// The configuration image a new object starts with, field by field in the
// record's order.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

using Config = QXDSOAPI::ConfigurationParams;

// The object is const, so the image is exactly what the constructor left; no setter or connection
// has touched it. Values are compared exactly, without a tolerance: 0.2 or 19.3 matches only if
// the field holds the same double as the literal here.
TEST(QXDSOAPIConfig, ImageAfterConstruction) {
    const QXDSOAPI api;
    const Config& c = api.configuration;
    // {field number, value read as double, expected}
    struct Row {
        // Used only in the failure message, to tell which row was wrong.
        int field;
        double actual;
        double expected;
    };
    // The double(...) casts are needed because an int, bool or unscoped enumeration would narrow
    // to double inside braces, which C++ rejects. Fields without a cast are already floating
    // point.
    const Row rows[] = {
        {1, c.dataRate, 10.3125},
        {2, c.recordFactor, 32.0},
        {3, double(c.patternLength), 127},
        {4, double(c.wanderCorrection), 0},
        {5, double(c.patternProcessing), 0},
        {6, double(c.clockMode), 1},
        {7, c.referenceClock, 156.25},
        {8, c.nrzWindowStart, 0.2},
        {9, c.nrzWindowEnd, 0.8},
        {10, double(c.samplingPlan), 1},
        {11, double(c.auxiliarySampling), 0},
        {12, c.compensationOffset, 0.0},
        {13, c.totalJitterTargetBer, 0.0},
        {14, c.scopeRandomJitter, 250.0},
        {15, c.deterministicJitterScale, 0.0},
        {16, c.randomJitterScale, 0.0},
        {17, double(c.periodicJitterRemoval), 0},
        {18, double(c.levelWindow), 20},
        {19, double(c.signalCoding), 0},
        {20, double(c.eyeAnalysisSetting), 80},
        {21, double(c.samplesPerUi), 129},
        {22, double(c.aopRange), 0},
        {23, double(c.inputChannel), 0},
        {24, c.scopeNoise, 0.0},
        {25, double(c.aopThresholdSwitch), 1},
        {26, c.aopDetectionThreshold, -3.0},
        {27, double(c.besselThomson), 0},
        {28, c.besselThomsonFactor, 0.0},
        {29, double(c.tiaDetectionThresholds), 1},
        {30, c.tiaGainThreshold1, -1.0},
        {31, double(c.tiaGainMode), 0},
        {32, double(c.sirc), 0},
        {33, c.sircBandwidth, 0.75},
        {34, double(c.tdecqEqualizer), 0},
        {35, double(c.jitterDeembedding), 0},
        {36, double(c.erCorrection), 0},
        {37, c.erCorrectionFactor, 0.0},
        {38, double(c.tiPll), 0},
        {39, double(c.widePllBandwidth), 9},
        {40, double(c.doubledQPattern), 0},
        {41, c.bandwidthSelectionRate, 19.3},
        {42, double(c.lockValidationOff), 0},
        {43, double(c.tiaGainCalMode), 0},
        {44, c.tiaGainThreshold2, -1.0},
        {45, double(c.measurementMode), 1},
        {46, c.samplingFrequencyCeiling, 100.0},
    };
    // EXPECT rather than ASSERT, so one run reports all the wrong fields and not just the first.
    for (const Row& r : rows) {
        EXPECT_EQ(r.actual, r.expected) << "field " << r.field;
    }
}

// The two static_asserts stop the build, while the offset checks fail only when the test runs.
TEST(QXDSOAPIConfig, RecordIsPlainAndItsEnumerationsAre32Bit) {
    static_assert(std::is_trivially_copyable<Config>::value, "passed by value as a plain record");
    // An enumeration without a fixed underlying type may get another size, which would shift the
    // fields stored after it.
    static_assert(sizeof(E_CLOCK_MODE) == 4 && sizeof(E_TIA_GAIN_MODE) == 4 && sizeof(E_TIA_GAIN_CAL_MODE) == 4,
                  "stored as 32-bit ints");
    // Fields are laid out in the record's order.
    EXPECT_LT(offsetof(Config, dataRate), offsetof(Config, recordFactor));
    // One neighbouring pair is compared near the start, one in the middle and one at the end of
    // the record.
    EXPECT_LT(offsetof(Config, signalCoding), offsetof(Config, eyeAnalysisSetting));
    EXPECT_LT(offsetof(Config, measurementMode), offsetof(Config, samplingFrequencyCeiling));
}

}  // namespace
