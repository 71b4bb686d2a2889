// Sequence correction and pattern alignment: an unevenly ordered period of a
// PRBS record comes back on the grid i / n, starting where the ideal sequence
// starts; working lengths, inverted and PAM4 records, and odd lengths that
// are no PRBS period.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/Waveforms.h"

namespace {

// One period of the waveform, rotated left by startSymbol symbols, in a
// shuffled acquisition order with phases i / n.
struct Record {
    std::vector<double> eye, volts, phase;
};

Record Scrambled(const testsupport::Waveform& wave, int startSymbol, uint32_t seed) {
    const size_t n = wave.volts.size();
    const size_t shift = static_cast<size_t>(startSymbol) * static_cast<size_t>(wave.samplesPerUi);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::mt19937 gen(seed);
    std::shuffle(order.begin(), order.end(), gen);
    Record r;
    for (size_t i : order) {
        r.phase.push_back(static_cast<double>(i) / static_cast<double>(n));
        r.volts.push_back(wave.volts[(i + shift) % n]);
    }
    return r;
}

testsupport::Waveform Prbs7(int samplesPerUi, double sign = 1.0) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = samplesPerUi;
    o.edgeFraction = 0.3;
    o.levels = {-0.25 * sign, 0.25 * sign};
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

// Start (sample index) of the run of seven high symbols: the first sample
// above the middle after a sample below it, followed by about seven symbols
// above it; -1 when none.
int RunOfSevenStart(const std::vector<double>& y, size_t n, int samplesPerUi, bool high) {
    for (size_t i = 0; i < n; ++i) {
        const double before = y[(i + n - 1) % n], here = y[i];
        const bool starts = high ? (before < 0.0 && here >= 0.0) : (before > 0.0 && here <= 0.0);
        if (!starts) continue;
        size_t run = 0;
        while (run < n && (high ? y[(i + run) % n] >= 0.0 : y[(i + run) % n] <= 0.0)) ++run;
        if (run > static_cast<size_t>(6.5 * samplesPerUi)) return static_cast<int>(i);
    }
    return -1;
}

int CircularDistance(int a, int b, int n) {
    const int d = std::abs(a - b) % n;
    return std::min(d, n - d);
}

void ExpectRecordLayout(const Record& r, size_t n, int patternLength) {
    ASSERT_EQ(r.phase.size(), n);
    ASSERT_EQ(r.eye.size(), 2 * n);
    ASSERT_EQ(r.volts.size(), 2 * n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(r.phase[i], static_cast<double>(i) / static_cast<double>(n));
        EXPECT_EQ(r.eye[i], std::fmod(patternLength * r.phase[i], 1.0));
        EXPECT_EQ(r.eye[n + i], r.eye[i] + 1.0);
        EXPECT_EQ(r.volts[n + i], r.volts[i]);
    }
}

TEST(QXDSOAPIPatternAlign, Prbs7PeriodStartsWithTheRunOfSevenOnes) {
    struct Case {
        int samplesPerUi;
        int start;
    };
    // 64 samples per symbol work at 127 x 64 + 1 samples; 20 at 127 x 40.
    for (const Case& c : {Case{64, 37}, Case{64, 100}, Case{20, 5}, Case{20, 77}}) {
        QXDSOAPI api;
        const testsupport::Waveform wave = Prbs7(c.samplesPerUi);
        Record r = Scrambled(wave, c.start, static_cast<uint32_t>(c.start));
        const size_t n = r.phase.size();
        api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
        ExpectRecordLayout(r, n, 127);
        // Within one working sample of phase 0 (a working sample is at most
        // one record sample).
        const int start = RunOfSevenStart(r.volts, n, c.samplesPerUi, true);
        ASSERT_GE(start, 0) << c.start;
        EXPECT_LE(CircularDistance(start, 0, static_cast<int>(n)), 1) << c.samplesPerUi << " " << c.start;
        // And the rest of the period follows the ideal sequence: the ones and
        // zeros at the symbol centres are those of the PRBS opened by its run
        // of seven ones.
        std::vector<int> bits = testsupport::PrbsPeriod(7);
        std::vector<double> asDouble(bits.begin(), bits.end());
        const int k = PRBS::getLongestSeq(asDouble, 1);
        std::rotate(bits.begin(), bits.begin() + k, bits.end());
        int wrong = 0;
        for (int s = 0; s < 127; ++s) {
            const double centre = r.volts[static_cast<size_t>(s * c.samplesPerUi + c.samplesPerUi / 2)];
            wrong += (centre > 0.0) != (bits[static_cast<size_t>(s)] == 1);
        }
        EXPECT_EQ(wrong, 0) << c.start;
    }
}

// Twice the PRBS7 period uses the repeated sequence; 128 symbols (the
// period and one more zero) use the symbols decoded from the record itself.
TEST(QXDSOAPIPatternAlign, RepeatedAndDecodedReferencesOpenWithTheLongestRunOfOnes) {
    for (int patternLength : {254, 128}) {
        std::vector<int> bits = testsupport::PrbsPeriod(7);
        if (patternLength == 254) {
            const std::vector<int> once = bits;
            bits.insert(bits.end(), once.begin(), once.end());
        } else {
            bits.push_back(0);
        }
        testsupport::WaveformOptions o;
        o.samplesPerUi = 40;
        o.edgeFraction = 0.3;
        QXDSOAPI api;
        api.configuration.patternLength = patternLength;
        Record r = Scrambled(testsupport::MakeNrz(bits, o), 61, 4);
        const size_t n = r.phase.size();
        api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
        ExpectRecordLayout(r, n, patternLength);
        const int start = RunOfSevenStart(r.volts, n, 40, true);
        ASSERT_GE(start, 0) << patternLength;
        EXPECT_LE(CircularDistance(start, 0, static_cast<int>(n)), 1) << patternLength;
    }
}

TEST(QXDSOAPIPatternAlign, InvertedRecordAlignsOnTheMostNegativeCorrelation) {
    QXDSOAPI api;
    Record r = Scrambled(Prbs7(64, -1.0), 50, 3);
    const size_t n = r.phase.size();
    api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
    ExpectRecordLayout(r, n, 127);
    // The run of seven ones, inverted, opens the period as seven low symbols.
    const int start = RunOfSevenStart(r.volts, n, 64, false);
    ASSERT_GE(start, 0);
    EXPECT_LE(CircularDistance(start, 0, static_cast<int>(n)), 1);
}

TEST(QXDSOAPIPatternAlign, Pam4RecordAlignsToTheBitTextHalfASymbolLate) {
    QXDSOAPI api;
    api.currentCoding = PAM4;
    api.configuration.signalCoding = PAM4;
    api.configuration.patternLength = 8191;
    const std::string text = PRBS::GetIdealPrbsSequenceNRZ(8191);
    ASSERT_EQ(text.size(), 8191u);
    // Symbols 0 and 3 carry the bits, 1 and 2 appear nowhere.
    std::vector<int> symbols;
    for (char ch : text) symbols.push_back(ch == '1' ? 3 : 0);
    testsupport::WaveformOptions o;
    o.samplesPerUi = 8;
    const testsupport::Waveform wave = testsupport::MakePam4(symbols, o);
    Record r = Scrambled(wave, 4000, 9);
    const size_t n = r.phase.size();
    api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
    ExpectRecordLayout(r, n, 8191);
    // Symbol k now spans samples 8k + 4 .. 8k + 11: its centre is sample 8k + 8.
    int wrong = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const double v = r.volts[(8 * k + 8) % n];
        wrong += (v > 0.0) != (text[k] == '1');
    }
    EXPECT_EQ(wrong, 0);
}

TEST(QXDSOAPIPatternAlign, OddLengthThatIsNoPrbsPeriodUsesTheCutSequence) {
    // 99 symbols: the generated sequence has 127; only its first 99 are used.
    QXDSOAPI api;
    api.configuration.patternLength = 99;
    const std::string text = PRBS::GetIdealPrbsSequenceNRZ(99).substr(0, 99);
    std::vector<int> bits;
    for (char ch : text) bits.push_back(ch - '0');
    testsupport::WaveformOptions o;
    o.samplesPerUi = 40;
    o.edgeFraction = 0.3;
    Record r = Scrambled(testsupport::MakeNrz(bits, o), 13, 5);
    const size_t n = r.phase.size();
    api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
    ExpectRecordLayout(r, n, 99);
}

// A doubled PAM4 pattern takes its symbol text from the PAM4 generator; the
// record still comes back whole on the grid.
TEST(QXDSOAPIPatternAlign, DoubledPam4PatternKeepsTheRecordLayout) {
    QXDSOAPI api;
    api.currentCoding = PAM4;
    api.configuration.doubledQPattern = true;
    api.configuration.patternLength = 127;
    const std::vector<int> bits = testsupport::PrbsPeriod(7);
    std::vector<int> twice = bits;
    twice.insert(twice.end(), bits.begin(), bits.end());
    testsupport::WaveformOptions o;
    o.samplesPerUi = 16;
    Record r = Scrambled(testsupport::MakePam4(testsupport::BitsToPam4(twice, true), o), 10, 8);
    const size_t n = r.phase.size();
    ASSERT_EQ(n, 127u * 16u);
    api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(n));
    ExpectRecordLayout(r, n, 127);
}

TEST(QXDSOAPIPatternAlign, UnusableArgumentsLeaveTheRecord) {
    QXDSOAPI api;
    Record r = Scrambled(Prbs7(20), 0, 1);
    const Record original = r;
    for (int n : {0, -1, static_cast<int>(r.phase.size()) + 1}) {
        api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, n);
        EXPECT_EQ(r.volts, original.volts) << n;
        EXPECT_EQ(r.phase, original.phase) << n;
    }
    api.configuration.patternLength = 0;
    api.CorrectAndAlignSequence(r.eye, r.volts, r.phase, static_cast<int>(r.phase.size()));
    EXPECT_EQ(r.volts, original.volts);
}

}  // namespace
