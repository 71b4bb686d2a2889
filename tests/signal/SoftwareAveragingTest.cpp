/*
 * Checks PerformSoftwareAveraging, which averages records laid end to end into a single record,
 * sample by sample.
 */
#include "signal/SoftwareAveraging.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

TEST(SoftwareAveraging, ColumnMeansOfBackToBackRecords)
{
    const std::vector<double> in{1, 2, 3, 3, 4, 5};
    // The fourth slot lies past the three samples of a record and must keep its -9. The first
    // column gives (1 + 3) / 2 = 2.
    std::vector<double> out(4, -9.0);
    EXPECT_TRUE(PerformSoftwareAveraging(in.data(), out.data(), 2, 3));
    EXPECT_EQ(out, (std::vector<double>{2, 3, 4, -9.0}));

    // Success does not depend on the sign of the data.
    const std::vector<double> negative{1, 2, -3, 1, 2, -5};
    EXPECT_TRUE(PerformSoftwareAveraging(negative.data(), out.data(), 2, 3));
    EXPECT_EQ(out, (std::vector<double>{1, 2, -4, -9.0}));

    // One record is copied.
    EXPECT_TRUE(PerformSoftwareAveraging(in.data(), out.data(), 1, 2));
    // Only two samples are written, so the third slot still holds -4 from the call before.
    EXPECT_EQ(out, (std::vector<double>{1, 2, -4, -9.0}));
}

TEST(SoftwareAveraging, RefusesWithoutRecordsOrSamples)
{
    const std::vector<double> in{1, 2, 3};
    std::vector<double> out(3, -9.0);
    // Each pair is a record count and a sample count; a refused call must leave the output
    // untouched.
    for (const auto& counts : {std::pair<int, int>{0, 3}, {-1, 3}, {1, 0}, {2, -4}}) {
        EXPECT_FALSE(PerformSoftwareAveraging(in.data(), out.data(), counts.first, counts.second));
        EXPECT_EQ(out, (std::vector<double>(3, -9.0)));
    }
    EXPECT_FALSE(PerformSoftwareAveraging(nullptr, out.data(), 1, 3));
    EXPECT_FALSE(PerformSoftwareAveraging(in.data(), nullptr, 1, 3));
}
