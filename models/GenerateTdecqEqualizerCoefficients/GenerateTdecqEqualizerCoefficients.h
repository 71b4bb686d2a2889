#pragma once
// Designs the reference feed-forward equaliser of TDECQ from one pattern
// period.
//
// waveform: waveformCount samples of the period, samplesPerUi per unit
// interval (waveformCount should be samplesPerUi * nSymbols; extra values
// are ignored, missing ones read 0.0). symbols: symbolCount reference symbol
// values, one per unit interval (symbolCount should be nSymbols; handled
// alike). For every tried sampling phase (every sample for up to 32 samples
// per UI, every 2nd, 4th or 8th above) and every symbol delay from
// 1 - 2*nTaps to 2*nTaps an nTaps-tap equaliser is fitted by least squares;
// taps receives the nTaps taps (tap 0 first) of the fit with the smallest
// residual energy, or zeros when no fit gives a finite residual.

extern "C" void GenerateTdecqEqualizerCoefficients(double* waveform, int waveformCount, double* symbols,
                                                   int symbolCount, int samplesPerUi, int nSymbols, int nTaps,
                                                   double* taps);
