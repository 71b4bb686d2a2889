/*
 * Checks the register lists that QXDSO::SI5346_API builds from a mode, a board, a revision and two
 * input/output frequency pairs. Calc runs one calculation, PairsOf zips the object's parallel
 * address and value lists in write order, and FinalState reduces them to the last value written
 * per address. Tests about order or repeats look at the pairs, tests about the resulting chip
 * setting at the final state. The calculator takes the frequencies by pointer and may write them
 * back, so a Freqs used for several calls is filled anew before the next one.
 */
#include "clock/SI5346ModeBlocks.h"
#include "clock/SI5346_API.h"
#include "support/RegisterPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using Pair = testsupport::RegisterPair;
using Pairs = testsupport::RegisterPairs;
using testsupport::FinalState;

Pair P(unsigned short a, unsigned short v) { return Pair(a, v); }

Pairs PairsOf(const QXDSO::SI5346_API& c) { return testsupport::ZipRegisters(c.AddressList, c.ValueList); }

// Members stand in the order of CalculateOutput's pointer arguments, so Freqs{10, 123, 25, 156.25}
// means input A 10, output A 123, input B 25, output B 156.25.
struct Freqs {
    double finA = 10, foutA = 100, finB = 10, foutB = 100;
};

// With f null the frequencies live in a local and whatever the calculator writes back is dropped;
// pass f to check it. The int mode is cast, which lets a test request values such as -1 that
// select no mode block.
bool Calc(QXDSO::SI5346_API& c, int mode, int board, int revision = 0, bool variant = false, Freqs* f = nullptr) {
    Freqs local;
    Freqs& q = f ? *f : local;
    return c.CalculateOutput(&q.finA, &q.foutA, &q.finB, &q.foutB, static_cast<Si5436Mode>(mode), variant, board,
                             revision, SI_RESET_BOTH_PLLS);
}

TEST(Si5346Calculator, BoardTableAndWholeListLengths) {
    struct Case {
        int board, requested, revision, effective;
        std::size_t length;
    };
    // The length depends on the board as well as on the effective mode: mode 1 gives 379 entries
    // on 7318 but 394 on 7301, and mode 7 gives 379 on 7304 but 400 on 7323. The shortest list,
    // 74, is the two opening pairs plus 72 divider and closing registers, with no mode block
    // between them.
    const Case cases[] = {
        {7303, 0, 0, 5, 379},   {7303, 2, 0, 5, 379},   {7305, 0, 0, 10, 482},  {7305, 2, 0, 10, 482},
        {7318, 0, 0, 9, 390},   {7318, 12, 0, 9, 390},  {7318, 1, 0, 1, 379},   {7301, 0, 0, 4, 369},
        {7301, 1, 0, 1, 394},   {7301, 1, 11, 7, 400},  {7319, 1, 0, 1, 394},   {7323, 1, 0, 7, 400},
        {7304, 1, 14, 7, 379},  {7304, 2, 14, 8, 369},  {7304, 3, 14, 8, 369},  {7304, 0, 14, 0, 378},
        {7304, 1, 13, 1, 379},  {7324, 2, 0, 6, 385},   {7324, 1, 0, 1, 379},   {7306, 2, 0, 1, 379},
        {7000, 0, 0, 0, 378},   {7000, 2, 0, 2, 382},   {7000, 3, 0, 3, 382},   {7000, 9, 0, 9, 390},
        {7000, 10, 0, 10, 554}, {7000, 11, 0, 11, 74},  {7000, -1, 0, -1, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " mode " << c.requested);
        EXPECT_EQ(QXDSO::Si5346EffectiveMode(c.board, static_cast<Si5436Mode>(c.requested), c.revision),
                  c.effective);
        QXDSO::SI5346_API calc;
        Freqs f;
        ASSERT_TRUE(Calc(calc, c.requested, c.board, c.revision, false, &f));
        EXPECT_EQ(calc.AddressList.size(), c.length);
        testsupport::ExpectSi5346Framed(PairsOf(calc));
    }
}

TEST(Si5346Calculator, ModesFixTheirInputs) {
    QXDSO::SI5346_API calc;
    Freqs f;
    ASSERT_TRUE(Calc(calc, 0, 7301, 0, false, &f));  // mode 4
    EXPECT_EQ(f.finA, 20.0);
    EXPECT_EQ(f.finB, 20.0);
    EXPECT_EQ(f.foutA, 100.0);

    // Four distinct values make a swap or an overwrite visible: mode 7 plans from the B pair but
    // must hand back all four as passed.
    f = Freqs{10, 123, 25, 156.25};
    ASSERT_TRUE(Calc(calc, 1, 7323, 0, false, &f));  // mode 7: both PLLs from f_in B, f_out B
    EXPECT_EQ(f.finA, 10.0);
    EXPECT_EQ(f.foutA, 123.0);
    EXPECT_EQ(f.finB, 25.0);
    EXPECT_EQ(f.foutB, 156.25);

    f = Freqs{10, 100, 25, 300};
    ASSERT_TRUE(Calc(calc, 0, 7306, 0, false, &f));  // both PLLs planned for f_out A
    EXPECT_EQ(f.finA, 156.25);
    EXPECT_EQ(f.finB, 156.25);
    // Output A may carry rounding from the plan, so it is compared within a few units in the last
    // place; output B is not planned and must still be exactly 300.
    EXPECT_DOUBLE_EQ(f.foutA, 100.0);
    EXPECT_EQ(f.foutB, 300.0);

    f = Freqs{10, 100, 25, 100};
    ASSERT_TRUE(Calc(calc, 0, 7303, 0, false, &f));  // mode 5
    EXPECT_EQ(f.finA, 156.25);
    EXPECT_EQ(f.finB, 156.25);
}

TEST(Si5346Calculator, ListHoldsOnlyTheLastCalculation) {
    QXDSO::SI5346_API calc;
    ASSERT_TRUE(Calc(calc, 0, 7000));
    // Both runs use one object: appending instead of replacing would give 378 + 74 = 452 entries.
    ASSERT_TRUE(Calc(calc, 11, 7000));
    EXPECT_EQ(calc.AddressList.size(), 74u);
    EXPECT_EQ(calc.ValueList.size(), 74u);
}

TEST(Si5346Calculator, FailedPlansLeaveNoList) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int mode, board;
        Freqs f;
    };
    const Case cases[] = {
        {2, 7000, {10, 355, 10, 100}},  // PLL A has no candidate
        {2, 7000, {10, 100, 10, 355}},  // PLL B has none
        {2, 7000, {1, 100, 1, 100}},
        {2, 7000, {nan, 100, nan, 100}},
        {0, 7305, {10, 100, 5, 100}},    // mode 10 needs f_in B above 5
        {0, 7305, {10, 0, 160, 100}},    // and outputs above 0
        {0, 7305, {10, 100, 160, 1001}},  // up to 1000
        {0, 7305, {10, nan, 160, 100}},
    };
    for (const Case& c : cases) {
        QXDSO::SI5346_API calc;
        Freqs f = c.f;
        EXPECT_FALSE(Calc(calc, c.mode, c.board, 0, false, &f));
        EXPECT_TRUE(calc.AddressList.empty());
        EXPECT_TRUE(calc.ValueList.empty());
        // NaN compares unequal even to itself, so an output passed as NaN is left out; finite
        // outputs must survive a failed plan unchanged.
        if (std::isfinite(c.f.foutA)) {
            EXPECT_EQ(f.foutA, c.f.foutA);
        }
        if (std::isfinite(c.f.foutB)) {
            EXPECT_EQ(f.foutB, c.f.foutB);
        }
    }
}

TEST(Si5346Calculator, MissingFrequencyPointersGiveNoList) {
    QXDSO::SI5346_API calc;
    ASSERT_TRUE(Calc(calc, 0, 7000));
    double f = 10;
    // One null pointer is enough to fail the call, and the 378 entries of the successful run
    // before it have to be gone afterwards.
    EXPECT_FALSE(calc.CalculateOutput(&f, nullptr, &f, &f, static_cast<Si5436Mode>(0), false, 7000, 0,
                                      SI_RESET_BOTH_PLLS));
    EXPECT_TRUE(calc.AddressList.empty());
    EXPECT_TRUE(calc.ValueList.empty());
}

TEST(Si5346Calculator, Mode10PlanOf7305) {
    QXDSO::SI5346_API calc;
    Freqs f{10, 100, 160, 100};
    ASSERT_TRUE(Calc(calc, 0, 7305, 0, false, &f));
    const Pairs p = PairsOf(calc);
    ASSERT_EQ(p.size(), 482u);
    EXPECT_EQ(p[2], P(0x0B4E, 0x1A));
    const Pairs tail(p.end() - 5, p.end());
    const Pairs wantTail = {{0x0414, 0x01}, {0x0514, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02}};
    EXPECT_EQ(tail, wantTail);
    auto s = FinalState(p);
    // P0 and P1 meet at 2 MHz: 160 / 80 = 2 and 156.25 / (625 / 8) = 2. With R 8 the output side
    // runs at 100 * 8 = 800, which gives N = 14200 / 800 = 71 / 4 and M = 800 / 2 = 400.
    EXPECT_EQ(s[0x0208], 80);  // P0
    EXPECT_EQ(s[0x0209], 0);
    EXPECT_EQ(s[0x020E], 0x01);
    EXPECT_EQ(s[0x0212], 625 & 0xFF);  // P1 = 625 / 8
    EXPECT_EQ(s[0x0213], 625 >> 8);
    EXPECT_EQ(s[0x0218], 8);
    EXPECT_EQ(s[0x0232], 0x11);
    // The R registers hold R / 2 - 1, so R 8 is stored as 3.
    EXPECT_EQ(s[0x0250], 3);  // R = 8
    EXPECT_EQ(s[0x0253], 3);
    EXPECT_EQ(s[0x025C], 3);
    EXPECT_EQ(s[0x0112], 0x02);
    EXPECT_EQ(s[0x0302], 71);  // N = 71 / 4
    EXPECT_EQ(s[0x0308], 4);
    EXPECT_EQ(s[0x030D], 71);
    EXPECT_EQ(s[0x0313], 4);
    EXPECT_EQ(s[0x0415], 400 & 0xFF);  // M = 400 / 1
    EXPECT_EQ(s[0x0416], 400 >> 8);
    EXPECT_EQ(s[0x041C], 1);
    EXPECT_EQ(s[0x0421], 0x2B);
    EXPECT_EQ(s[0x0521], 0x2B);
    const unsigned short id[] = {0x51, 0x58, 0x37, 0x33, 0x30, 0x35, 0x00, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s[0x026B + i], id[i]);
    // The plan writes none of the four frequencies.
    EXPECT_EQ(f.finA, 10.0);
    EXPECT_EQ(f.finB, 160.0);
    EXPECT_EQ(f.foutA, 100.0);

    // R_A 2 (600 MHz) and R_B 8 (100 MHz); a small input walks P0 down to 9.
    f = Freqs{10, 600, 10, 100};
    ASSERT_TRUE(Calc(calc, 0, 7305, 0, false, &f));
    s = FinalState(PairsOf(calc));
    EXPECT_EQ(s[0x0208], 9);
    // R 2 is stored as 2 / 2 - 1 = 0, and the output's configuration register changes from 0x02 to
    // 0x06 with it.
    EXPECT_EQ(s[0x0112], 0x06);
    EXPECT_EQ(s[0x0117], 0x02);
    EXPECT_EQ(s[0x0126], 0x02);
    EXPECT_EQ(s[0x0250], 0x00);
    EXPECT_EQ(s[0x0253], 0x00);
    EXPECT_EQ(s[0x025C], 0x03);

    f = Freqs{10, 500, 1000, 100};  // R_A 4 (V 2000 inside the window); P0 the smallest >= C / 2
    ASSERT_TRUE(Calc(calc, 0, 7305, 0, false, &f));
    s = FinalState(PairsOf(calc));
    EXPECT_EQ(s[0x0250], 1);
    EXPECT_EQ(s[0x0208], 500 & 0xFF);
    EXPECT_EQ(s[0x0209], 500 >> 8);

    f = Freqs{10, 2.5e-5, 1e9, 1000};  // extreme but valid inputs end at once
    ASSERT_TRUE(Calc(calc, 0, 7305, 0, false, &f));
    s = FinalState(PairsOf(calc));
    const unsigned long rreg = s[0x0250] | (s[0x0251] << 8) | (s[0x0252] << 16);
    // 2.5e-5 * 32000000 = 800, and the stored 15999999 still lies below 2^24 = 16777216. At 1e-6,
    // tried next, reaching 800 takes R 800000000, far past that limit.
    EXPECT_EQ(rreg, 32000000ul / 2 - 1);  // R 32000000: V exactly 800

    // An output whose R would not fit the 24-bit R registers has no plan.
    f = Freqs{10, 1e-6, 160, 100};
    EXPECT_FALSE(Calc(calc, 0, 7305, 0, false, &f));
    EXPECT_TRUE(calc.AddressList.empty());
}

TEST(Si5346Calculator, ModeBlockComposition) {
    EXPECT_EQ(QXDSO::Si5346Blocks::SkeletonAddresses().size(), 317u);

    // Mode 0 closing block with and without the variant flag.
    QXDSO::SI5346_API calc;
    ASSERT_TRUE(Calc(calc, 0, 7000, 0, false));
    Pairs p = PairsOf(calc);
    // Block = pairs 2 .. 305; its last five: R1 (3 bytes), 0x052A, 0x0538.
    const unsigned short rreg = 3;  // R 8 for 100 MHz from 50 MHz
    // The 378-entry list splits into 2 opening pairs, a block of 304 and 72 divider and closing
    // registers, so indices 301 to 305 are the block's last five.
    Pairs end(p.begin() + 301, p.begin() + 306);
    Pairs want = {{0x0253, rreg}, {0x0254, 0}, {0x0255, 0}, {0x052A, 0x05}, {0x0538, 0x00}};
    EXPECT_EQ(end, want);
    ASSERT_TRUE(Calc(calc, 0, 7000, 0, true));
    p = PairsOf(calc);
    end.assign(p.begin() + 301, p.begin() + 306);
    // The flag doubles R: 2 * 3 + 1 = 7 is the stored form of R 16, since 16 / 2 - 1 = 7.
    want = {{0x0253, 2 * rreg + 1}, {0x0254, 0}, {0x0255, 0}, {0x052A, 0x01}, {0x0538, 0x01}};
    EXPECT_EQ(end, want);
    EXPECT_EQ(FinalState(p)[0x0212], 25) << "P1 takes P_A with the flag";

    // Mode 9 writes the same block whatever the dividers hold.
    Freqs a{10, 100, 10, 100}, b{10, 156.25, 10, 300};
    QXDSO::SI5346_API c1, c2;
    ASSERT_TRUE(Calc(c1, 0, 7318, 0, false, &a));
    ASSERT_TRUE(Calc(c2, 0, 7318, 0, false, &b));
    const Pairs p1 = PairsOf(c1), p2 = PairsOf(c2);
    // Of the 390 entries the last 72 hold the dividers, so the first 318 must match; the
    // inequality after it shows that the two plans really differ.
    EXPECT_EQ(Pairs(p1.begin(), p1.begin() + 318), Pairs(p2.begin(), p2.begin() + 318));
    EXPECT_NE(p1, p2);

    // Modes 2 and 3 give identical lists.
    QXDSO::SI5346_API m2, m3;
    ASSERT_TRUE(Calc(m2, 2, 7000));
    ASSERT_TRUE(Calc(m3, 3, 7000));
    EXPECT_EQ(PairsOf(m2), PairsOf(m3));

    // Mode 5 writes 0x0117 twice, both times cfg_A; mode 6 likewise.
    for (int board : {7303, 7324}) {
        QXDSO::SI5346_API m;
        ASSERT_TRUE(Calc(m, 2, board));
        int count = 0;
        for (auto& e : PairsOf(m))
            if (e.first == 0x0117) {
                ++count;
                EXPECT_EQ(e.second, 0x02);
            }
        EXPECT_EQ(count, 2) << board;
    }

    // Mode 7 on 7323: the override rewrites 0x0408 and 0x0409 at the end.
    QXDSO::SI5346_API m7;
    ASSERT_TRUE(Calc(m7, 1, 7323));
    p = PairsOf(m7);
    std::vector<unsigned short> v0409;
    int n0408 = 0;
    for (auto& e : p) {
        if (e.first == 0x0408) ++n0408;
        if (e.first == 0x0409) v0409.push_back(e.second);
    }
    EXPECT_EQ(n0408, 2);
    EXPECT_EQ(v0409, (std::vector<unsigned short>{0x1F, 0x24}));

    // Input and output facts of the final chip state per mode.
    struct Facts {
        int mode, board, revision;
        unsigned short in2C, o112, o117, o126, o12B, p0Den, p3Den, r119;
    };
    const Facts facts[] = {
        {2, 7000, 0, 0x08, 0x02, 0x01, 0x02, 0x02, 0x00, 0x01, 0x6B},
        {8, 7000, 0, 0x08, 0x02, 0x01, 0x01, 0x01, 0x00, 0x01, 0x6B},
        {9, 7000, 0, 0x02, 0x02, 0x01, 0x02, 0x01, 0x00, 0x00, 0x3B},
    };
    for (const Facts& fct : facts) {
        QXDSO::SI5346_API m;
        ASSERT_TRUE(Calc(m, fct.mode, fct.board, fct.revision));
        auto s = FinalState(PairsOf(m));
        EXPECT_EQ(s[0x002C], fct.in2C) << fct.mode;
        EXPECT_EQ(s[0x0112], fct.o112) << fct.mode;
        EXPECT_EQ(s[0x0117], fct.o117) << fct.mode;
        EXPECT_EQ(s[0x0126], fct.o126) << fct.mode;
        EXPECT_EQ(s[0x012B], fct.o12B) << fct.mode;
        EXPECT_EQ(s[0x020E], fct.p0Den) << fct.mode;
        EXPECT_EQ(s[0x022C], fct.p3Den) << fct.mode;
        EXPECT_EQ(s[0x0119], fct.r119) << fct.mode;
        EXPECT_EQ(s[0x012D], fct.r119) << fct.mode;
    }
}

TEST(Si5346Calculator, DividerRegistersAndPostamble) {
    QXDSO::SI5346_API calc;
    std::vector<unsigned short> a{0x1234}, v{0x56};
    const unsigned long long allLow = (1ull << 48) - 1;
    // Distinct arguments show which register field they reach: the third, 0x12345, lands raw at
    // 0x0250 as 0x45, 0x23, 0x01, so the caller has to encode R / 2 - 1 beforehand.
    calc.addRemainingRegisters(a, v, 0x0102030405ull, 0x0A0B0C0D0E0Full, 0x12345, 99, 0x23456, 0x34567, 0x11, allLow,
                               0x22, 0x1234, 0x33, 1ull << 44, 0x44, 0x55, 7, 8, SI_RESET_PLL_A,
                               SI5436_MODE_1);
    ASSERT_EQ(a.size(), 73u);
    ASSERT_EQ(v.size(), 73u);
    EXPECT_EQ(a[0], 0x1234);  // pairs already there stay in front
    Pairs p;
    for (std::size_t i = 1; i < a.size(); ++i) p.emplace_back(a[i], v[i]);
    auto s = FinalState(p);
    EXPECT_EQ(p[0], P(0x0208, 0x05));
    EXPECT_EQ(s[0x020C], 0x01);
    EXPECT_EQ(s[0x020D], 0x00);
    EXPECT_EQ(s[0x021C], 0x0F);
    EXPECT_EQ(s[0x0221], 0x0A);
    EXPECT_EQ(s[0x0250], 0x45);
    EXPECT_EQ(s[0x0251], 0x23);
    EXPECT_EQ(s[0x0252], 0x01);
    EXPECT_EQ(s[0x025C], 0x56);
    EXPECT_EQ(s[0x025F], 0x67);
    // The N numerator keeps 44 bits: of 48 set bits, five full bytes and the low four of the sixth
    // come through, and 1 << 44 is cut to zero.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s[0x0302 + k], 0xFF);
    EXPECT_EQ(s[0x0307], 0x0F);
    EXPECT_EQ(s[0x0308], 0x34);
    EXPECT_EQ(s[0x0309], 0x12);
    EXPECT_EQ(s[0x030A], 0x00);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s[0x030D + k], 0x00);  // exactly 2^44
    EXPECT_EQ(s[0x0415], 0x11);
    EXPECT_EQ(s[0x041C], 0x22);
    EXPECT_EQ(s[0x0515], 0x33);
    EXPECT_EQ(s[0x051C], 0x44);
    const Pairs last(p.end() - 9, p.end());
    const Pairs want = {{0x0338, 0x01}, {0x0414, 0x01}, {0x0514, 0x01}, {0x0230, 0x0F}, {0x0420, 0x01},
                        {0x0520, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02}};
    EXPECT_EQ(last, want);

    // Arguments 4, 15, 16 and the PLL reset choice change nothing; modes 2 and 3
    // leave out the P numerators.
    std::vector<unsigned short> a2, v2, a3, v3;
    calc.addRemainingRegisters(a2, v2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, SI_RESET_PLL_A,
                               SI5436_MODE_2);
    calc.addRemainingRegisters(a3, v3, 1, 2, 3, 999, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 6, SI_RESET_BOTH_PLLS,
                               SI5436_MODE_3);
    // 72 entries less two six-byte numerators leave 60, which is why the list opens at 0x0250
    // rather than 0x0208.
    EXPECT_EQ(a2.size(), 60u);
    EXPECT_EQ(a2[0], 0x0250);
    EXPECT_EQ(a2, a3);
    EXPECT_EQ(v2, v3);
}

}  // namespace
