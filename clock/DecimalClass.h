// Body of the decimal class, included by clock/decimal.h once per namespace
// with ORLISCA_DECIMAL_NS naming it. Include clock/decimal.h, not this file.
// (No include guard on purpose.)

#ifndef ORLISCA_DECIMAL_NS
#error "include clock/decimal.h instead"
#endif

#include <string>

namespace ORLISCA_DECIMAL_NS {

// 16-byte record of a decimal with a 96-bit integer coefficient and a
// power-of-ten scale: bytes 0-3 flags (scale in bits 16-23, sign in bit 31),
// 4-7 hi, 8-11 lo, 12-15 mid, every field least significant byte first.
class CSDecimal {
public:
    CSDecimal();

    unsigned int hi() const { return Get(4); }
    unsigned int mid() const { return Get(12); }
    unsigned int lo() const { return Get(8); }
    unsigned int flags() const { return Get(0); }
    int sign() const { return (flags() & 0x80000000u) ? -1 : 1; }
    unsigned int scale() const { return (flags() >> 16) & 0x1Fu; }

    void setcoeff(unsigned int lo, unsigned int mid, unsigned int hi);
    void setsign(int sign);
    void setscale(unsigned int scale);

private:
    unsigned int Get(int offset) const;
    void Set(int offset, unsigned int value);

    unsigned char bytes_[16];
};

class Decimal {
public:
    // The value is left unset (it holds zero here); used for results that are
    // assigned at once.
    Decimal();
    Decimal(std::string text);
    Decimal(float value);
    Decimal(double value);
    Decimal(int value);
    Decimal(unsigned int value);
    Decimal(long long value);
    Decimal(unsigned long long value);
    Decimal(const Decimal& other) = default;
    Decimal(CSDecimal& record);
    Decimal& operator=(const Decimal& other) = default;
    virtual ~Decimal() = default;

    std::string ToString();
    float ToFloat() const;
    double ToDouble() const;
    // true: rounded toward minus infinity; false: toward plus infinity.
    int ToInt32(bool floor) const;
    unsigned int ToUInt32(bool floor) const;
    long long ToInt64(bool floor) const;
    unsigned long long ToUInt64(bool floor) const;

    Decimal operator+(const Decimal& b) const;
    Decimal operator-(const Decimal& b) const;
    Decimal operator*(const Decimal& b) const;
    Decimal operator/(const Decimal& b) const;
    // IEEE remainder: a - b * n with n = a / b rounded to nearest, ties to even.
    Decimal operator%(const Decimal& b) const;
    Decimal& operator+=(const Decimal& b);
    Decimal& operator-=(const Decimal& b);
    Decimal& operator*=(const Decimal& b);
    Decimal& operator/=(const Decimal& b);
    Decimal& operator++();
    Decimal& operator--();
    Decimal operator++(int);
    Decimal operator--(int);

    // Ordinary IEEE comparisons: false for a NaN operand, except != (true).
    bool operator==(const Decimal& b) const;
    bool operator!=(const Decimal& b) const;
    bool operator<(const Decimal& b) const;
    bool operator<=(const Decimal& b) const;
    bool operator>(const Decimal& b) const;
    bool operator>=(const Decimal& b) const;

    // Coefficient bits 0-31, 32-63, 64-95, unbiased exponent, sign (+1 or -1).
    void UnPack(unsigned int& lo, unsigned int& mid, unsigned int& hi, int& exponent, int& sign);
    CSDecimal ToBits();
    // Sets the value to (-1)^s * (hi*2^64 + mid*2^32 + lo) * 10^exponent,
    // negative when sign < 0.
    void Pack(unsigned int lo, unsigned int mid, unsigned int hi, int exponent, int sign);

    // The decimal128 value in the library's layout: two 64-bit words, low word
    // first, the sign in the top bit of the high word.
    struct alignas(16) Words {
        unsigned long long w[2];
    };
    Words value_;
};

// Fixed notation with `digits` digits after the point; a trailing run of two or
// more zeros is removed. Always uses '.' whatever the process locale.
std::string prd(double value, int digits);
std::string prd(Decimal value, int digits);
// ToString() of the value with the zero trimming of prd (digits is not read).
std::string prdDec(Decimal value, int digits);
Decimal RoundDecimal(Decimal value);

// A fraction of two signed 64-bit integers, numerator first.
struct Fraction {
    long long numerator;
    long long denominator;
};

// x rounded to 9 decimals as an unreduced decimal fraction: returns the
// numerator and stores the power-of-ten denominator. Defined for 0 <= x < 2^31.
double DecimalFraction(double x, double* denominator);
// Continued-fraction approximation of x within nb-bit numerators and db-bit
// denominators, stopping once |x - p/q| <= tolerance.
Fraction RationalApproximation(long double x, unsigned short numeratorBits,
                               unsigned short denominatorBits, long double tolerance);

}  // namespace ORLISCA_DECIMAL_NS
