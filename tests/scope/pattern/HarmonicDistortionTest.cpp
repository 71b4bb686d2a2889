#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "scope/pattern/FrequencyMeasurements.h"
#include "scope/pattern/PatternMeasurements.h"
#include "support/PatternCapture.h"

namespace {

const double kPi = 3.14159265358979323846;

// One bin of the DFT of values, summed directly in double precision.
double BinMagnitude(const std::vector<double>& values, long long bin)
{
    std::complex<double> sum;
    const double n = static_cast<double>(values.size());
    for (size_t m = 0; m < values.size(); ++m) {
        sum += values[m] * std::polar(1.0, -2.0 * kPi * static_cast<double>(bin) * m / n);
    }
    return std::abs(sum);
}

// Cosines of the given amplitudes at bins k x fundamental, k = 1, 2, ...
std::vector<double> Harmonics(size_t n, int fundamental, const std::vector<double>& amplitudes, double dc = 0.0)
{
    std::vector<double> y(n, dc);
    for (size_t m = 0; m < n; ++m) {
        for (size_t k = 0; k < amplitudes.size(); ++k) {
            y[m] += amplitudes[k] * std::cos(2.0 * kPi * (k + 1.0) * fundamental * m / n + 0.3 * k);
        }
    }
    return y;
}

std::vector<double> Phases(size_t n)
{
    std::vector<double> x(n);
    for (size_t m = 0; m < n; ++m) x[m] = static_cast<double>(m) / n;
    return x;
}

}  // namespace

// "01" over 128 symbols at 64 samples per symbol, the engine's voltage
// record as it is (raw) and as the record's rebuilt period: the THD equals
// 100 x sqrt(sum |X[k b]|^2, k = 2..6) / |X[b]| of the DFT, b = 64.
TEST(PatternHarmonicDistortion, SquareWaveAgainstItsDft)
{
    std::string symbols;
    for (int i = 0; i < 64; ++i) symbols += "01";
    std::vector<double> y;
    for (char c : symbols) y.insert(y.end(), 64, c == '1' ? 0.3 : -0.3);
    std::vector<double> x = Phases(y.size());
    double harmonicPower = 0.0;
    for (int k = 2; k <= 6; ++k) harmonicPower += std::pow(BinMagnitude(y, 64 * k), 2);
    const double expected = 100.0 * std::sqrt(harmonicPower) / BinMagnitude(y, 64);
    EXPECT_NEAR(expected, 38.92, 0.05);

    PatternMeasurements engine;
    engine.InitializeData(x, y, 0, 0.0, 128, 10.0, 0.3, -0.3, 0.3, -0.3, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    _PatternMainPoints record;
    record.patternLength = 128;
    EXPECT_NEAR(engine.CalculateTotalHarmonicDistortion(record, true, 64), expected, 1e-3);
    for (size_t i = 0; i < y.size(); ++i) record.waveform.push_back({x[i], y[i]});
    engine.samplesPerBit = 64;
    EXPECT_NEAR(engine.CalculateTotalHarmonicDistortion(record, false, 0), expected, 1e-3);

    // A pure sine at the fundamental; an odd pattern length 127 puts it at bin 63.
    record.patternLength = 127;
    record.waveform.clear();
    const std::vector<double> sine = Harmonics(127 * 64, 63, {0.4});
    for (size_t i = 0; i < sine.size(); ++i) record.waveform.push_back({0.0, sine[i]});
    EXPECT_NEAR(engine.CalculateTotalHarmonicDistortion(record, false, 0), 0.0, 1e-3);

    // Records that cannot hold the period, and a sixth harmonic beyond the transform.
    EXPECT_TRUE(std::isnan(engine.CalculateTotalHarmonicDistortion(record, true, 65)));
    record.waveform.resize(100);
    EXPECT_TRUE(std::isnan(engine.CalculateTotalHarmonicDistortion(record, false, 0)));
    record.patternLength = 0;
    EXPECT_TRUE(std::isnan(engine.CalculateTotalHarmonicDistortion(record, false, 0)));
    _PatternMainPoints tiny;
    tiny.patternLength = 6;  // b = 3, the 6th harmonic at bin 18 of 6 x 2 samples
    tiny.waveform.assign(12, {0.0, 1.0});
    engine.samplesPerBit = 2;
    EXPECT_TRUE(std::isnan(engine.CalculateTotalHarmonicDistortion(tiny, false, 0)));
}

// Each mode sums its harmonics of the chosen fundamental bin (b = 4 of a
// 256-point record with harmonics 2..8 of known amplitude).
TEST(PatternHarmonicDistortion, ModesSumTheirHarmonics)
{
    const std::vector<double> amplitudes = {1.0, 0.5, 0.3, 0.2, 0.1, 0.05, 0.04, 0.02};
    std::vector<double> y = Harmonics(256, 4, amplitudes);
    std::vector<double> x = Phases(256);
    auto rss = [&](std::vector<int> harmonics) {
        double sum = 0.0;
        for (int k : harmonics) sum += amplitudes[k - 1] * amplitudes[k - 1];
        return 100.0 * std::sqrt(sum);
    };
    const struct {
        int mode, count;
        double expected;
    } cases[] = {
        {THD_ODD_HARMONICS, 3, rss({3, 5, 7})},   {THD_EVEN_HARMONICS, 3, rss({2, 4, 6})},
        {THD_ALL_FROM_SECOND, 3, rss({2, 3, 4})}, {THD_ALL_FROM_THIRD, 3, rss({3, 4, 5})},
        {9, 2, rss({3, 4})},                      {THD_ALL_FROM_SECOND, 0, 0.0},
        {THD_ODD_HARMONICS, -2, 0.0},
    };
    PatternMeasurements engine;
    for (const auto& c : cases) {
        PatternMeasurements::THDPARAMS params;
        params.fundamentalBin = 4;
        params.rawSamples = true;
        params.harmonicCount = c.count;
        params.mode = static_cast<E_THD_MODE>(c.mode);
        EXPECT_NEAR(engine.CalculateTHD(x, y, params, false), c.expected, 1e-3) << c.mode << " " << c.count;
    }
    // Samples in reverse time order are put back in order first.
    std::vector<double> xr(x.rbegin(), x.rend()), yr(y.rbegin(), y.rend());
    PatternMeasurements::THDPARAMS params {4, true, 3, THD_ALL_FROM_SECOND};
    EXPECT_NEAR(engine.CalculateTHD(xr, yr, params, false), rss({2, 3, 4}), 1e-3);
    // More x than y: only the entries both hold are sorted.
    std::vector<double> longX = xr;
    longX.resize(400, 0.5);
    EXPECT_NEAR(engine.CalculateTHD(longX, yr, params, false), rss({2, 3, 4}), 1e-3);
    // Bins outside the transform.
    params.harmonicCount = 70;  // bin 71 x 4 lies beyond 256 points
    EXPECT_TRUE(std::isnan(engine.CalculateTHD(x, y, params, false)));
    params = {-1, true, 3, THD_ODD_HARMONICS};
    EXPECT_TRUE(std::isnan(engine.CalculateTHD(x, y, params, false)));
    params = {4, true, 3, THD_ODD_HARMONICS};
    EXPECT_TRUE(std::isnan(engine.CalculateTHD({}, {}, params, false)));
}

// Without raw samples the rebuilt period is transformed; analysing first
// rebuilds it from the given vectors, after which the engine refers to the
// records of its last InitializeData again.
TEST(PatternHarmonicDistortion, AnalysingRebuildsFromTheGivenVectorsOnly)
{
    testsupport::PatternCaptureOptions options;
    options.sampleCount = 8192;
    options.edgeUi = 0.3;
    std::string alternating;
    for (int i = 0; i < 32; ++i) alternating += "01";
    testsupport::PatternCapture first = testsupport::MakePatternCapture(testsupport::PrbsSymbolText(6), options);
    first.x.resize(64 * 128);
    first.y.resize(64 * 128);
    const testsupport::PatternCapture second = testsupport::MakePatternCapture(alternating, options);

    PatternMeasurements::THDPARAMS params {32, false, 5, THD_ODD_HARMONICS};
    // Reference: the second capture's own rebuilt period.
    std::vector<double> sx = second.x, sy = second.y;
    PatternMeasurements reference;
    reference.InitializeData(sx, sy, 0, 0.0, 64, 10.0, 0.25, -0.25, 0.25, -0.25, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    reference.PatternToSignal(false);
    const double expected = reference.CalculateTHD(second.x, second.y, params, false);
    EXPECT_GT(expected, 1.0);

    PatternMeasurements engine;
    engine.InitializeData(first.x, first.y, 0, 0.0, 64, 10.0, 0.25, -0.25, 0.25, -0.25, 0.0, 0.2, 0.8, NRZ, 0.0,
                          0.0);
    EXPECT_NEAR(engine.CalculateTHD(second.x, second.y, params, true), expected, 1e-9);
    // The next rebuild reads the first capture again (the given vectors are gone).
    engine.PatternToSignal(false);
    PatternMeasurements own;
    own.InitializeData(first.x, first.y, 0, 0.0, 64, 10.0, 0.25, -0.25, 0.25, -0.25, 0.0, 0.2, 0.8, NRZ, 0.0, 0.0);
    own.PatternToSignal(false);
    ASSERT_EQ(engine.waveform.size(), own.waveform.size());
    for (size_t i = 0; i < own.waveform.size(); i += 97) EXPECT_EQ(engine.waveform[i].y, own.waveform[i].y) << i;
}

// 10 Gb/s, pattern length 10, 1000 samples: 1 GHz bins, 500 of them, scaled
// so that a sine of amplitude A reads A (bin 0 is scaled the same way).
TEST(ToneSpectrum, BinsAmplitudesAndThd)
{
    std::vector<double> y = Harmonics(1000, 7, {0.2}, 0.05);
    FrequencyMeasurements tones;
    tones.InitializeData(y, 10.0, 10, 1000);
    ASSERT_EQ(tones.frequencies.size(), 500u);
    ASSERT_EQ(tones.spectrum.size(), 500u);
    EXPECT_EQ(tones.frequencies[0], 0.0);
    EXPECT_DOUBLE_EQ(tones.frequencies[499], 499e9);
    EXPECT_NEAR(std::abs(tones.spectrum[7]), 0.2, 1e-6);
    EXPECT_NEAR(std::abs(tones.spectrum[0]), 0.1, 1e-6);
    EXPECT_NEAR(std::abs(tones.spectrum[8]), 0.0, 1e-6);

    // The host's THD with 5 harmonics, mode 0: bins 10 (fundamental), 30, 50,
    // 70, 90, 110; the even harmonic at 20 does not count.
    std::vector<double> tone(1000, 0.0);
    const struct {
        int bin;
        double amplitude;
    } lines[] = {{10, 1.0}, {20, 0.3}, {30, 0.1}, {50, 0.05}, {70, 0.04}, {90, 0.02}, {110, 0.01}, {130, 0.5}};
    for (const auto& line : lines) {
        for (size_t m = 0; m < tone.size(); ++m) tone[m] += line.amplitude * std::sin(2 * kPi * line.bin * m / 1000.0);
    }
    tones.InitializeData(tone, 10.0, 10, 1000);
    const double expected = 100.0 * std::sqrt(0.01 + 0.0025 + 0.0016 + 0.0004 + 0.0001);
    EXPECT_NEAR(tones.CalculateTHD(10, 5, THD_ODD_HARMONICS), expected, 1e-3);
    EXPECT_EQ(tones.CalculateTHD(10, 0, THD_ODD_HARMONICS), 0.0);
    EXPECT_EQ(tones.CalculateTHD(10, 60, THD_ALL_FROM_SECOND), DBL_MIN);  // bin 610 beyond 500
    EXPECT_EQ(tones.CalculateTHD(500, 1, THD_ODD_HARMONICS), DBL_MIN);

    std::vector<double> f;
    std::vector<std::complex<double>> s;
    EXPECT_EQ(tones.ReadFrequencyData(f, s), 500);
    EXPECT_EQ(f, tones.frequencies);
    EXPECT_EQ(s, tones.spectrum);

    // n beyond the record transforms the record; an odd count keeps n / 2 bins; n <= 0 empties.
    tones.InitializeData(tone, 10.0, 10, 5000);
    EXPECT_EQ(tones.spectrum.size(), 500u);
    tones.InitializeData(tone, 10.0, 10, 999);
    EXPECT_EQ(tones.spectrum.size(), 499u);
    tones.InitializeData(tone, 10.0, 10, 0);
    EXPECT_TRUE(tones.spectrum.empty() && tones.frequencies.empty());
    EXPECT_EQ(tones.CalculateTHD(10, 5, THD_ODD_HARMONICS), DBL_MIN);
    EXPECT_EQ(tones.ReadFrequencyData(f, s), 0);
    EXPECT_TRUE(f.empty() && s.empty());
}

// Two bin-exact tones at 4 and 5 GHz (1.0 and 0.8 V) with products of known
// amplitude at 3 and 6 GHz (third order) and 2 and 7 GHz (fifth order).
TEST(ToneSpectrum, IntermodulationOfTwoTones)
{
    std::vector<double> y(1000, 0.0);
    const struct {
        int bin;
        double amplitude;
    } lines[] = {{4, 1.0}, {5, 0.8}, {3, 0.01}, {6, 0.02}, {2, 0.005}, {7, 0.004}};
    for (const auto& line : lines) {
        for (size_t m = 0; m < y.size(); ++m) y[m] += line.amplitude * std::cos(2 * kPi * line.bin * m / 1000.0);
    }
    FrequencyMeasurements tones;
    tones.InitializeData(y, 10.0, 10, 1000);
    const struct {
        int order;
        double lower, upper, combined;
    } cases[] = {
        {3, 20 * std::log10(1.0 / 0.01), 20 * std::log10(0.8 / 0.02), 20 * std::log10(1.8 / 0.03)},
        {5, 20 * std::log10(1.0 / 0.005), 20 * std::log10(0.8 / 0.004), 20 * std::log10(1.8 / 0.009)},
        {1, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const IntermodulationResult r = tones.CalculateIMD(c.order, 4.0, 5.0);
        EXPECT_NEAR(r.lower, c.lower, 1e-3) << c.order;
        EXPECT_NEAR(r.upper, c.upper, 1e-3) << c.order;
        EXPECT_NEAR(r.combined, c.combined, 1e-3) << c.order;
    }
    // Not measurable: even or negative order, a tone off the grid, f2 not
    // above f1, products beyond the spectrum, a lower product below 0 Hz.
    const struct {
        int order;
        double f1, f2;
    } refused[] = {{2, 4.0, 5.0}, {-3, 4.0, 5.0}, {3, 4.5, 5.0}, {3, 5.0, 4.0}, {3, 4.0, 4.0},
                   {3, 200.0, 300.0}, {5, 1.0, 5.0}, {3, -2.0, 1.0}};
    for (const auto& c : refused) {
        const _IMDResult r = tones.CalculateIMD(c.order, c.f1, c.f2);
        EXPECT_EQ(r.lower, DBL_MIN) << c.order << " " << c.f1 << " " << c.f2;
        EXPECT_EQ(r.upper, DBL_MIN);
        EXPECT_EQ(r.combined, DBL_MIN);
    }
    FrequencyMeasurements empty;
    EXPECT_EQ(empty.CalculateIMD(3, 4.0, 5.0).combined, DBL_MIN);
}
