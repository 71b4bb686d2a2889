/*
 * Checks mLdivide, a dense solver for A x = b, on small systems whose answers can be worked out by
 * hand. The matrix arrives as a flat column-major array with its element count, and the column
 * count follows from that count and the number of rows. Tests go through solve(), which sizes and
 * prefills the output, or call mLdivide directly for counts that a vector cannot supply.
 */
#include "models/mLdivide/mLdivide.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The matrix a is stored column by column: {0, 1, 2, 1, 1, 1} with 3 rows has the columns (0, 1,
// 2) and (1, 1, 1). A tolerance of 0 asks for exact equality.
struct SolveCase {
    std::string name;
    std::vector<double> a;
    std::vector<double> b;
    int rows;
    int nUnknowns;
    std::vector<double> expected;
    double tolerance;
};

std::vector<double> solve(const std::vector<double>& a, const std::vector<double>& b, int rows, int nUnknowns)
{
    // The prefill matches no expected answer, so an entry left unwritten fails the comparison. A
    // negative count becomes 0 here because it would otherwise convert to a huge vector size.
    std::vector<double> x(nUnknowns > 0 ? nUnknowns : 0, -12345.0);
    mLdivide(a.data(), b.data(), static_cast<int>(a.size()), rows, nUnknowns, x.data());
    return x;
}

} // namespace

TEST(MLdivide, SolvesTheSystemsOfEveryPath)
{
    // In the inconsistent case, pivoting on 2 leaves 0 * x2 = 1 - 0.5 * 3 = -0.5, so x2 is -Inf
    // and back substitution makes x1 +Inf. With b = {1, 2} that row reads 0 = 0, and x2 is
    // expected to be 0, not NaN.
    const std::vector<SolveCase> cases{
        {"square LU", {2, 1, 1, 3}, {3, 5}, 2, 2, {0.8, 1.4}, 1e-15},
        {"line fit by QR", {0, 1, 2, 1, 1, 1}, {1, 3, 5}, 3, 2, {2, 1}, 1e-12},
        {"singular, consistent", {1, 2, 2, 4}, {1, 2}, 2, 2, {1, 0}, 0},
        {"singular, inconsistent", {1, 2, 2, 4}, {1, 3}, 2, 2, {kInf, -kInf}, 0},
        {"one equation, two unknowns", {1, 1}, {2}, 1, 2, {2, 0}, 0},
        {"rank one", {1, 1, 1, 0, 0, 0}, {1, 2, 3}, 3, 2, {2, 0}, 1e-12},
        {"extra unknowns are zero", {0, 1, 2, 1, 1, 1}, {1, 3, 5}, 3, 3, {2, 1, 0}, 1e-12},
        {"fewer unknowns written", {2, 1, 1, 3}, {3, 5}, 2, 1, {0.8}, 1e-15},
        {"1x1 zero over zero", {0}, {0}, 1, 1, {0}, 0},
        {"1x1 zero pivot", {0}, {1}, 1, 1, {kInf}, 0},
        {"3x3 with pivoting", {0, 1, 4, 2, 0, 1, 1, 3, 0}, {7, 10, 6}, 3, 3, {1, 2, 3}, 1e-14},
    };
    for (const auto& c : cases) {
        const auto x = solve(c.a, c.b, c.rows, c.nUnknowns);
        ASSERT_EQ(x.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < x.size(); ++k) {
            // Infinities need the exact comparison: Inf - Inf is NaN, which no tolerance accepts.
            if (std::isinf(c.expected[k]) || c.tolerance == 0) {
                EXPECT_EQ(x[k], c.expected[k]) << c.name << " unknown " << k;
            } else {
                EXPECT_NEAR(x[k], c.expected[k], c.tolerance) << c.name << " unknown " << k;
            }
        }
    }
}

TEST(MLdivide, ColumnCountRoundsHalfAwayFromZero)
{
    // numelA = 10 over 4 rows: 3 columns, the last two entries read 0.
    // Columns e1, e2 and (1, 1, 0, 0) padded: a 4x3 least-squares system.
    const std::vector<double> a10{1, 0, 0, 0, 0, 1, 0, 0, 1, 1};
    const auto x3 = solve(a10, {1, 2, 0, 0}, 4, 3);
    // Column 3 is column 1 + column 2: rank 2, basic solution.
    double residual[4] = {0, 0, 0, 0};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            // The guard repeats the zero padding and keeps the read inside a10, whose last index
            // is 9.
            const double aij = (i + 4 * j < 10) ? a10[i + 4 * j] : 0.0;
            residual[i] += aij * x3[j];
        }
    }
    EXPECT_NEAR(residual[0], 1.0, 1e-12);
    EXPECT_NEAR(residual[1], 2.0, 1e-12);
    int zeros = 0;
    for (double v : x3) {
        zeros += v == 0.0;
    }
    EXPECT_EQ(zeros, 1) << "a basic solution of a rank-2 system has one zero unknown";

    // numelA = 9 over 4 rows: 2 columns, the ninth value is ignored.
    const std::vector<double> a9{1, 0, 0, 0, 0, 1, 0, 0, 1e300};
    const auto x2 = solve(a9, {1, 2, 0, 0}, 4, 3);
    EXPECT_NEAR(x2[0], 1.0, 1e-15);
    EXPECT_NEAR(x2[1], 2.0, 1e-15);
    EXPECT_EQ(x2[2], 0.0);
}

TEST(MLdivide, DegenerateCountsGiveZeros)
{
    const std::vector<double> a{1, 2, 3, 4};
    const std::vector<double> b{1, 2, 3, 4};
    for (int rows : {0, -2}) {
        EXPECT_EQ(solve(a, b, rows, 3), (std::vector<double>{0, 0, 0})) << rows;
    }
    std::vector<double> x(2, -1.0);
    // solve() passes a.size(), which cannot be negative, so an element count of -4 needs a direct
    // call.
    mLdivide(a.data(), b.data(), -4, 2, 2, x.data());
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
    mLdivide(a.data(), b.data(), 4, 2, 0, x.data());
    mLdivide(a.data(), b.data(), 4, 2, -1, x.data());
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
}

TEST(MLdivide, TinyColumnsAreRescaledInsideTheReflector)
{
    // A column of magnitude ~1e-300 takes the rescaling branch of the
    // reflector and still gives the exact least-squares answer.
    const double s = 1e-300;
    // Squares near 1e-600 underflow to 0, so an unscaled column norm would vanish. The factor s
    // cancels out: (3, 5, 7) = 1 * (1, 1, 1) + 2 * (1, 2, 3).
    const std::vector<double> a{s, s, s, s, 2 * s, 3 * s};
    const auto x = solve(a, {s * 3, s * 5, s * 7}, 3, 2);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
}
