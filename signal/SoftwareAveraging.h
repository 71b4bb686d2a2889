#pragma once
// Record averaging shared by the filters and the scope API: the mean of
// several records of one length, stored back to back.

// out[i] = (sum over r = 0 .. recordCount-1 of in[r*recordLength + i]) /
// recordCount for i = 0 .. recordLength-1. True when something was averaged
// (at least one record of at least one sample), whatever the sign of the
// data. False, with nothing written, for recordCount < 1, recordLength < 1 or
// a null array.
bool PerformSoftwareAveraging(const double* in, double* out, int recordCount, int recordLength);
