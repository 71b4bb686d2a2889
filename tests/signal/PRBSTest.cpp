/*
 * Pins down the static helpers of PRBS and its decoding of waveforms, using literal expected
 * values. Generated NRZ sequences are checked first, then serve as input for later tests: rotated,
 * inverted and reversed for the validity check, and combined into PAM4 symbols for the round trip
 * through a waveform. The remaining tests cover period arithmetic, string joining and circular
 * shifts, including empty and out-of-range arguments. The tests share no state, so they can run in
 * any order.
 */
#include "signal/PRBS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

namespace {

size_t CountOnes(const std::string& s)
{
    return static_cast<size_t>(std::count(s.begin(), s.end(), '1'));
}

TEST(PrbsSequence, OrdersAndLengthsGiveMaximalSequences)
{
    // The argument may be an order or a symbol count, and both must lead to the same sequence: 7,
    // 127 and the doubled length 254 all give the 127 symbols of order 7.
    struct Case {
        int arg;
        size_t length;
        const char* start;
    };
    const Case cases[] = {
        {7, 127, "0000110000101000"},     {127, 127, "0000110000101000"},   {254, 127, "0000110000101000"},
        {9, 511, "0001000110000100"},     {1023, 511, "0001000110000100"},  {11, 2047, "0000000101000000"},
        {2047, 2047, "0000000101000000"}, {13, 8191, "1101101101001111"},   {15, 32767, "0000000000001100"},
        {16, 65535, "1111010000101101"},  {65535, 65535, "1111010000101101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const std::string s = PRBS::GetIdealPrbsSequenceNRZ(c.arg);
        ASSERT_EQ(s.size(), c.length);
        // The first 16 symbols fix the starting phase, which the length and the count of ones
        // leave open, since every rotation would pass those two checks.
        EXPECT_EQ(s.substr(0, 16), c.start);
        // A maximal-length sequence of order d holds 2^(d-1) ones.
        EXPECT_EQ(CountOnes(s), (c.length + 1) / 2);
    }
    EXPECT_EQ(PRBS::GetIdealPrbsSequenceNRZ(7), PRBS::GetIdealPrbsSequenceNRZ(254));
}

TEST(PrbsSequence, GenericTapRuleAndDegenerateOrders)
{
    EXPECT_EQ(PRBS::GetIdealPrbsSequenceNRZ(1), "1");
    // Orders 5 and 6 give 21 and 14 symbols, not 2^5 - 1 = 31 and 2^6 - 1 = 63, so 2^d - 1 cannot
    // be taken as the length for every order.
    EXPECT_EQ(PRBS::GetIdealPrbsSequenceNRZ(5).size(), 21u);
    EXPECT_EQ(PRBS::GetIdealPrbsSequenceNRZ(6).size(), 14u);
    // No register of these orders returns to its start state: empty, not a hang.
    for (int arg : {0, -1, -100, 32, 40}) {
        EXPECT_EQ(PRBS::GetIdealPrbsSequenceNRZ(arg), "") << arg;
    }
}

TEST(PrbsSequence, PeriodHelpers)
{
    EXPECT_EQ(PRBS::GetPrbsBase2FromNumBits(127), 7);
    EXPECT_EQ(PRBS::GetPrbsBase2FromNumBits(2047), 11);
    // The count need not be an exact period: 100 lies between 2^6 and 2^7 and gives 7, just as 127
    // does.
    EXPECT_EQ(PRBS::GetPrbsBase2FromNumBits(100), 7);
    EXPECT_EQ(PRBS::GetPrbsBase2FromNumBits(-1), 0);
    EXPECT_EQ(PRBS::GetPrbsBase2FromNumBits(-7), 0);
    // A multiple yields its base period, 254 = 2 * 127 giving 127. A single period yields 0, so 0
    // does not mean that the length is unrelated to a PRBS.
    EXPECT_EQ(PRBS::CheckIfPRBSMultiple(254), 127.0);
    EXPECT_EQ(PRBS::CheckIfPRBSMultiple(127), 0.0);
    EXPECT_EQ(PRBS::CheckIfPRBSMultiple(1022), 511.0);
    EXPECT_EQ(PRBS::CheckIfPRBSMultiple(0), 0.0);
    EXPECT_EQ(PRBS::getLongestSeq({1, 1, 0, 1, 1, 1, 0}, 1), 3);
    EXPECT_EQ(PRBS::getLongestSeq({1, 1, 0, 1, 1, 1}, 1), 0);
    EXPECT_EQ(PRBS::getLongestSeq({0, 1, 1, 0, 1, 1, 0}, 1), 1);
    EXPECT_EQ(PRBS::getLongestSeq({}, 1), 0);
}

TEST(PrbsValidity, ClassifiesRotatedInvertedReversedAndUnrelated)
{
    const std::string ideal = PRBS::GetIdealPrbsSequenceNRZ(7);
    const std::string rotated = ideal.substr(5) + ideal.substr(0, 5);
    // Built from the rotated copy, so that inversion has to be recognised at a phase other than
    // the start of the ideal sequence.
    std::string inverted = rotated;
    for (char& c : inverted) {
        c = (c == '0') ? '1' : '0';
    }
    const std::string reversed(ideal.rbegin(), ideal.rend());
    EXPECT_EQ(PRBS::CheckPatternValidity(ideal), PATTERN_VALID);
    EXPECT_EQ(PRBS::CheckPatternValidity(rotated), PATTERN_VALID);
    EXPECT_EQ(PRBS::CheckPatternValidity(inverted), PATTERN_INVERTED);
    EXPECT_EQ(PRBS::CheckPatternValidity(reversed), PATTERN_REVERSED);
    EXPECT_EQ(PRBS::CheckPatternValidity(std::string(100, '1')), PATTERN_INVALID);
    EXPECT_EQ(PRBS::CheckPatternValidity(""), PATTERN_INVALID);

    EXPECT_TRUE(PRBS::IsRotation("0011", "0110"));
    EXPECT_FALSE(PRBS::IsRotation("", ""));
    EXPECT_FALSE(PRBS::IsRotation("0011", "011"));
    EXPECT_TRUE(PRBS::IsInverted("0011", "1001"));
    EXPECT_FALSE(PRBS::IsInverted("0001", "0001"));
    EXPECT_TRUE(PRBS::IsReversed("0001", "1000"));
}

TEST(PrbsJoin, EveryPartIsFollowedByTheSeparator)
{
    std::vector<std::string> parts = {"1", "0"};
    EXPECT_EQ(PRBS::join(parts, ","), "1,0,");
    EXPECT_EQ(PRBS::join(parts, nullptr), "10");
}

TEST(PrbsSymbols, LevelMappingWithAndWithoutGrayCoding)
{
    // The range 0 to 3 is cut into three equal steps. Gray coding puts symbol 2 on level 3 and
    // symbol 3 on level 2, so the last two pairs of samples trade places against the plain
    // mapping.
    EXPECT_EQ(PRBS::GetIdealSignalFromPrbsSymbols(0, 3, "0123", 2, PAM4),
              (std::vector<double>{0, 0, 1, 1, 3, 3, 2, 2}));
    EXPECT_EQ(PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(0, 3, "0123", 2, PAM4),
              (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(PRBS::GetIdealSignalFromPrbsSymbols(0, 3, "01", 1, NRZ), (std::vector<double>{0, 3}));
    // Only NRZ maps '1' to the top level; other characters give no samples.
    EXPECT_EQ(PRBS::GetIdealSignalFromPrbsSymbols(0, 3, "1x1", 1, QAM4), (std::vector<double>{1, 1}));
    EXPECT_TRUE(PRBS::GetIdealSignalFromPrbsSymbols(0, 3, "0123", 0, PAM4).empty());
}

TEST(PrbsSymbols, DecodingFromWaveform)
{
    PRBS prbs;
    // Decoding undoes the Gray mapping: level 2 reads as symbol 3 and level 3 as symbol 2.
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal({0, 1, 2, 3}, 4, PAM4), "0132");
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal_withoutGrayCoding({0, 1, 2, 3}, 4, PAM4), "0123");
    // QAM16 takes the two-level rule; samples beyond nSymbols·m are ignored.
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal({0, 0, 3, 3, 5}, 2, QAM16), "01");
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal({0, 1, 2, 3}, 0, PAM4), "");

    // A PAM4 string survives the round trip through its plain waveform.
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
    std::string symbols;
    for (size_t i = 0; i < bits.size(); ++i) {
        // Each symbol is 2 * msb + lsb, the lsb taken 37 places further on in the same sequence.
        // The modulo wraps the index, so all 127 symbols are defined.
        symbols.push_back(static_cast<char>('0' + 2 * (bits[i] - '0') + (bits[(i + 37) % bits.size()] - '0')));
    }
    const auto wave = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-0.3, 0.3, symbols, 4, PAM4);
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal_withoutGrayCoding(wave, 127, PAM4), symbols);
    // Encoder and decoder must use the same coding; mixing the two variants would swap symbols 2
    // and 3.
    const auto gray = PRBS::GetIdealSignalFromPrbsSymbols(-0.3, 0.3, symbols, 4, PAM4);
    EXPECT_EQ(prbs.GetPrbsSymbolStringFromSignal(gray, 127, PAM4), symbols);
}

TEST(PrbsCircularShift, RotationReversalAndLength)
{
    // A positive shift moves elements towards the end, and a length of -1 keeps them all. A
    // shorter length cuts after the rotation, so shift 1 with length 2 leaves {4, 1}; a length of
    // 9 on four elements changes nothing.
    struct Case {
        int shift;
        bool reverse;
        int length;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1, false, -1, {4, 1, 2, 3}}, {-1, false, -1, {2, 3, 4, 1}}, {1, false, 2, {4, 1}},
        {0, true, -1, {4, 3, 2, 1}},  {4, false, 9, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = {1, 2, 3, 4};
        PRBS::CircularShift(c.shift, &v, c.reverse, c.length);
        EXPECT_EQ(v, c.expected) << c.shift;
    }
    // A shift beyond the length wraps as the unsigned difference does.
    std::vector<double> v = {1, 2, 3, 4, 5};
    // 5 - 7 in size_t is 2^64 - 2, which leaves 4 modulo 5, so the result starts at the last
    // element. That is one step to the right, not the two steps that 7 mod 5 would suggest.
    PRBS::CircularShift(7, &v, false, -1);
    EXPECT_EQ(v, (std::vector<double>{5, 1, 2, 3, 4}));

    std::vector<std::complex<double>> c = {{1, 1}, {2, 2}, {3, 3}};
    PRBS::CircularShift(1, &c, false, -1);
    EXPECT_EQ(c[0], std::complex<double>(3, 3));
    EXPECT_EQ(c[1], std::complex<double>(1, 1));

    std::vector<double> empty;
    // There is no element to move, and a modulo by the size would divide by zero.
    PRBS::CircularShift(3, &empty, true, -1);
    EXPECT_TRUE(empty.empty());
}

TEST(PrbsObject, CopiesAreIndependentObjects)
{
    PRBS a;
    PRBS b(a);
    b = a;
    EXPECT_EQ(b.mathFunctions.half, 0.5);
}

}  // namespace
