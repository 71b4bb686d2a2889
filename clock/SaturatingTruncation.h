#pragma once
// Truncation toward zero of a double or long double into a signed 64-bit
// integer that never leaves the range: NaN gives 0, values beyond the range
// give its ends.

#include <cstdint>
#include <limits>

namespace QXDSO {

template <class Floating>
std::int64_t TruncToInt64(Floating v) {
    const Floating limit = static_cast<Floating>(9223372036854775808.0);  // 2^63
    if (v != v) return 0;
    if (v >= limit) return std::numeric_limits<std::int64_t>::max();
    if (v < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace QXDSO
