#include "signal/PRBS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Waveforms.h"

namespace {

// PAM4 symbols 2·b[i + msbOffset] + b[i + lsbOffset] of the order-7 PRBS b.
std::string Pam4Symbols(int msbOffset, int lsbOffset)
{
    const std::string b = PRBS::GetIdealPrbsSequenceNRZ(127);
    std::string s;
    for (int i = 0; i < 127; ++i) {
        const int msb = b[static_cast<size_t>((i + msbOffset) % 127)] - '0';
        const int lsb = b[static_cast<size_t>((i + lsbOffset) % 127)] - '0';
        s.push_back(static_cast<char>('0' + 2 * msb + lsb));
    }
    return s;
}

std::vector<double> Record(const std::string& symbols, int samplesPerSymbol)
{
    std::vector<double> r;
    for (char c : symbols) {
        r.insert(r.end(), static_cast<size_t>(samplesPerSymbol), static_cast<double>(c - '0'));
    }
    return r;
}

std::string RotateLeft(const std::string& s, size_t k)
{
    k %= s.size();
    return s.substr(k) + s.substr(0, k);
}

std::string Invert(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>('0' + 3 - (c - '0'));
    }
    return s;
}

TEST(PrbsPam4, RecoversThePatternRotatedByHalfThePeriod)
{
    PRBS prbs;
    const std::string symbols = Pam4Symbols(0, 37);
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(Record(symbols, 8), 127, false), RotateLeft(symbols, 64));
    // The inverted record gives the inverted pattern.
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(Record(Invert(symbols), 8), 127, false),
              RotateLeft(Invert(symbols), 64));
}

TEST(PrbsPam4, EdgesAndNoiseDoNotChangeTheRecoveredPattern)
{
    PRBS prbs;
    const std::string symbols = Pam4Symbols(0, 37);
    std::vector<int> values;
    for (char c : symbols) {
        values.push_back(c - '0');
    }
    testsupport::WaveformOptions options;
    options.samplesPerUi = 16;
    options.edgeFraction = 0.4;
    options.noiseSigma = 0.02;
    const testsupport::Waveform w = testsupport::MakePam4(values, options);
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(w.volts, 127, false), RotateLeft(symbols, 64));
}

TEST(PrbsPam4, DispatcherChoosesTheAnalysisByLengthAndCoding)
{
    PRBS prbs;
    const std::string symbols = Pam4Symbols(0, 37);
    const std::vector<double> record = Record(symbols, 8);
    EXPECT_EQ(prbs.GetIdealPrbsSequence(record, 127, NRZ, false), PRBS::GetIdealPrbsSequenceNRZ(127));
    EXPECT_EQ(prbs.GetIdealPrbsSequence(record, 127, PAM4, false), RotateLeft(symbols, 64));
    EXPECT_EQ(prbs.GetIdealPrbsSequence(record, 127, QAM16, false), RotateLeft(symbols, 64));
    // Even length without doubledQ: the record's own symbols, Gray-decoded.
    const std::vector<double> even = {0, 0, 1, 1, 2, 2, 3, 3};
    EXPECT_EQ(prbs.GetIdealPrbsSequence(even, 4, PAM4, false), "0132");
}

TEST(PrbsPam4, DoubledPatternFollowsTheRecordPhase)
{
    PRBS prbs;
    const std::string evens = Pam4Symbols(0, 37);
    const std::string odds = Pam4Symbols(11, 60);
    std::string symbols;
    for (size_t i = 0; i < 127; ++i) {
        symbols.push_back(evens[i]);
        symbols.push_back(odds[i]);
    }
    const std::string expected = RotateLeft(symbols, 2);
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4_doubledQ(Record(symbols, 8), 254, true), expected);
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(Record(symbols, 8), 254, true), expected);
    // Fewer than 8 samples per symbol: the phase step stays at least 1.
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4_doubledQ(Record(symbols, 4), 254, true), expected);
}

TEST(PrbsPam4, DegenerateRecordsGiveAnEmptyString)
{
    PRBS prbs;
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4({}, 127, false), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4({}, 254, true), "");
    // Fewer samples than half a symbol each.
    const std::vector<double> shortRecord(10, 1.0);
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(shortRecord, 127, false), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4_doubledQ(shortRecord, 254, true), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(shortRecord, 0, false), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4_doubledQ(shortRecord, 0, true), "");
    // A pattern too short for a second stream, and an order without a sequence.
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4({0, 1, 2}, 3, false), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(std::vector<double>(64, 1.0), 32, false), "");
    // A small length is an order: order 26 has a period of 22369621 symbols,
    // far more than the record can hold at half a sample per symbol.
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4(std::vector<double>(208, 1.0), 26, false), "");
    EXPECT_EQ(prbs.GetIdealPrbsSequencePAM4_doubledQ(std::vector<double>(416, 1.0), 52, true), "");
}

}  // namespace
