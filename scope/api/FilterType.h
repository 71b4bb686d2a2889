#pragma once
// The filter kinds a filter configuration file may name. The section header
// of a kind is its name followed by ':'; the filter chain acts only on FIR
// sections (and on the DFE lines "DFE Clock Delay =" and "DFE Taps =").

#include <cstdint>

enum FilterType : int32_t {
    FILTER_UNDEFINED = -1,
    FILTER_FIR = 0,
    FILTER_BESSEL_THOMSON = 1,
    FILTER_CTLE = 2,
    FILTER_DE_EMBEDDING = 3,
    FILTER_DFE = 4,
    FILTER_FFE = 5,
    FILTER_MOVING_AVERAGE = 6,
};
