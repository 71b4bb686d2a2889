// Reference receivers and CTLEs for the held configuration, and the
// pass-throughs to the numeric routines of the filter library and the eye
// engine. Nothing here changes the object except InitializeFFT.

#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <cmath>

#include "signal/Convolution.h"

namespace {

// Sample period of the configuration in seconds: one UI over the samples per UI.
double SamplePeriodSeconds(const QXDSOAPI::ConfigurationParams& c) {
    return 1.0 / (c.dataRate * 1e9) / c.samplesPerUi;
}


}  // namespace

std::vector<double> QXDSOAPI::ApplyBesselThomson(std::vector<double> samples, double fraction, bool floor,
                                                 int floorPercent) {
    if (samples.empty() || std::isnan(fraction)) {
        return {};
    }
    const int percent = TruncateToInt(fraction * 100.0);
    const std::vector<double> kernel = Filters::GetBesselThomsonFrequencyDomainFilter(
        configuration.dataRate, SamplePeriodSeconds(configuration), 4, percent, connectionParams.optical,
        TruncateToInt(static_cast<double>(samples.size())), floor, floorPercent);
    return Convolution::CircularConv(std::move(samples), kernel);
}

std::vector<double> QXDSOAPI::GenerateBesselThomson(int order, double bandwidthGHz, bool floor, int floorPercent) {
    return Filters::GetBesselThomsonFrequencyDomainFilter(
        configuration.dataRate, SamplePeriodSeconds(configuration), order,
        bandwidthGHz * 100.0 / configuration.dataRate, connectionParams.optical, LengthOfRecordFactor(), floor,
        floorPercent);
}

std::vector<double> QXDSOAPI::ApplyGaussianFilter(GAUSSIANFILTERCONFIG config, std::vector<double> samples) {
    if (samples.empty()) {
        return {};
    }
    const std::vector<double> kernel =
        Filters::GetGaussianFilter(configuration.dataRate, config.bandwidthGHz, configuration.samplesPerUi,
                                   config.kernelLength, config.floor, config.floorValue, config.floorStartGHz);
    return Convolution::CircularConv(std::move(samples), kernel);
}

std::vector<double> QXDSOAPI::GetCTLEFilter_IEEE_802_3_bs(double peakingDb) {
    return Filters::GetCTLEFilter_IEEE802_3bs(configuration.dataRate, configuration.samplesPerUi, peakingDb);
}

std::vector<double> QXDSOAPI::GetCTLEFilter(double peakingDb) {
    return Filters::GetCTLEFilter(configuration.dataRate, configuration.samplesPerUi, peakingDb);
}

std::vector<double> QXDSOAPI::GetCTLEFilter_HDMI_2_1(double gainSetting) {
    return Filters::GetCTLEFilter_HDMI_2_1(configuration.dataRate, configuration.samplesPerUi, gainSetting);
}

std::vector<double> QXDSOAPI::GetCTLEFilter_HDMI_2_0() {
    return filters.GetCTLEFilter_HDMI_2_0(configuration.dataRate, configuration.samplesPerUi, LengthOfRecordFactor());
}

void QXDSOAPI::CalculateAndApplyCTLE_IEEE_802_3_bs(std::vector<double> samples, double peakingDb,
                                                   std::vector<double>& out) {
    if (samples.empty()) {
        out.clear();
        return;
    }
    out = Convolution::CircularConv(std::move(samples), GetCTLEFilter_IEEE_802_3_bs(peakingDb));
}

void QXDSOAPI::ApplyCTLE_IEEE_802_3_bs(std::vector<double> samples, double p1, double p2, double p3, double p4,
                                       double p5, double p6, double p7, std::vector<double>& out) {
    if (samples.empty()) {
        out.clear();
        return;
    }
    out = Convolution::CircularConv(std::move(samples),
                                    Filters::GetCTLEFilter_IEEE802_3bs(configuration.dataRate,
                                                                       configuration.samplesPerUi, p1, p2, p3, p4, p5,
                                                                       p6, p7));
}

void QXDSOAPI::MovingAverageSmoothing(std::vector<double>& v, int window) { Filters::MovingAverageSmoothing(&v, window); }

void QXDSOAPI::Interpolate(double* x, double* y, double* xi, double* yi, int n, int ni) {
    if (x == nullptr || y == nullptr || xi == nullptr || yi == nullptr || n < 1 || ni < 1) {
        return;
    }
    Filters::Interpolate(x, y, xi, yi, n, ni);
}

bool QXDSOAPI::Interpolatefreqdomain_optimized(std::vector<double>& x, std::vector<double>& y,
                                               std::vector<double> times, int factor, bool align, bool sort,
                                               bool doubled, bool grow, int delta) {
    return eyeMeasurements.interpolatefreqdomain_optimized(x, y, std::move(times), factor, align, sort, doubled, grow,
                                                           delta);
}

std::vector<double> QXDSOAPI::Polyfit(std::vector<double> x, std::vector<double> y, int degree) {
    return filters.Polyfit(std::move(x), std::move(y), degree);
}

void QXDSOAPI::InitializeFFT() {
    frequencyMeasurements.InitializeData(voltage, configuration.dataRate, configuration.patternLength, recordLength);
}
