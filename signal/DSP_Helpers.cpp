/*
 * Implements dense matrix products, LU-based solving and inversion, and a few vector operations.
 * The inverse factors its matrix once and then runs the back substitution per column, passing
 * along the packed factors and the row exchanges, which belong together. The products share one
 * shape check that also prepares the result, so a mismatch is reported in the same way for real
 * and mixed operands. No state is kept between calls.
 */
#include "signal/DSP_Helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

template <typename M>
bool IsRectangular(const M& m) {
    // An empty matrix passes, because the loop body with its m[0] is never entered.
    for (const auto& row : m)
        if (row.size() != m[0].size()) return false;
    return true;
}

template <typename M>
bool IsSquare(const M& m) {
    return m.empty() || (m[0].size() == m.size() && IsRectangular(m));
}

[[noreturn]] void ThrowNotSquare() { throw new std::exception(); }

void ReportSizeMismatch() {
    std::fputs("matrix can't be multiplied !!", stdout);
    std::fflush(stdout);
}

template <typename T>
std::vector<std::vector<T>> Zeros(size_t rows, size_t cols) {
    return std::vector<std::vector<T>>(rows, std::vector<T>(cols, T()));
}

// *m made a rows x cols matrix of zeros, its rows reused: no allocation when
// it already has (or had) that shape.
template <typename T>
void AssignZeros(size_t rows, size_t cols, std::vector<std::vector<T>>* m) {
    m->resize(rows);
    for (auto& row : *m) row.assign(cols, T());
}

// Shape checks shared by the matrix products: an empty result for an empty or
// ragged operand; a zero result of the product's shape, after the mismatch
// message, when the inner sizes differ. True when the product can be formed
// (then *result holds zeros of the right shape).
template <typename A, typename B, typename R>
bool PrepareProduct(const A& a, const B& b, std::vector<std::vector<R>>* result) {
    if (a.empty() || b.empty() || !IsRectangular(a) || !IsRectangular(b)) {
        result->clear();
        return false;
    }
    AssignZeros(a.size(), b[0].size(), result);
    if (a[0].size() != b.size()) {
        ReportSizeMismatch();
        return false;
    }
    return true;
}

// One term of a product of a real and a complex matrix: the real factor
// scales both parts of the complex one.
std::complex<double> MixedTerm(double x, const std::complex<double>& z) { return {x * z.real(), x * z.imag()}; }
std::complex<double> MixedTerm(const std::complex<double>& z, double x) { return {z.real() * x, z.imag() * x}; }

// Product of a real and a complex matrix (either order) into *result, the
// real and the imaginary sums accumulated apart. A result that is one of the
// operands gets the product through a fresh matrix.
template <typename A, typename B>
void MultiplyMixedMatrices(const A& a, const B& b, DSP_Helpers::ComplexMatrix* result) {
    // PrepareProduct zeroes *result before the operands are read, so an operand that is also the
    // result would be lost without the separate matrix. The addresses are compared as void
    // pointers because one operand has a different type from the result.
    if (static_cast<const void*>(&a) == result || static_cast<const void*>(&b) == result) {
        DSP_Helpers::ComplexMatrix product;
        MultiplyMixedMatrices(a, b, &product);
        result->swap(product);
        return;
    }
    if (!PrepareProduct(a, b, result)) return;
    const size_t rows = a.size(), inner = a[0].size(), cols = b[0].size();
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) {
            double re = 0.0, im = 0.0;
            for (size_t k = 0; k < inner; ++k) {
                const std::complex<double> t = MixedTerm(a[i][k], b[k][j]);
                re += t.real();
                im += t.imag();
            }
            (*result)[i][j] = {re, im};
        }
}

}  // namespace

std::vector<double> DSP_Helpers::reverse(std::vector<double>& v) { return std::vector<double>(v.rbegin(), v.rend()); }

std::vector<double> DSP_Helpers::Normalize(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    std::vector<double> out(v);
    for (double& x : out) x /= s;
    return out;
}

DSP_Helpers::Matrix DSP_Helpers::MatrixTranspose(const Matrix& m) {
    if (m.empty() || !IsRectangular(m)) return {};
    const size_t R = m.size(), C = m[0].size();
    Matrix out = Zeros<double>(C, R);
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c) out[c][r] = m[r][c];
    return out;
}

DSP_Helpers::Matrix DSP_Helpers::MatrixDuplicate(const Matrix& m) {
    if (m.empty() || !IsRectangular(m)) return {};
    return m;
}

DSP_Helpers::Matrix DSP_Helpers::MatrixDecomposition(const Matrix& in, std::vector<int>* indx, double* d) {
    if (!IsSquare(in)) ThrowNotSquare();
    const size_t n = in.size();
    if (indx == nullptr || d == nullptr || indx->size() < n) return {};
    *d = 1.0;
    Matrix a = MatrixDuplicate(in);

    // Each row is weighted by the reciprocal of its largest magnitude, so multiplying a whole row
    // by a constant does not make it win the pivot choice. A zero row gets weight 0 instead of a
    // division by zero.
    std::vector<double> scale(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (double x : a[i])
            if (std::fabs(x) > big) big = std::fabs(x);
        scale[i] = big == 0.0 ? 0.0 : 1.0 / big;
    }

    for (size_t j = 0; j < n; ++j) {
        for (size_t i = 1; i < j; ++i) {
            double s = a[i][j];
            for (size_t k = 0; k < i; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
        }
        double best = 0.0;
        size_t p = j;
        for (size_t i = j; i < n; ++i) {
            double s = a[i][j];
            for (size_t k = 0; k < j; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
            const double merit = scale[i] * std::fabs(s);
            if (merit >= best) {  // ties go to the later row; NaN never wins
                best = merit;
                p = i;
            }
        }
        if (p != j) {
            a[p].swap(a[j]);
            *d = -*d;
            // The row moved down to p takes its weight along. scale[j] needs no update, since
            // later columns look only at rows below j.
            scale[p] = scale[j];
        }
        (*indx)[j] = static_cast<int>(p);
        // Keeps the reciprocal below and the division in MatrixBackSub away from an exact zero. A
        // singular matrix is therefore not reported; it shows up as very large values.
        if (a[j][j] == 0.0) a[j][j] = 1.0e-20;
        if (j + 1 < n) {
            const double r = 1.0 / a[j][j];
            for (size_t i = j + 1; i < n; ++i) a[i][j] *= r;
        }
    }
    return a;
}

// Applies the row exchanges while substituting forward through L, then substitutes backward
// through U. With the factors of {{1, 2}, {3, 4}} and b = {5, 11}, the forward pass gives {11,
// 4/3}; the backward pass gives x[1] = (4/3) / (2/3) = 2 and x[0] = (11 - 4 * 2) / 3 = 1.
std::vector<double> DSP_Helpers::MatrixBackSub(const Matrix& lu, std::vector<int> indx, std::vector<double> b) {
    if (!IsSquare(lu)) ThrowNotSquare();
    const size_t n = b.size();
    if (n > lu.size() || indx.size() < n) return {};
    // The exchanges are checked before the solve because each one is used directly as an index
    // into x.
    for (size_t j = 0; j < n; ++j)
        if (indx[j] < 0 || static_cast<size_t>(indx[j]) >= n) return {};

    std::vector<double> x(b);
    for (size_t j = 0; j < n; ++j) {
        const size_t p = static_cast<size_t>(indx[j]);
        double s = x[p];
        x[p] = x[j];
        for (size_t k = 0; k < j; ++k) s -= lu[j][k] * x[k];
        x[j] = s;
    }
    // The decrement inside the test lets the unsigned index run from n - 1 down to 0 and skips the
    // loop when n is 0.
    for (size_t i = n; i-- > 0;) {
        double s = x[i];
        for (size_t k = i + 1; k < n; ++k) s -= lu[i][k] * x[k];
        x[i] = s / lu[i][i];
    }
    return x;
}

// Column c of the inverse is the solution for the unit vector with a 1 at c. Reading x[r] relies
// on the solver returning n values, which holds because the decomposition fills indx with row
// numbers below n. The sign d is needed only for the call and is not used afterwards.
DSP_Helpers::Matrix DSP_Helpers::MatrixInverse(const Matrix& a) {
    if (!IsSquare(a)) ThrowNotSquare();
    const size_t n = a.size();
    Matrix result = Zeros<double>(n, n);
    std::vector<int> indx(n, 0);
    double d = 0.0;
    Matrix lu = MatrixDecomposition(a, &indx, &d);
    for (size_t c = 0; c < n; ++c) {
        std::vector<double> b(n, 0.0);
        b[c] = 1.0;
        std::vector<double> x = MatrixBackSub(lu, indx, b);
        for (size_t r = 0; r < n; ++r) result[r][c] = x[r];
    }
    return result;
}

DSP_Helpers::Matrix DSP_Helpers::MultiplyDoubleMatrices(const Matrix& a, const Matrix& b) {
    Matrix result;
    if (!PrepareProduct(a, b, &result)) return result;
    const size_t rows = a.size(), inner = a[0].size(), cols = b[0].size();
    // With b transposed, the inner loop walks along one row of each matrix instead of jumping
    // between the rows of b.
    const Matrix bt = MatrixTranspose(b);
    std::vector<double> products(inner);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) {
            for (size_t k = 0; k < inner; ++k) products[k] = a[i][k] * bt[j][k];
            double s = 0.0;
            for (double p : products) s += p;
            result[i][j] = s;
        }
    return result;
}

DSP_Helpers::ComplexMatrix DSP_Helpers::MultiplyDoubleComplexMatrix(const Matrix& a, const ComplexMatrix& b) {
    ComplexMatrix result;
    MultiplyMixedMatrices(a, b, &result);
    return result;
}

DSP_Helpers::ComplexMatrix DSP_Helpers::MultiplyComplexDoubleMatrix(const ComplexMatrix& a, const Matrix& b) {
    ComplexMatrix result;
    MultiplyMixedMatrices(a, b, &result);
    return result;
}

void DSP_Helpers::MultiplyDoubleComplexMatrix(const Matrix& a, const ComplexMatrix& b, ComplexMatrix* result) {
    if (result != nullptr) MultiplyMixedMatrices(a, b, result);
}

void DSP_Helpers::MultiplyComplexDoubleMatrix(const ComplexMatrix& a, const Matrix& b, ComplexMatrix* result) {
    if (result != nullptr) MultiplyMixedMatrices(a, b, result);
}

DSP_Helpers::ComplexMatrix DSP_Helpers::ComplexMatrixSwapRows(int row1, int row2, ComplexMatrix m) {
    ComplexMatrixSwapRows(row1, row2, &m);
    return m;
}

void DSP_Helpers::ComplexMatrixSwapRows(int row1, int row2, ComplexMatrix* m) {
    if (m == nullptr) return;
    const size_t R = m->size();
    if (row1 < 0 || row2 < 0 || static_cast<size_t>(row1) >= R || static_cast<size_t>(row2) >= R) return;
    auto& r1 = (*m)[static_cast<size_t>(row1)];
    auto& r2 = (*m)[static_cast<size_t>(row2)];
    // The column count is capped by the number of rows and by both row lengths. In a 2 x 4 matrix
    // columns 0 and 1 are exchanged, while columns 2 and 3 stay where they are.
    const size_t count = std::min(R, std::min(r1.size(), r2.size()));
    for (size_t c = 0; c < count; ++c) std::swap(r1[c], r2[c]);
}

void DSP_Helpers::original_CircularShift(int shift, std::vector<double>* v) {
    if (v == nullptr || v->empty()) return;
    const long long n = static_cast<long long>(v->size());
    // The remainder keeps the sign of shift, so a negative one is moved into 0 to n - 1. With n =
    // 5 and shift = -7 it is -2, then 3: two places down equals three places up.
    long long s = static_cast<long long>(shift) % n;  // towards higher indexes
    if (s < 0) s += n;
    if (s == 0) return;
    std::vector<double> out(v->size());
    for (long long i = 0; i < n; ++i) out[static_cast<size_t>((i + s) % n)] = (*v)[static_cast<size_t>(i)];
    v->swap(out);
}
