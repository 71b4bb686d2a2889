/*
 * Checks that a new KValuesForRms starts out with sixteen known, rising factors.
 */
#include "eye/KValuesForRms.h"

#include <gtest/gtest.h>

TEST(KValuesForRms, FreshTableHoldsTheSixteenFactors) {
    KValuesForRms k;
    // Ends the test on a wrong size, since the indexing below needs sixteen entries.
    ASSERT_EQ(k.kTable.size(), 16u);
    EXPECT_EQ(k.kTable[0], 2.563);
    EXPECT_EQ(k.kTable[5], 9.507);
    EXPECT_EQ(k.kTable[15], 16.444);
    EXPECT_EQ(k.kMin, 2.563);
    EXPECT_EQ(k.kMax, 16.444);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(k.kTable[i], kKFactorPerBerDecade[i]) << i;
    for (size_t i = 1; i < 16; ++i) EXPECT_GT(k.kTable[i], k.kTable[i - 1]) << i;
}
