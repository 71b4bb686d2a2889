// Reference receivers, CTLEs and pass-throughs: each operation hands the
// held rate, samples per UI, optical flag and lengths to its routine, so it
// equals the direct call on the same input.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "signal/Convolution.h"
#include "support/ScopeRecords.h"

namespace {

using testsupport::DoubledPeriodicRecord;
using testsupport::Prbs7NrzPeriod;

constexpr double kRate = 10.3125;  // the default configuration's data rate
constexpr int kSamplesPerUi = 129;

// Seconds per sample: one unit interval split into 129 parts, about 96.97 ps / 129 = 0.752 ps at
// this rate. The filters are compared with exact equality, so the order of the divisions matters:
// a rearranged expression can round to another last bit and fail the tests.
double SamplePeriod() { return 1.0 / (kRate * 1e9) / kSamplesPerUi; }

std::vector<double> Samples() { return Prbs7NrzPeriod(16, 0.002); }

// Each row runs on a fresh object and is compared with a directly built kernel convolved with the
// same samples. The fraction is multiplied by 100 and cut to an integer: 0.29 x 100 falls just
// below 29 in double arithmetic and becomes 28, 0.7499 becomes 74, and 0.75 gives exactly 75. A
// negative fraction is not rejected but reaches the filter as -50.
TEST(QXDSOAPIReferenceReceiversTest, BesselThomsonTakesTheWholePercentOfTheFraction) {
    struct Case {
        double fraction;
        int percent;
        bool optical;
        bool floor;
        int floorPercent;
    };
    const std::vector<Case> cases = {
        {0.29, 28, false, false, 0},  {0.7499, 74, false, false, 0}, {0.75, 75, false, false, 0},
        {0.75, 75, true, false, 0},   {0.75, 75, false, true, 20},   {-0.5, -50, false, false, 0},
    };
    const std::vector<double> samples = Samples();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        QXDSOAPI api;
        api.connectionParams.optical = c.optical;
        const std::vector<double> out = api.ApplyBesselThomson(samples, c.fraction, c.floor, c.floorPercent);
        const std::vector<double> kernel = Filters::GetBesselThomsonFrequencyDomainFilter(
            kRate, SamplePeriod(), 4, c.percent, c.optical, static_cast<int>(samples.size()), c.floor,
            c.floorPercent);
        EXPECT_EQ(out, Convolution::CircularConv(samples, kernel));
        EXPECT_EQ(out.size(), samples.size());
    }
    // The truncation matters: 0.29 is not asked for as 29 %.
    QXDSOAPI api;
    // The loop alone would also pass if the filter ignored its percent, since both sides would
    // then agree. This inequality shows that 28 and 29 percent give different results.
    EXPECT_NE(api.ApplyBesselThomson(samples, 0.29, false, 0),
              Convolution::CircularConv(samples, Filters::GetBesselThomsonFrequencyDomainFilter(
                                                     kRate, SamplePeriod(), 4, 29, false,
                                                     static_cast<int>(samples.size()), false, 0)));
    // The optical flag of the connection, not the object's copy, is handed on.
    api.optical = true;
    // connectionParams.optical keeps its start value here and the expected filter is built with
    // false, so a call that read api.optical would hand on true and differ.
    EXPECT_EQ(api.ApplyBesselThomson(samples, 0.75, false, 0),
              Convolution::CircularConv(samples, Filters::GetBesselThomsonFrequencyDomainFilter(
                                                     kRate, SamplePeriod(), 4, 75, false,
                                                     static_cast<int>(samples.size()), false, 0)));
}

TEST(QXDSOAPIReferenceReceiversTest, BesselThomsonOfNoNumberOrNoSamplesIsEmpty) {
    QXDSOAPI api;
    // A NaN has no integer percent, so the result is an empty vector and not the unfiltered
    // samples.
    EXPECT_TRUE(api.ApplyBesselThomson(Samples(), std::numeric_limits<double>::quiet_NaN(), false, 0).empty());
    EXPECT_TRUE(api.ApplyBesselThomson({}, 0.75, false, 0).empty());
}

TEST(QXDSOAPIReferenceReceiversTest, GenerateBesselThomsonIsBuiltOnTheRecordFactorLength) {
    QXDSOAPI api;
    // The bandwidth is given in the unit of the data rate and becomes a percentage of it: 7.734375
    // x 100 / 10.3125 = 75. No samples are passed in, so the kernel length comes from the
    // configuration alone.
    const std::vector<double> h = api.GenerateBesselThomson(4, 0.75 * kRate, false, 0);
    EXPECT_EQ(h, Filters::GetBesselThomsonFrequencyDomainFilter(kRate, SamplePeriod(), 4, 75.0, false, 16384, false,
                                                                0));
    EXPECT_FALSE(h.empty());
    // Another order, the bandwidth not truncated, a floor and half the record factor.
    api.configuration.recordFactor = 16.5;
    // The length is 512 per unit of record factor, so 16.5 x 512 = 8448. The factor is scaled
    // before it becomes an integer; cutting it to 16 first would give 8192.
    EXPECT_EQ(api.GenerateBesselThomson(2, 3.3, true, 10),
              Filters::GetBesselThomsonFrequencyDomainFilter(kRate, SamplePeriod(), 2, 3.3 * 100.0 / kRate, false,
                                                             8448, true, 10));
    // A record factor that is no number gives no length and no filter.
    api.configuration.recordFactor = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(api.GenerateBesselThomson(4, 7.0, false, 0).empty());
}

TEST(QXDSOAPIReferenceReceiversTest, GaussianFilterKeepsTheSampleCount) {
    QXDSOAPI api;
    const std::vector<double> samples = Samples();
    // The kernel length runs from one tap to three times the record, and also takes 0. The output
    // length follows the samples in every case, never the kernel. The flag is true for length 64
    // alone, so both of its values are covered.
    for (int length : {1, 64, static_cast<int>(samples.size()), 3 * static_cast<int>(samples.size()), 0}) {
        SCOPED_TRACE(length);
        // The structure starts with the length, while GetGaussianFilter takes it fourth, after the
        // samples per UI. Reordering the structure's fields would silently change the meaning of
        // this initializer.
        const QXDSOAPI::GAUSSIANFILTERCONFIG config = {length, 20.0, length == 64, 0.1, 15.0};
        const std::vector<double> out = api.ApplyGaussianFilter(config, samples);
        EXPECT_EQ(out.size(), samples.size());
        EXPECT_EQ(out, Convolution::CircularConv(samples, Filters::GetGaussianFilter(kRate, 20.0, kSamplesPerUi,
                                                                                     length, length == 64, 0.1,
                                                                                     15.0)));
    }
    EXPECT_TRUE(api.ApplyGaussianFilter({64, 20.0, false, 0, 0}, {}).empty());
}

TEST(QXDSOAPIReferenceReceiversTest, CtleFiltersUseTheHeldRateAndSamplesPerUi) {
    QXDSOAPI api;
    // These values replace the configuration before any filter is requested, so an operation that
    // used fixed numbers instead of the held ones would not match.
    api.configuration.dataRate = 26.5625;
    api.configuration.samplesPerUi = 32;
    api.configuration.recordFactor = 8;
    const double r = 26.5625;
    using Pair = std::pair<std::vector<double>, std::vector<double>>;
    // Each entry pairs the object's filter with the direct one. The lambdas capture by reference
    // and run only in the loop below. The HDMI 2.0 routine also needs a length: record factor 8 x
    // 512 = 4096.
    const std::vector<std::pair<const char*, std::function<Pair()>>> cases = {
        {"IEEE 802.3bs", [&] { return Pair(api.GetCTLEFilter_IEEE_802_3_bs(6.0),
                                           Filters::GetCTLEFilter_IEEE802_3bs(r, 32, 6.0)); }},
        {"generic", [&] { return Pair(api.GetCTLEFilter(4.5), Filters::GetCTLEFilter(r, 32, 4.5)); }},
        {"HDMI 2.1", [&] { return Pair(api.GetCTLEFilter_HDMI_2_1(3), Filters::GetCTLEFilter_HDMI_2_1(r, 32, 3)); }},
        {"HDMI 2.0", [&] { return Pair(api.GetCTLEFilter_HDMI_2_0(), Filters().GetCTLEFilter_HDMI_2_0(r, 32, 4096)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Pair p = c.second();
        // Two empty vectors would compare equal, so the filter must be shown to hold something
        // before the comparison counts.
        EXPECT_FALSE(p.first.empty());
        EXPECT_EQ(p.first, p.second);
    }

    const std::vector<double> samples = Samples();
    // The output starts with a stale value to show that the call replaces the contents and does
    // not append to them.
    std::vector<double> out = {1.0};
    api.CalculateAndApplyCTLE_IEEE_802_3_bs(samples, 6.0, out);
    EXPECT_EQ(out, Convolution::CircularConv(samples, Filters::GetCTLEFilter_IEEE802_3bs(r, 32, 6.0)));
    api.ApplyCTLE_IEEE_802_3_bs(samples, 9.0, 0.5, 8.0, 30.0, 5.0, 40.0, 60.0, out);
    EXPECT_EQ(out, Convolution::CircularConv(samples, Filters::GetCTLEFilter_IEEE802_3bs(r, 32, 9.0, 0.5, 8.0, 30.0,
                                                                                         5.0, 40.0, 60.0)));
    EXPECT_EQ(out.size(), samples.size());
    // The output still holds the previous result here, so an empty input must actively clear it.
    api.ApplyCTLE_IEEE_802_3_bs({}, 9.0, 0.5, 8.0, 30.0, 5.0, 40.0, 60.0, out);
    EXPECT_TRUE(out.empty());
}

TEST(QXDSOAPIReferenceReceiversTest, NumericPassThroughs) {
    QXDSOAPI api;
    // Moving average in place.
    std::vector<double> v = Samples(), direct = v;
    // The object's method takes a reference and the filter routine a pointer, and both overwrite
    // their input; each therefore gets its own copy.
    api.MovingAverageSmoothing(v, 6);
    Filters::MovingAverageSmoothing(&direct, 6);
    EXPECT_EQ(v, direct);

    // Linear interpolation; null pointers and empty counts do nothing.
    double x[] = {0, 1, 2}, y[] = {0, 10, 40}, xi[] = {0.5, 1.5}, yi[] = {-1, -1};
    // Three known points and two wanted positions: halfway between 0 and 10 is 5, halfway between
    // 10 and 40 is 25.
    api.Interpolate(x, y, xi, yi, 3, 2);
    EXPECT_DOUBLE_EQ(yi[0], 5.0);
    EXPECT_DOUBLE_EQ(yi[1], 25.0);
    // Restoring -1 makes a write by either of the next two calls visible; otherwise the earlier 5
    // could hide it.
    yi[0] = yi[1] = -1;
    api.Interpolate(nullptr, y, xi, yi, 3, 2);
    api.Interpolate(x, y, xi, yi, 0, 2);
    EXPECT_EQ(yi[0], -1);

    // Band-limited resampling by the eye engine.
    std::vector<double> ex(100), ey = Samples();
    ey.resize(100);
    // Both calls change their vectors in place, so the copies must be taken before the first one
    // runs. The 100 points become 128.
    std::vector<double> dx = ex, dy = ey;
    EXPECT_TRUE(api.Interpolatefreqdomain_optimized(ex, ey, {}, 127, false, false, false, true, 28));
    EXPECT_TRUE(EyeMeasurements().interpolatefreqdomain_optimized(dx, dy, {}, 127, false, false, false, true, 28));
    EXPECT_EQ(ey.size(), 128u);
    EXPECT_EQ(ey, dy);
    EXPECT_EQ(ex, dx);
    std::vector<double> none;
    EXPECT_FALSE(api.Interpolatefreqdomain_optimized(ex, none, {}, 127, false, false, false, true, 28));

    // Polynomial fit.
    const std::vector<double> px = {0, 1, 2, 3}, py = {1, 3, 5, 7};
    const std::vector<double> fit = api.Polyfit(px, py, 1);
    ASSERT_EQ(fit.size(), 2u);
    // The points lie on y = 2x + 1, and coefficients come back with the highest power first:
    // slope, then intercept.
    EXPECT_NEAR(fit[0], 2.0, 1e-12);
    EXPECT_NEAR(fit[1], 1.0, 1e-12);
    // Four x values against three y values give an empty fit.
    EXPECT_TRUE(api.Polyfit(px, {1, 2, 3}, 1).empty());
    // A degree whose matrix the solver cannot count gives no fit instead of
    // an allocation of 2^31 columns; an empty record still gives degree + 1 zeros.
    EXPECT_TRUE(api.Polyfit(px, py, INT_MAX).empty());
    // The degree check has to come before the empty-record answer, which would otherwise ask for
    // INT_MAX + 1 zeros.
    EXPECT_TRUE(api.Polyfit({}, {}, INT_MAX).empty());
    EXPECT_EQ(api.Polyfit({}, {}, 2), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(QXDSOAPIReferenceReceiversTest, InitializeFftTakesTheSpectrumOfTheHeldRecord) {
    QXDSOAPI api;
    api.CalculateXValues();
    api.SetYValues(DoubledPeriodicRecord(Prbs7NrzPeriod(kSamplesPerUi), 16384));
    api.InitializeFFT();
    FrequencyMeasurements direct;
    // The direct transform reads the voltage back from the object, so anything SetYValues did to
    // the record affects both sides alike.
    direct.InitializeData(api.voltage, kRate, 127, 16384);
    EXPECT_EQ(api.frequencyMeasurements.frequencies, direct.frequencies);
    EXPECT_EQ(api.frequencyMeasurements.spectrum, direct.spectrum);
    EXPECT_EQ(api.frequencyMeasurements.spectrum.size(), 8192u);
    // The line spacing is the reciprocal of 127 unit intervals: 10.3125e9 / 127 is about 81.2 MHz.
    // Half of the 16384 samples, 8192 lines, are kept.
    EXPECT_DOUBLE_EQ(api.frequencyMeasurements.frequencies[1], kRate * 1e9 / 127);
}

}  // namespace
