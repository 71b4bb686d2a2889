#pragma once
// TDECQ of a PAM4 eye with all three decision thresholds searched on grids
// and the sampling phase refined over several passes.
//
// phaseRange, th1Range, th2Range, th3Range: start, step, end of the first
// pass's phase grid (UI) and of the threshold grids. windowA, windowB: low
// and high offsets (UI) of the two histogram windows from the phase. times
// (increasing) and amplitudes: nSamples points of one unit interval.
// binCentres: nBins evenly spaced, increasing histogram bin centres
// (nBins >= 2). After each pass the phase range is halved around the best
// phase and its step halved. The noise of each window is found by
// bisection to within tolerance of targetSer; a bisection that cannot come
// within the tolerance ends once its interval stops shrinking and reports
// the noise it closed in on: oma / (6 qt) for an error ratio that stays
// under the target up to that limit (TDECQ 0 dB without scope noise), and
// the grid point is recorded as any other. meanLevel is stored only.
//
// result: 17 doubles: tdecq (dB), sigmaA, sigmaB, first and last 1-based
// sample index of window A and of window B, phase, th1, th2, th3 (grid
// values), window A's three error ratios, window B's three. With nothing
// recorded: {20, 0, 0, -1, -1, -1, -1, 0, ..., 0}. The model keeps its
// parameters in a module-wide record: calls must not overlap.

extern "C" void tdecq_threshold_Optim(double phaseRange[3], double th1Range[3], double th2Range[3],
                                      double th3Range[3], double windowA[2], double windowB[2], double* times,
                                      double* amplitudes, double* binCentres, int nBins, int nPasses,
                                      double tolerance, double meanLevel, double oma, double scopeNoise,
                                      double targetSer, double qt, double ceq, int nSamples, double result[17]);
