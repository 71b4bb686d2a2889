#include "support/ScopeRecords.h"

#include <cmath>

namespace testsupport {

std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift) {
    std::vector<double> y(phase.size(), 0.0);
    const double size = static_cast<double>(wave.volts.size());
    if (wave.volts.empty()) return y;
    for (size_t i = 0; i < phase.size(); ++i) {
        double p = std::fmod(phase[i] - shift, 1.0);
        if (p < 0) p += 1.0;
        size_t k = static_cast<size_t>(std::floor(p * size));
        if (k >= wave.volts.size()) k = wave.volts.size() - 1;
        y[i] = wave.volts[k];
    }
    return y;
}

}  // namespace testsupport
