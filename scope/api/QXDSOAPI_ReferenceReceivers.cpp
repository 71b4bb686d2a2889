// Reference receivers and CTLEs for the held configuration, and the
// pass-throughs to the numeric routines of the filter library and the eye
// engine. Nothing here changes the object except InitializeFFT.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "signal/Convolution.h"

namespace {

// Sample period of the configuration in seconds: one UI over the samples per UI.
double SamplePeriodSeconds(const QXDSOAPI::ConfigurationParams& c) {
    // The double numerator keeps the whole expression in floating point. A dataRate of 25 with 8
    // samples per UI gives 1 / 25e9 / 8 = 5 ps.
    return 1.0 / (c.dataRate * 1e9) / c.samplesPerUi;
}


}  // namespace

// Filters a record with a fourth-order kernel requested at the record's own length, so the
// circular convolution pairs them sample for sample. The bandwidth arrives as a fraction of the
// data rate, not in GHz as in GenerateBesselThomson.
std::vector<double> QXDSOAPI::ApplyBesselThomson(std::vector<double> samples, double fraction, bool floor,
                                                 int floorPercent) {
    // A NaN fraction has no integer percentage, so it ends here with an empty result, as an empty
    // record does.
    if (samples.empty() || std::isnan(fraction)) {
        return {};
    }
    // The filter gets whole percent of the data rate: 0.75 becomes 75, and 0.758 also becomes 75.
    const int percent = TruncateToInt(fraction * 100.0);
    const std::vector<double> kernel = Filters::GetBesselThomsonFrequencyDomainFilter(
        configuration.dataRate, SamplePeriodSeconds(configuration), 4, percent, connectionParams.optical,
        TruncateToInt(static_cast<double>(samples.size())), floor, floorPercent);
    return Convolution::CircularConv(std::move(samples), kernel);
}

// Returns only the kernel. The bandwidth in GHz becomes a percentage of the data rate without
// truncation here (20 GHz at a rate of 25 gives 80), and the length comes from
// LengthOfRecordFactor because there is no record to measure.
std::vector<double> QXDSOAPI::GenerateBesselThomson(int order, double bandwidthGHz, bool floor, int floorPercent) {
    return Filters::GetBesselThomsonFrequencyDomainFilter(
        configuration.dataRate, SamplePeriodSeconds(configuration), order,
        bandwidthGHz * 100.0 / configuration.dataRate, connectionParams.optical, LengthOfRecordFactor(), floor,
        floorPercent);
}

// The kernel length comes from config, not from the record, unlike in ApplyBesselThomson.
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

// Takes no gain or peaking setting, but does need a length from LengthOfRecordFactor, which the
// other CTLE getters do not pass.
std::vector<double> QXDSOAPI::GetCTLEFilter_HDMI_2_0() {
    return filters.GetCTLEFilter_HDMI_2_0(configuration.dataRate, configuration.samplesPerUi, LengthOfRecordFactor());
}

// samples is a copy and out is assigned last, so a caller may pass the same vector for both.
void QXDSOAPI::CalculateAndApplyCTLE_IEEE_802_3_bs(std::vector<double> samples, double peakingDb,
                                                   std::vector<double>& out) {
    if (samples.empty()) {
        // Clearing keeps an earlier result from being taken for the answer to an empty record.
        out.clear();
        return;
    }
    out = Convolution::CircularConv(std::move(samples), GetCTLEFilter_IEEE_802_3_bs(peakingDb));
}

// Does the same as CalculateAndApplyCTLE_IEEE_802_3_bs, but with seven explicit filter parameters
// in place of one peaking value.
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
    // Raw pointers carry no length, so only null pointers and counts below 1 can be caught here;
    // the caller must make sure the arrays match n and ni. On a refusal none of them is touched.
    if (x == nullptr || y == nullptr || xi == nullptr || yi == nullptr || n < 1 || ni < 1) {
        return;
    }
    Filters::Interpolate(x, y, xi, yi, n, ni);
}

bool QXDSOAPI::Interpolatefreqdomain_optimized(std::vector<double>& x, std::vector<double>& y,
                                               std::vector<double> times, int factor, bool align, bool sort,
                                               bool doubled, bool grow, int delta) {
    // A length change too large for the memory fails the resampling, it
    // does not leave the call.
    try {
        // x and y go in by reference and nothing here restores them after an exception, so their
        // contents should not be relied on when the result is false.
        return eyeMeasurements.interpolatefreqdomain_optimized(x, y, std::move(times), factor, align, sort, doubled,
                                                               grow, delta);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<double> QXDSOAPI::Polyfit(std::vector<double> x, std::vector<double> y, int degree) {
    // The fit builds a matrix of degree + 1 columns, one row per point, that
    // the solver counts in an int: a larger one gives no fit, as does one too
    // large for the memory.
    const long long rows = std::max<long long>(static_cast<long long>(x.size()), 1);
    // The product is formed in long long, so degree + 1 cannot wrap. Degree 3 over 1000 points
    // needs 4000 elements and passes; counting at least one row means that degree INT_MAX is
    // refused even without points. A negative degree goes on to the fit unchecked.
    if (degree >= 0 && (static_cast<long long>(degree) + 1) * rows > INT_MAX) {
        return {};
    }
    try {
        return filters.Polyfit(std::move(x), std::move(y), degree);
    } catch (const std::exception&) {
        return {};
    }
}

// Reads voltage, recordLength and the configuration as they stand at the call, so the record has
// to be in place first.
void QXDSOAPI::InitializeFFT() {
    frequencyMeasurements.InitializeData(voltage, configuration.dataRate, configuration.patternLength, recordLength);
}
