#pragma once
// Internal operations of the threshold-optimised TDECQ model that its tests
// reach directly. Not part of the library's interface.

#include "models/common/ModelArray.h"

namespace TDECQ_Threshold_Optim_SCOPE {

// Set up and release the model-wide record (and write the model's
// non-finite constants, which the operations below read).
void Eval_TDECQ_initialize();
void Eval_TDECQ_terminate();

// A range a : d : b described by its element count, first element, step
// and last element; nan marks the one-NaN range, simple the ranges of whole
// numbers whose elements are a + k*d.
struct Colon {
    double count;
    double a;
    double d;
    double last;
    bool nan;
    bool simple;
};

Colon colonLayout(double a, double d, double b);

// Element k (from 0) of the range: filled from both ends, the middle of an
// odd count being the mean of the ends.
double colonElement(const Colon& c, double k);

// The range a : d : b (see the model's grid rules): NaN operands give one
// NaN, a zero step or one pointing away from b gives an empty range, and a
// range whose element count does not fit the int32 range is empty.
ModelCommon::ModelArray<double> colonRange(double a, double d, double b);

// 1-based bin centre index of threshold g, clamped into 1..nBins.
int snapIndex(double g, double firstCentre, double binStep, int nBins);

} // namespace TDECQ_Threshold_Optim_SCOPE
