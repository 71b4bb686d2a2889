#pragma once
// Argument checks every waveform generator shares.

#include "awg/WaveformBuilder.h"

// True when the line rate (> 0, within 25e9 … 65e9), the OSR factor (exactly
// 1.0 or 1.5), the amplitude (>= 1) and the planning frequency (S/33,600 …
// S/2, S = line rate × OSR factor) are acceptable.
bool WaveformCommonChecks(const inputData& in, double frequency);
