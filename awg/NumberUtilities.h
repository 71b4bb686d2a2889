#pragma once
// Small numeric helpers of the generator side: decimal rounding, conversion to
// a 32-bit integer with ties to even, sign, decibel attenuation, and the
// floor, ceiling, absolute value and error function shared with MathFunctions.

#include <cstdint>

namespace Quorvex {

class NumberUtilities {
public:
    // floor(value × 10^digits + 0.5) / 10^digits: halves go upwards (−2.5 → −2).
    static double Round(double value, int digits);
    // Nearest integer, an exact half going to the even neighbour (2.5 → 2,
    // 3.5 → 4, −2.5 → −2). Values beyond the int32 range saturate; NaN gives 0.
    static std::int32_t ConvertToInt32(double value);
    // 1, −1 or 0.
    static int GetSign(int value);
    // value × 10^(dB / 10).
    static double GetAttenuatedValue(double value, double dB);

    // The same functions as MathFunctions' members of these names.
    static int Floor(double x);
    static int Ceiling(double x);
    static double Abs(double x);
    static double Erf(double x);
};

}  // namespace Quorvex
