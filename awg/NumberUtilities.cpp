#include "awg/NumberUtilities.h"

#include <cmath>
#include <limits>

#include "signal/MathFunctions.h"

namespace Quorvex {

double NumberUtilities::Round(double value, int digits) {
    const double p = std::pow(10.0, digits);
    return std::floor(value * p + 0.5) / p;
}

std::int32_t NumberUtilities::ConvertToInt32(double value) {
    if (std::isnan(value)) return 0;
    // Work on the magnitude so that negative values mirror the positive rule.
    const double magnitude = std::fabs(value);
    double n = std::floor(magnitude);
    const double rest = magnitude - n;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(n, 2.0) != 0.0)) n += 1.0;
    const double rounded = value < 0 ? -n : n;
    if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

int NumberUtilities::GetSign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

double NumberUtilities::GetAttenuatedValue(double value, double dB) { return value * std::pow(10.0, dB / 10.0); }

int NumberUtilities::Floor(double x) { return MathFunctions::Floor(x); }
int NumberUtilities::Ceiling(double x) { return MathFunctions::Ceiling(x); }
double NumberUtilities::Abs(double x) { return MathFunctions::Abs(x); }
double NumberUtilities::Erf(double x) { return MathFunctions::Erf(x); }

}  // namespace Quorvex
