#pragma once
// TDECQ of a PAM4 eye by grid search over the sampling phase and the lower
// and upper decision thresholds (the middle threshold is fixed).
//
// The eye is a cloud of nSamples points: times (UI) and amplitudes, read
// only. Grids run start + i*step for i = 0 .. trunc((step - start + end) /
// step) - 1. At every grid point the noise that brings the symbol error
// ratio of the late (phase + 0.55 UI) and early (phase + 0.45 UI) histograms,
// 0.04 UI wide, to targetSer is searched; the smaller noise, combined with
// scopeNoise, gives TDECQ = 10 log10(oma / (6 qt noise)).
//
// Outputs: the noises, TDECQ (dB) and phase of the best grid point (0, 0,
// 1e99 and 0 when no point gives a number), and the late and early error
// ratios and the combined noise of the last grid point evaluated.
// nBins >= 2 and nSamples >= 1 are needed; otherwise only the initial
// values are written. The model keeps its working data in module-wide
// variables: calls must not overlap.

extern "C" void optim_tdecq(double phaseStart, double phaseStep, double phaseEnd, double th1Start, double th1Step,
                            double th1End, double th3Start, double th3Step, double th3End, double* times,
                            double* amplitudes, int nBins, int nSamples, double th2, double oma, double scopeNoise,
                            double targetSer, double qt, double ceq, double* bestSigmaLate, double* bestSigmaEarly,
                            double* bestTdecq, double* lastSerLate, double* lastSerEarly, double* lastNoise,
                            double* bestPhase);
