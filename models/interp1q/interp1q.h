#pragma once
// Linear interpolation of a table y(x) between its points, at query points.
//
// x: n ascending abscissae, y: n values, xi: ni query points (all read only);
// yi: ni results, allocated by the caller. Queries below x[0], above
// x[n-1] or NaN give 0.0. Exactly ni values are written (none for ni <= 0).

extern "C" void interp1q(double* x, double* y, double* xi, double* yi, int n, int ni);
