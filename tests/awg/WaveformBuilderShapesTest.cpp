/*
 * Checks the waveform generators of WaveformBuilder against bounds, invariants and sample values
 * worked out independently in the tests. Requests are built by Input, and each generator writes
 * into the buffer of a Record, which starts out full of a sentinel so that unwanted writes show
 * up. A return of 4 means the request was rejected and the output must be as it was; 0 means
 * samples, count, line rate and frequency were filled in. AllGenerators puts the generators behind
 * one signature for the tests that hold for all of them, while the other tests check single shapes
 * sample by sample. The MultiTone tests work on the spectrum, on the phase formulas and on a
 * pinned clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "awg/WaveformBuilder.h"
#include "awg/WaveformBuilderClock.h"
#include "signal/FFT_IFFT.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Lies outside the range of -127 to 127 that the generators are tested with, and is exactly
// representable, so comparing with == is reliable.
constexpr double kUntouched = -999.0;

// A caller-owned output record with recognisable contents.
struct Record {
    // 33600 is the longest record the generators accept, as the rejected lengths 33,601 and 33,720
    // below show.
    std::vector<double> buffer = std::vector<double>(33600, kUntouched);
    outputData out;
    Record() {
        // out.samples points into buffer, so buffer must not be resized, and a copied Record would
        // still point at the buffer of its source. Create each Record where it is used.
        out.samples = buffer.data();
        // The three start values are ones no successful call produces, which lets Untouched tell a
        // rejected call from one that filled in only the scalar fields.
        out.count = 0;
        out.lineRate = -1.0;
        out.frequency = -2.0;
    }
    // Scans the whole buffer, not just the first count samples, so a generator that writes samples
    // and then rejects the request is caught even though count is still 0.
    bool Untouched() const {
        for (double v : buffer) {
            if (v != kUntouched) return false;
        }
        return out.count == 0 && out.lineRate == -1.0 && out.frequency == -2.0;
    }
    std::vector<double> Samples() const { return std::vector<double>(buffer.begin(), buffer.begin() + out.count); }
};

// The defaults give a sample rate S = lineRate * osrFactor of 25e9, so samples lie 40 ps apart and
// a 1 GHz period holds exactly 25 of them. Many expected values below depend on that, for instance
// through k % 25 and 40.0 * k, so changing a default here breaks them.
inputData Input(double lineRate = 25e9, double osr = 1.0, double frequency = 1e9, int amplitude = 100,
                double phase = 0.0, bool keep = true) {
    inputData in;
    in.lineRate = lineRate;
    in.osrFactor = osr;
    in.frequency = frequency;
    in.amplitude = amplitude;
    in.phase = phase;
    in.keepLineRate = keep;
    return in;
}

using GenFn = std::function<int(inputData, outputData&)>;

int g_bits[8] = {1, 0, 1, 1, 0, 0, 1, 0};
// Ten sine periods of 120 samples with an offset of 0.25. The length 1200 is a multiple of 120,
// which CustomData demands, and the largest magnitude is 1.25 at i = 30, so the data has to be
// rescaled to reach 127.
std::vector<double> g_custom = [] {
    std::vector<double> v(1200);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(2 * kPi * i / 120.0) + 0.25;
    return v;
}();

struct Generator {
    std::string name;
    GenFn fn;
    // True where the largest sample magnitude must equal the amplitude exactly. Where it is false
    // the peak may stay below it, because the top of the shape can fall between two samples.
    bool normalised;
    bool takesInput;  // false for CustomData, which takes no frequency or amplitude
};

// Every generator with valid parameters of its own.
std::vector<Generator> AllGenerators() {
    using W = WaveformBuilder;
    return {
        {"Sine", [](inputData i, outputData& o) { return W::Sine(i, o); }, false, true},
        {"HalfSine", [](inputData i, outputData& o) { return W::HalfSine(i, o); }, false, true},
        {"HaverSine", [](inputData i, outputData& o) { return W::HaverSine(i, o); }, false, true},
        {"Triangle", [](inputData i, outputData& o) { return W::Triangle(i, o); }, false, true},
        {"Square", [](inputData i, outputData& o) { return W::Square(i, o, 30); }, false, true},
        {"Trapezoid", [](inputData i, outputData& o) { return W::Trapezoid(i, o, 10, 30, 20, 20); }, false, true},
        {"Stairs", [](inputData i, outputData& o) { return W::Stairs(i, o, 4); }, false, true},
        {"Gaussian", [](inputData i, outputData& o) { return W::Gaussian(i, o, 20); }, false, true},
        {"Lorentz", [](inputData i, outputData& o) { return W::Lorentz(i, o, 20); }, true, true},
        {"Sinc", [](inputData i, outputData& o) { return W::Sinc(i, o, 3); }, true, true},
        {"ExponentialRise", [](inputData i, outputData& o) { return W::ExponentialRise(i, o, -3); }, false, true},
        {"ExponentialFall", [](inputData i, outputData& o) { return W::ExponentialFall(i, o, -3); }, false, true},
        {"Logarithmic", [](inputData i, outputData& o) { return W::Logarithmic(i, o); }, true, true},
        {"DampedOscillation", [](inputData i, outputData& o) { return W::DampedOscillation(i, o, 3, 2.0); }, true,
         true},
        {"SurgePulse", [](inputData i, outputData& o) { return W::SurgePulse(i, o, -2, -3, 20); }, true, true},
        {"LinearChirp", [](inputData i, outputData& o) { return W::LinearChirp(i, o, 1e9, 4e9); }, false, true},
        {"ExponentialChirp", [](inputData i, outputData& o) { return W::ExponentialChirp(i, o, 1e9, 4e9); }, false,
         true},
        {"DistortedSine", [](inputData i, outputData& o) { return W::DistortedSine(i, o, 30); }, false, true},
        {"MultiTone",
         [](inputData i, outputData& o) { return W::MultiTone(i, o, 4, 2 * i.frequency, MULTITONE_NEWMAN, 0.3); },
         true, true},
        {"SerialData", [](inputData i, outputData& o) { return W::SerialData(i, o, g_bits, 8); }, false, true},
        {"CustomData",
         [](inputData i, outputData& o) { return W::CustomData(i.lineRate, i.osrFactor, o, g_custom.data(), 1200); },
         true, false},
    };
}

}  // namespace

// Feeds each generator requests that break one shared limit at a time and expects 4 with no trace
// in the output. With S = 25e9 the frequency must lie between S/33,600, about 744 kHz, and S/2 =
// 12.5 GHz, so 12.6e9 and 0.99 times the lower limit fall just outside.
TEST(AnalyticGenerators, CommonChecksRejectAndLeaveTheOutputUntouched) {
    struct Bad {
        const char* what;
        inputData in;
        // False for the frequency and amplitude cases, as CustomData is given neither and would
        // accept the call.
        bool appliesToCustomData;
    };
    const Bad cases[] = {
        {"OSR 1.25", Input(25e9, 1.25), true},
        {"line rate 24.9e9", Input(24.9e9), true},
        {"line rate 65.1e9", Input(65.1e9), true},
        {"line rate 0", Input(0.0), true},
        {"line rate NaN", Input(std::nan("")), true},
        {"frequency above S/2", Input(25e9, 1.0, 12.6e9), false},
        {"frequency below S/33,600", Input(25e9, 1.0, 25e9 / 33600 * 0.99), false},
        {"amplitude 0", Input(25e9, 1.0, 1e9, 0), false},
    };
    const std::vector<Generator> generators = AllGenerators();
    // Update this number when a generator is added to or removed from the table, so that a lost
    // entry cannot shrink the coverage unnoticed.
    ASSERT_EQ(generators.size(), 21u);
    for (const Generator& g : generators) {
        for (const Bad& c : cases) {
            if (!g.takesInput && !c.appliesToCustomData) continue;
            Record r;
            EXPECT_EQ(g.fn(c.in, r.out), 4) << g.name << ": " << c.what;
            EXPECT_TRUE(r.Untouched()) << g.name << ": " << c.what;
        }
        // A null sample buffer.
        outputData none;
        EXPECT_EQ(g.fn(Input(), none), 4) << g.name;
        EXPECT_EQ(none.count, 0) << g.name;
    }
}

// Combines a valid common input with one bad shape parameter per case, so that a 4 can only come
// from the generator's own check. For example, the Trapezoid values 25, 25, 25 and 26 are each
// within range but add up to 101 percent, and 30 tones starting at 2 GHz and spaced 2 GHz apart
// would reach 60 GHz.
TEST(AnalyticGenerators, OwnParameterBoundsReject) {
    using W = WaveformBuilder;
    // The invalid entry sits in the middle, so checking only the first or last bit would not find
    // it.
    int badBits[3] = {0, 2, 1};
    // Holds just 120 values although some cases pass a length of 121 or 33720, and g_bits is
    // likewise passed with a length of 33601. The length therefore has to be rejected before any
    // element is read. 33720 is 281 * 120, so it fails only for being too long.
    double custom[120] = {};
    const std::vector<std::pair<std::string, GenFn>> cases = {
        {"Square -0.1", [](inputData i, outputData& o) { return W::Square(i, o, -0.1); }},
        {"Square 100.1", [](inputData i, outputData& o) { return W::Square(i, o, 100.1); }},
        {"Trapezoid delay -1", [](inputData i, outputData& o) { return W::Trapezoid(i, o, -1, 10, 10, 10); }},
        {"Trapezoid rise 101", [](inputData i, outputData& o) { return W::Trapezoid(i, o, 0, 0, 101, 0); }},
        {"Trapezoid sum 101", [](inputData i, outputData& o) { return W::Trapezoid(i, o, 25, 25, 25, 26); }},
        {"Stairs 1", [](inputData i, outputData& o) { return W::Stairs(i, o, 1); }},
        {"Gaussian -1", [](inputData i, outputData& o) { return W::Gaussian(i, o, -1); }},
        {"Gaussian 101", [](inputData i, outputData& o) { return W::Gaussian(i, o, 101); }},
        {"Lorentz -1", [](inputData i, outputData& o) { return W::Lorentz(i, o, -1); }},
        {"Lorentz 101", [](inputData i, outputData& o) { return W::Lorentz(i, o, 101); }},
        {"Sinc 0", [](inputData i, outputData& o) { return W::Sinc(i, o, 0); }},
        {"ExponentialRise 1", [](inputData i, outputData& o) { return W::ExponentialRise(i, o, 1); }},
        {"ExponentialFall 1", [](inputData i, outputData& o) { return W::ExponentialFall(i, o, 1); }},
        {"ExponentialFall 1e-9", [](inputData i, outputData& o) { return W::ExponentialFall(i, o, 1e-9); }},
        {"DampedOscillation 0", [](inputData i, outputData& o) { return W::DampedOscillation(i, o, 0, 1); }},
        {"SurgePulse rise 0.5", [](inputData i, outputData& o) { return W::SurgePulse(i, o, 0.5, -1, 20); }},
        {"SurgePulse fall 0.5", [](inputData i, outputData& o) { return W::SurgePulse(i, o, -1, 0.5, 20); }},
        {"SurgePulse width 101", [](inputData i, outputData& o) { return W::SurgePulse(i, o, -1, -1, 101); }},
        {"LinearChirp start low", [](inputData i, outputData& o) { return W::LinearChirp(i, o, 7e5, 1e9); }},
        {"LinearChirp stop high", [](inputData i, outputData& o) { return W::LinearChirp(i, o, 1e9, 12.6e9); }},
        {"ExponentialChirp start low", [](inputData i, outputData& o) { return W::ExponentialChirp(i, o, 7e5, 1e9); }},
        {"ExponentialChirp stop high",
         [](inputData i, outputData& o) { return W::ExponentialChirp(i, o, 1e9, 12.6e9); }},
        {"DistortedSine 101", [](inputData i, outputData& o) { return W::DistortedSine(i, o, 101); }},
        {"DistortedSine -1", [](inputData i, outputData& o) { return W::DistortedSine(i, o, -1); }},
        {"MultiTone one tone", [](inputData i, outputData& o) { return W::MultiTone(i, o, 1, 2e9, MULTITONE_ZERO, 0); }},
        {"MultiTone start not on the grid",
         [](inputData i, outputData& o) { return W::MultiTone(i, o, 4, 2.5e9, MULTITONE_ZERO, 0); }},
        {"MultiTone start 0", [](inputData i, outputData& o) { return W::MultiTone(i, o, 4, 0, MULTITONE_ZERO, 0); }},
        {"MultiTone beyond S",
         [](inputData i, outputData& o) { return W::MultiTone(i, o, 30, 2e9, MULTITONE_ZERO, 0); }},
        {"SerialData entry 2", [&](inputData i, outputData& o) { return W::SerialData(i, o, badBits, 3); }},
        {"SerialData length 0", [](inputData i, outputData& o) { return W::SerialData(i, o, g_bits, 0); }},
        {"SerialData length 33,601", [](inputData i, outputData& o) { return W::SerialData(i, o, g_bits, 33601); }},
        {"SerialData null", [](inputData i, outputData& o) { return W::SerialData(i, o, nullptr, 8); }},
        {"CustomData length 100", [&](inputData i, outputData& o) { return W::CustomData(i.lineRate, 1.0, o, custom, 100); }},
        {"CustomData length 121", [&](inputData i, outputData& o) { return W::CustomData(i.lineRate, 1.0, o, custom, 121); }},
        {"CustomData length 33,720",
         [&](inputData i, outputData& o) { return W::CustomData(i.lineRate, 1.0, o, custom, 33720); }},
        {"CustomData null", [](inputData i, outputData& o) { return W::CustomData(i.lineRate, 1.0, o, nullptr, 120); }},
    };
    for (const auto& c : cases) {
        Record r;
        EXPECT_EQ(c.second(Input(), r.out), 4) << c.first;
        EXPECT_TRUE(r.Untouched()) << c.first;
    }
}

// Checks what every record must satisfy to be played in a loop: a count divisible by 120, a line
// rate from 25e9 to 65e9, whole sample values and a whole number of periods. The inputs mix both
// keepLineRate settings, two oversampling factors and amplitudes from 1 to 127.
TEST(AnalyticGenerators, RecordsHoldWholePeriodsOfWholeSamples) {
    const inputData inputs[] = {
        Input(25e9, 1.0, 1e9), Input(25e9, 1.0, 1.234e9, 60, 0.4, false), Input(40e9, 1.5, 0.77e9, 127, 1.0, true),
        Input(64e9, 1.0, 3e8, 1, 0.0, false),
    };
    for (const Generator& g : AllGenerators()) {
        for (const inputData& in : inputs) {
            Record r;
            ASSERT_EQ(g.fn(in, r.out), 0) << g.name << " " << in;
            SCOPED_TRACE(g.name + " " + testing::PrintToString(in.frequency));
            ASSERT_GT(r.out.count, 0);
            EXPECT_EQ(r.out.count % 120, 0);
            EXPECT_GE(r.out.lineRate, 25e9);
            EXPECT_LE(r.out.lineRate, 65e9);
            // Samples times frequency over sample rate: 600 samples of 1 GHz at 25e9 give 24
            // periods. It uses the returned line rate and frequency, since either may differ from
            // the request. A fractional result would mean a jump where the record repeats.
            const double periods = r.out.count * r.out.frequency / (r.out.lineRate * in.osrFactor);
            EXPECT_NEAR(periods, std::round(periods), 1e-6);
            // CustomData takes no amplitude and scales to 127 instead.
            const int peakAllowed = g.takesInput ? in.amplitude : 127;
            double peak = 0;
            for (double v : r.Samples()) {
                ASSERT_EQ(v, std::round(v));
                peak = std::fmax(peak, std::fabs(v));
            }
            EXPECT_LE(peak, peakAllowed);
            if (g.normalised) {
                EXPECT_EQ(peak, peakAllowed);
            }
            // The first sample past the record must still be the sentinel, which catches a write
            // beyond count. The index is valid only while count is below 33600, so keep that in
            // mind when adding inputs.
            EXPECT_EQ(r.buffer[static_cast<size_t>(r.out.count)], kUntouched);
        }
    }
}

// At 50 percent the level is high up to 500 ps. Sample 12 at 480 ps is still 100, sample 13 at 520
// ps is halfway down the 40 ps falling edge and gives 50, and sample 14 is 0. Sample 0 is 0
// because the rising edge starts there.
TEST(AnalyticGenerators, SquareExampleAndItsExtremes) {
    Record r;
    ASSERT_EQ(WaveformBuilder::Square(Input(), r.out, 50), 0);
    // 600 is the smallest number of samples that is a multiple of both the 25 per period and 120.
    ASSERT_EQ(r.out.count, 600);
    EXPECT_EQ(r.out.frequency, 1e9);
    EXPECT_EQ(r.out.lineRate, 25e9);
    for (int k = 0; k < 600; ++k) {
        const int j = k % 25;
        const double expected = j == 0 ? 0 : (j <= 12 ? 100 : (j == 13 ? 50 : 0));
        ASSERT_EQ(r.buffer[k], expected) << k;
    }
    Record zero;
    Record full;
    // 1.234 GHz gives a period that is not a whole number of samples, so sample positions shift
    // from period to period. Widths of 0 and 100 must still give a constant level with no edge
    // showing through.
    ASSERT_EQ(WaveformBuilder::Square(Input(25e9, 1.0, 1.234e9), zero.out, 0), 0);
    ASSERT_EQ(WaveformBuilder::Square(Input(25e9, 1.0, 1.234e9), full.out, 100), 0);
    for (double v : zero.Samples()) ASSERT_EQ(v, 0);
    for (double v : full.Samples()) ASSERT_EQ(v, 100);
}

TEST(AnalyticGenerators, SerialDataHoldsEachBitForItsSamples) {
    // Pattern 1,0 repeating at 3.125e9 Hz: four 40 ps samples per bit.
    int bits[2] = {1, 0};
    Record r;
    // The frequency belongs to the whole pattern, not to one bit: 3.125 GHz is 320 ps, or eight
    // samples, shared by two bits. The 120 samples hold 15 patterns.
    ASSERT_EQ(WaveformBuilder::SerialData(Input(25e9, 1.0, 3.125e9, 90), r.out, bits, 2), 0);
    ASSERT_EQ(r.out.count, 120);
    for (int k = 0; k < 120; ++k) ASSERT_EQ(r.buffer[k], k % 8 < 4 ? 90 : 0) << k;
}

// Scaling goes by the largest magnitude and keeps the sign. The factor here is 127 / 5 = 25.4, so
// the spike of -5 becomes -127 and the sine top of 4 becomes round(101.6) = 102.
TEST(AnalyticGenerators, CustomDataScalesToAPeakOf127) {
    std::vector<double> data(240);
    for (int i = 0; i < 240; ++i) data[i] = 4.0 * std::sin(2 * kPi * i / 240.0);
    data[17] = -5.0;
    Record r;
    ASSERT_EQ(WaveformBuilder::CustomData(30e9, 1.5, r.out, data.data(), 240), 0);
    EXPECT_EQ(r.out.count, 240);
    EXPECT_EQ(r.out.lineRate, 30e9);
    // The whole array counts as one period, so the frequency is S / 240 = 187.5 MHz with S = 30e9
    // * 1.5.
    EXPECT_DOUBLE_EQ(r.out.frequency, 45e9 / 240);
    EXPECT_EQ(r.buffer[17], -127);
    for (int i = 0; i < 240; ++i) EXPECT_EQ(r.buffer[i], std::round(127 * data[i] / 5.0)) << i;

    // All-zero data has a peak of 0, so scaling by 127 / peak would give NaN. The call must
    // succeed and return zeros.
    std::vector<double> zeros(120, 0.0);
    Record z;
    ASSERT_EQ(WaveformBuilder::CustomData(25e9, 1.0, z.out, zeros.data(), 120), 0);
    for (double v : z.Samples()) EXPECT_EQ(v, 0.0);
}

TEST(AnalyticGenerators, ExponentialsFollowTheirTimeConstant) {
    // 25 samples of 40 ps per 1 ns period; exponent −2 gives a 500 ps constant.
    Record fall;
    Record rise;
    ASSERT_EQ(WaveformBuilder::ExponentialFall(Input(), fall.out, -2), 0);
    ASSERT_EQ(WaveformBuilder::ExponentialRise(Input(), rise.out, -2), 0);
    // round(100·exp(−0.08 j)) and round(100·(1 − exp(−0.08 j))) for j = 0, 1, 2, 12, 24.
    const int j[] = {0, 1, 2, 12, 24};
    const double fallExpected[] = {100, 92, 85, 38, 15};
    const double riseExpected[] = {0, 8, 15, 62, 85};
    // Visits only periods 0 and 23, the first and last of the 24 in the record, so drift over the
    // record would show at its end.
    for (int period = 0; period < 24; period += 23) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(fall.buffer[period * 25 + j[i]], fallExpected[i]) << j[i];
            EXPECT_EQ(rise.buffer[period * 25 + j[i]], riseExpected[i]) << j[i];
        }
    }
    // Exponent 0: constant A for the fall, 0 for the rise.
    Record flat;
    Record none;
    ASSERT_EQ(WaveformBuilder::ExponentialFall(Input(), flat.out, 0), 0);
    ASSERT_EQ(WaveformBuilder::ExponentialRise(Input(), none.out, 0), 0);
    for (double v : flat.Samples()) ASSERT_EQ(v, 100);
    for (double v : none.Samples()) ASSERT_EQ(v, 0);
}

// The exact period gives a step of 8 per sample, as 40 ps is 8 percent of the 500 ps flank. The
// top of 100 lies between samples 12 and 13, which are both 96.
TEST(AnalyticGenerators, TriangleFollowsItsFormula) {
    Record r;
    ASSERT_EQ(WaveformBuilder::Triangle(Input(), r.out), 0);
    for (int k = 0; k < r.out.count; ++k) {
        const int j = k % 25;
        ASSERT_EQ(r.buffer[k], j <= 12 ? 8 * j : 200 - 8 * j) << k;
    }
    // A period that is no multiple of the sample period.
    Record s;
    ASSERT_EQ(WaveformBuilder::Triangle(Input(25e9, 1.0, 1.234e9, 37), s.out), 0);
    // The piecewise shapes move their period start on by P at each new period.
    const double p = 1e12 / s.out.frequency;
    double start = 0;
    for (int k = 0; k < s.out.count; ++k) {
        const double t = k * 40.0;
        // Adding p step by step gives the same rounding errors as the generator, which matters
        // because the samples are compared exactly. One addition per sample is enough, as p is
        // about 810 ps and a sample only 40 ps.
        if (t >= start + p) start += p;
        const double tau = t - start;
        const double v = tau <= 0 ? 0 : (tau <= p / 2 ? 37 * tau / (p / 2) : 37 - 37 * (tau - p / 2) / (p / 2));
        ASSERT_EQ(s.buffer[k], std::round(v)) << k;
    }
}

TEST(AnalyticGenerators, StairsRiseThroughTheirLevels) {
    // Five steps of 200 ps: levels 0, 25, 50, 75, 100 for five samples each.
    Record even;
    ASSERT_EQ(WaveformBuilder::Stairs(Input(), even.out, 5), 0);
    // The integer division gives the step number: sample 7 is in step 1 and has level 25.
    for (int k = 0; k < even.out.count; ++k) ASSERT_EQ(even.buffer[k], 25 * ((k % 25) / 5)) << k;
    // Three steps of trunc(333.3) = 333 ps, worked by hand: the sample before
    // each step lies on the one-sample transition.
    Record odd;
    ASSERT_EQ(WaveformBuilder::Stairs(Input(), odd.out, 3), 0);
    // The first transition runs from 293 to 333 ps and sample 8, at 320 ps, is 27 ps into it. The
    // second runs from 626 to 666 ps and sample 16, at 640 ps, is 14 ps into it.
    std::vector<double> period(25, 0.0);
    period[8] = 34;  // 50·27/40 = 33.75
    for (int j = 9; j <= 15; ++j) period[j] = 50;
    period[16] = 68;  // 50 + 50·14/40 = 67.5
    for (int j = 17; j <= 24; ++j) period[j] = 100;
    for (int k = 0; k < odd.out.count; ++k) ASSERT_EQ(odd.buffer[k], period[k % 25]) << k;
    // More steps than samples: one level per sample period.
    Record dense;
    // A period has 25 samples and so at most 25 levels. Amplitude 96 makes their spacing a whole
    // number, 96 / 24 = 4.
    ASSERT_EQ(WaveformBuilder::Stairs(Input(25e9, 1.0, 1e9, 96), dense.out, 1000), 0);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(dense.buffer[k], 4 * k) << k;
}

// Distortion 50 squeezes each half wave into half of its 500 ps: the positive one fills 0 to 250
// ps, the negative one 500 to 750 ps, and the signal rests at 0 in between. Each half wave is
// therefore part of a sine with a 500 ps period.
TEST(AnalyticGenerators, DistortedSineFollowsItsFormula) {
    Record r;
    ASSERT_EQ(WaveformBuilder::DistortedSine(Input(), r.out, 50), 0);
    for (int k = 0; k < r.out.count; ++k) {
        const double tau = 40.0 * (k % 25);
        double v = 0;
        if (tau <= 250) v = 100 * std::sin(2 * kPi * tau / 500);
        if (tau > 500 && tau < 750) v = -100 * std::sin(2 * kPi * (tau - 500) / 500);
        ASSERT_EQ(r.buffer[k], std::round(v)) << k;
    }
    // Distortion 100 leaves no sine at all.
    Record flat;
    ASSERT_EQ(WaveformBuilder::DistortedSine(Input(), flat.out, 100), 0);
    for (double v : flat.Samples()) ASSERT_EQ(v, 0);
}

// Covers parameters that are accepted but make a plain formula divide by zero, such as a pulse
// width of 0. Comparing with 0 also fails on NaN.
TEST(AnalyticGenerators, DegenerateShapesGiveZerosNotGarbage) {
    using W = WaveformBuilder;
    const std::vector<std::pair<std::string, GenFn>> cases = {
        {"Gaussian 0", [](inputData i, outputData& o) { return W::Gaussian(i, o, 0); }},
        {"Lorentz 0", [](inputData i, outputData& o) { return W::Lorentz(i, o, 0); }},
    };
    for (const auto& c : cases) {
        Record r;
        ASSERT_EQ(c.second(Input(), r.out), 0) << c.first;
        for (double v : r.Samples()) ASSERT_EQ(v, 0) << c.first;
    }
    // Equal chirp frequencies give the constant-frequency sine.
    Record chirp;
    Record sine;
    ASSERT_EQ(W::ExponentialChirp(Input(25e9, 1.0, 1e9, 100, 0.2), chirp.out, 2e9, 2e9), 0);
    ASSERT_EQ(W::Sine(Input(25e9, 1.0, 2e9, 100, 0.2), sine.out), 0);
    // The chirp restarts every 1 ns, which holds exactly two cycles of 2 GHz, so it joins up with
    // the continuous sine. The tolerance of 1 allows the two calculations to round a value near
    // one half in different directions.
    for (int k = 0; k < 600; ++k) ASSERT_NEAR(chirp.buffer[k], sine.buffer[k], 1.0) << k;
    // Surge pulses with zero exponents stay finite.
    Record surge;
    ASSERT_EQ(W::SurgePulse(Input(), surge.out, 0, 0, 30), 0);
    for (double v : surge.Samples()) ASSERT_TRUE(std::isfinite(v));
}

TEST(AnalyticGenerators, GaussianAndSincPeakAtTheCentre) {
    Record g;
    ASSERT_EQ(WaveformBuilder::Gaussian(Input(25e9, 1.0, 0.5e9), g.out, 20), 0);
    // 50 samples per period: the centre (x = 0) is sample 25.
    EXPECT_EQ(g.buffer[25], 100);
    // The width of 20 percent is the full width at half maximum, 400 ps of the 2000 ps period, and
    // dividing by 2.355 turns it into the standard deviation. Sample 0 lies 1000 ps from the
    // centre, where the value rounds to 0.
    EXPECT_EQ(g.buffer[0], std::round(100 * std::exp(-1000.0 * 1000.0 / (2 * std::pow(400 / 2.355, 2)))));
    Record s;
    ASSERT_EQ(WaveformBuilder::Sinc(Input(25e9, 1.0, 0.5e9), s.out, 2), 0);
    EXPECT_EQ(s.buffer[25], 100);
    EXPECT_EQ(s.buffer[50 + 25], 100);
}

namespace {

// Bins of the record's spectrum that hold more than 1 % of its peak.
std::vector<int> StrongBins(const std::vector<double>& samples) {
    std::vector<std::complex<double>> x(samples.begin(), samples.end());
    // Transforms x in place. Record lengths are multiples of 120 and so never a power of two,
    // which Forward has to support.
    EXPECT_TRUE(FFT_IFFT::Forward(x.data(), static_cast<int>(x.size())));
    double peak = 0;
    // Real samples have a mirrored spectrum, so bins 0 to half the length hold everything.
    for (size_t k = 0; k <= x.size() / 2; ++k) peak = std::fmax(peak, std::abs(x[k]));
    std::vector<int> bins;
    for (size_t k = 0; k <= x.size() / 2; ++k) {
        if (std::abs(x[k]) > 0.01 * peak) bins.push_back(static_cast<int>(k));
    }
    return bins;
}

}  // namespace

// Compares the strong bins with those computed from start and grid frequency. For the first case
// with 600 samples a bin is about 41.67 MHz wide, which puts the tones at 2, 4, 6 and 8 GHz in
// bins 48, 96, 144 and 192.
TEST(MultiTone, TonesLieTwiceTheGridApart) {
    struct Case {
        inputData in;
        int tones;
        double start;
    };
    const Case cases[] = {
        {Input(25e9, 1.0, 1e9, 100, 0, true), 4, 2e9},
        {Input(25e9, 1.0, 1.234e9, 100, 0, true), 3, 2 * 1.234e9},
        {Input(30e9, 1.5, 0.5e9, 100, 0, false), 5, 1.5e9},
    };
    for (const Case& c : cases) {
        Record r;
        ASSERT_EQ(WaveformBuilder::MultiTone(c.in, r.out, c.tones, c.start, MULTITONE_SCHROEDER, 0.0), 0);
        const double s = r.out.lineRate * c.in.osrFactor;
        const double binWidth = s / r.out.count;
        // With the line rate kept, the grid frequency is adjusted and the start moves with it to
        // the same multiple, here found by rounding. Otherwise the start is used as requested.
        const double f0 = c.in.keepLineRate ? r.out.frequency * std::round(c.start / r.out.frequency) : c.start;
        std::vector<int> expected;
        for (int k = 0; k < c.tones; ++k) {
            expected.push_back(static_cast<int>(std::lround((f0 + 2 * k * r.out.frequency) / binWidth)));
        }
        EXPECT_EQ(StrongBins(r.Samples()), expected) << c.in;
    }
}

// Rebuilds the record from the sum of cosines and scales it to a peak of 120. The value 9 matches
// no enumerator and must behave like MULTITONE_ZERO, since both leave theta at 0.
TEST(MultiTone, DeterministicPhasesFollowTheirFormula) {
    const WVFRMBUILDER_MULTITONEPHASEDIST dists[] = {MULTITONE_NEWMAN, MULTITONE_SCHROEDER, MULTITONE_ZERO,
                                                     static_cast<WVFRMBUILDER_MULTITONEPHASEDIST>(9)};
    const int n = 5;
    const double offset = 0.7;
    for (auto dist : dists) {
        Record r;
        ASSERT_EQ(WaveformBuilder::MultiTone(Input(25e9, 1.0, 1e9, 120), r.out, n, 3e9, dist, offset), 0);
        std::vector<double> v(static_cast<size_t>(r.out.count));
        double peak = 0;
        for (int k = 0; k < r.out.count; ++k) {
            // Folding into one period is valid because every tone is a multiple of 1 GHz and so
            // repeats after 25 samples.
            const double tau = 40.0 * (k % 25);
            for (int i = 0; i < n; ++i) {
                double theta = 0;
                // Evaluated from left to right in floating point. Grouping i * i / n would divide
                // integers, turning 4 / 5 into 0 for i = 2, where the phase should be 0.8 pi.
                if (dist == MULTITONE_NEWMAN) theta = kPi * i * i / n;
                if (dist == MULTITONE_SCHROEDER) theta = -kPi * i * (i + 1.0) / n;
                v[k] += 120 * std::cos(2 * kPi * (3e9 + 2.0 * i * 1e9) * tau * 1e-12 + theta + offset);
            }
            peak = std::fmax(peak, std::fabs(v[k]));
        }
        for (int k = 0; k < r.out.count; ++k) ASSERT_EQ(r.buffer[k], std::round(120 * v[k] / peak)) << dist << " " << k;
    }
}

// The random phases depend on the builder's time, so two calls at the same pinned time must agree
// sample for sample. The comparison with MULTITONE_ZERO shows that the phases are not simply all
// zero.
TEST(MultiTone, RandomPhasesRepeatForOneTime) {
    // Must stay alive across the calls below, as it fixes the time they see.
    ScopedWaveformBuilderTime time(1700000000);
    Record a;
    Record b;
    ASSERT_EQ(WaveformBuilder::MultiTone(Input(), a.out, 6, 2e9, MULTITONE_RANDOM, 0), 0);
    ASSERT_EQ(WaveformBuilder::MultiTone(Input(), b.out, 6, 2e9, MULTITONE_RANDOM, 0), 0);
    EXPECT_EQ(a.Samples(), b.Samples());
    Record zero;
    ASSERT_EQ(WaveformBuilder::MultiTone(Input(), zero.out, 6, 2e9, MULTITONE_ZERO, 0), 0);
    EXPECT_NE(a.Samples(), zero.Samples());
    // One second later is enough to give a different record.
    time.Set(1700000001);
    Record later;
    ASSERT_EQ(WaveformBuilder::MultiTone(Input(), later.out, 6, 2e9, MULTITONE_RANDOM, 0), 0);
    EXPECT_NE(a.Samples(), later.Samples());
}
