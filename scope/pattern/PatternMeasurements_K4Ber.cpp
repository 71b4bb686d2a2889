// K-for-BER look-up of the pattern engine over the shared K table.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "eye/KValuesForRms.h"
#include "scope/pattern/PatternMeasurements.h"

double PatternMeasurements::GetK4BER(double ber)
{
    constexpr int kLast = static_cast<int>(kKFactorPerBerDecade.size()) - 1;
    if (std::isnan(ber)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!(ber > 0.0)) {
        return kKFactorPerBerDecade[kLast];  // no errors at all: beyond the last decade
    }
    // The exponent goes through single precision before it is rounded.
    const float exponent = static_cast<float>(std::log10(ber));
    if (!std::isfinite(exponent)) {
        return exponent > 0.0f ? kKFactorPerBerDecade[0] : kKFactorPerBerDecade[kLast];
    }
    const long index = std::labs(std::lround(exponent)) - 1;
    if (exponent >= 0.0f || index < 0) {
        return kKFactorPerBerDecade[0];
    }
    if (index > kLast) {
        return kKFactorPerBerDecade[kLast];
    }
    return kKFactorPerBerDecade[static_cast<size_t>(index)];
}
