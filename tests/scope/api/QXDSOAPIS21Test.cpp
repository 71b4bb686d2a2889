// S21 from measured records: the per-acquisition S21 of one pattern period
// through the combined component filter, the assume-ideal corrections, the
// reference division (band, zero ratio, delay phase, halving), the
// normalisation and the raw record against a host reference.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "signal/DSP_Helpers.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A repeatable record of n values in [-0.5, 0.5).
std::vector<double> Noise(std::size_t n, unsigned seed) {
    std::vector<double> v(n);
    unsigned state = seed;
    for (double& x : v) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
    return v;
}

// Sum of cosines: amplitude a[k] at bin k (a[0] the mean), n samples. Its
// transform has X[k] = a[k] n / 2 for k >= 1 and X[0] = a[0] n.
std::vector<double> Cosines(std::size_t n, const std::vector<double>& a) {
    std::vector<double> v(n, a[0]);
    for (std::size_t k = 1; k < a.size(); ++k) {
        for (std::size_t m = 0; m < n; ++m) v[m] += a[k] * std::cos(2 * kPi * k * m / n);
    }
    return v;
}

// Period n = 4 samples per UI x 8 symbols at 10 Gb/s; the voltage record
// holds the period twice.
void PerAcquisition(QXDSOAPI& api, const std::vector<double>& period) {
    api.configuration.samplesPerUi = 4;
    api.configuration.patternLength = 8;
    api.configuration.dataRate = 10.0;
    api.voltage = period;
    api.voltage.insert(api.voltage.end(), period.begin(), period.end());
}

constexpr int kN = 32;
const double kDf = 4.0 * 10.0 * 1e9 / (kN - 1);

TEST(QXDSOAPIS21, ImpulsePeriodThroughTheFilter) {
    std::vector<double> impulse(kN, 0.0);
    impulse[0] = 1.0;
    struct Case {
        const char* name;
        bool assumeIdeal;
        double compensationDb;
        double magnitude;
    };
    const std::vector<Case> cases = {
        {"plain", false, 6.0, 0.6 / 4},  // the compensation needs assume-ideal
        {"assume ideal", true, 6.0, 0.6 / 4 * std::pow(10.0, 6.0 / 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        PerAcquisition(api, impulse);
        api.s21Reference = {0.6};
        api.s21AssumeIdeal = c.assumeIdeal;
        api.configuration.compensationOffset = c.compensationDb;
        api.s21MinimumFrequency = 1.5 * kDf;
        api.s21MaximumFrequency = 9.5 * kDf;
        api.s21[1.0] = 1.0;  // emptied by the computation
        api.CalculateS21();
        ASSERT_EQ(api.s21.size(), 7u);
        int k = 2;
        for (const auto& entry : api.s21) {
            EXPECT_DOUBLE_EQ(entry.first, k * kDf);
            EXPECT_NEAR(std::abs(entry.second), c.magnitude, 1e-6);
            EXPECT_NEAR(std::arg(entry.second), 0.0, 1e-6);
            ++k;
        }
    }
}

TEST(QXDSOAPIS21, LowBinCorrection) {
    struct Case {
        const char* name;
        std::vector<double> amplitudes;
        bool assumeIdeal;
        double bin2;  // expected |X2| / n before the division by samples per UI
    };
    const std::vector<Case> cases = {
        // Rising from bin 0 to a peak at bin 3: bins 0..2 take its magnitude.
        {"rising, assume ideal", {0.1, 0.4, 0.6, 1.0, 0.2}, true, 0.5},
        {"rising, assume ideal off", {0.1, 0.4, 0.6, 1.0, 0.2}, false, 0.3},
        // Falling from bin 0: no correction even with assume-ideal.
        {"falling", {1.0, 1.0, 0.5, 1.0, 0.2}, true, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        PerAcquisition(api, Cosines(kN, c.amplitudes));
        api.s21Reference = {1.0};
        api.s21AssumeIdeal = c.assumeIdeal;
        // Bins 2 and 3 only (the peak search reaches bin 3 with kmax 4): the
        // end points of the smoothing stay as they are.
        api.s21MinimumFrequency = 1.5 * kDf;
        api.s21MaximumFrequency = 4.5 * kDf;
        api.CalculateS21();
        ASSERT_EQ(api.s21.size(), 2u);
        EXPECT_NEAR(std::abs(api.s21.begin()->second), c.bin2 * kN / 4, 1e-6);
        EXPECT_NEAR(std::abs(std::next(api.s21.begin())->second), 0.5 * kN / 4, 1e-6);
    }
}

TEST(QXDSOAPIS21, PerAcquisitionSkips) {
    QXDSOAPI api;
    PerAcquisition(api, std::vector<double>(kN, 1.0));
    api.s21MaximumFrequency = 9.5 * kDf;
    api.s21[1.0] = 2.0;
    api.CalculateS21();  // empty filter
    EXPECT_EQ(api.s21.size(), 1u);
    api.s21Reference = {1.0};
    api.voltage.resize(kN - 1);  // shorter than one period
    api.CalculateS21();
    EXPECT_EQ(api.s21.size(), 1u);
    api.configuration.samplesPerUi = 0;
    api.CalculateS21();
    EXPECT_EQ(api.s21.size(), 1u);
    // A band beyond the transform is clamped to it.
    PerAcquisition(api, std::vector<double>(kN, 1.0));
    api.s21MinimumFrequency = -1e12;
    api.s21MaximumFrequency = 1e300;
    api.CalculateS21();
    EXPECT_EQ(api.s21.size(), static_cast<std::size_t>(kN));
}

TEST(QXDSOAPIS21, ReferenceDivisionOfADelayedCopy) {
    struct Case {
        double rate;
        std::size_t points;  // bins 1 .. points
    };
    for (const Case c : {Case{32.0, 75}, Case{25.0, 100}}) {
        SCOPED_TRACE(c.rate);
        QXDSOAPI api;
        api.configuration.patternLength = 127;
        api.configuration.dataRate = c.rate;
        const std::size_t n = 127 * 4;
        const std::vector<double> reference = Noise(n, 7);
        std::vector<double> measured = reference;
        const int delay = 9;
        DSP_Helpers::original_CircularShift(delay, &measured);
        std::map<double, std::complex<double>> out;
        api.CalculateS21(out, measured, reference, -1.0, 0, 0);
        const double df = c.rate * 1e9 / 127;
        ASSERT_EQ(out.size(), c.points);
        EXPECT_EQ(out, api.s21);
        std::size_t k = 1;
        for (const auto& entry : out) {
            EXPECT_NEAR(entry.first, k * df, k * df * 1e-15);
            EXPECT_NEAR(std::abs(entry.second), 1.0, 1e-5);
            const std::complex<double> expected = std::polar(1.0, -2 * kPi * k * delay / n);
            EXPECT_NEAR(std::arg(entry.second / expected), 0.0, 1e-5) << k;
            ++k;
        }
        EXPECT_EQ(api.s21MinimumFrequency, 5e7);
        EXPECT_DOUBLE_EQ(api.s21MaximumFrequency, (c.rate > 30.2 ? 0.6 : 0.8) * 127 * df);
    }
}

TEST(QXDSOAPIS21, ReferenceDivisionEdges) {
    QXDSOAPI api;
    api.configuration.patternLength = 14;
    api.configuration.dataRate = 10.0;
    const std::vector<double> reference = Noise(14 * 8, 3);
    std::map<double, std::complex<double>> out;

    // A zero ratio is stored as 1e-7.
    api.CalculateS21(out, std::vector<double>(reference.size(), 0.0), reference, -1.0, 0, 0);
    ASSERT_EQ(out.size(), 10u);
    for (const auto& entry : out) EXPECT_EQ(entry.second, std::complex<double>(1e-7, 0.0));

    // Records of different lengths, or an empty reference: nothing.
    api.s21[1.0] = 1.0;
    api.CalculateS21(out, std::vector<double>(reference.size() + 1, 1.0), reference, -1.0, 0, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(api.s21.empty());
    api.s21[1.0] = 1.0;
    api.CalculateS21(out, reference, {}, -1.0, 0, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(api.s21.size(), 1u);  // not touched

    // Normalisation: the sixth point gets the magnitude, the ratios stay.
    std::vector<double> measured(reference.size());
    for (std::size_t i = 0; i < measured.size(); ++i) {
        measured[i] = 0.5 * reference[i] + 0.3 * reference[(i + measured.size() - 1) % measured.size()];
    }
    api.CalculateS21(out, measured, reference, 1.0, 0, 0);
    ASSERT_EQ(out.size(), 10u);
    const double scale = 1.0 / std::abs(std::next(api.s21.begin(), 5)->second);
    EXPECT_NEAR(std::abs(std::next(out.begin(), 5)->second), 1.0, 1e-12);
    auto plain = api.s21.begin();
    for (const auto& entry : out) {
        EXPECT_NEAR(std::abs(entry.second - plain->second * scale), 0.0, 1e-12);
        ++plain;
    }
    // Fewer than six points: not normalised.
    api.configuration.patternLength = 6;  // bins 1 .. 3 of 0.8 x 6
    api.CalculateS21(out, measured, reference, 1.0, 0, 0);
    EXPECT_EQ(out, api.s21);

    // Halving: 28 UI become 7, four periods of the reference are cut to one.
    std::vector<double> four;
    for (int r = 0; r < 4; ++r) four.insert(four.end(), reference.begin(), reference.end());
    const auto halved = api.CalculateS21DataFromMeasured_Add_Subtract_Components(reference, four, 28, 10.0, true, 0, 0);
    EXPECT_EQ(halved.size(), 4u);  // bins 1 .. floor(0.8 x 7) - 1
    ASSERT_FALSE(halved.empty());
    for (const auto& entry : halved) EXPECT_NEAR(std::abs(entry.second - 1.0), 0.0, 1e-9);
    EXPECT_TRUE(api.CalculateS21DataFromMeasured_Add_Subtract_Components(reference, four, 0, 10.0, true, 0, 0)
                    .empty());
}

TEST(QXDSOAPIS21, RawRecordAgainstAHostReference) {
    QXDSOAPI api;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.3125;
    api.recordLength = 127 * 8;
    api.samplingFrequency = 69.097222;
    const std::size_t n = static_cast<std::size_t>(api.recordLength);
    const std::vector<double> reference = Noise(n, 11);  // in capture order

    // The raw record: the reference put in pattern-phase order, delayed by 5.
    std::vector<double> phases;
    api.CalculateXPattern(phases);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return phases[a] < phases[b]; });
    std::vector<double> raw(n);
    for (std::size_t i = 0; i < n; ++i) raw[i] = reference[order[i]];
    DSP_Helpers::original_CircularShift(5, &raw);
    api.rawVoltage = raw;

    std::vector<double> frequencies = {1.0};
    std::vector<std::complex<double>> values = {2.0};
    const int count = api.CalculateSParameters(reference, static_cast<int>(n), 0, 0, frequencies, values);
    ASSERT_EQ(count, 100);  // bins 1 .. floor(0.8 x 127) - 1 at 10.3125 Gb/s
    ASSERT_EQ(values.size(), 100u);
    for (int k = 1; k <= count; ++k) {
        EXPECT_NEAR(frequencies[k - 1], k * 10.3125e9 / 127, 1.0);
        const std::complex<double> expected = std::polar(1.0, -2 * kPi * k * 5 / n);
        EXPECT_NEAR(std::abs(values[k - 1] - expected), 0.0, 1e-5) << k;
    }

    // A reference of another length: nothing, the outputs but the emptied
    // frequencies kept.
    EXPECT_EQ(api.CalculateSParameters(reference, static_cast<int>(n) - 1, 0, 0, frequencies, values), 0);
    EXPECT_TRUE(frequencies.empty());
    EXPECT_EQ(values.size(), 100u);
    EXPECT_EQ(api.CalculateSParameters({}, static_cast<int>(n), 0, 0, frequencies, values), 0);
}

}  // namespace

namespace {

TEST(QXDSOAPIS21, CapturingFormsRefuseBeforeAnyCapture) {
    QXDSOAPI api;
    api.connectionManager.Hardware().Settings().channels = 2;
    api.samplingFrequencyValid = true;
    std::vector<double> frequencies = {1.0};
    std::vector<std::complex<double>> out[8];
    double* references[8] = {};
    EXPECT_EQ(api.CalculateSParameters({0, 2}, references, 16, 0, 0, frequencies, out, false, 1, AveragingType{}), 0);
    EXPECT_TRUE(frequencies.empty());
    EXPECT_EQ(api.CalculateSParameters({-1}, 30.0, 0, 0, frequencies, out, false, 1, AveragingType{}), 0);
    EXPECT_EQ(api.CalculateSParameters({0}, nullptr, 16, 0, 0, frequencies, out, false, 1, AveragingType{}), 0);
    EXPECT_EQ(api.CalculateSParameters({0}, 30.0, 0, 0, frequencies, nullptr, false, 1, AveragingType{}), 0);
    EXPECT_EQ(api.SetSparameterReference(nullptr, false, 1, AveragingType{}), 0);
    EXPECT_FALSE(api.dataCaptured);
}

}  // namespace
