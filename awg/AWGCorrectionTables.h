#pragma once
// Frequency-response correction tables of the generator board models: a
// uniform grid of 7,938 frequencies (entry i is i x 800 MHz / 127, rounded to
// 0.1 Hz) with the linear gain and the phase (radians) that pre-compensate the
// output path. The 6350 and 6370 models share one set of values, kept under
// both names.

namespace AWGCorrection {

struct Table {
    const double* frequencies;
    const double* magnitudes;
    const double* phases;
    int size;
};

constexpr int SRCSize_6350 = 7938;
constexpr int SRCSize_6370 = 7938;

const Table& Table6350();
const Table& Table6370();

}  // namespace AWGCorrection
