/*
 * Bundles a folded record with a fresh engine and its main points; LocateEyeIn initializes
 * whichever engine it is given before measuring.
 */
#include "support/LocatedEye.h"

#include <utility>

namespace testsupport {

LocatedEye LocateEye(FoldedEye f, double rateGBd, E_SIGNAL_CODING coding)
{
    LocatedEye l{std::move(f), std::make_unique<EyeMeasurements>(), {}};
    // Uses l.f, because f was moved from above.
    l.m = LocateEyeIn(*l.eye, l.f, rateGBd, coding);
    return l;
}

_MatrixMainPoints LocateEyeIn(EyeMeasurements& engine, const FoldedEye& f, double rateGBd, E_SIGNAL_CODING coding)
{
    engine.InitializeData(f.times, f.volts, static_cast<int>(f.times.size()), rateGBd, 0.2, 0.8, 20, coding, 0);
    return engine.DoInitMeasurements({}, 0, {}, false, false);
}

}  // namespace testsupport
