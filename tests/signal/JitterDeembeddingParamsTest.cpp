/*
 * Pins the values a default-constructed parameter record starts with, so changing a default means
 * changing its expectation here.
 */
#include "signal/JitterDeembeddingPARAMS.h"

#include <gtest/gtest.h>

TEST(JitterDeembeddingParams, DefaultsOfTheRecord)
{
    const JitterDeembeddingPARAMS p;
    EXPECT_EQ(p.symbolRate, 10.0);
    EXPECT_EQ(p.intrinsicNoiseA, 0.0);
    EXPECT_EQ(p.intrinsicNoiseB, 0.0);
    EXPECT_EQ(p.intrinsicRj, 350.0);
    EXPECT_FALSE(p.useIntrinsicNoiseA);
    EXPECT_FALSE(p.deembeddingEnabled);
    EXPECT_EQ(p.patternLength, 127);
    EXPECT_EQ(p.samplesPerUI, 128);
    EXPECT_EQ(p.signalCoding, 1);
    // Exact equality holds for this fraction only while the default converts to the very same
    // double.
    EXPECT_EQ(p.strobeFrequency, 69.097222);
    EXPECT_EQ(p.auxMode, 1);
    EXPECT_EQ(p.channel, 0);
    EXPECT_EQ(p.recordFactor, 64.0);
    EXPECT_EQ(p.samplesToSkip, 0);
    EXPECT_FALSE(p.timeSorted);
    EXPECT_FALSE(p.doubledQ);
}
