#pragma once
// Small dense linear algebra and vector helpers. A matrix is a vector of rows;
// the column count is the length of the first row. Decomposition, back
// substitution and inverse of a non-square matrix throw a pointer to a newly
// allocated std::exception (the catcher owns and deletes it).

#include <complex>
#include <vector>

class DSP_Helpers {
public:
    using Matrix = std::vector<std::vector<double>>;
    using ComplexMatrix = std::vector<std::vector<std::complex<double>>>;

    DSP_Helpers() {}
    ~DSP_Helpers() {}

    // Elements in reverse order (v itself is not changed).
    static std::vector<double> reverse(std::vector<double>& v);
    // Each element divided by the sum of all elements.
    static std::vector<double> Normalize(const std::vector<double>& v);

    // Ragged matrices (rows of unequal length) give an empty result.
    static Matrix MatrixTranspose(const Matrix& m);
    static Matrix MatrixDuplicate(const Matrix& m);

    // Crout LU decomposition with implicit partial pivoting. indx must hold at
    // least n entries (entries 0..n-1 are written, it is never resized); *d gets
    // +1 or -1. A zero pivot becomes 1e-20. Throws for a non-square matrix; an
    // empty result, nothing written, for a missing or short indx or a missing d.
    static Matrix MatrixDecomposition(const Matrix& a, std::vector<int>* indx, double* d);
    // Solves A·x = b with the decomposition; n = size(b). Throws for a
    // non-square lu; an empty result when b is longer than the matrix order or
    // indx does not hold a valid row index for every step.
    static std::vector<double> MatrixBackSub(const Matrix& lu, std::vector<int> indx, std::vector<double> b);
    // Throws for a non-square matrix.
    static Matrix MatrixInverse(const Matrix& a);

    // Products; on a size mismatch "matrix can't be multiplied !!" goes to
    // standard output and the zero matrix rows(A) × cols(B) comes back.
    static Matrix MultiplyDoubleMatrices(const Matrix& a, const Matrix& b);
    static ComplexMatrix MultiplyDoubleComplexMatrix(const Matrix& a, const ComplexMatrix& b);
    static ComplexMatrix MultiplyComplexDoubleMatrix(const ComplexMatrix& a, const Matrix& b);
    // The same products written into *result (which may be an operand): its
    // rows are reused, so a loop of products of one shape allocates nothing
    // after the first. A null result is left alone.
    static void MultiplyDoubleComplexMatrix(const Matrix& a, const ComplexMatrix& b, ComplexMatrix* result);
    static void MultiplyComplexDoubleMatrix(const ComplexMatrix& a, const Matrix& b, ComplexMatrix* result);

    // Copy of m with rows row1 and row2 exchanged (elements 0..rows-1); indexes
    // outside the matrix give the copy unchanged.
    static ComplexMatrix ComplexMatrixSwapRows(int row1, int row2, ComplexMatrix m);
    // The same exchange on *m itself (null: nothing).
    static void ComplexMatrixSwapRows(int row1, int row2, ComplexMatrix* m);

    // Rotates *v in place: shift >= 0 towards higher indexes (new[i] = old[i - shift]),
    // shift < 0 towards lower ones. Shifts beyond the length wrap round.
    static void original_CircularShift(int shift, std::vector<double>* v);
};
