#include "clock/Si5346Plan.h"

#include "clock/RegisterList.h"
#include "clock/Si534xSearch.h"

#include <cmath>

namespace QXDSO {
namespace {

// The tolerance of every fraction of the plans (the calculators' DEFTOLERANCE).
const long double kTolerance = static_cast<long double>(1e-20);

bool Finite(long double x) { return std::isfinite(static_cast<double>(x)); }

}  // namespace

bool PlanSi5346Output(long double fout, long double fpfd, Si5346OutputPlan& plan) {
    // Beyond 1000 MHz R would swing between 0 and 2; an output so small that R
    // (at least 800 / f_out) would leave its 24-bit register field has no
    // register form.
    const long double maxR = 2.0L * static_cast<long double>(Si534x::kMaxRRegisterValue + 1);
    if (!Finite(fout) || !(fout > 0) || fout > 1000 || 800 / fout > maxR) return false;
    if (!Finite(fpfd) || !(fpfd > 0)) return false;

    // R starts at 4 and walks by 2 until 800 <= R * f_out <= 2000. For small
    // outputs the walk up is started just below where it would arrive anyway.
    unsigned long long r = 4;
    if (4 * fout < 800) {
        const long double start = 2 * std::floor(800 / fout / 2) - 4;
        if (start > r) r = static_cast<unsigned long long>(start);
    }
    for (;;) {
        const long double v = static_cast<long double>(r) * fout;
        if (v < 800) r += 2;
        else if (v <= 2000) break;
        else r -= 2;
    }
    if (r / 2 - 1 > Si534x::kMaxRRegisterValue) return false;

    const long double v = static_cast<long double>(r) * fout;
    plan.r = r;
    plan.n = RationalApproximation(14200 / v, 44, 32, kTolerance);
    plan.m = RationalApproximation(v / fpfd, 56, 32, kTolerance);
    return true;
}

bool PlanSi5346Mode10(long double finB, long double foutA, long double foutB, Si5346Mode10Plan& plan) {
    const long double c = finB;
    // Beyond 10^12 MHz the input divider leaves its 48-bit field.
    if (!Finite(c) || !(c > 5) || c > 1e12L) return false;
    for (long double f : {foutA, foutB})
        if (!Finite(f) || !(f > 0) || f > 1000) return false;

    // Input divider: P0 starts at 75 and walks until 1 < C / P0 <= 2 (or C / P0
    // is the first quotient above 1 for small C). For C above 150 the walk up is
    // started just below C / 2, where it would arrive anyway.
    unsigned long long p0 = 75;
    if (c > 150) {
        const long double start = std::floor(c / 2) - 2;
        if (start > p0) p0 = static_cast<unsigned long long>(start);
    }
    for (;;) {
        const long double q = c / static_cast<long double>(p0);
        if (static_cast<double>(q) > 2 || (q > 1 && p0 < 5)) {
            if (static_cast<long double>(p0) > 125 * c) --p0;
            else ++p0;
        } else if (q <= 1) {
            --p0;
        } else {
            if (static_cast<long double>(p0) <= 125 * c) break;
            --p0;
        }
    }
    const long double fpfd = c / static_cast<long double>(p0);

    // Second input divider, then PLL A and PLL B, in this order.
    const Fraction p1 = RationalApproximation(156.25L / fpfd, 24, 32, kTolerance);
    Si5346OutputPlan a, b;
    if (!PlanSi5346Output(foutA, fpfd, a) || !PlanSi5346Output(foutB, fpfd, b)) return false;

    plan.p0 = p0;
    plan.p1Num = p1.numerator;
    plan.p1Den = p1.denominator;
    plan.rA = a.r;
    plan.nNumA = a.n.numerator;
    plan.nDenA = a.n.denominator;
    plan.mNumA = a.m.numerator;
    plan.mDenA = a.m.denominator;
    plan.rB = b.r;
    plan.nNumB = b.n.numerator;
    plan.nDenB = b.n.denominator;
    plan.mNumB = b.m.numerator;
    plan.mDenB = b.m.denominator;
    return true;
}

void AppendSi5346RemainingRegisters(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                                    const Si5346Dividers& d, Si5436Mode mode) {
    if (mode != 2 && mode != 3) {
        AppendRegisterField(addresses, values, 0x0208, d.pA, 6);
        AppendRegisterField(addresses, values, 0x021C, d.pB, 6);
    }
    AppendRegisterField(addresses, values, 0x0250, d.rregA, 3);
    AppendRegisterField(addresses, values, 0x025C, d.rregB, 3);
    AppendRegisterField(addresses, values, 0x025F, d.rregB2, 3);
    AppendRegisterField(addresses, values, 0x0302, d.nNumA, 5);
    AppendRegister(addresses, values, 0x0307, static_cast<unsigned short>((d.nNumA >> 40) & 0x0F));
    AppendRegisterField(addresses, values, 0x0308, d.nDenA, 4);
    AppendRegisterField(addresses, values, 0x030D, d.nNumB, 5);
    AppendRegister(addresses, values, 0x0312, static_cast<unsigned short>((d.nNumB >> 40) & 0x0F));
    AppendRegisterField(addresses, values, 0x0313, d.nDenB, 4);
    AppendRegisterField(addresses, values, 0x0415, d.mNumA, 7);
    AppendRegisterField(addresses, values, 0x041C, d.mDenA, 4);
    AppendRegisterField(addresses, values, 0x0515, d.mNumB, 7);
    AppendRegisterField(addresses, values, 0x051C, d.mDenB, 4);
    // Update writes, soft reset, postamble.
    const unsigned short updates[][2] = {{0x0338, 0x01}, {0x0414, 0x01}, {0x0514, 0x01}, {0x0230, 0x0F},
                                         {0x0420, 0x01}, {0x0520, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB},
                                         {0x0B25, 0x02}};
    for (auto& u : updates) AppendRegister(addresses, values, u[0], u[1]);
}

}  // namespace QXDSO
