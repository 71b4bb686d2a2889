/*
 * Checks a decimal floating-point type of 34 digits: its conversions from and to binary numbers,
 * text and a record of 32-bit words, its arithmetic and comparisons, and the infinities, NaNs and
 * flag bits of special cases. The type exists in two namespaces, QXDSO and QXBERT, and the
 * division test makes sure that work in the first does not touch the flag word of the second.
 * Rounding modes, flags and locales are global state, so the tests clear or restore what they
 * change.
 */
#include "clock/decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

using QXDSO::Decimal;

TEST(Decimal, DoubleConversionKeepsTheBinaryValue) {
    // The nearest double to 0.1 is slightly larger than 0.1, and the conversion keeps that excess
    // to 34 digits. Code that needs the decimal value 0.1 itself must build it from text.
    EXPECT_TRUE(Decimal(0.1) == Decimal(std::string("0.1000000000000000055511151231257827")));
    EXPECT_FALSE(Decimal(0.1) == Decimal(std::string("0.1")));
    EXPECT_EQ(Decimal(0.1).ToString(), "+.1000000000000000055511151231257827");
    EXPECT_TRUE(Decimal(156.25) == Decimal(std::string("156.25")));
    EXPECT_EQ(Decimal(156.25).ToDouble(), 156.25);
    EXPECT_EQ(Decimal(0.1f).ToFloat(), 0.1f);
}

TEST(Decimal, ArithmeticRoundsTo34Digits) {
    // The text has a leading sign and no zero before the point; 34 threes fill the coefficient.
    EXPECT_EQ((Decimal(1) / Decimal(3)).ToString(), "+.3333333333333333333333333333333333");
    EXPECT_TRUE(Decimal(7) / Decimal(2) == Decimal(std::string("3.5")));
    EXPECT_TRUE(Decimal(std::string("1.5")) + Decimal(2) == Decimal(std::string("3.5")));
    EXPECT_TRUE(Decimal(2) - Decimal(5) == Decimal(-3));
    EXPECT_TRUE(Decimal(156.25) * Decimal(8) == Decimal(1250));
    // IEEE remainder: quotient rounded to nearest, ties to even.
    EXPECT_TRUE(Decimal(7) % Decimal(2) == Decimal(-1));
    // 5 / 2 = 2.5 goes to the even quotient 2 and leaves 5 - 4 = 1, while 7 / 2 = 3.5 above goes
    // to 4 and leaves 7 - 8 = -1.
    EXPECT_TRUE(Decimal(5) % Decimal(2) == Decimal(1));

    // Runs through 15, 12 and 24 to end at 3.
    Decimal x(10);
    x += Decimal(5);
    x -= Decimal(3);
    x *= Decimal(2);
    x /= Decimal(8);
    EXPECT_TRUE(x == Decimal(3));

    Decimal one(1);
    Decimal old = one++;
    EXPECT_TRUE(old == Decimal(1));
    EXPECT_TRUE(one == Decimal(2));
    Decimal before = one--;
    EXPECT_TRUE(before == Decimal(2));
    EXPECT_TRUE(one == Decimal(1));
    EXPECT_TRUE(++one == Decimal(2));
    EXPECT_TRUE(--one == Decimal(1));
    // This value needs 64 bits and would be changed by a detour through double, which has 53. The
    // integer constructors must therefore convert directly.
    EXPECT_TRUE(Decimal(18446744073709551615ull) == Decimal(std::string("18446744073709551615")));
    EXPECT_TRUE(Decimal(-9223372036854775807LL) == Decimal(std::string("-9223372036854775807")));
    EXPECT_TRUE(Decimal(4294967295u) == Decimal(std::string("4294967295")));
}

TEST(Decimal, DivisionByZeroGivesInfinityOrNaNAndRaisesFlags) {
    // The generator-side copy exports its flag word; the scope-side one has its own.
    QXBERT::flagBits_ = 0;
    QXBERT::Decimal inf = QXBERT::Decimal(1) / QXBERT::Decimal(0);
    EXPECT_TRUE(std::isinf(inf.ToDouble()) && inf.ToDouble() > 0);
    EXPECT_EQ(QXBERT::flagBits_ & 0x04, 0x04);
    // The word is cleared again so that the bit found below stems from 0 / 0 and not from the
    // division before it. Bit 0x04 stands for 1 / 0 and bit 0x01 for 0 / 0.
    QXBERT::flagBits_ = 0;
    QXBERT::Decimal nan = QXBERT::Decimal(0) / QXBERT::Decimal(0);
    EXPECT_TRUE(std::isnan(nan.ToDouble()));
    EXPECT_EQ(QXBERT::flagBits_ & 0x01, 0x01);

    QXBERT::flagBits_ = 0;
    Decimal scopeInf = Decimal(1) / Decimal(0);
    EXPECT_TRUE(std::isinf(scopeInf.ToDouble()));
    EXPECT_EQ(QXBERT::flagBits_, 0) << "the two namespaces share a flag word";
}

TEST(Decimal, ComparisonsHaveTheirOrdinaryMeaning) {
    struct Case {
        Decimal a, b;
        bool eq, ne, lt, le, gt, ge;
    };
    // NaN is unordered: against 1 it gives false for all comparisons but !=. For that reason >=
    // cannot be built as the negation of <.
    const Decimal nan = Decimal(0) / Decimal(0);
    const Case cases[] = {
        {Decimal(5), Decimal(5), true, false, false, true, false, true},
        {Decimal(2), Decimal(3), false, true, true, true, false, false},
        {Decimal(3), Decimal(2), false, true, false, false, true, true},
        {Decimal(std::string("1.50")), Decimal(std::string("1.5")), true, false, false, true, false, true},
        {nan, Decimal(1), false, true, false, false, false, false},
        {Decimal(1), nan, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, c.ne);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a <= c.b, c.le);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a >= c.b, c.ge);
    }
}

TEST(Decimal, IntegerConversionsRoundTowardTheChosenSide) {
    // True rounds down and false rounds up, also for negative values: -2.5 gives -3 or -2, not a
    // cut toward zero.
    EXPECT_EQ(Decimal(-2.5).ToInt32(true), -3);
    EXPECT_EQ(Decimal(-2.5).ToInt32(false), -2);
    EXPECT_EQ(Decimal(7.9).ToInt64(true), 7);
    EXPECT_EQ(Decimal(7.9).ToInt64(false), 8);
    EXPECT_EQ(Decimal(7.9).ToUInt32(true), 7u);
    EXPECT_EQ(Decimal(std::string("18446744073709551615")).ToUInt64(true), 18446744073709551615ull);
}

TEST(Decimal, ToStringPlacesThePoint) {
    // Text that is not a number becomes a NaN instead of raising an error, and a positive exponent
    // is written out as zeros.
    const std::pair<Decimal, const char*> cases[] = {
        {Decimal(std::string("12.5")), "+12.5"},
        {Decimal(-5), "-5"},
        {Decimal(std::string("0.5")), "+.5"},
        {Decimal(std::string("-1234")), "-1234"},
        {Decimal(std::string("0.005")), "+.005"},
        {Decimal(std::string("1E+3")), "+1000"},
        {Decimal(std::string("no number")), "+NaN"},
    };
    for (auto c : cases) EXPECT_EQ(c.first.ToString(), c.second);

    Decimal value(std::string("12.5"));
    std::ostringstream os;
    // The width applies to the next insertion only, so the sign, digits and point must go out as
    // one string. "+12.5" has five characters and gets three stars.
    os << std::setw(8) << std::setfill('*');
    QXDSO::operator<<(os, value);
    EXPECT_EQ(os.str(), "***+12.5");
}

TEST(Decimal, RecordConversionRoundTrips) {
    Decimal value(std::string("-1.5"));
    // The record holds a 96-bit integer, a scale and a sign: -1.5 is 15 with scale 1. In the flag
    // word the sign is bit 31 and the scale starts at bit 16, which gives 0x80010000.
    QXDSO::CSDecimal bits = value.ToBits();
    EXPECT_EQ(bits.lo(), 15u);
    EXPECT_EQ(bits.mid(), 0u);
    EXPECT_EQ(bits.hi(), 0u);
    EXPECT_EQ(bits.sign(), -1);
    EXPECT_EQ(bits.scale(), 1u);
    EXPECT_EQ(bits.flags(), 0x80010000u);
    Decimal back(bits);
    EXPECT_TRUE(back == Decimal(-1.5));
    EXPECT_EQ(back.ToString(), "-1.5");

    // A 96-bit coefficient spread over the three words.
    QXDSO::CSDecimal wide;
    wide.setcoeff(0x89ABCDEFu, 0x01234567u, 0x00FEDCBAu);
    wide.setscale(4);
    Decimal w(wide);
    unsigned int lo, mid, hi;
    int exponent, sign;
    w.UnPack(lo, mid, hi, exponent, sign);
    EXPECT_EQ(lo, 0x89ABCDEFu);
    EXPECT_EQ(mid, 0x01234567u);
    EXPECT_EQ(hi, 0x00FEDCBAu);
    // The exponent is the negated scale, so scale 4 means the coefficient times 10^-4.
    EXPECT_EQ(exponent, -4);
    EXPECT_EQ(sign, 1);

    // setsign and setscale leave the other flag bits alone.
    QXDSO::CSDecimal r;
    // Eight bits of the argument are stored, 0xF5, but scale() reads back only the lower five of
    // them: 0xF5 & 0x1F = 0x15.
    r.setscale(0x1F5);
    r.setsign(-1);
    EXPECT_EQ(r.flags(), 0x80F50000u);
    EXPECT_EQ(r.scale(), 0x15u);
    r.setsign(1);
    EXPECT_EQ(r.flags(), 0x00F50000u);
}

TEST(Decimal, PackOutsideTheExponentRange) {
    Decimal big;
    // Takes the low, middle and high word, then the exponent and the sign; 125 with exponent -1
    // below is 12.5. Exponents out of range end in infinity or zero rather than in an error.
    big.Pack(1, 0, 0, 7000, 1);  // far above the largest exponent
    EXPECT_TRUE(std::isinf(big.ToDouble()));
    Decimal small;
    small.Pack(5, 0, 0, -7000, -1);  // below the smallest subnormal
    EXPECT_EQ(small.ToDouble(), 0.0);
    Decimal exact;
    exact.Pack(125, 0, 0, -1, 1);
    EXPECT_EQ(exact.ToString(), "+12.5");
}

TEST(Decimal, RoundingModeStaysToNearestEven) {
    Decimal x = Decimal(2) / Decimal(3) * Decimal(3.5) - Decimal(1);
    (void)x.ToDouble();
    EXPECT_EQ(roundingMode_, 0);
    EXPECT_EQ(QXBERT::roundingMode_, 0);
}

// Through this facet a stream would write 1234567.25 as 1.234.567,25, so a text that follows the
// global locale is easy to spot.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(Decimal, TextDoesNotFollowTheProcessLocale) {
    // The generator side changes the process locale; a stream default with a
    // decimal comma and grouping must not leak into the texts.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const char* cLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // setlocale returns null for a locale that is not installed, and the loop stops at the first
    // one that works. If none does, the C++ facet alone still tests the streams.
    for (const char* n : cLocales)
        if (std::setlocale(LC_ALL, n)) break;
    EXPECT_EQ(QXDSO::prd(72.5, 9), "72.5");
    EXPECT_EQ(QXDSO::prd(1234567.25, 9), "1234567.25");
    double den = 0;
    EXPECT_EQ(QXDSO::DecimalFraction(0.125, &den), 125);
    EXPECT_EQ(den, 1000);
    EXPECT_TRUE(Decimal(std::string("12.5")) == Decimal(12.5));
    EXPECT_TRUE(QXDSO::RoundDecimal(Decimal(std::string("0.25"))) == Decimal(0.25));
    EXPECT_EQ(QXDSO::prdDec(Decimal(std::string("1234.5")), 28), "+1234.5");
    // Later tests in the same process depend on these two lines. They are reached even after a
    // mismatch, because the checks above are EXPECTs, which do not leave the function.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
