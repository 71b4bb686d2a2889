#include "clock/SI5346_API.h"

#include "clock/RegisterList.h"
#include "clock/SI5346ModeBlocks.h"
#include "clock/Si534xSearch.h"

#include <cmath>

namespace QXDSO {

const long double SI5346_API::DEFTOLERANCE = static_cast<long double>(1e-20);

SI5346_API::SI5346_API() = default;
SI5346_API::~SI5346_API() = default;

double SI5346_API::dec2frac(double x, double* denominator) { return DecimalFraction(x, denominator); }

Fraction SI5346_API::dec2rat2(long double x, unsigned short numeratorBits, unsigned short denominatorBits,
                              long double tolerance) {
    return RationalApproximation(x, numeratorBits, denominatorBits, tolerance);
}

Si5436Mode Si5346EffectiveMode(int boardModel, Si5436Mode requested, int boardRevision) {
    switch (boardModel) {
        case 7301:
            if (requested == 0) return SI5436_MODE_4;
            if (requested == 1) return boardRevision == 11 ? SI5436_MODE_7 : SI5436_MODE_1;
            break;
        case 7303:
            return SI5436_MODE_5;
        case 7304:
            if (boardRevision == 14) {
                if (requested == 1) return SI5436_MODE_7;
                if (requested == 2 || requested == 3) return SI5436_MODE_8;
            }
            break;
        case 7305:
            return SI5436_MODE_10;
        case 7306:
            return SI5436_MODE_1;
        case 7318:
            return requested == 1 ? SI5436_MODE_1 : SI5436_MODE_9;
        case 7323:
            if (requested == 1) return SI5436_MODE_7;
            break;
        case 7324:
            if (requested == 2 || requested == 3) return SI5436_MODE_6;
            break;
        default:
            break;
    }
    return requested;
}

bool SI5346_API::CalculateOutput(double* finA, double* foutA, double* finB, double* foutB, Si5436Mode mode,
                                 bool variant, int boardModel, int boardRevision, SiPLLsToReset pllsToReset) {
    if (finA == nullptr || foutA == nullptr || finB == nullptr || foutB == nullptr) {
        AddressList.clear();
        ValueList.clear();
        return false;
    }
    Decimal a(*finA), b(*foutA), c(*finB), d(*foutB);
    const bool ok = Calculate(&a, &b, &c, &d, mode, variant, boardModel, boardRevision, pllsToReset);
    *finA = a.ToDouble();
    *foutA = b.ToDouble();
    *finB = c.ToDouble();
    *foutB = d.ToDouble();
    return ok;
}

bool SI5346_API::Calculate(Decimal* finA, Decimal* foutA, Decimal* finB, Decimal* foutB, Si5436Mode mode,
                           bool variant, int boardModel, int boardRevision, SiPLLsToReset pllsToReset) {
    AddressList.clear();
    ValueList.clear();
    if (finA == nullptr || foutA == nullptr || finB == nullptr || foutB == nullptr) return false;
    Si5346Dividers d;

    AppendRegister(AddressList, ValueList, 0x0B24, 0xD8);
    AppendRegister(AddressList, ValueList, 0x0B25, 0x00);

    const Si5436Mode effective = Si5346EffectiveMode(boardModel, mode, boardRevision);
    if (boardModel == 7306) {
        *finB = Decimal(156.25);
        *finA = Decimal(156.25);
    }

    Decimal* search[4] = {nullptr, nullptr, nullptr, nullptr};
    switch (effective) {
        case 0:
            *finA = Decimal(50);
            search[0] = finA, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 1:
        case 2:
        case 3:
            *finA = *finB;
            search[0] = finA, search[1] = foutA, search[2] = finB;
            search[3] = (boardModel == 7306 && effective == 1) ? foutA : foutB;
            break;
        case 4:
            *finB = Decimal(20);
            *finA = *finB;
            search[0] = finA, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 5:
            *finA = Decimal(156.25);
            *finB = *finA;
            search[0] = finA, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 6:
            search[0] = finB, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 7:
        case 8:
            search[0] = finB, search[1] = foutB, search[2] = finB, search[3] = foutB;
            break;
        case 9:
            *finB = Decimal(156.25);
            *finA = *finB;
            search[0] = finA, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        default:
            break;  // mode 10 plans in line; other values run no search
    }

    bool planned = true;
    if (search[0]) {
        planned = LoopAndGetDividers(search[0], search[1], search[2], search[3], &d.pA, &d.pB, &d.rregA, &d.rregA2,
                                     &d.rregB, &d.rregB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA, &d.mNumB,
                                     &d.nNumB, &d.mDenB, &d.nDenB, &d.cfgA, &d.cfgB);
    }

    if (planned && effective >= 0 && effective <= 9) {
        Si5346Blocks::AppendModeBlock(effective, variant, boardModel, d, AddressList, ValueList);
    } else if (planned && effective == 10) {
        Si5346Mode10Plan plan;
        planned = PlanMode10(*finB, *foutA, *foutB, plan);
        if (planned) Si5346Blocks::AppendMode10Block(plan, AddressList, ValueList);
    }
    if (!planned) {
        // No plan: nothing is to be written to the chip.
        AddressList.clear();
        ValueList.clear();
        return false;
    }

    if (boardModel == 7305) return true;
    addRemainingRegisters(AddressList, ValueList, d.pA, d.pB, d.rregA, d.rregA2, d.rregB, d.rregB2, d.mNumA,
                          d.nNumA, d.mDenA, d.nDenA, d.mNumB, d.nNumB, d.mDenB, d.nDenB, d.cfgA, d.cfgB,
                          pllsToReset, effective);
    return true;
}

bool SI5346_API::LoopAndGetDividers(Decimal* finA, Decimal* foutA, Decimal* finB, Decimal* foutB,
                                    unsigned long long* pA, unsigned long long* pB, unsigned long long* rregA,
                                    unsigned long long* rregA2, unsigned long long* rregB,
                                    unsigned long long* rregB2, unsigned long long* mNumA,
                                    unsigned long long* nNumA, unsigned long long* mDenA, unsigned long* nDenA,
                                    unsigned long long* mNumB, unsigned long long* nNumB,
                                    unsigned long long* mDenB, unsigned long long* nDenB, unsigned short* cfgA,
                                    unsigned short* cfgB) {
    // Both wanted outputs are read before either achieved one is written.
    const Decimal inA(*finA), wantA(*foutA), inB(*finB), wantB(*foutB);
    if (!Si534x::SearchableInputs(inA, wantA) || !Si534x::SearchableInputs(inB, wantB)) return false;

    *pA = 1;
    *pB = 1;
    *rregA = *rregA2 = *rregB = *rregB2 = 0;
    *mNumA = *nNumA = *mNumB = *nNumB = 0;
    *mDenA = *mDenB = Si534x::kWholeMDenominator;
    *nDenA = static_cast<unsigned long>(Si534x::kNDenominator);
    *nDenB = Si534x::kNDenominator;

    auto fraction = [this](const Decimal& mCut9, unsigned long long* a, unsigned long long* d) {
        double den = 0;
        const double num = dec2frac(mCut9.ToDouble(), &den);
        *a = Si534x::WholePart(num);
        *d = Si534x::WholePart(den);
    };
    Si534x::Accepted<Decimal> a, b;
    if (!Si534x::SearchPll(inA, wantA, pA, rregA, rregA2, mNumA, mDenA, fraction, a)) return false;
    if (!Si534x::SearchPll(inB, wantB, pB, rregB, rregB2, mNumB, mDenB, fraction, b)) return false;

    *nNumA = Si534x::NNumerator(a);
    *nNumB = Si534x::NNumerator(b);
    *cfgA = Si534x::OutputConfiguration(a, wantA);
    *cfgB = Si534x::OutputConfiguration(b, wantB);
    *foutA = Si534x::AchievedOutput(a, *mNumA, *mDenA);
    *foutB = Si534x::AchievedOutput(b, *mNumB, *mDenB);
    return true;
}

bool SI5346_API::PlanMode10(const Decimal& finB, const Decimal& foutA, const Decimal& foutB,
                            Si5346Mode10Plan& plan) {
    const long double c = finB.ToDouble();
    const long double outs[2] = {foutA.ToDouble(), foutB.ToDouble()};
    // The plan is defined for f_in B above 5 and outputs above 0 and at most
    // 1000; beyond 10^12 MHz the input divider leaves its 48-bit field, and an
    // output so small that R (at least 800 / f_out) would leave its 24-bit
    // register field has no plan either.
    const long double maxR = 2.0L * static_cast<long double>(Si534x::kMaxRRegisterValue + 1);
    if (!std::isfinite(static_cast<double>(c)) || !(c > 5) || c > 1e12L) return false;
    for (long double f : outs)
        if (!std::isfinite(static_cast<double>(f)) || !(f > 0) || f > 1000 || 800 / f > maxR) return false;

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
    plan.p0 = p0;
    const long double fpfd = c / static_cast<long double>(p0);

    Fraction p1 = dec2rat2(156.25L / fpfd, 24, 32, DEFTOLERANCE);
    plan.p1Num = p1.numerator;
    plan.p1Den = p1.denominator;

    unsigned long long* rs[2] = {&plan.rA, &plan.rB};
    long long* nNum[2] = {&plan.nNumA, &plan.nNumB};
    long long* nDen[2] = {&plan.nDenA, &plan.nDenB};
    long long* mNum[2] = {&plan.mNumA, &plan.mNumB};
    long long* mDen[2] = {&plan.mDenA, &plan.mDenB};
    for (int k = 0; k < 2; ++k) {
        const long double f = outs[k];
        unsigned long long r = 4;
        if (4 * f < 800) {
            const long double start = 2 * std::floor(800 / f / 2) - 4;
            if (start > r) r = static_cast<unsigned long long>(start);
        }
        for (;;) {
            const long double v = static_cast<long double>(r) * f;
            if (v < 800) r += 2;
            else if (v <= 2000) break;
            else r -= 2;
        }
        if (r / 2 - 1 > Si534x::kMaxRRegisterValue) return false;
        *rs[k] = r;
        const long double v = static_cast<long double>(r) * f;
        Fraction n = dec2rat2(14200 / v, 44, 32, DEFTOLERANCE);
        Fraction m = dec2rat2(v / fpfd, 56, 32, DEFTOLERANCE);
        *nNum[k] = n.numerator;
        *nDen[k] = n.denominator;
        *mNum[k] = m.numerator;
        *mDen[k] = m.denominator;
    }
    return true;
}

void SI5346_API::addRemainingRegisters(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                                       unsigned long long pA, unsigned long long pB, unsigned long long rregA,
                                       unsigned long long /*rregA2*/, unsigned long long rregB,
                                       unsigned long long rregB2, unsigned long long mNumA,
                                       unsigned long long nNumA, unsigned long long mDenA, unsigned long nDenA,
                                       unsigned long long mNumB, unsigned long long nNumB,
                                       unsigned long long mDenB, unsigned long long nDenB,
                                       unsigned short /*cfgA*/, unsigned short /*cfgB*/,
                                       SiPLLsToReset /*pllsToReset*/, Si5436Mode mode) {
    if (mode != 2 && mode != 3) {
        AppendRegisterField(addresses, values, 0x0208, pA, 6);
        AppendRegisterField(addresses, values, 0x021C, pB, 6);
    }
    AppendRegisterField(addresses, values, 0x0250, rregA, 3);
    AppendRegisterField(addresses, values, 0x025C, rregB, 3);
    AppendRegisterField(addresses, values, 0x025F, rregB2, 3);
    AppendRegisterField(addresses, values, 0x0302, nNumA, 5);
    AppendRegister(addresses, values, 0x0307, static_cast<unsigned short>((nNumA >> 40) & 0x0F));
    AppendRegisterField(addresses, values, 0x0308, nDenA, 4);
    AppendRegisterField(addresses, values, 0x030D, nNumB, 5);
    AppendRegister(addresses, values, 0x0312, static_cast<unsigned short>((nNumB >> 40) & 0x0F));
    AppendRegisterField(addresses, values, 0x0313, nDenB, 4);
    AppendRegisterField(addresses, values, 0x0415, mNumA, 7);
    AppendRegisterField(addresses, values, 0x041C, mDenA, 4);
    AppendRegisterField(addresses, values, 0x0515, mNumB, 7);
    AppendRegisterField(addresses, values, 0x051C, mDenB, 4);
    // Update writes, soft reset, postamble.
    const unsigned short updates[][2] = {{0x0338, 0x01}, {0x0414, 0x01}, {0x0514, 0x01}, {0x0230, 0x0F},
                                         {0x0420, 0x01}, {0x0520, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB},
                                         {0x0B25, 0x02}};
    for (auto& u : updates) AppendRegister(addresses, values, u[0], u[1]);
}

}  // namespace QXDSO
