#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "signal/Convolution.h"
#include "signal/Filters.h"
#include "signal/MathFunctions.h"
#include "support/Waveforms.h"

namespace {

const double kPi = 3.14159265358979323846;

// One period of a 10 GBd PRBS7 NRZ record (±0.25 V) with linear edges.
testsupport::Waveform Prbs7Record(int samplesPerUi, double edgeFraction)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = samplesPerUi;
    o.symbolRateGBd = 10.0;
    o.edgeFraction = edgeFraction;
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

// Sample positions within the pattern period as fractions of it.
std::vector<double> Fractions(size_t n)
{
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i) {
        t[i] = static_cast<double>(i) / n;
    }
    return t;
}

double MaxAbsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

}  // namespace

TEST(FiltersJitterDeembedding, UnitConversionAndBinAlias)
{
    EXPECT_DOUBLE_EQ(Filters::ReturnXinPs(0.5, 10, 127, false), 6350.0);
    EXPECT_DOUBLE_EQ(Filters::ReturnXinPs(0.5, 10, 127, true), 50.0);

    struct Case {
        int bin, n, expected;
    };
    for (const Case& c : {Case{600, 1000, 400}, Case{1300, 1000, 300}, Case{500, 1000, 500}, Case{999, 1000, 1},
                          Case{7, 9, 2}, Case{4, 9, 4}, Case{0, 1000, 0}, Case{5, 0, 0}}) {
        EXPECT_EQ(Filters::MTestFrequency_to_BinInBand(c.bin, c.n), c.expected) << c.bin << " " << c.n;
    }
}

TEST(FiltersJitterDeembedding, InsertJitterWithoutRjKeepsTheWaveform)
{
    const testsupport::Waveform w = Prbs7Record(16, 0.5);
    std::vector<double> out{1, 2, 3};
    Filters::InsertJitter(0.0, 10.0, 127, w.volts, out);
    EXPECT_LT(MaxAbsDifference(out, w.volts), 1e-12);

    // An empty waveform, or no pattern period, gives the waveform back.
    Filters::InsertJitter(500.0, 10.0, 127, {}, out);
    EXPECT_TRUE(out.empty());
    Filters::InsertJitter(500.0, 10.0, 0, {1, 2}, out);
    EXPECT_EQ(out, (std::vector<double>{1, 2}));
}

TEST(FiltersJitterDeembedding, InsertedRjIsMeasuredByTheTieProcessing)
{
    std::srand(11);
    const testsupport::Waveform w = Prbs7Record(64, 0.3);
    JitterDeembeddingPARAMS params;
    const std::vector<double> times = Fractions(w.volts.size());

    // The clean record against itself has no jitter; against its own
    // 80 GHz-filtered copy almost none.
    EXPECT_NEAR(Filters::ProcessScopeSamplesForTIE(params, times, w.volts, w.volts), 0.0, 1e-6);
    EXPECT_LT(Filters::ProcessScopeSamplesForTIE(params, times, w.volts, {}), 20.0);

    std::vector<double> jittered;
    Filters::InsertJitter(500.0, 10.0, 127, w.volts, jittered);
    const double rj = Filters::ProcessScopeSamplesForTIE(params, times, jittered, w.volts);
    EXPECT_NEAR(rj, 500.0, 100.0);

    // PAM4 coding narrows the band, still the same jitter.
    params.signalCoding = PAM4;
    EXPECT_NEAR(Filters::ProcessScopeSamplesForTIE(params, times, jittered, w.volts), 500.0, 100.0);

    // Mismatching lengths measure nothing.
    EXPECT_TRUE(std::isnan(Filters::ProcessScopeSamplesForTIE(params, Fractions(10), jittered, w.volts)));
    EXPECT_TRUE(std::isnan(Filters::ProcessScopeSamplesForTIE(params, times, jittered, {1.0, 2.0})));
}

namespace {

// Records of the de-embedding: `records` copies of one period sampled in
// capture order, sample i at position fmod(i / strobe, period), which is
// (3 i mod n) / n of the period for the strobe chosen here.
struct Capture {
    JitterDeembeddingPARAMS params;
    std::vector<double> times;    // positions as fractions, capture order
    std::vector<double> clean;    // the waveform in capture order
    std::vector<int> rank;        // time-order position of capture sample i
    std::vector<double> sorted;   // the waveform in time order
};

Capture MakeCapture()
{
    Capture c;
    const testsupport::Waveform w = Prbs7Record(16, 0.5);
    const int n = static_cast<int>(w.volts.size());
    c.params.symbolRate = 10.0;
    c.params.patternLength = 127;
    c.params.samplesPerUI = 16;
    const double period = 127 / 10e9;
    c.params.strobeFrequency = 1.0 / (3.0 * period / n) / 1e6;
    c.sorted = w.volts;
    for (int i = 0; i < n; ++i) {
        const int slot = static_cast<int>((3LL * i) % n);
        c.times.push_back(static_cast<double>(slot) / n);
        c.clean.push_back(w.volts[static_cast<size_t>(slot)]);
        c.rank.push_back(slot);
    }
    return c;
}

std::vector<double> Repeat(const std::vector<double>& record, int times)
{
    std::vector<double> all;
    for (int k = 0; k < times; ++k) {
        all.insert(all.end(), record.begin(), record.end());
    }
    return all;
}

}  // namespace

TEST(FiltersJitterDeembedding, CleanCaptureAddsNeitherNoiseNorJitter)
{
    Capture c = MakeCapture();
    const int n = static_cast<int>(c.clean.size());
    // The scope's noise exceeds the record's and its RJ the measured RJ.
    c.params.intrinsicNoiseB = 0.01;
    c.params.intrinsicRj = 350.0;
    const std::vector<double> reference = Convolution::CircularConv(
        c.sorted, Filters::GetGaussianFilter(10.0, 80.0, 16, n, false, 0.2, 50));

    Filters filters;
    std::vector<double> out;
    filters.RemoveIntrinsicJitterProcess(c.times, Repeat(c.clean, 2), out, c.params, 128.0, false);
    ASSERT_EQ(out.size(), c.clean.size());
    std::vector<double> expected(c.clean.size());
    for (int i = 0; i < n; ++i) {
        expected[static_cast<size_t>(i)] = reference[static_cast<size_t>(c.rank[static_cast<size_t>(i)])];
    }
    // Capture order restored, and only the clean reference comes back.
    EXPECT_LT(MaxAbsDifference(out, expected), 1e-9);

    // Records already in time order are used and returned as they are.
    c.params.timeSorted = true;
    filters.RemoveIntrinsicJitterProcess(Fractions(c.sorted.size()), Repeat(c.sorted, 3), out, c.params, 200.0,
                                         true);
    EXPECT_LT(MaxAbsDifference(out, reference), 1e-9);
}

TEST(FiltersJitterDeembedding, NoiseBeyondTheScopeIsKept)
{
    std::srand(5);
    Capture c = MakeCapture();
    const int n = static_cast<int>(c.clean.size());
    c.params.useIntrinsicNoiseA = true;
    c.params.intrinsicNoiseA = 0.01;
    c.params.intrinsicNoiseB = 0.5;  // not selected
    // Three records with 20 mV of noise each.
    std::vector<double> records;
    for (int r = 0; r < 3; ++r) {
        const std::vector<double> noise = MathFunctions::NextGaussian(n, 0.0, 0.02);
        for (int i = 0; i < n; ++i) {
            records.push_back(c.clean[static_cast<size_t>(i)] + noise[static_cast<size_t>(i)]);
        }
    }
    // The clean reference and the last record in time order, and the noise
    // that the record holds beyond the scope's.
    std::vector<double> average(static_cast<size_t>(n));
    std::vector<double> last(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t slot = static_cast<size_t>(c.rank[static_cast<size_t>(i)]);
        const size_t k = static_cast<size_t>(i);
        average[slot] = (records[k] + records[k + n] + records[k + 2 * n]) / 3.0;
        last[slot] = records[k + 2 * n];
    }
    const std::vector<double> reference =
        Convolution::CircularConv(average, Filters::GetGaussianFilter(10.0, 80.0, 16, n, false, 0.2, 50));
    Filters filters;
    const double total = filters.MeasureTotalNoise(reference, last, 10.0, 127, 16, NRZ, false);
    ASSERT_GT(total, 0.01);
    const double expected = std::sqrt(total * total - 0.01 * 0.01);

    std::vector<double> out;
    filters.RemoveIntrinsicJitterProcess(c.times, records, out, c.params, 3 * 64.0, false);
    ASSERT_EQ(out.size(), c.clean.size());
    // On the flat parts, where the inserted jitter changes nothing, the
    // output is the reference plus the added noise.
    std::vector<double> flat;
    for (int i = 0; i < n; ++i) {
        const int s = c.rank[static_cast<size_t>(i)];
        const double before = c.sorted[static_cast<size_t>((s + n - 8) % n)];
        const double after = c.sorted[static_cast<size_t>((s + 8) % n)];
        if (before == c.sorted[static_cast<size_t>(s)] && after == before) {
            flat.push_back(out[static_cast<size_t>(i)] - reference[static_cast<size_t>(s)]);
        }
    }
    ASSERT_GT(flat.size(), 500u);
    EXPECT_NEAR(MathFunctions::Std(flat), expected, 0.1 * expected);
}

TEST(FiltersJitterDeembedding, IncompleteCaptureProducesNothing)
{
    Capture c = MakeCapture();
    Filters filters;
    std::vector<double> out{1.0};
    // Fewer capture blocks than one record.
    filters.RemoveIntrinsicJitterProcess(c.times, c.clean, out, c.params, 63.0, false);
    EXPECT_TRUE(out.empty());
    // Two records announced, one present.
    out = {1.0};
    filters.RemoveIntrinsicJitterProcess(c.times, c.clean, out, c.params, 128.0, false);
    EXPECT_TRUE(out.empty());
    out = {1.0};
    filters.RemoveIntrinsicJitterProcess({}, {}, out, c.params, 128.0, false);
    EXPECT_TRUE(out.empty());
}

namespace {

// 1 GBd, 10 symbols, 6400 MHz strobe: 512 * 3 - 2 samples hold a stretch of
// 1024 samples spanning exactly 16 pattern periods; the pattern lines then
// fall on multiples of 16 bins.
const int kPjPattern = 10;
const double kPjRate = 1.0;
const double kPjStrobe = 6400.0;

std::vector<double> Tones(size_t n, bool withSpur)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = 2.0 * kPi * static_cast<double>(i) / 1024.0;
        x[i] = 0.1 + std::cos(16 * u) + 0.3 * std::cos(48 * u + 0.5);
        if (withSpur) {
            x[i] += 0.2 * std::cos(100 * u + 0.3);
        }
    }
    return x;
}

}  // namespace

TEST(FiltersJitterDeembedding, RemovePjTakesOutSpursAndKeepsPatternLines)
{
    std::vector<double> x = Tones(512 * 3 - 2, true);
    Filters::Remove_PJ(&x, kPjPattern, 3, kPjRate, kPjStrobe);
    const std::vector<double> expected = Tones(512 * 3 - 2, false);
    ASSERT_EQ(x.size(), expected.size());
    EXPECT_LT(MaxAbsDifference(x, expected), 1e-4);
    // Past the stretch the processed samples repeat.
    for (size_t i = 1024; i < x.size(); ++i) {
        ASSERT_EQ(x[i], x[i - 1024]) << i;
    }
}

TEST(FiltersJitterDeembedding, RemovePjLeavesRecordsItCannotUse)
{
    const std::vector<double> original = Tones(1534, true);
    struct Case {
        size_t length;
        int blocks;
        int pattern;
    };
    // One block (510 samples); no stretch of whole periods between 1001 and
    // 1022 samples; a record shorter than the stretch; no pattern length; a
    // block count far beyond the record.
    for (const Case& c : {Case{510, 1, kPjPattern}, Case{1022, 2, kPjPattern}, Case{1000, 3, kPjPattern},
                          Case{1534, 3, 0}, Case{1534, 2147483647, kPjPattern}}) {
        std::vector<double> x(original.begin(), original.begin() + static_cast<long>(c.length));
        const std::vector<double> before = x;
        Filters::Remove_PJ(&x, c.pattern, c.blocks, kPjRate, kPjStrobe);
        EXPECT_EQ(x, before) << c.length << " " << c.blocks;
    }
    Filters::Remove_PJ(nullptr, kPjPattern, 3, kPjRate, kPjStrobe);
}

TEST(FiltersJitterDeembedding, RemovePjWorksOnARecordShorterThanItsBlocksThatHoldsTheStretch)
{
    // Three blocks announce up to 1534 samples; the record has 1300 (its last
    // block partly filled), enough for the 1024-sample stretch.
    std::vector<double> x = Tones(1300, true);
    Filters::Remove_PJ(&x, kPjPattern, 3, kPjRate, kPjStrobe);
    const std::vector<double> expected = Tones(1300, false);
    ASSERT_EQ(x.size(), expected.size());
    EXPECT_LT(MaxAbsDifference(x, expected), 1e-4);
    for (size_t i = 1024; i < x.size(); ++i) {
        ASSERT_EQ(x[i], x[i - 1024]) << i;
    }
}

TEST(FiltersJitterDeembedding, RemovePjWithTheLongestPatternEnds)
{
    // A pattern of 2^31 - 1 symbols at a very low rate: the whole record is
    // one stretch and the pattern-line marking runs over every harmonic.
    const std::vector<double> original = Tones(1534, true);
    std::vector<double> x = original;
    Filters::Remove_PJ(&x, 2147483647, 3, 1e-4, kPjStrobe);
    ASSERT_EQ(x.size(), 1534u);
    EXPECT_NE(x, original);
    for (double v : x) {
        ASSERT_TRUE(std::isfinite(v));
    }
}
