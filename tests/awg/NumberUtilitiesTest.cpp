/*
 * Checks rounding, sign, attenuation and the shared math helpers against tables of inputs and
 * expected results. The two rounding functions treat halves differently: Round moves them towards
 * positive infinity, while ConvertToInt32 moves them to the even neighbour. The last test compares
 * four helpers with MathFunctions, so the two sides have to change together.
 */
#include "awg/NumberUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "signal/MathFunctions.h"

using Quorvex::NumberUtilities;

TEST(NumberUtilities, RoundTakesHalvesUpwards) {
    struct Case {
        double value;
        int digits;
        double expected;
    };
    // Negative digits round to the left of the decimal point: -1 turns 123.456 into 120.
    const Case cases[] = {
        {1.25, 1, 1.3}, {-2.5, 0, -2.0}, {2.5, 0, 3.0}, {-1.26, 1, -1.3},
        {123.456, -1, 120.0}, {0.0, 3, 0.0}, {1234.5678, 2, 1234.57},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NumberUtilities::Round(c.value, c.digits), c.expected) << c.value << " " << c.digits;
    }
}

TEST(NumberUtilities, ConvertToInt32TiesToEvenOnBothSides) {
    struct Case {
        double value;
        int expected;
    };
    // Values beyond the int range stop at its limits, and NaN becomes 0.
    const Case cases[] = {
        {2.5, 2},   {3.5, 4},   {2.4, 2},   {2.6, 3},   {0.5, 0},   {1.5, 2},  {0.0, 0},
        {-2.5, -2}, {-3.5, -4}, {-2.4, -2}, {-2.6, -3}, {-0.5, 0},  {-1.5, -2},
        {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberUtilities::ConvertToInt32(c.value), c.expected) << c.value;
}

TEST(NumberUtilities, SignAndAttenuation) {
    EXPECT_EQ(NumberUtilities::GetSign(0), 0);
    EXPECT_EQ(NumberUtilities::GetSign(7), 1);
    EXPECT_EQ(NumberUtilities::GetSign(-2147483647 - 1), -1);
    // The second argument is in decibels of power: 10 to the power of -3 / 10 is about 0.501, and
    // +10 multiplies 2 by 10.
    EXPECT_NEAR(NumberUtilities::GetAttenuatedValue(1.0, -3.0), 0.501187233627272, 1e-12);
    EXPECT_DOUBLE_EQ(NumberUtilities::GetAttenuatedValue(2.0, 10.0), 20.0);
    EXPECT_DOUBLE_EQ(NumberUtilities::GetAttenuatedValue(5.0, 0.0), 5.0);
}

TEST(NumberUtilities, SharedHelpersMatchMathFunctions) {
    for (double x : {-2.5, -1.0, -0.2, 0.0, 0.3, 1.0, 2.7, 1e10}) {
        EXPECT_EQ(NumberUtilities::Floor(x), MathFunctions::Floor(x)) << x;
        EXPECT_EQ(NumberUtilities::Ceiling(x), MathFunctions::Ceiling(x)) << x;
        EXPECT_EQ(NumberUtilities::Abs(x), MathFunctions::Abs(x)) << x;
        EXPECT_EQ(NumberUtilities::Erf(x), MathFunctions::Erf(x)) << x;
    }
    EXPECT_EQ(NumberUtilities::Floor(-2.5), -3);
    EXPECT_EQ(NumberUtilities::Ceiling(2.1), 3);
}
