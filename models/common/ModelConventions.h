#pragma once
// What every numeric model shares besides its working arrays: the bit
// patterns of its non-finite constants and the saturating integer
// conversions used for counts and sizes. Everything here is stateless; each
// model keeps its own constants in its own namespace and fills them from
// these helpers.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ModelCommon {

// Whether a model's quiet NaN carries the sign bit.
enum class NaNSign { Clear, Set };

struct NonFiniteValues {
    double nan;
    double inf;
    double minusInf;
    float nanF;
    float infF;
    float minusInfF;
};

// +Inf, -Inf and the quiet NaN with an empty payload (only the top fraction
// bit set), for doubles and floats.
inline NonFiniteValues nonFiniteValues(NaNSign sign)
{
    const bool negative = sign == NaNSign::Set;
    const std::uint64_t nanBits = 0x7FF8000000000000ULL | (negative ? 0x8000000000000000ULL : 0ULL);
    const std::uint32_t nanBitsF = 0x7FC00000U | (negative ? 0x80000000U : 0U);
    NonFiniteValues v{};
    std::memcpy(&v.nan, &nanBits, sizeof v.nan);
    std::memcpy(&v.nanF, &nanBitsF, sizeof v.nanF);
    v.inf = std::numeric_limits<double>::infinity();
    v.minusInf = -v.inf;
    v.infF = std::numeric_limits<float>::infinity();
    v.minusInfF = -v.infF;
    return v;
}

// Writes a model's six non-finite constants (its rt_InitInfAndNaN).
inline void writeNonFinite(NaNSign sign, double& nan, double& inf, double& minusInf, float& nanF, float& infF,
                           float& minusInfF)
{
    const NonFiniteValues v = nonFiniteValues(sign);
    nan = v.nan;
    inf = v.inf;
    minusInf = v.minusInf;
    nanF = v.nanF;
    infF = v.infF;
    minusInfF = v.minusInfF;
}

// A 64-bit count or size clamped to the int32 range.
inline int saturateToInt(std::int64_t v)
{
    if (v > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (v < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// A double truncated toward zero into the int32 range: NaN gives 0, values
// beyond the range give its ends.
inline int truncateToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// A double rounded half away from zero into the int32 range (NaN gives 0).
inline int roundToInt(double v)
{
    return truncateToInt(std::round(v));
}

} // namespace ModelCommon
