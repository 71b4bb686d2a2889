#pragma once
// The peak of a correlation record as the eye engine's alignment steps read
// it: the largest value when its magnitude is strictly above that of the
// smallest value, otherwise the smallest; its position is that of its first
// occurrence. Internal to the eye engine's sources.

#include <cmath>
#include <cstddef>
#include <vector>

namespace eyedetail {

// Index of the peak; 0 for an empty record.
inline size_t CorrelationPeakIndex(const std::vector<double>& v)
{
    size_t iMax = 0;
    size_t iMin = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] > v[iMax]) {
            iMax = i;
        }
        if (v[i] < v[iMin]) {
            iMin = i;
        }
    }
    if (v.empty()) {
        return 0;
    }
    return (std::fabs(v[iMax]) > std::fabs(v[iMin])) ? iMax : iMin;
}

}  // namespace eyedetail
