/*
 * Turns two input and two output frequencies into the ordered register writes that configure the
 * clock chip. CalculateOutput wraps Calculate for callers that hold doubles. Calculate resolves
 * the mode from the board, forces the inputs that mode fixes, searches for dividers, then appends
 * preamble, mode block and divider registers in that order. AddressList and ValueList are shared
 * state, rebuilt from empty on each call and matched by index. A false return leaves both empty.
 */
#include "clock/SI5346_API.h"

#include "clock/RegisterList.h"
#include "clock/SI5346ModeBlocks.h"
#include "clock/Si534xSearch.h"

namespace QXDSO {

const long double SI5346_API::DEFTOLERANCE = static_cast<long double>(1e-20);

SI5346_API::SI5346_API() = default;
SI5346_API::~SI5346_API() = default;

double SI5346_API::dec2frac(double x, double* denominator) { return DecimalFraction(x, denominator); }

Fraction SI5346_API::dec2rat2(long double x, unsigned short numeratorBits, unsigned short denominatorBits,
                              long double tolerance) {
    return RationalApproximation(x, numeratorBits, denominatorBits, tolerance);
}

// The board model can overrule the requested mode. 7303, 7305 and 7306 ignore the request
// altogether, while others remap only certain requests: 7301 with request 1 gives mode 7 at
// revision 11 and mode 1 at any other revision. A combination not listed passes through unchanged,
// with no range check.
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
            // Only request 1 is told apart here; 0, 2, 3 and the rest all become mode 9.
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

// The four pointers are both input and output. Values are copied back even when the calculation
// fails, so the caller may find a forced input, such as 50 in mode 0, in place of its own.
bool SI5346_API::CalculateOutput(double* finA, double* foutA, double* finB, double* foutB, Si5436Mode mode,
                                 bool variant, int boardModel, int boardRevision, SiPLLsToReset pllsToReset) {
    // Must precede the dereferences below. The lists are cleared here as well because Calculate,
    // which normally clears them, is not reached.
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

    // These two writes open every list, ahead of the mode block.
    AppendRegister(AddressList, ValueList, 0x0B24, 0xD8);
    AppendRegister(AddressList, ValueList, 0x0B25, 0x00);

    const Si5436Mode effective = Si5346EffectiveMode(boardModel, mode, boardRevision);
    // Board 7306 resolves to mode 1, which copies finB over finA, so finB has to be set before the
    // switch runs.
    if (boardModel == 7306) {
        *finB = Decimal(156.25);
        *finA = Decimal(156.25);
    }

    // Arguments for the divider search, pointing at the caller's own values. If they stay null,
    // the search is skipped and planned remains true.
    Decimal* search[4] = {nullptr, nullptr, nullptr, nullptr};
    switch (effective) {
        case 0:
            *finA = Decimal(50);
            // Only input A is forced in this mode; finB keeps the caller's value.
            search[0] = finA, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 1:
        case 2:
        case 3:
            *finA = *finB;
            search[0] = finA, search[1] = foutA, search[2] = finB;
            // On board 7306 both outputs are planned from foutA, so foutB does not influence the
            // dividers.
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
            // Both PLLs are planned from finB, but unlike modes 1 to 3 the caller's finA is not
            // overwritten here.
            search[0] = finB, search[1] = foutA, search[2] = finB, search[3] = foutB;
            break;
        case 7:
        case 8:
            // One input and one output serve both halves of the search: finB and foutB are each
            // passed twice, and foutA plays no part.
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

    // Needs the search to have filled d, since the block takes output configuration and some
    // divider bytes from it.
    if (planned && effective >= 0 && effective <= 9) {
        Si5346Blocks::AppendModeBlock(effective, variant, boardModel, d, AddressList, ValueList);
    } else if (planned && effective == 10) {
        Si5346Mode10Plan plan;
        // Mode 10 has its own planner, fed from finB and both outputs; finA is not read and d
        // keeps its initial values.
        planned = PlanSi5346Mode10(finB->ToDouble(), foutA->ToDouble(), foutB->ToDouble(), plan);
        if (planned) Si5346Blocks::AppendMode10Block(plan, AddressList, ValueList);
    }
    if (!planned) {
        // No plan: nothing is to be written to the chip.
        AddressList.clear();
        // The preamble is already in the lists at this point, so a failed plan must empty both to
        // avoid handing out a partial sequence.
        ValueList.clear();
        return false;
    }

    // This board always resolves to mode 10, whose block already holds the divider values, update
    // writes and soft reset, so nothing may follow it.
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
    // The lambda hands the search this class's own decimal-to-fraction conversion.
    return Si534x::SearchSi5346(finA, foutA, finB, foutB, pA, pB, rregA, rregA2, rregB, rregB2, mNumA, nNumA,
                                mDenA, nDenA, mNumB, nNumB, mDenB, nDenB, cfgA, cfgB,
                                [this](double x, double* den) { return dec2frac(x, den); });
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
    // Repacks the separate arguments for the shared append routine. rregA2, cfgA and cfgB are not
    // carried over, so those fields keep their initial values in this copy.
    Si5346Dividers d;
    d.pA = pA, d.pB = pB, d.rregA = rregA, d.rregB = rregB, d.rregB2 = rregB2;
    d.mNumA = mNumA, d.nNumA = nNumA, d.mDenA = mDenA, d.nDenA = nDenA;
    d.mNumB = mNumB, d.nNumB = nNumB, d.mDenB = mDenB, d.nDenB = nDenB;
    AppendSi5346RemainingRegisters(addresses, values, d, mode);
}

}  // namespace QXDSO
