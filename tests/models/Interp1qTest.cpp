#include "models/interp1q/interp1q.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> interpolate(std::vector<double> x, std::vector<double> y, std::vector<double> xi)
{
    std::vector<double> yi(xi.size(), -12345.0);
    interp1q(x.data(), y.data(), xi.data(), yi.data(), static_cast<int>(x.size()), static_cast<int>(xi.size()));
    return yi;
}

} // namespace

TEST(Interp1q, InterpolatesInsideAndFillsZeroOutside)
{
    const auto yi = interpolate({0, 1, 2}, {0, 10, 20}, {-1, 0, 0.5, 2, 2.5, kNaN, 1, 1.75});
    const std::vector<double> expected{0, 0, 5, 20, 0, 0, 10, 17.5};
    ASSERT_EQ(yi.size(), expected.size());
    for (size_t k = 0; k < yi.size(); ++k) {
        EXPECT_EQ(yi[k], expected[k]) << "query " << k;
        EXPECT_FALSE(std::signbit(yi[k])) << "query " << k;
    }
}

TEST(Interp1q, KnotsAndDegenerateBrackets)
{
    // A query on an interior knot uses r = 0, so an infinite right neighbour
    // turns it into NaN (0 * Inf).
    EXPECT_EQ(interpolate({0, 1, 2, 3}, {3, 4.1, 5, kInf}, {1})[0], 4.1);
    EXPECT_TRUE(std::isnan(interpolate({0, 1, 2}, {3, 4, kInf}, {1})[0]));
    // Equal neighbouring values come back unchanged, even over a zero-width bracket.
    EXPECT_EQ(interpolate({0, 1, 1}, {0, 7, 7}, {1})[0], 7.0);
    // A zero-width bracket with different values gives 0/0.
    EXPECT_TRUE(std::isnan(interpolate({0, 1, 1}, {0, 5, 7}, {1})[0]));
}

TEST(Interp1q, EmptyAndOnePointTables)
{
    const auto none = interpolate({}, {}, {0, 1, 2});
    EXPECT_EQ(none, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(interpolate({2}, {9}, {1, 2, 3}), (std::vector<double>{0, 9, 0}));

    double x = 0, y = 0, xi = 0;
    double yi[2] = {-1, -1};
    interp1q(&x, &y, &xi, yi, 1, 0);
    EXPECT_EQ(yi[0], -1.0);
    interp1q(&x, &y, &xi, yi, 1, -5);
    EXPECT_EQ(yi[0], -1.0);
}
