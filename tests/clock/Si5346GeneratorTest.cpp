// The generator-board Si5346 calculator at class level: board table, the
// lists of its modes and their computed entries, and the bytes it shares
// with the scope boards' calculator.

#include "clock/SI5346.h"
#include "clock/SI5346_API.h"
#include "support/RegisterPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

using Pair = testsupport::RegisterPair;
using Pairs = testsupport::RegisterPairs;
using testsupport::FinalState;

struct Freqs {
    double inA = 10, outA = 100, inB = 10, outB = 100;
};

struct Result {
    bool ok = false;
    Pairs pairs;
    Freqs f;
};

// Runs the generator-board calculator on fresh objects; f is taken by value and comes back in the
// result, so a caller's frequencies stay as they were. The reset choice differs from Scope's, so a
// match between the two also requires that this choice leaves no trace in the lists.
Result Generator(int mode, int board, int type = -1, Freqs f = Freqs(), bool flag = false) {
    QXBERT::SI5346 calc;
    // The seed entry also gives the empty-list checks their force: a failed plan has to remove it.
    std::vector<unsigned short> a{0x1111}, v{0x22};  // stale content is dropped
    Result r;
    r.ok = calc.CalculateOutput(&f.inA, &f.outA, &f.inB, &f.outB, a, v, static_cast<Si5436Mode>(mode), flag, board,
                                type, SI_RESET_PLL_B);
    r.pairs = testsupport::ZipRegisters(a, v);
    r.f = f;
    return r;
}

// Counterpart of Generator for the scope calculator, which keeps its lists as members instead of
// filling the caller's vectors. The revision is fixed at 0.
Result Scope(int mode, int board, Freqs f = Freqs(), bool flag = false) {
    QXDSO::SI5346_API calc;
    Result r;
    r.ok = calc.CalculateOutput(&f.inA, &f.outA, &f.inB, &f.outB, static_cast<Si5436Mode>(mode), flag, board, 0,
                                SI_RESET_BOTH_PLLS);
    r.pairs = testsupport::ZipRegisters(calc.AddressList, calc.ValueList);
    r.f = f;
    return r;
}

// Value of a field of consecutive registers, least significant byte first.
unsigned long long Field(const std::map<unsigned short, unsigned short>& s, unsigned short first, int bytes) {
    // Starts at the highest address and shifts down to the first: 0x8F, 0x01, 0x00 from 0x0250 on
    // give 0x00018F = 399. An address the list did not write makes at() throw, which fails the
    // test instead of reading as zero.
    unsigned long long v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | s.at(static_cast<unsigned short>(first + k));
    return v;
}

const Pairs kPreamble = {{0x0B24, 0xD8}, {0x0B25, 0x00}};

TEST(Si5346Generator, BoardTable) {
    struct Case {
        int board, type, requested, effective;
        bool inputs156, inputA50, outputAForB;
    };
    // The type decides on some boards: 7313 gives mode 11 with type 268 and mode 12 with 14, and
    // 7304 moves mode 1 to 7 and modes 2 and 3 to 8 with type 14 but not with 0. On 7320 the
    // requested mode decides: 0 becomes 4 with its fixed frequencies, 1 stays. Board 7000 passes
    // the request through, which is why the tests below use it to reach a mode directly.
    const Case cases[] = {
        {7303, -1, 0, 9, true, false, false},  {7317, 268, 5, 9, true, false, false},
        {7325, 14, 12, 9, true, false, false}, {7312, 268, 0, 12, true, false, false},
        {7313, 268, 0, 11, true, false, false}, {7313, 14, 0, 12, true, false, false},
        {7316, 0, 3, 11, true, false, false},  {7304, 14, 0, 0, false, false, false},
        {7304, 14, 1, 7, false, false, false}, {7304, 14, 2, 8, false, false, false},
        {7304, 14, 3, 8, false, false, false}, {7304, 0, 1, 1, false, false, false},
        {7304, 0, 2, 2, false, false, false},  {7315, -1, 4, 0, true, false, true},
        {7320, -1, 0, 4, false, true, true},   {7320, -1, 1, 1, false, false, false},
        {7324, -1, 0, 6, false, false, false}, {7324, -1, 2, 6, false, false, false},
        {7324, -1, 3, 6, false, false, false}, {7324, -1, 1, 1, false, false, false},
        {7000, -1, 10, 10, false, false, false}, {7305, -1, 3, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " type " << c.type << " mode " << c.requested);
        const QXBERT::Si5346BoardPlan p =
            QXBERT::Si5346GeneratorBoardPlan(c.board, c.type, static_cast<Si5436Mode>(c.requested));
        EXPECT_EQ(p.mode, c.effective);
        EXPECT_EQ(p.bothInputs156, c.inputs156);
        EXPECT_EQ(p.inputA50, c.inputA50);
        EXPECT_EQ(p.outputAForOutputB, c.outputAForB);
    }

    // A changed mode gives the very list of that mode requested directly.
    const int changed[][4] = {{7304, 14, 1, 7}, {7304, 14, 3, 8}, {7324, -1, 0, 6}, {7324, -1, 2, 6}};
    // Columns are board, type, requested mode, effective mode. The direct run uses 7000, so equal
    // lists show that at the default frequencies the table swaps the mode and changes nothing
    // else.
    for (auto& c : changed) {
        const Result viaTable = Generator(c[2], c[0], c[1]);
        const Result direct = Generator(c[3], 7000);
        ASSERT_TRUE(viaTable.ok);
        EXPECT_EQ(viaTable.pairs, direct.pairs) << c[0] << " mode " << c[2];
    }
}

TEST(Si5346Generator, FrequenciesTheBoardTableAndModesFix) {
    // 7320 with mode 1 keeps mode 1 and forces nothing.
    Result r = Generator(1, 7320, -1, Freqs{10, 100, 12, 100});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pairs.size(), 379u);
    EXPECT_EQ(r.f.inA, 10.0);
    EXPECT_EQ(r.f.inB, 12.0);

    // 7320 with mode 0: mode 4 at 20 MHz, both PLLs planned for output A, so
    // output B comes back as passed.
    r = Generator(0, 7320, -1, Freqs{10, 100, 12, 300});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pairs.size(), 369u);
    EXPECT_EQ(r.f.inA, 20.0);
    EXPECT_EQ(r.f.inB, 20.0);
    EXPECT_DOUBLE_EQ(r.f.outA, 100.0);
    EXPECT_EQ(r.f.outB, 300.0);

    // 7315: both inputs 156.25, then mode 0 sets input A to 50.
    r = Generator(2, 7315, -1, Freqs{10, 100, 12, 300});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.f.inA, 50.0);
    EXPECT_EQ(r.f.inB, 156.25);
    EXPECT_EQ(r.f.outB, 300.0);

    // Mode 5 fixes both inputs; modes 9, 11 and 12 return the outputs unchanged.
    r = Generator(5, 7000, -1, Freqs{10, 100, 12, 100});
    EXPECT_EQ(r.f.inA, 156.25);
    EXPECT_EQ(r.f.inB, 156.25);
    // These boards turn mode 0 into 9, 11 and 12. The outputs are compared exactly, so a value
    // such as 123.456789 rewritten from the chosen dividers with rounding would show up.
    for (int board : {7317, 7316, 7312}) {
        r = Generator(0, board, -1, Freqs{1, 123.456789, 2, 77.7});
        ASSERT_TRUE(r.ok) << board;
        EXPECT_EQ(r.f.inA, 156.25);
        EXPECT_EQ(r.f.inB, 156.25);
        EXPECT_EQ(r.f.outA, 123.456789);
        EXPECT_EQ(r.f.outB, 77.7);
    }
}

TEST(Si5346Generator, ListLengthsAndClosingRule) {
    struct Case {
        int mode, board, type;
        std::size_t length;
    };
    // The lists of modes 9, 11 and 12 end with their own closing writes and stand alone on their
    // boards: 478 for mode 9 is 2 opening pairs plus 476. On 7000 the 72 divider registers follow,
    // giving 550. Modes 10, 13 and -1 have no block here, so 2 + 72 = 74 remain, while the scope
    // calculator's mode 10 reaches 554 on 7000.
    const Case cases[] = {
        {0, 7317, -1, 478}, {0, 7312, -1, 480}, {0, 7316, -1, 482}, {0, 7313, 268, 482}, {0, 7313, 14, 480},
        {0, 7000, -1, 378}, {1, 7000, -1, 379}, {2, 7000, -1, 382}, {3, 7000, -1, 382}, {4, 7000, -1, 369},
        {5, 7000, -1, 379}, {6, 7000, -1, 385}, {7, 7000, -1, 379}, {8, 7000, -1, 369},
        // A board outside the closing list gets the divider registers as well,
        // computed from zeros in the modes that run no decimal search.
        {9, 7000, -1, 476 + 2 + 72}, {11, 7000, -1, 480 + 2 + 72}, {12, 7000, -1, 478 + 2 + 72},
        {10, 7000, -1, 74}, {13, 7000, -1, 74}, {-1, 7000, -1, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " mode " << c.mode);
        Freqs f{156.25, 100, 156.25, 100};
        const Result r = Generator(c.mode, c.board, c.type, f);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pairs.size(), c.length);
        testsupport::ExpectSi5346Framed(r.pairs);
    }

    // Mode 10 on an unknown board: the preamble and the closing registers of
    // all-zero dividers.
    const Result r = Generator(10, 7000);
    ASSERT_EQ(r.pairs.size(), 74u);
    std::vector<unsigned short> expectA, expectV;
    QXDSO::SI5346_API scope;
    scope.addRemainingRegisters(expectA, expectV, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                SI_RESET_PLL_B, SI5436_MODE_10);
    Pairs expect = kPreamble;
    for (std::size_t i = 0; i < expectA.size(); ++i) expect.emplace_back(expectA[i], expectV[i]);
    EXPECT_EQ(r.pairs, expect);
    EXPECT_EQ(r.pairs[2], Pair(0x0208, 0x00));

    // Mode 9 on an unknown board: its own closing sequence, then the divider
    // registers and the second one.
    const Result m9 = Generator(9, 7000);
    const Result own = Generator(9, 7317);
    ASSERT_TRUE(m9.ok);
    // The inputs are 10 on 7000 and fixed to 156.25 on 7317, yet the first 478 entries agree, so
    // the block is the same for both input settings.
    EXPECT_EQ(Pairs(m9.pairs.begin(), m9.pairs.begin() + 478), own.pairs);
}

TEST(Si5346Generator, Mode9OutputSearch) {
    // N = 14200 / (R f), M = R f * 105 / 156.25, worked out by hand.
    struct Case {
        double out;
        unsigned long long r;
        long long nNum, nDen, mNum, mDen;
    };
    // The rows fit a search that starts at R 4, rises in steps of 2 until R f reaches 800, and
    // drops to 2 where 4 would pass 2000. For 250, R 4 gives 1000, so N = 14200 / 1000 = 71 / 5
    // and M = 1000 * 105 / 156.25 = 672. For 156.25, R 4 gives only 625, so 6 is taken and R f is
    // 937.5. The fractions are listed fully reduced.
    const Case cases[] = {
        {250, 4, 71, 5, 672, 1},      // 1000 MHz
        {600, 2, 71, 6, 4032, 5},     // R = 4 would give 2400
        {150, 6, 142, 9, 3024, 5},    // R = 4 would give 600
        {1.0, 800, 71, 4, 2688, 5},   // R register value 399: 0x8F 0x01 0x00
        {1000, 2, 71, 10, 1344, 1},   // the top of the range
        {156.25, 6, 1136, 75, 630, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Result r = Generator(0, 7317, -1, Freqs{1, c.out, 2, 3});
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.pairs.size(), 478u);
        // The list repeats the preamble and opens with 0x0B4E.
        EXPECT_EQ(Pairs(r.pairs.begin() + 2, r.pairs.begin() + 5),
                  (Pairs{{0x0B24, 0xD8}, {0x0B25, 0x00}, {0x0B4E, 0x1A}}));
        EXPECT_EQ(Pairs(r.pairs.end() - 4, r.pairs.end() - 3), (Pairs{{0x0514, 0x01}}));
        const auto s = FinalState(r.pairs);
        // R 2 needs its own configuration value: its stored form is 2 / 2 - 1 = 0, the same as in
        // the R registers of an output that is not driven.
        const unsigned short cfg = c.r == 2 ? 0x06 : 0x02;
        EXPECT_EQ(Field(s, 0x0250, 3), c.r / 2 - 1);
        EXPECT_EQ(Field(s, 0x0253, 3), c.r / 2 - 1);
        EXPECT_EQ(s.at(0x0112), cfg);
        EXPECT_EQ(s.at(0x0117), cfg);
        EXPECT_EQ(Field(s, 0x030D, 6), static_cast<unsigned long long>(c.nNum));
        EXPECT_EQ(Field(s, 0x0313, 4), static_cast<unsigned long long>(c.nDen));
        EXPECT_EQ(Field(s, 0x0515, 7), static_cast<unsigned long long>(c.mNum));
        EXPECT_EQ(Field(s, 0x051C, 4), static_cast<unsigned long long>(c.mDen));
        // A whole M selects 0x2B and 0xFE, a fractional one 0x31 and 0xDE: 672 / 1 for 250 takes
        // the first pair, 4032 / 5 for 600 the second.
        EXPECT_EQ(s.at(0x0521), c.mDen == 1 ? 0x2B : 0x31);
        EXPECT_EQ(s.at(0x0B44), c.mDen == 1 ? 0xFE : 0xDE);
        // The input divider the search assumes.
        EXPECT_EQ(Field(s, 0x0212, 6), 105u);
        EXPECT_EQ(s.at(0x0218), 0x01);
    }
    const auto s = FinalState(Generator(0, 7317, -1, Freqs{1, 1.0, 2, 3}).pairs);
    EXPECT_EQ(s.at(0x0250), 0x8F);
    EXPECT_EQ(s.at(0x0251), 0x01);
    EXPECT_EQ(s.at(0x0252), 0x00);
}

TEST(Si5346Generator, OutputRegistersPerBoardGroup) {
    struct Case {
        int board;
        bool driven[4];  // OUT0..OUT3
    };
    const Case cases[] = {
        {7306, {true, false, false, true}}, {7321, {true, false, false, true}}, {7325, {true, false, false, true}},
        {7303, {true, true, true, true}},   {7317, {true, true, false, false}}, {7308, {true, true, false, false}},
        {7312, {true, true, false, false}},  // mode 12
        {7313, {true, true, false, false}},
    };
    const unsigned short outputs[4] = {0x0112, 0x0117, 0x0126, 0x012B};
    const unsigned short rRegisters[4] = {0x0250, 0x0253, 0x025C, 0x025F};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        // Type 14 matters for 7313, where it selects mode 12. The stored form of R 6 is 6 / 2 - 1
        // = 2, which cannot be mistaken for the 0 of an undriven output.
        const auto s = FinalState(Generator(0, c.board, 14, Freqs{0, 150, 0, 0}).pairs);  // R = 6
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.at(outputs[k]), c.driven[k] ? 0x02 : 0x01) << k;
            EXPECT_EQ(Field(s, rRegisters[k], 3), c.driven[k] ? 2u : 0u) << k;
        }
    }
}

TEST(Si5346Generator, Mode12IsMode9WithItsDifferences) {
    struct Diff {
        unsigned short address, mode9, mode12;
    };
    // Addresses not listed here must match between the modes, entry for entry and in order. The
    // mode 9 values are checked too, so the table fails if either mode changes.
    const Diff diffs[] = {
        {0x0018, 0xEE, 0xDD}, {0x002C, 0x01, 0x02}, {0x002D, 0x01, 0x04}, {0x0030, 0x00, 0x3A},
        {0x0038, 0x00, 0x3A}, {0x003F, 0x11, 0x22}, {0x0040, 0x00, 0x01}, {0x0041, 0x0E, 0x00},
        {0x0042, 0x00, 0x0E}, {0x0047, 0x00, 0x32}, {0x004B, 0x00, 0x32}, {0x004E, 0x05, 0x50},
        {0x0050, 0x0F, 0x02}, {0x0052, 0x00, 0x03}, {0x0056, 0x00, 0x03}, {0x0059, 0x03, 0x04},
        {0x0061, 0x00, 0x01}, {0x0231, 0x11, 0x0B}, {0x0232, 0x11, 0x0B}, {0x042A, 0x00, 0x01},
        {0x052A, 0x01, 0x03}, {0x0949, 0x01, 0x02}, {0x094A, 0x01, 0x02}, {0x0B45, 0x01, 0x00},
        {0x0B47, 0x0E, 0x00}, {0x0B48, 0x0E, 0x0D}, {0x0B4A, 0x01, 0x00},
    };
    // 250 has a whole M and 150 a fractional one, so both settings of 0x0521 and 0x0B44 are met
    // while the differences between the modes stay the same.
    for (double out : {250.0, 150.0, 33.3}) {
        const Result m9 = Generator(0, 7317, -1, Freqs{0, out, 0, 0});
        const Result m12 = Generator(0, 7312, -1, Freqs{0, out, 0, 0});
        ASSERT_TRUE(m9.ok && m12.ok);
        Pairs expect = m9.pairs;
        for (const Diff& d : diffs) {
            int seen = 0;
            for (auto& e : expect)
                if (e.first == d.address) {
                    EXPECT_EQ(e.second, d.mode9) << std::hex << d.address;
                    e.second = d.mode12;
                    ++seen;
                }
            // Exactly one hit: 0 would mean that mode 9 does not write the address, 2 that it
            // writes it repeatedly and one difference stands for two entries.
            EXPECT_EQ(seen, 1) << std::hex << d.address;
        }
        // The two extra pairs go in front of the last four entries, 0x0514 and the three closing
        // writes, taking 478 entries to mode 12's 480.
        expect.insert(expect.end() - 4, {{0x0B57, 0x03}, {0x0B58, 0x01}});
        EXPECT_EQ(m12.pairs, expect) << out;
    }
}

TEST(Si5346Generator, Mode11Plan) {
    // Boards 7316 and 7313/268 fix input B at 156.25: P = 79 (f = 1.9778 MHz),
    // Pr = 79 / 1; output B 156.25 needs R 6 (937.5 MHz).
    for (auto bt : {std::pair<int, int>{7316, -1}, {7313, 268}}) {
        const Result r = Generator(0, bt.first, bt.second, Freqs{0, 100, 0, 156.25});
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.pairs.size(), 482u);
        EXPECT_EQ(r.pairs[2], Pair(0x0B4E, 0x1A));
        EXPECT_EQ(Pairs(r.pairs.end() - 5, r.pairs.end() - 3), (Pairs{{0x0414, 0x01}, {0x0514, 0x01}}));
        const auto s = FinalState(r.pairs);
        // 79 is the smallest whole number not below 156.25 / 2 = 78.125. Since input B equals
        // 156.25, the second divider comes out whole as well, 79 / 1, and 0x0232 holds 0x01; a
        // denominator of 8 further down gives 0x11.
        EXPECT_EQ(Field(s, 0x0208, 6), 79u);
        EXPECT_EQ(s.at(0x020E), 0x01);
        EXPECT_EQ(Field(s, 0x0212, 6), 79u);
        EXPECT_EQ(Field(s, 0x0218, 4), 1u);
        EXPECT_EQ(s.at(0x0232), 0x01);
        EXPECT_EQ(s.at(0x0112), 0x02);  // Ra 8
        EXPECT_EQ(s.at(0x0117), 0x02);
        EXPECT_EQ(s.at(0x0126), 0x02);
        EXPECT_EQ(s.at(0x012B), 0x01);
        EXPECT_EQ(Field(s, 0x0250, 3), 3u);
        EXPECT_EQ(Field(s, 0x0253, 3), 3u);
        EXPECT_EQ(Field(s, 0x025C, 3), 2u);
        EXPECT_EQ(Field(s, 0x025F, 3), 0u);
        EXPECT_EQ(Field(s, 0x0302, 6), 71u);  // N_A = 14200 / 800 = 71 / 4
        EXPECT_EQ(Field(s, 0x0308, 4), 4u);
        EXPECT_EQ(Field(s, 0x030D, 6), 1136u);  // N_B = 14200 / 937.5
        EXPECT_EQ(Field(s, 0x0313, 4), 75u);
        // 800 * 79 / 156.25 = 404.48 = 10112 / 25 is fractional and gets 0x31, while 937.5 * 79 /
        // 156.25 = 474 is whole and gets 0x2B.
        EXPECT_EQ(Field(s, 0x0415, 7), 10112u);  // M_A = 800 * 79 / 156.25
        EXPECT_EQ(Field(s, 0x041C, 4), 25u);
        EXPECT_EQ(s.at(0x0421), 0x31);
        EXPECT_EQ(Field(s, 0x0515, 7), 474u);  // M_B = 937.5 * 79 / 156.25
        EXPECT_EQ(Field(s, 0x051C, 4), 1u);
        EXPECT_EQ(s.at(0x0521), 0x2B);
        EXPECT_EQ(s.at(0x0B44), 0xCC);
    }

    // Requested directly on an unknown board the inputs are the caller's:
    // input B 50 gives P = 49 and Pr = 156.25 / (50 / 49) = 1225 / 8. (The
    // divider registers appended after the list overwrite P; read the list.)
    const Result r = Generator(11, 7000, -1, Freqs{0, 100, 50, 100});
    ASSERT_TRUE(r.ok);
    const auto s = FinalState(Pairs(r.pairs.begin(), r.pairs.begin() + 482));
    EXPECT_EQ(Field(s, 0x0208, 6), 49u);
    EXPECT_EQ(Field(s, 0x0212, 6), 1225u);
    EXPECT_EQ(Field(s, 0x0218, 4), 8u);
    EXPECT_EQ(s.at(0x0232), 0x11);
    EXPECT_EQ(r.f.inB, 50.0);
}

TEST(Si5346Generator, Mode11IsTheScopeMode10Block) {
    // Output A at 600 takes R 2 and output B at 100 takes R 8, so the compared block covers both
    // output settings, 0x06 and 0x02.
    const Freqs f{0, 600, 156.25, 100};
    const Result gen = Generator(11, 7305, -1, f);  // 7305 has no row in the generator table
    const Result scope = Scope(0, 7305, f);
    ASSERT_TRUE(gen.ok && scope.ok);
    ASSERT_EQ(scope.pairs.size(), 482u);
    EXPECT_EQ(Pairs(gen.pairs.begin(), gen.pairs.begin() + 482), scope.pairs);
}

// Final values of the registers that tell the modes apart (-1: computed, -2:
// absent), for both calculators (generator mode 11 is the scope's mode 10).
TEST(Si5346Generator, TellingRows) {
    // The values of a Row follow this order, so a register added here needs a column in every row
    // and a larger count in the loop.
    const unsigned short regs[11] = {0x0018, 0x002C, 0x003F, 0x0040, 0x0117, 0x0231,
                                     0x042A, 0x052A, 0x0538, 0x0B44, 0x0B4E};
    struct Row {
        int mode;
        int board;  // for the generator; 7000 requests the mode directly
        int values[11];
    };
    const int c = -1, absent = -2;
    // Modes 2 and 3 have equal rows because their lists are identical. Mode 10 has no row, as the
    // generator calculator builds no block for it.
    const Row rows[] = {
        {0, 7000, {0xAA, 0x05, 0x55, 0x04, 0x01, 0x03, 0x00, 0x05, 0x00, 0x3F, absent}},
        {1, 7000, {0xAA, 0x05, 0x55, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x1F, absent}},
        {2, 7000, {0x77, 0x08, 0x88, 0x03, 0x01, 0x03, 0x03, 0x07, 0x00, 0x1F, absent}},
        {3, 7000, {0x77, 0x08, 0x88, 0x03, 0x01, 0x03, 0x03, 0x07, 0x00, 0x1F, absent}},
        {4, 7000, {0xAA, 0x05, 0x55, 0x02, c, 0x03, 0x02, 0x02, 0x01, 0x1F, absent}},
        {5, 7000, {0xAA, 0x05, 0x55, 0x04, c, 0x03, 0x00, 0x05, 0x00, 0x3F, absent}},
        {6, 7000, {0xBB, 0x04, 0x44, 0x02, c, 0x03, 0x02, 0x05, 0x00, 0x1F, absent}},
        {7, 7000, {0xEE, 0x01, 0x11, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x2F, absent}},
        {8, 7000, {0x77, 0x08, 0x88, 0x03, 0x01, 0x03, 0x03, 0x01, 0x00, 0x2F, absent}},
        {9, 7317, {0xEE, 0x01, 0x11, 0x00, c, 0x11, 0x00, 0x01, 0x00, c, 0x1A}},
        {11, 7316, {0xCC, 0x03, 0x33, 0x00, c, 0x01, 0x00, 0x01, 0x21, 0xCC, 0x1A}},
        {12, 7312, {0xDD, 0x02, 0x22, 0x01, c, 0x0B, 0x01, 0x03, 0x00, c, 0x1A}},
    };
    for (const Row& row : rows) {
        for (bool generator : {true, false}) {
            // The scope calculator does accept mode 9, but builds a different block: 390 entries,
            // with 0x002C ending as 0x02 against 0x01 here.
            if (!generator && (row.mode == 9 || row.mode == 12)) continue;  // no scope twin
            SCOPED_TRACE(testing::Message() << (generator ? "generator" : "scope") << " mode " << row.mode);
            const Freqs f{10, 100, 156.25, 100};
            // The scope calculator reaches the block of mode 11 as its own mode 10, selected by
            // board 7305 with mode 0. That plan needs an input B above 5, which 156.25 satisfies.
            const Result r = generator ? Generator(row.mode, row.board, -1, f)
                                       : Scope(row.mode == 11 ? 0 : row.mode, row.mode == 11 ? 7305 : 7000, f);
            ASSERT_TRUE(r.ok);
            const auto s = FinalState(r.pairs);
            for (int k = 0; k < 11; ++k) {
                // A lookup with find leaves the map alone; operator[] would insert a zero and so
                // hide an absent register.
                const auto it = s.find(regs[k]);
                if (row.values[k] == absent) {
                    EXPECT_TRUE(it == s.end()) << std::hex << regs[k];
                } else {
                    ASSERT_TRUE(it != s.end()) << std::hex << regs[k];
                    if (row.values[k] != c) {
                        EXPECT_EQ(it->second, row.values[k]) << std::hex << regs[k];
                    }
                }
            }
        }
    }
}

TEST(Si5346Generator, Modes0To8AreTheScopeLists) {
    // With equal inputs the scope's modes 1 to 3 (which copy input B to input A)
    // plan the same dividers, so every list matches entry for entry.
    for (int mode = 0; mode <= 8; ++mode) {
        for (bool flag : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " flag " << flag);
            const Freqs f{25, 100, 25, 312.5};
            const Result gen = Generator(mode, 7000, -1, f, flag);
            const Result scope = Scope(mode, 7000, f, flag);
            ASSERT_TRUE(gen.ok && scope.ok);
            EXPECT_EQ(gen.pairs, scope.pairs);
            EXPECT_EQ(gen.f.outA, scope.f.outA);
            EXPECT_EQ(gen.f.outB, scope.f.outB);
        }
    }
    EXPECT_EQ(Generator(2, 7000).pairs, Generator(3, 7000).pairs);
    // Only modes 0, 1, 2, 3 and 7 read the flag.
    const int flagBlind[][2] = {{4, 7000}, {5, 7000}, {6, 7000}, {8, 7000}, {9, 7317}, {11, 7316}, {12, 7312}};
    for (auto& m : flagBlind) {
        const Freqs f{25, 100, 25, 312.5};
        const Result on = Generator(m[0], m[1], -1, f, true);
        ASSERT_TRUE(on.ok) << "mode " << m[0];
        EXPECT_EQ(on.pairs, Generator(m[0], m[1], -1, f, false).pairs) << "mode " << m[0];
    }
}

TEST(Si5346Generator, NoPlanGivesNoList) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int mode, board;
        Freqs f;
    };
    // 1000.001 sits just above the accepted top of 1000, and 5 is the excluded lower bound for
    // input B in mode 11. At 1e-6, R would have to be 800000000 to reach 800, while the largest
    // that 24 bits can store is 2 * 2^24 = 33554432.
    const Case cases[] = {
        {0, 7317, {0, 0, 0, 0}},       {0, 7317, {0, -1, 0, 0}},        {0, 7317, {0, 1000.001, 0, 0}},
        {0, 7317, {0, nan, 0, 0}},     {0, 7317, {0, inf, 0, 0}},       {0, 7312, {0, 2000, 0, 0}},
        {0, 7317, {0, 1e-6, 0, 0}},    // R beyond the 24-bit R registers
        {0, 7316, {0, 100, 0, 1001}},  // mode 11: output B out of range
        {0, 7316, {0, -5, 0, 100}},    {11, 7000, {0, 100, 5, 100}},     // input B of 5 MHz or less
        {11, 7000, {0, 100, nan, 100}}, {2, 7000, {10, 355, 10, 100}},  // no divider plan
        {0, 7000, {10, nan, 10, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " mode " << c.mode << " out A " << c.f.outA);
        const Result r = Generator(c.mode, c.board, -1, c.f);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.pairs.empty());
    }

    QXBERT::SI5346 calc;
    std::vector<unsigned short> a{1}, v{2};
    double x = 100;
    // Only input B is missing. The call has to notice this before it reads the pointer, and still
    // empty both vectors.
    EXPECT_FALSE(calc.CalculateOutput(&x, &x, nullptr, &x, a, v, SI5436_MODE_0, false, 7000, 0, SI_RESET_PLL_B));
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(v.empty());
}

TEST(Si5346Generator, SharedHelpers) {
    QXBERT::SI5346 gen;
    QXDSO::SI5346_API scope;
    // The cast matters: 1e-20 is a double literal, and where long double is wider, 1e-20L would be
    // a different number.
    EXPECT_EQ(QXBERT::SI5346::DEFTOLERANCE, static_cast<long double>(1e-20));
    const QXBERT::Fraction f = gen.dec2rat2(156.25L, 24, 32, QXBERT::SI5346::DEFTOLERANCE);
    EXPECT_EQ(f.numerator, 625);
    EXPECT_EQ(f.denominator, 4);
    double den = 0;
    // The numerator is returned and the denominator comes through the pointer. The fraction is the
    // decimal scaled by a power of ten and not reduced: 7205 / 100, not 1441 / 20.
    EXPECT_EQ(gen.dec2frac(72.05, &den), 7205.0);
    EXPECT_EQ(den, 100.0);

    // The decimal divider search is the scope calculator's.
    QXBERT::Decimal a(10.0), b(156.25), c(25.0), d(312.5);
    QXDSO::Decimal sa(10.0), sb(156.25), sc(25.0), sd(312.5);
    unsigned long long g[14] = {}, s[14] = {};
    unsigned long gn = 0, sn = 0;
    unsigned short gc[2] = {}, sc2[2] = {};
    // gn is an unsigned long among the unsigned long long results, so the array index runs from 0
    // to 8, makes room for it and goes on with 9 to 12.
    ASSERT_TRUE(gen.LoopAndGetDividers(&a, &b, &c, &d, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7],
                                       &g[8], &gn, &g[9], &g[10], &g[11], &g[12], &gc[0], &gc[1]));
    ASSERT_TRUE(scope.LoopAndGetDividers(&sa, &sb, &sc, &sd, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6],
                                         &s[7], &s[8], &sn, &s[9], &s[10], &s[11], &s[12], &sc2[0], &sc2[1]));
    for (int k = 0; k < 13; ++k) EXPECT_EQ(g[k], s[k]) << k;
    EXPECT_EQ(gn, sn);
    EXPECT_EQ(gc[0], sc2[0]);
    EXPECT_EQ(gc[1], sc2[1]);
    // The second and fourth arguments are passed by address and must end up equal in both
    // calculators too, whether or not the search rewrote them.
    EXPECT_EQ(b.ToDouble(), sb.ToDouble());
    EXPECT_EQ(d.ToDouble(), sd.ToDouble());
}

}  // namespace
