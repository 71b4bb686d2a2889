#include "support/ScopeRecords.h"

#include <cmath>

#include "scope/api/QXDSOAPI.h"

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

void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift) {
    api.configuration.signalCoding = coding;
    api.currentCoding = coding;
    api.CalculateXValues();
    std::vector<double> y = VoltsAtPhases(wave, api.patternPhase, shift);
    const std::vector<double> once = y;
    y.insert(y.end(), once.begin(), once.end());
    api.SetYValues(y);
    const int n = api.recordLength;
    const int perUi = api.configuration.patternLength > 0 ? n / api.configuration.patternLength : 1;
    api.gaussianKernel = Filters::GetGaussianFilter(api.configuration.dataRate, 80.0, perUi, n, false, 0.2, 50.0);
}

}  // namespace testsupport
