#pragma once
// A folded record handed to a fresh eye engine with the usual settings
// (threshold window 0.2 ... 0.8, 20 % level window, no extra options) and
// located with the default keys, as most eye tests start.

#include "eye/EyeMeasurements.h"
#include "support/EyeFolder.h"

#include <memory>

namespace testsupport {

struct LocatedEye {
    FoldedEye f;
    std::unique_ptr<EyeMeasurements> eye;
    _MatrixMainPoints m;
};

LocatedEye LocateEye(FoldedEye f, double rateGBd, E_SIGNAL_CODING coding);

// The same settings on an engine that lives elsewhere (the scope API's own,
// say); returns the main points.
_MatrixMainPoints LocateEyeIn(EyeMeasurements& engine, const FoldedEye& f, double rateGBd, E_SIGNAL_CODING coding);

}  // namespace testsupport
