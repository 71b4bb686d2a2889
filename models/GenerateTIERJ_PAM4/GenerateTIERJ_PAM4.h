#pragma once
// Time-interval error of the transitions of a PAM4 (or NRZ) record against a
// smoothed reference of it, and the random jitter as their standard
// deviation.
//
// t: n sample times in seconds (uniformly spaced: only t[1] - t[0] is used),
// samples and reference: n values each (all read only). The record is
// periodic. Transitions are found on the reference; around each one the
// samples within bandFraction of the reference's extremes of the middle are
// collected, and each gets the time at which the reference passes through
// its value in the window; TIE = sample time - that time (positive for a
// delay).
// tieOut and indexOut receive the K TIE values (seconds) and their 1-based
// sample indices (as doubles); the caller provides room for n values in each
// and at most n are written. rjOut receives one value, the random jitter in
// seconds: NaN when no TIE value was found (K = 0), 0 for one value.
// Records with fewer than two samples, a time step that gives less than one
// sample per UI, or windows longer than the record give K = 0.

extern "C" void GenerateTIERJ_PAM4(double* t, double* samples, double* reference, double symbolRateGBd,
                                   double bandFraction, double* tieOut, double* indexOut, double* rjOut, int n);
