#pragma once
// The peak of a correlation record as the alignment steps read it (pattern
// recovery and the eye engine): the largest value when its magnitude is
// strictly above that of the smallest value, otherwise the smallest; its
// position is that of its first occurrence. Internal to the library's sources.

#include <cmath>
#include <cstddef>
#include <vector>

namespace correlationdetail {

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

// Value at the peak; 0 for an empty record.
inline double CorrelationPeakValue(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : v[CorrelationPeakIndex(v)];
}

}  // namespace correlationdetail
