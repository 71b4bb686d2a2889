/*
 * Checks the vector and matrix helpers against small results worked out by hand and, for products
 * written into a caller's matrix, against the form that returns one. The solver tests chain calls:
 * a decomposition yields packed factors and row exchanges, which back substitution then takes
 * together. Bad input shows up in several ways that callers must tell apart: a thrown pointer, an
 * empty result, or a printed message with a zero matrix. Every test builds its own data, so their
 * order doesn't matter.
 */
#include "signal/DSP_Helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>

using Matrix = DSP_Helpers::Matrix;
using ComplexMatrix = DSP_Helpers::ComplexMatrix;

namespace {
// The size assertions guard the indexing below them. A failed ASSERT leaves only this helper, so
// the calling test carries on with its next statement.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size()) << r;
        for (size_t c = 0; c < a[r].size(); ++c) EXPECT_NEAR(a[r][c], b[r][c], tol) << r << "," << c;
    }
}

// Matches only a thrown pointer: an exception thrown by value passes through to the test
// framework. The delete relies on the object having been created with new.
bool ThrowsStdExceptionPointer(const std::function<void()>& f) {
    try {
        f();
    } catch (std::exception* e) {
        delete e;
        return true;
    }
    return false;
}
}  // namespace

TEST(DSP_Helpers, VectorHelpers) {
    std::vector<double> v{1, 2, 3}, empty;
    EXPECT_EQ(DSP_Helpers::reverse(v), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(DSP_Helpers::reverse(empty).empty());
    // The sum is 4, so the quotients are exact in binary and can be compared without a tolerance.
    EXPECT_EQ(DSP_Helpers::Normalize({1, 1, 2}), (std::vector<double>{0.25, 0.25, 0.5}));
    EXPECT_TRUE(DSP_Helpers::Normalize({}).empty());
}

TEST(DSP_Helpers, TransposeAndDuplicate) {
    Matrix m{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(DSP_Helpers::MatrixTranspose(m), (Matrix{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(DSP_Helpers::MatrixDuplicate(m), m);
    EXPECT_TRUE(DSP_Helpers::MatrixTranspose({}).empty());
    EXPECT_TRUE(DSP_Helpers::MatrixTranspose({{1, 2}, {3}}).empty());  // ragged
}

TEST(DSP_Helpers, DecompositionPivotTies) {
    struct Case {
        Matrix a;
        Matrix lu;
        std::vector<int> indx;
        double d;
    } cases[] = {
        {{{0, 1}, {1, 0}}, {{1, 0}, {0, 1}}, {1, 1}, -1.0},
        // merits 0.5 and 0.333: row 0 stays
        {{{1, 2}, {1, 3}}, {{1, 2}, {1, 1}}, {0, 1}, 1.0},
        // equal merits: the later row wins
        {{{2, 2}, {2, 2}}, {{2, 2}, {1, 1e-20}}, {1, 1}, -1.0},
        // all zero: last row wins, both pivots become 1e-20
        {{{0, 0}, {0, 0}}, {{1e-20, 0}, {0, 1e-20}}, {1, 1}, -1.0},
    };
    for (const auto& c : cases) {
        // The fill of -7 is no valid row, so an entry the decomposition failed to write would show
        // up.
        std::vector<int> indx(2, -7);
        double d = 0;
        Matrix lu = DSP_Helpers::MatrixDecomposition(c.a, &indx, &d);
        // The tolerance lies far below 1e-20, so a substituted pivot is told apart from a plain
        // zero. In the third case the last pivot is 2 - 1*2 = 0 and comes back as 1e-20.
        ExpectMatrixNear(lu, c.lu, 1e-30);
        EXPECT_EQ(indx, c.indx);
        EXPECT_EQ(d, c.d);
    }
}

TEST(DSP_Helpers, SolveAndInverse) {
    Matrix a{{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
    std::vector<int> indx(3);
    double d;
    Matrix lu = DSP_Helpers::MatrixDecomposition(a, &indx, &d);
    // The solution is {1, 1, 2}: 2+1+2 = 5, 4-6 = -2 and -2+7+4 = 9.
    auto x = DSP_Helpers::MatrixBackSub(lu, indx, {5, -2, 9});
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 1, 1e-12);
    EXPECT_NEAR(x[2], 2, 1e-12);

    // The determinant is 4*6 - 7*2 = 10, which gives {{6, -7}, {-2, 4}} / 10.
    ExpectMatrixNear(DSP_Helpers::MatrixInverse({{4, 7}, {2, 6}}), {{0.6, -0.7}, {-0.2, 0.4}}, 1e-12);
    ExpectMatrixNear(DSP_Helpers::MultiplyDoubleMatrices(a, DSP_Helpers::MatrixInverse(a)),
                     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-12);

    // Outside the contract: an empty result instead of reading past the end.
    EXPECT_TRUE(DSP_Helpers::MatrixBackSub(lu, indx, {1, 2, 3, 4}).empty());
    EXPECT_TRUE(DSP_Helpers::MatrixBackSub(lu, {0, 9, 2}, {1, 2, 3}).empty());
    // One entry for three rows: the size has to be checked before anything is written, so the 5
    // survives.
    std::vector<int> shortIndx(1, 5);
    EXPECT_TRUE(DSP_Helpers::MatrixDecomposition(a, &shortIndx, &d).empty());
    EXPECT_EQ(shortIndx, std::vector<int>(1, 5));
}

TEST(DSP_Helpers, NonSquareMatricesThrowAPointer) {
    Matrix wide{{1, 2, 3}, {4, 5, 6}};
    std::vector<int> indx{7, 7};
    double d = 3.0;
    EXPECT_TRUE(ThrowsStdExceptionPointer([&] { DSP_Helpers::MatrixDecomposition(wide, &indx, &d); }));
    // The exception comes before either output is touched; both keep the values set above.
    EXPECT_EQ(indx, (std::vector<int>{7, 7}));
    EXPECT_EQ(d, 3.0);
    EXPECT_TRUE(ThrowsStdExceptionPointer([&] { DSP_Helpers::MatrixBackSub(wide, {0, 1}, {1, 1}); }));
    EXPECT_TRUE(ThrowsStdExceptionPointer([&] { DSP_Helpers::MatrixInverse(wide); }));
    EXPECT_TRUE(ThrowsStdExceptionPointer([&] { DSP_Helpers::MatrixInverse({{1, 2}, {3}}); }));  // ragged
}

TEST(DSP_Helpers, Products) {
    Matrix a{{1, 2, 3}, {4, 5, 6}};
    Matrix b{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    // The last column of b is all ones, so it yields the row sums 6 and 15.
    EXPECT_EQ(DSP_Helpers::MultiplyDoubleMatrices(a, b), (Matrix{{1, 2, 3, 6}, {4, 5, 6, 15}}));

    testing::internal::CaptureStdout();
    Matrix bad = DSP_Helpers::MultiplyDoubleMatrices(a, {{1, 2}, {3, 4}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "matrix can't be multiplied !!");
    // Even a refused product has the rows of the left operand and the columns of the right.
    EXPECT_EQ(bad, (Matrix{{0, 0}, {0, 0}}));

    ComplexMatrix cb{{{1, 1}}, {{0, 2}}, {{3, 0}}};
    ComplexMatrix ab = DSP_Helpers::MultiplyDoubleComplexMatrix(a, cb);
    // First row: (1+i) + 2*2i + 3*3 = 10+5i.
    EXPECT_EQ(ab, (ComplexMatrix{{{10, 5}}, {{22, 14}}}));
    ComplexMatrix ca{{{1, 1}, {0, 2}}};
    ComplexMatrix cab = DSP_Helpers::MultiplyComplexDoubleMatrix(ca, {{1, 2}, {3, 4}});
    // First entry: (1+i)*1 + 2i*3 = 1+7i.
    EXPECT_EQ(cab, (ComplexMatrix{{{1, 7}, {2, 10}}}));

    testing::internal::CaptureStdout();
    ComplexMatrix cbad = DSP_Helpers::MultiplyComplexDoubleMatrix(ca, {{1, 2}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "matrix can't be multiplied !!");
    EXPECT_EQ(cbad, (ComplexMatrix{{{0, 0}, {0, 0}}}));
}

TEST(DSP_Helpers, ProductsIntoAReusedResult) {
    const Matrix a{{1, -1, 0.5}, {0.25, 3, -2}};
    // Huge, subnormal and negative zero values expose differences in evaluation that ordinary
    // numbers could hide.
    const ComplexMatrix cb{{{0.1, -0.3}, {1e300, 2}}, {{0.7, 0.2}, {-0.0, 5}}, {{-1.5, 1e-310}, {3, -4}}};
    const ComplexMatrix ca{{{0.1, -0.3}, {0.7, 0.2}}, {{1e300, 2}, {-0.0, 5}}};

    // The result held another shape (and values) before: same bits as the
    // returning form.
    ComplexMatrix out(5, std::vector<std::complex<double>>(1, {9, 9}));
    DSP_Helpers::MultiplyDoubleComplexMatrix(a, cb, &out);
    const ComplexMatrix expected = DSP_Helpers::MultiplyDoubleComplexMatrix(a, cb);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t r = 0; r < out.size(); ++r) {
        ASSERT_EQ(out[r].size(), expected[r].size());
        // Comparing bytes also distinguishes -0.0 from 0.0, which == treats as equal.
        EXPECT_EQ(std::memcmp(out[r].data(), expected[r].data(), out[r].size() * sizeof(out[r][0])), 0) << r;
    }
    DSP_Helpers::MultiplyComplexDoubleMatrix(ca, a, &out);
    EXPECT_EQ(out, DSP_Helpers::MultiplyComplexDoubleMatrix(ca, a));

    // A result that is an operand gets the product of the operands as given.
    ComplexMatrix self = ca;
    DSP_Helpers::MultiplyComplexDoubleMatrix(self, {{2, 0}, {0, 2}}, &self);
    EXPECT_EQ(self, DSP_Helpers::MultiplyComplexDoubleMatrix(ca, {{2, 0}, {0, 2}}));
    self = cb;
    // Here the aliased operand also changes shape, from 3x2 to 2x2, so resizing it before it has
    // been read would lose input.
    DSP_Helpers::MultiplyDoubleComplexMatrix(a, self, &self);
    EXPECT_EQ(self, expected);

    // Ragged or mismatched operands as the returning form gives them.
    DSP_Helpers::MultiplyDoubleComplexMatrix({{1, 2}, {3}}, cb, &out);
    EXPECT_TRUE(out.empty());
    testing::internal::CaptureStdout();
    DSP_Helpers::MultiplyComplexDoubleMatrix(ca, {{1, 2}}, &out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "matrix can't be multiplied !!");
    EXPECT_EQ(out, (ComplexMatrix{{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}));
    // There is nothing to compare: a null result pointer must simply be tolerated.
    DSP_Helpers::MultiplyDoubleComplexMatrix(a, cb, nullptr);
}

TEST(DSP_Helpers, SwapRowsAndCircularShift) {
    ComplexMatrix m(4, std::vector<std::complex<double>>(4));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = {double(r), double(c)};
    // Each element holds its own row and column, so a misplaced row can't pass for another.
    ComplexMatrix s = DSP_Helpers::ComplexMatrixSwapRows(1, 2, m);
    EXPECT_EQ(s[1], m[2]);
    EXPECT_EQ(s[2], m[1]);
    EXPECT_EQ(s[0], m[0]);
    EXPECT_EQ(m[1][0], std::complex<double>(1, 0));  // caller's copy untouched
    EXPECT_EQ(DSP_Helpers::ComplexMatrixSwapRows(1, 9, m), m);
    ComplexMatrix inPlace = m;
    DSP_Helpers::ComplexMatrixSwapRows(1, 2, &inPlace);
    EXPECT_EQ(inPlace, s);
    DSP_Helpers::ComplexMatrixSwapRows(-1, 2, &inPlace);
    EXPECT_EQ(inPlace, s);
    DSP_Helpers::ComplexMatrixSwapRows(1, 2, nullptr);

    // Positive shifts move values towards the end and wrap modulo the length: 5 acts like 1 on
    // four values. The smallest int is a multiple of 4, so it changes nothing, but negating it
    // would overflow.
    struct Case {
        int shift;
        std::vector<double> expected;
    } cases[] = {{1, {4, 1, 2, 3}}, {-1, {2, 3, 4, 1}}, {0, {1, 2, 3, 4}}, {4, {1, 2, 3, 4}},
                 {-4, {1, 2, 3, 4}}, {5, {4, 1, 2, 3}}, {-2147483647 - 1, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        std::vector<double> v{1, 2, 3, 4};
        DSP_Helpers::original_CircularShift(c.shift, &v);
        EXPECT_EQ(v, c.expected) << c.shift;
    }
    DSP_Helpers::original_CircularShift(3, nullptr);
}
