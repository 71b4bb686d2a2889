#include "signal/SoftwareAveraging.h"

#include <cstddef>

bool PerformSoftwareAveraging(const double* in, double* out, int recordCount, int recordLength)
{
    if (in == nullptr || out == nullptr || recordCount < 1 || recordLength < 1) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(recordLength);
    const std::size_t c = static_cast<std::size_t>(recordCount);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t r = 0; r < c; ++r) {
            sum += in[r * n + i];
        }
        out[i] = sum / static_cast<double>(recordCount);
    }
    return true;
}
