#pragma once
// Dense real solver for A*x = b.
//
// A: numelA values of a rows-by-c matrix in column-major order, where c is
// numelA / rows rounded to the nearest integer (halves away from zero);
// missing trailing entries read 0.0 and extra values are ignored.
// b: rows values. Square systems are solved by LU factorisation with partial
// pivoting, all others by Householder QR with column pivoting (least squares
// for over-determined systems, a basic solution otherwise).
// x: nUnknowns values written: the first min(nUnknowns, c) unknowns, then
// 0.0. Nothing is diagnosed; a singular system gives +-Inf or NaN where a
// zero pivot meets a non-zero right-hand component.

extern "C" void mLdivide(const double* A, const double* b, int numelA, int rows, int nUnknowns, double* x);
