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

std::vector<double> DoubledPeriodicRecord(const std::vector<double>& period, size_t n) {
    std::vector<double> y(2 * n, 0.0);
    if (period.empty()) return y;
    for (size_t i = 0; i < n; ++i) {
        y[i] = y[n + i] = period[i % period.size()];
    }
    return y;
}

std::vector<double> Prbs7NrzPeriod(int samplesPerUi, double noiseSigma) {
    WaveformOptions o;
    o.samplesPerUi = samplesPerUi;
    o.edgeFraction = 0.3;
    o.noiseSigma = noiseSigma;
    return MakeNrz(PrbsPeriod(7), o).volts;
}

std::vector<double> ResampledBy(std::vector<double> y, std::vector<double> x, const std::vector<double>& t,
                                int patternLength, int delta) {
    EyeMeasurements().interpolatefreqdomain_optimized(x, y, t, patternLength, false, false, false, delta > 0, delta);
    return y;
}

std::vector<double> TwoCopies(const std::vector<double>& w) {
    std::vector<double> out = w;
    out.insert(out.end(), w.begin(), w.end());
    return out;
}

void LoadPrbs7Record(QXDSOAPI& api, int samplesPerUi, double noiseSigma) {
    api.configuration.samplesPerUi = samplesPerUi;
    api.currentCoding = NRZ;
    api.configuration.signalCoding = NRZ;
    api.CalculateXValues();
    const size_t n = api.recordLength > 0 ? static_cast<size_t>(api.recordLength) : 0;
    api.SetYValues(DoubledPeriodicRecord(Prbs7NrzPeriod(samplesPerUi, noiseSigma), n));
}

void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift) {
    api.configuration.signalCoding = coding;
    api.currentCoding = coding;
    api.CalculateXValues();
    api.SetYValues(TwoCopies(VoltsAtPhases(wave, api.patternPhase, shift)));
    BuildRecordKernel(api);
}

void BuildRecordKernel(QXDSOAPI& api) {
    const int n = api.recordLength;
    const int perUi = api.configuration.patternLength > 0 ? n / api.configuration.patternLength : 1;
    api.gaussianKernel = Filters::GetGaussianFilter(api.configuration.dataRate, 80.0, perUi, n, false, 0.2, 50.0);
}

void LoadInitialisedNrzRecord(QXDSOAPI& api) {
    WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {0.0, 0.4};
    o.edgeFraction = 0.5;
    LoadScopeRecord(api, NRZ, MakeNrz(PrbsPeriod(7), o));
    api.ApplyPTB();
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
}

}  // namespace testsupport
