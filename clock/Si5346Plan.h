#pragma once
// Divider plans shared by the two Si5346 calculators (scope boards and
// generator boards): the sixteen divider variables of the decimal divider
// search, the in-line plan of the two-input configuration, its output search
// on its own (used by the single-PLL generator configurations), and the
// divider registers, update writes, soft reset and postamble that close most
// lists.

#include "clock/SiliconLabsModes.h"
#include "clock/decimal.h"

#include <vector>

namespace QXDSO {

// The sixteen divider variables of one calculation, in the order of the
// divider search's results.
struct Si5346Dividers {
    unsigned long long pA = 0, pB = 0;
    unsigned long long rregA = 0, rregA2 = 0, rregB = 0, rregB2 = 0;
    unsigned long long mNumA = 0, nNumA = 0, mDenA = 0;
    unsigned long nDenA = 0;
    unsigned long long mNumB = 0, nNumB = 0, mDenB = 0, nDenB = 0;
    unsigned short cfgA = 0, cfgB = 0;
};

// One output of a plan: the even output divider R that brings the N-divider
// output R * f_out into [800, 2000] MHz, the output ratio N = 14200 / (R f_out)
// and the feedback ratio M = R f_out / f_pfd.
struct Si5346OutputPlan {
    unsigned long long r = 0;
    Fraction n{0, 1};
    Fraction m{0, 1};

    unsigned long long RegisterValue() const { return r / 2 - 1; }
    // Output configuration: divide-by-2 forced for R = 2, else enabled.
    unsigned short OutputConfiguration() const { return r == 2 ? 0x06 : 0x02; }
};

// The two-input plan: input divider P0 (an integer that brings input B into
// (1, 2] MHz), the fractional second input divider P1 that brings 156.25 MHz to
// the same phase-detector frequency, and one output plan per PLL.
struct Si5346Mode10Plan {
    unsigned long long p0 = 0;
    long long p1Num = 0, p1Den = 1;
    unsigned long long rA = 0, rB = 0;
    long long nNumA = 0, nDenA = 1, mNumA = 0, mDenA = 1;
    long long nNumB = 0, nDenB = 1, mNumB = 0, mDenB = 1;
};

// Output search for one output at the phase-detector frequency f_pfd (MHz).
// Returns false for an output that is not finite, not above 0, above 1000 MHz
// (no R keeps R * f_out within 2000), or so small that R would not fit the
// 24-bit R register field; the plan is then left unchanged.
bool PlanSi5346Output(long double fout, long double fpfd, Si5346OutputPlan& plan);

// The two-input plan for input B and the outputs of PLL A and PLL B (MHz).
// Returns false, leaving the plan unchanged, when input B is not finite, is 5
// MHz or less (no P0 of 5 or more gives a quotient above 1) or so large that
// P0 leaves its 48-bit field, or when an output has no plan.
bool PlanSi5346Mode10(long double finB, long double foutA, long double foutB, Si5346Mode10Plan& plan);

// Appends the divider registers, update writes, soft reset and postamble: 72
// pairs, 60 in modes 2 and 3 (no P0 and P2 numerators).
void AppendSi5346RemainingRegisters(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                                    const Si5346Dividers& d, Si5436Mode mode);

}  // namespace QXDSO
