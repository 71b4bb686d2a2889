#include "support/LocatedEye.h"

#include <utility>

namespace testsupport {

LocatedEye LocateEye(FoldedEye f, double rateGBd, E_SIGNAL_CODING coding)
{
    LocatedEye l{std::move(f), std::make_unique<EyeMeasurements>(), {}};
    l.eye->InitializeData(l.f.times, l.f.volts, static_cast<int>(l.f.times.size()), rateGBd, 0.2, 0.8, 20, coding,
                          0);
    l.m = l.eye->DoInitMeasurements({}, 0, {}, false, false);
    return l;
}

}  // namespace testsupport
