/*
 * Checks the factor that GetK4BER picks for a bit error ratio, both inside its table of one entry
 * per decade and beyond either end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eye/KValuesForRms.h"
#include "scope/pattern/PatternMeasurements.h"

TEST(PatternMeasurementsK4Ber, PicksTheDecadeOfTheRoundedExponent)
{
    struct Case {
        double ber;
        double k;
    };
    const Case cases[] = {
        {1e-12, 14.069}, {3.2e-12, 13.412},  // -11.49 rounds to -11
        {3.1e-12, 14.069},                   // -11.51 rounds to -12
        {1e-1, 2.563},   {0.3, 2.563},       {1e-16, 16.444}, {5e-17, 16.444},
        {1e-6, 9.507},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PatternMeasurements::GetK4BER(c.ber), c.k) << c.ber;
    }
    // Entry i belongs to 10^-(i + 1), so index 11 is 1e-12. The cast comes before the minus sign
    // because negating an unsigned value would wrap.
    for (size_t i = 0; i < kKFactorPerBerDecade.size(); ++i) {
        EXPECT_DOUBLE_EQ(PatternMeasurements::GetK4BER(std::pow(10.0, -static_cast<double>(i + 1))),
                         kKFactorPerBerDecade[i]);
    }
}

TEST(PatternMeasurementsK4Ber, RatiosBeyondTheTableAreClampedToItsEnds)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double ber : {0.5, 1.0, 10.0, 1e300, inf}) {
        EXPECT_DOUBLE_EQ(PatternMeasurements::GetK4BER(ber), 2.563) << ber;
    }
    // Zero and negative ratios have no finite logarithm, yet they take the factor of the smallest
    // ratios; only NaN stays NaN.
    for (double ber : {1e-20, 1e-300, 4.9e-324, 0.0, -1e-12, -inf}) {
        EXPECT_DOUBLE_EQ(PatternMeasurements::GetK4BER(ber), 16.444) << ber;
    }
    EXPECT_TRUE(std::isnan(PatternMeasurements::GetK4BER(std::nan(""))));
}
