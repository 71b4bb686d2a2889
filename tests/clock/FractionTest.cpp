/*
 * Covers the helpers that turn a frequency value into text or into a fraction: prd writes a fixed
 * number of decimals, DecimalFraction gives a numerator over a power of ten, and
 * RationalApproximation searches for a fraction whose parts fit given bit widths. Special values
 * must end with a usable denominator of 1.
 */
#include "clock/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Fraction, FixedTextTrimsARunOfZeros) {
    // A run of two or more zeros at the end is dropped, but a single one stays: 72.500000000
    // becomes 72.5, while 3.141592650 is kept whole. The point remains after a whole number, and
    // 1e-10 vanishes at nine decimals.
    const std::pair<double, const char*> cases[] = {
        {72.5, "72.5"},     {72, "72."},          {3.14159265, "3.141592650"}, {0.1, "0.1"},
        {-0.25, "-0.25"},   {100, "100."},        {1e-9, "0.000000001"},       {1e-10, "0."},
    };
    for (auto c : cases) EXPECT_EQ(QXDSO::prd(c.first, 9), c.second) << c.first;
    EXPECT_EQ(QXDSO::prd(QXDSO::Decimal(std::string("72.5")), 9), "72.5");
    EXPECT_EQ(QXBERT::prd(72.0, 9), "72.");
}

TEST(Fraction, NineDecimalFraction) {
    struct Case {
        double x, numerator, denominator;
    };
    // The fraction follows the nine-decimal text and is not reduced, so 0.5 is 5/10. The single
    // zero kept at the end of 3.141592650 makes its denominator 1e9, and 1.9999999999 rounds to
    // 2/1.
    const Case cases[] = {
        {0.5, 5, 10},
        {72, 72, 1},
        {72.05, 7205, 100},
        {3.14159265, 3141592650.0, 1e9},
        {0.125, 125, 1000},
        {1420, 1420, 1},
        {0.1, 1, 10},
        {1.9999999999, 2, 1},
        {12.34567891, 12345678910.0, 1e9},
        {468.75, 46875, 100},
    };
    for (const Case& c : cases) {
        double den = 0;
        EXPECT_EQ(QXDSO::DecimalFraction(c.x, &den), c.numerator) << c.x;
        EXPECT_EQ(den, c.denominator) << c.x;
    }
}

TEST(Fraction, ContinuedFractionWithinBitWidths) {
    struct Case {
        long double x;
        // Largest widths in bits of the numerator and the denominator; 24 bits allow a numerator
        // up to 16777215.
        unsigned short nb, db;
        long long p, q;
    };
    // For 100.000001 the next candidate would be 100000001 / 1000000, whose numerator exceeds 24
    // bits, so 100/1 stays. The integer part is given even if it does not fit: 2 needs two bits
    // but is returned for a width of 1. A negative value gives 0/1.
    const Case cases[] = {
        {2.5L, 24, 32, 5, 2},
        {2.5L, 3, 3, 5, 2},
        {156.25L, 24, 32, 625, 4},
        {100.0L, 24, 32, 100, 1},
        {100.000001L, 24, 32, 100, 1},  // the first step already needs a numerator too wide
        {7.0L, 24, 32, 7, 1},
        {0.0L, 24, 32, 0, 1},
        {-1.0L, 24, 32, 0, 1},
        {2.7L, 1, 32, 2, 1},  // one numerator bit: the integer part
        {156.25L / 2, 24, 32, 625, 8},
        {14200.0L / 800, 44, 32, 71, 4},
        {800.0L / 2, 56, 32, 400, 1},
    };
    for (const Case& c : cases) {
        QXDSO::Fraction f = QXDSO::RationalApproximation(c.x, c.nb, c.db, 1e-20L);
        EXPECT_EQ(f.numerator, c.p) << static_cast<double>(c.x);
        EXPECT_EQ(f.denominator, c.q) << static_cast<double>(c.x);
    }
    // A value with no short fraction ends at a width limit with a close fraction.
    QXDSO::Fraction third = QXDSO::RationalApproximation(1.0L / 3.0L + 1e-12L, 24, 32, 1e-20L);
    EXPECT_LE(third.numerator, 16777215);
    EXPECT_NEAR(static_cast<double>(third.numerator) / static_cast<double>(third.denominator), 1.0 / 3, 1e-9);
    // An integer part beyond the signed 64-bit result saturates instead of
    // converting out of range.
    QXDSO::Fraction huge = QXDSO::RationalApproximation(1e30L, 63, 63, 1e-20L);
    EXPECT_EQ(huge.numerator, std::numeric_limits<long long>::max());
    EXPECT_EQ(huge.denominator, 1);
}

TEST(Fraction, NonFiniteValuesEndAtOnce) {
    const long double bad[] = {std::numeric_limits<long double>::infinity(),
                               std::numeric_limits<long double>::quiet_NaN()};
    for (long double x : bad) {
        QXDSO::Fraction f = QXDSO::RationalApproximation(x, 24, 32, 1e-20L);
        EXPECT_EQ(f.numerator, 0);
        EXPECT_EQ(f.denominator, 1);
    }
    double den = 0;
    // DecimalFraction hands the NaN on as the numerator, unlike RationalApproximation, which turns
    // it into 0.
    EXPECT_TRUE(std::isnan(QXDSO::DecimalFraction(std::nan(""), &den)));
    EXPECT_EQ(den, 1);
}

}  // namespace
