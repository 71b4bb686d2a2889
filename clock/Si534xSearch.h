#pragma once
// Divider search shared by the Si5346 and Si5347 calculators (and, with the
// generator-side decimal type, by the generator-board Si5346 calculator).
//
// For one PLL it picks the input divider P, the even output divider R and the
// fractional feedback ratio M so that f_out = (f_in / P) * M / R, with the
// N-divider output R * f_out strictly between 710 and 1420 MHz, and derives the
// output ratio N from the fixed VCO frequency of 14200 MHz. The decimal and
// double conversions are made exactly where the chips' plans make them, so the
// same dividers come out.

#include <cmath>
#include <limits>

namespace QXDSO {
namespace Si534x {

constexpr unsigned long long kWholeMDenominator = 2147483648ull;  // 2^31
constexpr unsigned long long kMaxMDenominator = 4294967295ull;    // 2^32 - 1
constexpr unsigned long long kNDenominator = 2684354560ull;       // 10 * 2^28
// Largest R register value (R / 2 - 1) the three R divider registers hold.
constexpr unsigned long long kMaxRRegisterValue = 0xFFFFFFull;
// Upper bound of candidates (R and P pairs) one search examines. Real plans
// stay far below it; it only keeps absurd inputs from running for hours.
constexpr unsigned long kMaxCandidates = 1ul << 22;

// Whole part of a double as an unsigned 64-bit integer (truncation toward
// zero), saturated so that no out-of-range value is converted.
inline unsigned long long WholePart(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709549568.0) return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(x);
}

// What the finishing step needs of an accepted candidate.
template <class Decimal>
struct Accepted {
    unsigned long long r = 0;
    Decimal fpfd;
    Decimal mCut12;
    Decimal n;
};

// Inputs a search accepts: finite, an input above 1 MHz, an output above 0.
template <class Decimal>
bool SearchableInputs(const Decimal& fin, const Decimal& fout) {
    const double i = fin.ToDouble();
    const double o = fout.ToDouble();
    return std::isfinite(i) && std::isfinite(o) && i > 1 && o > 0;
}

// Steps 1 to 9 of the search for one PLL. `fraction(mCut9, &a, &d)` forms the
// unreduced decimal fraction a / d (d a power of ten) of a cut feedback ratio
// that is not whole. Stores into the caller's variables as it goes; returns
// true with `accepted` filled once a candidate is accepted, false when none is.
template <class Decimal, class Fraction>
bool SearchPll(const Decimal& fin, const Decimal& fout, unsigned long long* p, unsigned long long* rreg,
               unsigned long long* rregCopy, unsigned long long* mNum, unsigned long long* mDen, Fraction fraction,
               Accepted<Decimal>& accepted) {
    if (!SearchableInputs(fin, fout)) return false;
    const Decimal cut9(1000000000);
    const Decimal cut12(1000000000000ull);
    const Decimal lowFn(710), highFn(1420), one(1);
    const double finD = fin.ToDouble();
    // An input divider beyond the 48-bit P field has no register form.
    if (!(finD * 0.5 < 1e14)) return false;

    // Output dividers whose N-divider output cannot pass 710 MHz are passed
    // over at once (they would be rejected one by one).
    const double firstUseful = 710.0 / fout.ToDouble();
    if (!(firstUseful < 1e15)) return false;
    double skip = 2 * std::floor(firstUseful * (1 - 1e-12) / 2) - 2;
    unsigned long long r = skip > 0 ? static_cast<unsigned long long>(skip) : 0;

    unsigned long candidates = 0;
    for (;;) {
        r += 2;
        // An output divider beyond the 24-bit R field has no register form (the
        // chip would be given a different divider), and every larger R is
        // beyond it too.
        if (r / 2 - 1 > kMaxRRegisterValue) return false;
        *p = 1;
        *rreg = r / 2 - 1;
        if (rregCopy) *rregCopy = r / 2 - 1;
        const Decimal fn = Decimal(r) * fout;
        if (fn >= highFn) return false;

        // Smallest P from 1 up with f_in * 0.5 <= P <= f_in * 125 (for the
        // accepted f_in > 1 the upper bound always holds).
        unsigned long long pv = 1;
        const double half = finD * 0.5;
        if (half > 1) pv = static_cast<unsigned long long>(std::ceil(half));
        *p = pv;

        for (;;) {
            if (++candidates > kMaxCandidates) return false;
            const Decimal fpfd = fin / Decimal(pv);
            const Decimal m = fn / fpfd;
            const unsigned long long whole = WholePart(m.ToDouble());
            const double fnD = fn.ToDouble();
            if (static_cast<double>(whole) > fnD * 1000 * 0.125 || fnD * 0.5 > static_cast<double>(whole + 1) ||
                fpfd <= one || fn <= lowFn || fn >= highFn)
                break;  // next R

            // M cut to nine decimals through double precision, as a fraction.
            const unsigned long long m9Units = WholePart((m * cut9).ToDouble());
            const Decimal mCut9 = Decimal(m9Units) / cut9;
            if (m9Units % 1000000000ull == 0) {
                *mNum = (m9Units / 1000000000ull) * kWholeMDenominator;
                *mDen = kWholeMDenominator;
            } else {
                unsigned long long a = 0, d = 0;
                fraction(mCut9, &a, &d);
                unsigned long long t = 1;
                if (d * kWholeMDenominator <= kMaxMDenominator) {
                    t = kWholeMDenominator;
                } else {
                    for (unsigned long long s = 1ull << 30; s >= 2; s >>= 1)
                        if (d * s <= kMaxMDenominator) {
                            t = s;
                            break;
                        }
                }
                *mNum = a * t;
                *mDen = d * t;
            }

            // Acceptance: M cut to twelve decimals must be whole at 10^12 in double.
            const Decimal mCut12 = Decimal(WholePart((m * cut12).ToDouble())) / cut12;
            const double scaled = mCut12.ToDouble() * 1e12;
            if (scaled == std::trunc(scaled)) {
                accepted.r = r;
                accepted.fpfd = fpfd;
                accepted.mCut12 = mCut12;
                accepted.n = Decimal(14200) / fn;
                return true;
            }
            ++pv;
            *p = pv;
        }
    }
}

// Step 10 pieces, in the order the calculators apply them.
template <class Decimal>
unsigned long long NNumerator(const Accepted<Decimal>& a) {
    return WholePart((a.n * Decimal(kNDenominator)).ToDouble());
}

template <class Decimal>
unsigned short OutputConfiguration(const Accepted<Decimal>& a, const Decimal& wanted) {
    return a.mCut12.ToDouble() == wanted.ToDouble() ? 6 : 2;
}

template <class Decimal>
Decimal AchievedOutput(const Accepted<Decimal>& a, unsigned long long mNum, unsigned long long mDen) {
    return Decimal((a.fpfd * Decimal(mNum) / Decimal(a.r * mDen)).ToDouble());
}

// The Si5346 search: PLL A from (f_in A, f_out A), then PLL B from (f_in B,
// f_out B), writing the sixteen divider variables in their order and then the
// achieved outputs. Parameters 1 and 3, and 2 and 4, may name the same object:
// both wanted outputs are read before either achieved one is written (PLL B's
// last). Returns false when either PLL has no accepted candidate or an input is
// refused; the frequencies are then left unchanged. `decimalFraction(x, &den)`
// is the calculator's decimal-fraction routine.
template <class Decimal, class DecimalFractionFn>
bool SearchSi5346(Decimal* finA, Decimal* foutA, Decimal* finB, Decimal* foutB, unsigned long long* pA,
                  unsigned long long* pB, unsigned long long* rregA, unsigned long long* rregA2,
                  unsigned long long* rregB, unsigned long long* rregB2, unsigned long long* mNumA,
                  unsigned long long* nNumA, unsigned long long* mDenA, unsigned long* nDenA,
                  unsigned long long* mNumB, unsigned long long* nNumB, unsigned long long* mDenB,
                  unsigned long long* nDenB, unsigned short* cfgA, unsigned short* cfgB,
                  DecimalFractionFn decimalFraction) {
    const Decimal inA(*finA), wantA(*foutA), inB(*finB), wantB(*foutB);
    if (!SearchableInputs(inA, wantA) || !SearchableInputs(inB, wantB)) return false;

    *pA = 1;
    *pB = 1;
    *rregA = *rregA2 = *rregB = *rregB2 = 0;
    *mNumA = *nNumA = *mNumB = *nNumB = 0;
    *mDenA = *mDenB = kWholeMDenominator;
    *nDenA = static_cast<unsigned long>(kNDenominator);
    *nDenB = kNDenominator;

    auto fraction = [&decimalFraction](const Decimal& mCut9, unsigned long long* a, unsigned long long* d) {
        double den = 0;
        const double num = decimalFraction(mCut9.ToDouble(), &den);
        *a = WholePart(num);
        *d = WholePart(den);
    };
    Accepted<Decimal> a, b;
    if (!SearchPll(inA, wantA, pA, rregA, rregA2, mNumA, mDenA, fraction, a)) return false;
    if (!SearchPll(inB, wantB, pB, rregB, rregB2, mNumB, mDenB, fraction, b)) return false;

    *nNumA = NNumerator(a);
    *nNumB = NNumerator(b);
    *cfgA = OutputConfiguration(a, wantA);
    *cfgB = OutputConfiguration(b, wantB);
    *foutA = AchievedOutput(a, *mNumA, *mDenA);
    *foutB = AchievedOutput(b, *mNumB, *mDenB);
    return true;
}

}  // namespace Si534x
}  // namespace QXDSO
