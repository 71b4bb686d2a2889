/*
 * Builds the register address and value lists for one board in a single pass: a two-register
 * preamble, the registers of the effective mode and, for boards that need it, a closing part. The
 * board table first turns board id, board type and requested mode into the effective mode, and may
 * fix input frequencies. Modes 0 to 8 then run a divider search over two PLLs, while modes 9, 11
 * and 12 use planners of their own. Frequencies and lists travel through the caller's objects, and
 * a failed plan empties both lists.
 */
#include "clock/SI5346.h"

#include "clock/RegisterList.h"
#include "clock/SI5346ModeBlocks.h"
#include "clock/Si5346Plan.h"
#include "clock/Si534xSearch.h"

namespace QXBERT {

// The literal is a double, so this holds the double nearest to 1e-20; an L suffix would change the
// constant slightly where long double is wider.
const long double SI5346::DEFTOLERANCE = static_cast<long double>(1e-20);

Si5346BoardPlan Si5346GeneratorBoardPlan(int boardId, int boardType, Si5436Mode requested) {
    Si5346BoardPlan plan{requested};
    // Edits plan through the reference capture and also returns a copy, so a case can either
    // return at once or go on adjusting plan.
    auto fixed156 = [&plan](Si5436Mode mode) {
        plan.mode = mode;
        plan.bothInputs156 = true;
        return plan;
    };
    switch (boardId) {
        case 7303: case 7306: case 7308: case 7309: case 7310: case 7311:
        case 7314: case 7317: case 7321: case 7322: case 7325:
            return fixed156(SI5436_MODE_9);
        case 7312:
            return fixed156(SI5436_MODE_12);
        case 7313:
            return fixed156(boardType == 268 ? SI5436_MODE_11 : SI5436_MODE_12);
        case 7316:
            return fixed156(SI5436_MODE_11);
        case 7304:
            // Both tests read the requested mode, not plan.mode, so one remapping cannot trigger
            // the other. On board type 14 a request for mode 1 becomes 7 and a request for 2 or 3
            // becomes 8; other types keep the request.
            if (boardType == 14 && requested == 1) plan.mode = SI5436_MODE_7;
            if (boardType == 14 && (requested == 2 || requested == 3)) plan.mode = SI5436_MODE_8;
            break;
        case 7315:
            // The returned copy is dropped; the call counts for its effect on plan, which still
            // needs the output flag before the common return.
            fixed156(SI5436_MODE_0);
            plan.outputAForOutputB = true;
            break;
        case 7320:
            if (requested == 0) {
                plan.mode = SI5436_MODE_4;
                plan.inputA50 = true;
                plan.outputAForOutputB = true;
            }
            break;
        case 7324:
            if (requested == 0 || requested == 2 || requested == 3) plan.mode = SI5436_MODE_6;
            break;
        default:
            break;
    }
    return plan;
}

// These are the boards that the table sends to mode 9, 11 or 12 whatever was requested. The test
// looks at the id alone, so another board requesting mode 9 still gets the divider registers
// appended.
bool Si5346ClosesItsOwnList(int boardId) {
    switch (boardId) {
        case 7303: case 7306: case 7308: case 7309: case 7310: case 7311: case 7312:
        case 7313: case 7314: case 7316: case 7317: case 7321: case 7322: case 7325:
            return true;
        default:
            return false;
    }
}

double SI5346::dec2frac(double x, double* denominator) { return DecimalFraction(x, denominator); }

Fraction SI5346::dec2rat2(long double x, unsigned short numeratorBits, unsigned short denominatorBits,
                          long double tolerance) {
    return RationalApproximation(x, numeratorBits, denominatorBits, tolerance);
}

bool SI5346::CalculateOutput(double* inputA, double* outputA, double* inputB, double* outputB,
                             std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                             Si5436Mode mode, bool flag, int boardId, int boardType, SiPLLsToReset pllsToReset) {
    if (inputA == nullptr || outputA == nullptr || inputB == nullptr || outputB == nullptr) {
        addresses.clear();
        values.clear();
        return false;
    }
    Decimal a(*inputA), b(*outputA), c(*inputB), d(*outputB);
    // The frequencies are copied back even when this is false, so inputs fixed by the board or
    // mode reach the caller on failure too.
    const bool ok = Calculate(&a, &b, &c, &d, addresses, values, mode, flag, boardId, boardType, pllsToReset);
    *inputA = a.ToDouble();
    *outputA = b.ToDouble();
    *inputB = c.ToDouble();
    *outputB = d.ToDouble();
    return ok;
}

bool SI5346::Calculate(Decimal* inputA, Decimal* outputA, Decimal* inputB, Decimal* outputB,
                       std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                       Si5436Mode mode, bool flag, int boardId, int boardType, SiPLLsToReset /*pllsToReset*/) {
    addresses.clear();
    values.clear();
    if (inputA == nullptr || outputA == nullptr || inputB == nullptr || outputB == nullptr) return false;
    // Filled only by the divider search, then read by the mode block and by the closing registers.
    QXDSO::Si5346Dividers d;

    QXDSO::AppendRegister(addresses, values, 0x0B24, 0xD8);
    QXDSO::AppendRegister(addresses, values, 0x0B25, 0x00);

    const Si5346BoardPlan board = Si5346GeneratorBoardPlan(boardId, boardType, mode);
    // Runs before the mode switch, so a frequency set by the mode wins. Board 7315 gets 156.25 MHz
    // on both inputs, then mode 0 sets input A to 50 and input B stays at 156.25.
    if (board.bothInputs156) {
        *inputB = Decimal(156.25);
        *inputA = Decimal(156.25);
    }
    if (board.inputA50) *inputA = Decimal(50);

    // Arguments of the decimal divider search (modes 0 to 8).
    Decimal* search[4] = {nullptr, nullptr, nullptr, nullptr};
    // Only records pointers; the search runs after the switch and works on the caller's objects.
    // With outputAForOutputB set, output B is not passed at all and keeps its requested value.
    auto searchOn = [&](Decimal* inA, Decimal* outA, Decimal* inB, Decimal* outB) {
        search[0] = inA, search[1] = outA, search[2] = inB;
        search[3] = board.outputAForOutputB ? outputA : outB;
    };
    bool planned = true;
    switch (board.mode) {
        case 0:
            *inputA = Decimal(50);
            searchOn(inputA, outputA, inputB, outputB);
            break;
        case 1:
        case 2:
        case 3:
            searchOn(inputA, outputA, inputB, outputB);
            break;
        case 4:
            *inputB = Decimal(20);
            *inputA = *inputB;
            searchOn(inputA, outputA, inputB, outputB);
            break;
        case 5:
            *inputA = Decimal(156.25);
            *inputB = *inputA;
            searchOn(inputA, outputA, inputB, outputB);
            break;
        case 6:
            searchOn(inputB, outputA, inputB, outputB);
            break;
        case 7:
        case 8:
            // Both PLLs are planned from input B and output B, so input A and output A stay as
            // they were.
            searchOn(inputB, outputB, inputB, outputB);
            break;
        // Input A is set here as well because a board without fixed inputs can request these
        // modes. The planner receives the output by value, so the caller's output A keeps the
        // requested frequency.
        case 9:
        case 12: {
            *inputA = Decimal(156.25);
            const long double fpfd = static_cast<long double>(inputA->ToDouble()) /
                                     QXDSO::Si5346Blocks::kSinglePllInputDivider;
            QXDSO::Si5346OutputPlan out;
            planned = QXDSO::PlanSi5346Output(outputA->ToDouble(), fpfd, out);
            if (planned) {
                using Outputs = QXDSO::Si5346Blocks::SinglePllOutputs;
                Outputs outputs = Outputs::Out0And1;
                if (board.mode == 9 && (boardId == 7306 || boardId == 7321 || boardId == 7325))
                    outputs = Outputs::Out0And3;
                if (board.mode == 9 && boardId == 7303) outputs = Outputs::All;
                QXDSO::Si5346Blocks::AppendSinglePllBlock(board.mode == 12, outputs, out, addresses, values);
            }
            break;
        }
        case 11: {
            QXDSO::Si5346Mode10Plan plan;
            // Input B is the reference here: 156.25 MHz where the board table fixed it, otherwise
            // the caller's value.
            planned = QXDSO::PlanSi5346Mode10(inputB->ToDouble(), outputA->ToDouble(), outputB->ToDouble(), plan);
            if (planned) QXDSO::Si5346Blocks::AppendMode10Block(plan, addresses, values);
            break;
        }
        default:
            break;  // mode 10 and other values append nothing here
    }

    // A non-null first entry means that one of modes 0 to 8 was chosen; the other modes skip the
    // search.
    if (search[0] != nullptr) {
        planned = LoopAndGetDividers(search[0], search[1], search[2], search[3], &d.pA, &d.pB, &d.rregA, &d.rregA2,
                                     &d.rregB, &d.rregB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA, &d.mNumB,
                                     &d.nNumB, &d.mDenB, &d.nDenB, &d.cfgA, &d.cfgB);
        // The generator boards have no board override blocks: board model 0.
        if (planned) QXDSO::Si5346Blocks::AppendModeBlock(board.mode, flag, 0, d, addresses, values);
    }
    // The preamble is already in the lists by now, so they must be cleared to keep a failed call
    // from leaving a partial sequence.
    if (!planned) {
        addresses.clear();
        values.clear();
        return false;
    }

    if (Si5346ClosesItsOwnList(boardId)) return true;
    QXDSO::AppendSi5346RemainingRegisters(addresses, values, d, board.mode);
    return true;
}

// nDenA points to unsigned long while the other wide results are unsigned long long. The widths
// differ on some platforms, so the variable passed must match exactly.
bool SI5346::LoopAndGetDividers(Decimal* inputA, Decimal* outputA, Decimal* inputB, Decimal* outputB,
                                unsigned long long* pA, unsigned long long* pB, unsigned long long* rregA,
                                unsigned long long* rregA2, unsigned long long* rregB, unsigned long long* rregB2,
                                unsigned long long* mNumA, unsigned long long* nNumA, unsigned long long* mDenA,
                                unsigned long* nDenA, unsigned long long* mNumB, unsigned long long* nNumB,
                                unsigned long long* mDenB, unsigned long long* nDenB, unsigned short* cfgA,
                                unsigned short* cfgB) {
    return QXDSO::Si534x::SearchSi5346(inputA, outputA, inputB, outputB, pA, pB, rregA, rregA2, rregB, rregB2,
                                       mNumA, nNumA, mDenA, nDenA, mNumB, nNumB, mDenB, nDenB, cfgA, cfgB,
                                       [this](double x, double* den) { return dec2frac(x, den); });
}

}  // namespace QXBERT
