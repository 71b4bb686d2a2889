// The normalising filter of the held configuration: designed for a caller's
// record, or designed on the held period and applied there.

#include "scope/api/QXDSOAPI.h"

#include "signal/Convolution.h"

namespace {

std::vector<double> DesignNormalizingFilter(QXDSOAPI& api, std::vector<double> record, double gain,
                                            bool usePatternText, bool preserveNoise, int floorPercent) {
    const QXDSOAPI::ConfigurationParams& c = api.configuration;
    return api.filters.GenerateNormalizingFilter(std::move(record), api.patternPhase, c.dataRate, c.samplesPerUi,
                                                 c.patternLength, gain, c.signalCoding, api.cleanReference,
                                                 usePatternText, c.doubledQPattern, api.optical, preserveNoise,
                                                 floorPercent);
}

}  // namespace

std::vector<double> QXDSOAPI::GetNormalizingFilter(std::vector<double> waveform, double gain, bool usePatternText,
                                                   bool preserveNoise, int floorPercent) {
    const int delta = ResampleToWholePeriods(waveform, eyeTime, patternPhase);
    std::vector<double> h =
        DesignNormalizingFilter(*this, std::move(waveform), gain, usePatternText, preserveNoise, floorPercent);
    // The filter, not the waveform, goes back to the length on entry.
    if (delta != 0) {
        ChangeRecordLength(h, eyeTime, patternPhase, -delta);
    }
    return h;
}

void QXDSOAPI::RunAndApplyNormalizingFilter(double gain, bool usePatternText, bool preserveNoise, int floorPercent) {
    std::vector<double> w;
    if (!PeriodWorkingCopy(w)) {
        return;
    }
    const std::vector<double> h = DesignNormalizingFilter(*this, w, gain, usePatternText, preserveNoise, floorPercent);
    // A design that gives no filter leaves the period as it is.
    if (!h.empty()) {
        w = Convolution::CircularConv(w, h);
    }
    PeriodWriteBack(w);
}
