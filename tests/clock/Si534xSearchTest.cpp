#include "clock/SI5346_API.h"
#include "clock/SI5347Class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QXDSO::Decimal;

struct Dividers {
    unsigned long long p = 0, rreg = 0, mNum = 0, nNum = 0, mDen = 0;
    unsigned long nDen = 0;
    unsigned short cfg = 0;
    double fout = 0;
};

// Runs the Si5346 search with PLL A and PLL B on the same frequencies and
// checks that both PLLs agree, then returns PLL A's dividers.
bool Si5346Search(double fin, double fout, Dividers& out) {
    QXDSO::SI5346_API calc;
    Decimal inA(fin), outA(fout), inB(fin), outB(fout);
    unsigned long long pB, rA2, rB, rB2, mNumB, nNumB, mDenB, nDenB;
    unsigned short cfgB;
    const bool ok = calc.LoopAndGetDividers(&inA, &outA, &inB, &outB, &out.p, &pB, &out.rreg, &rA2, &rB, &rB2,
                                            &out.mNum, &out.nNum, &out.mDen, &out.nDen, &mNumB, &nNumB, &mDenB,
                                            &nDenB, &out.cfg, &cfgB);
    out.fout = outA.ToDouble();
    if (ok) {
        EXPECT_EQ(pB, out.p);
        EXPECT_EQ(rA2, out.rreg);
        EXPECT_EQ(rB, out.rreg);
        EXPECT_EQ(rB2, out.rreg);
        EXPECT_EQ(mNumB, out.mNum);
        EXPECT_EQ(nNumB, out.nNum);
        EXPECT_EQ(mDenB, out.mDen);
        EXPECT_EQ(nDenB, out.nDen);
        EXPECT_EQ(cfgB, out.cfg);
        EXPECT_EQ(outB.ToDouble(), out.fout);
        EXPECT_EQ(inA.ToDouble(), fin) << "the input stays unchanged";
    }
    return ok;
}

bool Si5347Search(double fin, double fout, Dividers& out) {
    QXDSO::SI5347Class calc;
    Decimal in(fin), o(fout);
    const bool ok = calc.LoopAndGetDividers(&in, &o, &out.p, &out.rreg, &out.mNum, &out.nNum, &out.mDen, &out.nDen,
                                            &out.cfg);
    out.fout = o.ToDouble();
    return ok;
}

struct SearchCase {
    double fin, fout;
    unsigned long long p, rreg, mNum, mDen;
    unsigned short cfg;
};

const unsigned long long kNDen = 2684354560ull;

TEST(Si534xSearch, EdgeCasesGiveTheSameDividersOnBothChips) {
    const SearchCase cases[] = {
        {10, 100, 5, 3, 400ull << 31, 1ull << 31, 2},
        {10, 156.25, 5, 2, 46875ull << 25, 100ull << 25, 2},
        {25, 156.25, 13, 2, 4875ull << 28, 10ull << 28, 2},
        {10, 644.53125, 5, 0, 64453125ull << 15, 100000ull << 15, 6},
        {10, 170.72, 6, 2, 614592ull << 22, 1000ull << 22, 2},  // P 5 fails the 10^12 test
        {10, 700, 5, 0, 700ull << 31, 1ull << 31, 6},
        {10, 514.49994, 6, 0, 617399928ull << 12, 1000000ull << 12, 2},
    };
    for (const SearchCase& c : cases) {
        for (int chip = 0; chip < 2; ++chip) {
            Dividers d;
            const bool ok = chip == 0 ? Si5346Search(c.fin, c.fout, d) : Si5347Search(c.fin, c.fout, d);
            SCOPED_TRACE(testing::Message() << (chip == 0 ? "Si5346 " : "Si5347 ") << c.fin << " -> " << c.fout);
            ASSERT_TRUE(ok);
            EXPECT_EQ(d.p, c.p);
            EXPECT_EQ(d.rreg, c.rreg);
            EXPECT_EQ(d.mNum, c.mNum);
            EXPECT_EQ(d.mDen, c.mDen);
            EXPECT_EQ(d.nDen, kNDen);
            EXPECT_EQ(d.cfg, c.cfg);
            const double r = 2.0 * (c.rreg + 1);
            EXPECT_EQ(d.nNum, static_cast<unsigned long long>(14200 / (r * c.fout) * kNDen));
            EXPECT_NEAR(d.fout, c.fout, 1e-9);
        }
    }
    Dividers d;
    ASSERT_TRUE(Si5346Search(10, 100, d));
    EXPECT_EQ(d.nNum, 47647293440ull);  // 17.75 * 2684354560
    EXPECT_EQ(d.fout, 100.0);
}

TEST(Si534xSearch, NoCandidateIsReportedAsAFailure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        {10, 355},   // Fn 710 and 1420 both outside the open window
        {1, 100},    // no P gives a phase-detector frequency above 1
        {0.5, 100},  {10, 710}, {10, 0}, {10, -5}, {nan, 100}, {10, nan}, {inf, 100}, {10, inf},
    };
    for (auto c : cases) {
        Dividers a, b;
        a.fout = b.fout = -1;
        EXPECT_FALSE(Si5346Search(c.first, c.second, a)) << c.first << " " << c.second;
        EXPECT_FALSE(Si5347Search(c.first, c.second, b)) << c.first << " " << c.second;
        if (std::isfinite(c.second)) {
            EXPECT_EQ(a.fout, c.second) << "the wanted output stays";
            EXPECT_EQ(b.fout, c.second);
        }
    }
}

TEST(Si534xSearch, TinyAndHugeFrequenciesEnd) {
    Dividers d;
    ASSERT_TRUE(Si5347Search(10, 0.001, d));  // R near 710000 is found without stepping there
    EXPECT_GT(d.rreg, 354000u);
    EXPECT_NEAR(d.fout, 0.001, 1e-12);
    EXPECT_FALSE(Si5347Search(10, 1e-300, d));
    (void)Si5347Search(1e300, 100, d);  // ends (bounded search) whatever it finds

    // The R register value has 24 bits: an output that needs a larger R has no
    // register form on either chip, and its wanted value stays.
    for (int chip = 0; chip < 2; ++chip) {
        SCOPED_TRACE(chip == 0 ? "Si5346" : "Si5347");
        Dividers tiny;
        EXPECT_FALSE(chip == 0 ? Si5346Search(10, 1e-6, tiny) : Si5347Search(10, 1e-6, tiny));
        EXPECT_EQ(tiny.fout, 1e-6);
        Dividers small;
        ASSERT_TRUE(chip == 0 ? Si5346Search(10, 2.5e-5, small) : Si5347Search(10, 2.5e-5, small));
        // The double nearest 2.5e-5 lies just above it, so R 28400000 already
        // puts Fn above 710.
        EXPECT_EQ(small.rreg, 28400000u / 2 - 1);
        EXPECT_NEAR(small.fout, 2.5e-5, 1e-15);
    }
}

TEST(Si534xSearch, SharedObjectsAreReadBeforeTheyAreWritten) {
    QXDSO::SI5346_API calc;
    Decimal in(10);
    Decimal out(156.25);
    unsigned long long v[14];
    unsigned long nDenA;
    unsigned short cfgA, cfgB;
    // One input object for both PLLs, one output object for both.
    ASSERT_TRUE(calc.LoopAndGetDividers(&in, &out, &in, &out, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                        &v[7], &v[8], &nDenA, &v[9], &v[10], &v[11], &v[12], &cfgA, &cfgB));
    EXPECT_EQ(in.ToDouble(), 10.0);
    EXPECT_EQ(v[0], 5u);
    EXPECT_EQ(v[1], 5u);
    EXPECT_EQ(out.ToDouble(), 156.25);
}

TEST(Si534xSearch, Si5347FractionText) {
    QXDSO::SI5347Class calc;
    EXPECT_EQ(calc.dec2frac(Decimal(468.75)), 46875);
    EXPECT_EQ(calc.dec2frac(Decimal(0.5)), 5);
    EXPECT_EQ(calc.dec2frac(Decimal(614.592)), 614592);
    EXPECT_EQ(calc.dec2frac(Decimal(400)), 400);
    // No fraction left in 12 significant digits: the quotient is still a power of ten.
    const double m = 1234.0000000001;
    const double a = calc.dec2frac(Decimal(m));
    const double q = a / m;
    EXPECT_NEAR(q, std::pow(10.0, std::round(std::log10(q))), 1e-6 * q);
}

}  // namespace
